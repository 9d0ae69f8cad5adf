/*
 * Tests how models are written to bytes, read back, flattened into one mesh, instantiated in
 * scenes and loaded by name as shared assets. Test files come either from a model built through
 * the scene graph or from a builder that writes raw records, which can also describe files the
 * writer would refuse. The bytes go through the model reader and the merged-mesh reader, which
 * have to agree on node placement and on the errors they share. Failures are compared by exception
 * text. Mesh, model and renderable registries are global, so tests compare their sizes with counts
 * taken beforehand, and the fixtures hold the renderer, file system and processor registration
 * that loading depends on.
 */
#include "core/MathAsserts.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/MeshRenderer.h"

#include "engine/AssetProcessor.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Model.h"
#include "engine/Node.h"
#include "engine/RenderableMesh.h"
#include "engine/Scene.h"
#include "engine/Skeleton.h"

#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Mat3.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

using core::Mat3;
using core::Mat4x3;
using core::Vec3;
using engine::LightEntity;
using engine::Mesh;
using engine::MeshEntity;
using engine::Model;
using engine::Node;
using engine::RenderableMesh;
using mathtest::near;
using testing_support::MemoryFileSystem;
using testing_support::MeshRenderer;
using testing_support::MountScope;
using testing_support::messageOf;

namespace {

// The readers return raw pointers that the caller owns, so the helpers below wrap them at once and
// a failing expectation does not leak them.
typedef std::unique_ptr<Model> ModelPtr;
typedef std::unique_ptr<Mesh> MeshPtr;

// The explicit size matters: model bytes contain zeros, and a string built from the pointer alone
// would stop at the first one.
std::string bytesOf(const core::ByteArrayOutputStream& out) {
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// Throws whatever Model::write throws, so tests also call it inside messageOf just to provoke a
// writer error.
std::string fileOf(const Model& model) {
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    Model::write(out, model);
    return bytesOf(out);
}

// The stream reads little endian, matching fileOf. It carries no file name, which is why errors
// from these readers end in "<memory>". With keepSource false the renderables drop their mesh data
// and the model can no longer be written.
ModelPtr readModel(const std::string& bytes, bool keepSource = true) {
    core::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()), false, core::BYTE_ORDER_LITTLE_ENDIAN);
    return ModelPtr(Model::read(in, keepSource));
}

// Yields a null pointer when the file is valid but holds no mesh, so callers check the result
// before using it.
MeshPtr readMerged(const std::string& bytes) {
    core::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()), false, core::BYTE_ORDER_LITTLE_ENDIAN);
    return MeshPtr(Model::readMergedMesh(in));
}

Mat4x3 placed(const Mat3& basis, const Vec3& translation) { return Mat4x3(basis, translation); }

// Puts a mesh entity over a renderable of the mesh on a node.
MeshEntity* giveMesh(Node* node, Mesh* mesh, bool keepSource = true) {
    // The local Ref dies on return, so the raw pointer handed back stays good only because the
    // node holds the entity. Callers use it while the node keeps that entity.
    core::Ref<MeshEntity> entity(new MeshEntity(RenderableMesh::create(mesh, keepSource)));
    node->setRenderEntity(entity.get());
    return entity.get();
}

// A model with a skinned box whose bone comes later in the file, and a spot light under
// a node that comes later in the file:
//   0 root (moved)  - 1 body (box; bones 3 and 0)  - 2 lamp (spot light, under hand) - 3 hand
struct SampleModel {
    SampleModel() : model(new Model) {
        // The order of these calls fixes the file indices 0 to 3 that tests use with getNode. The
        // first node becomes the root and the others start as its children.
        Node* root = model->addNode();
        Node* body = model->addNode();
        Node* lamp = model->addNode();
        Node* hand = model->addNode();
        root->setName("root");
        root->setLocalTransform(placed(Mat3(), Vec3(1, 0, 0)));
        body->setName("body");
        body->setLocalTransform(placed(Mat3::rotationZ(0.5f), Vec3(0, 2, 0)));
        lamp->setName("lamp");
        hand->setName("hand");
        // Gives node 2 a parent with index 3, so a reader cannot link parents as it goes. The lamp
        // has no transform of its own and ends up at (1, 0, 0) + (0, 0, 3) = (1, 0, 3) in the
        // model's space.
        lamp->addTo(hand);
        hand->setLocalTransform(placed(Mat3(), Vec3(0, 0, 3)));

        core::Ref<Mesh> box(Mesh::createBox(2, 4, 6));
        box->getSegment(0).material = engine::Material::getMaterialByName("crate-wood");
        MeshEntity* entity = giveMesh(body, box.get());
        core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
        // Bone 0 is node 3 and bone 1 is node 0, so bone order differs from node order and a
        // mix-up of the two shows. The offset undoes the hand's own (0, 0, 3), leaving only the
        // root's movement in the skinning matrix.
        skeleton->addBone(hand, placed(Mat3(), Vec3(0, 0, -3)));
        skeleton->addBone(root, Mat4x3());
        entity->setSkeleton(skeleton.get());
        // The entity and light settings from here on are chosen to be told apart after a round
        // trip, so a field that is skipped or swapped with another fails a comparison.
        entity->setEmissiveColor(Vec3(0.5f, 0.25f, 0));
        entity->setCastShadow(false);

        core::Ref<LightEntity> light(new LightEntity(engine::LIGHT_SPOT));
        light->setColor(Vec3(1, 0.5f, 0.25f));
        light->setLightRange(7);
        light->setSpotAngle(0.5f);
        light->setSpotSharpness(2);
        light->setCastShadow(true);
        lamp->setRenderEntity(light.get());
    }

    ModelPtr model;
};

// Writes model files by hand, for records the writer never makes.
class FileBuilder {
public:
    // Writes the header: magic, version and node count. The count is not checked against the
    // node() calls that follow, so a test can declare a million nodes and supply one.
    explicit FileBuilder(int nodeCount, int32_t magic = Model::FILE_MAGIC, int32_t version = Model::FILE_VERSION)
        : out(core::BYTE_ORDER_LITTLE_ENDIAN) {
        out.writeInt(magic);
        out.writeInt(version);
        out.writeInt(static_cast<int32_t>(nodeCount));
    }
    // Starts a node record up to its entity type.
    FileBuilder& node(int32_t parent, int32_t entityType, const Vec3& translation = Vec3()) {
        // A record holds the name, local transform, parent index and entity type, in that order.
        // Parent -1 means none. Type -1 has no entity and ends the record here, type 0 needs
        // mesh() next and type 1 needs light() next; otherwise the reader takes the following
        // node's bytes for entity data.
        out.writeCString("n");
        out.writeMat4x3(placed(Mat3(), translation));
        out.writeInt(parent);
        out.writeInt(entityType);
        return *this;
    }
    // The default bone of -2 means "write no bones". It cannot be -1, because tests pass -1 as a
    // bone index that the reader has to refuse. After the mesh come the bone count, at most one
    // bone with an identity offset, the emissive color and the shadow flag.
    FileBuilder& mesh(const Mesh& mesh, int32_t bone = -2) {
        Mesh::write(mesh, out);
        out.writeInt(static_cast<int32_t>(bone == -2 ? 0 : 1));
        if (bone != -2) {
            out.writeInt(bone);
            out.writeMat4x3(Mat4x3());
        }
        out.writeVec3(Vec3());
        out.writeBool(true);
        return *this;
    }
    // Writes the type unchecked, so an invalid one reaches the reader. Six floats cover the three
    // color components, range, spot angle and spot sharpness; the flag after them is for shadows.
    FileBuilder& light(int32_t type) {
        out.writeInt(type);
        for (int i = 0; i < 6; ++i) {
            out.writeFloat(1);
        }
        out.writeBool(false);
        return *this;
    }
    // Returns a copy, so a whole chain of calls can hang on a temporary builder and its bytes
    // outlive it.
    std::string bytes() const { return bytesOf(out); }

    core::ByteArrayOutputStream out;
};

class ModelTest : public testing::Test {
protected:
    // As a fixture member it exists before a test body runs and outlives the body's locals,
    // including the renderables whose release it counts. Each test gets a fresh one, so its
    // counter and failInit switch never carry over.
    MeshRenderer renderer;
};

TEST_F(ModelTest, AddNodeMakesTheFirstNodeTheRootAndTheOthersItsChildren) {
    Model model;
    EXPECT_EQ(model.getRoot(), nullptr);
    Node* root = model.addNode();
    Node* second = model.addNode();
    Node* third = model.addNode();
    EXPECT_EQ(model.getRoot(), root);
    EXPECT_EQ(second->getParent(), root);
    EXPECT_EQ(root->getLastChild(), third);
    EXPECT_EQ(model.getNodeCount(), 3);
    // A model enters the registry at its end on construction, before it has a name or was ever
    // loaded.
    EXPECT_EQ(Model::getRegistry().indexOf(&model), Model::getRegistry().size() - 1);
}

TEST_F(ModelTest, WritingAndReadingKeepTheTreeTheEntitiesAndTheBones) {
    SampleModel sample;
    ModelPtr read = readModel(fileOf(*sample.model));
    ASSERT_EQ(read->getNodeCount(), 4);
    const char* const names[] = {"root", "body", "lamp", "hand"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(read->getNode(i)->getName().c_str(), names[i]);
        EXPECT_TRUE(near(read->getNode(i)->getLocalTransform(), sample.model->getNode(i)->getLocalTransform()));
    }
    Node* root = read->getRoot();
    EXPECT_EQ(root, read->getNode(0));
    EXPECT_EQ(read->getNode(1)->getParent(), root);
    EXPECT_EQ(read->getNode(3)->getParent(), root);
    EXPECT_EQ(read->getNode(2)->getParent(), read->getNode(3));  // a parent later in the file
    // Checks the composed result and not just the parent pointers: the root's (1, 0, 0) plus the
    // hand's (0, 0, 3).
    EXPECT_TRUE(near(read->getNode(2)->getLocalToWorldMatrix().translation, Vec3(1, 0, 3)));

    MeshEntity* entity = read->getNode(1)->getMeshEntity();
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(entity->getMesh()->getSourceData(), nullptr);
    // A box has four vertices for each of its six faces, 24 in all, since the corners are not
    // shared between faces.
    EXPECT_EQ(entity->getMesh()->getSourceData()->getNumVertices(), 24);
    ASSERT_EQ(entity->getMaterials().size(), 1);
    EXPECT_STREQ(entity->getMaterials()[0]->getName().c_str(), "crate-wood");
    EXPECT_TRUE(near(entity->getEmissiveColor(), Vec3(0.5f, 0.25f, 0)));
    EXPECT_FALSE(entity->getCastShadow());
    ASSERT_NE(entity->getSkeleton(), nullptr);
    ASSERT_EQ(entity->getSkeleton()->getBoneCount(), 2);
    EXPECT_EQ(entity->getSkeleton()->getBone(0), read->getNode(3));  // a node later in the file
    EXPECT_EQ(entity->getSkeleton()->getBone(1), root);
    EXPECT_TRUE(near(entity->getSkeleton()->getBoneOffset(0).translation, Vec3(0, 0, -3)));

    LightEntity* light = read->getNode(2)->getLightEntity();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getLightType(), engine::LIGHT_SPOT);
    EXPECT_TRUE(near(light->getColor(), Vec3(1, 0.5f, 0.25f)));
    EXPECT_FLOAT_EQ(light->getLightRange(), 7);
    EXPECT_FLOAT_EQ(light->getSpotAngle(), 0.5f);
    EXPECT_FLOAT_EQ(light->getSpotSharpness(), 2);
    EXPECT_TRUE(light->getCastShadow());
    EXPECT_EQ(read->getNode(3)->getRenderEntity(), nullptr);

    // Written again, the read model gives the same bytes.
    EXPECT_EQ(fileOf(*read), fileOf(*sample.model));
}

TEST_F(ModelTest, WithoutKeepSourceTheRenderablesKeepNoMeshAndTheModelCannotBeWritten) {
    SampleModel sample;
    ModelPtr read = readModel(fileOf(*sample.model), false);
    // The entity and its renderable still exist; just the mesh data behind them is gone, which is
    // what the writer then complains about.
    EXPECT_EQ(read->getNode(1)->getMeshEntity()->getMesh()->getSourceData(), nullptr);
    EXPECT_EQ(messageOf([&] { fileOf(*read); }), "No source data");
}

TEST_F(ModelTest, BadFilesAreRefused) {
    core::Ref<Mesh> box(Mesh::createBox(1, 1, 1));
    const std::string good = fileOf(*SampleModel().model);
    // An empty message means that any exception will do. Both readers must still give the same
    // text when mergedReadsIt is set.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
        bool mergedReadsIt;  // the merged reader passes over bones and lights
    };
    // Valid node indices run from 0 to the count minus one, so index 2 fails with two nodes and
    // bone 1 fails with one. Index -1 is fine for a parent, where it means none, but not for a
    // bone. The million-node case has to fail on the missing records, whatever the header claims.
    const Case cases[] = {
        {"magic", FileBuilder(0, 0x324C444D).bytes(), "Invalid file format: <memory>", true},
        {"version", FileBuilder(0, Model::FILE_MAGIC, 3).bytes(),
         "Invalid file version (expected v2, got v3): <memory>", true},
        {"entity type 2", FileBuilder(1).node(-1, 2).bytes(), "Invalid entity type", true},
        {"parent past the nodes", FileBuilder(2).node(-1, -1).node(2, -1).bytes(),
         "Invalid node index 2 in file <memory>", true},
        {"bone past the nodes", FileBuilder(1).node(-1, 0).mesh(*box, 1).bytes(),
         "Invalid node index 1 in file <memory>", false},
        {"bone -1", FileBuilder(1).node(-1, 0).mesh(*box, -1).bytes(), "Invalid node index -1 in file <memory>", false},
        {"more nodes than the file holds", FileBuilder(1000000).node(-1, -1).bytes(), "", true},
        {"light type 9", FileBuilder(1).node(-1, 1).light(9).bytes(), "Invalid light type 9 in file <memory>", false},
        {"truncated", good.substr(0, good.size() - 1), "", true},
    };
    for (const Case& c : cases) {
        const std::string fromRead = messageOf([&] { readModel(c.bytes); });
        // messageOf gives this text when nothing was thrown. Checking it separately matters for
        // the cases with no fixed message, which would otherwise pass unseen.
        EXPECT_NE(fromRead, "<no exception>") << c.name;
        if (*c.message) {
            EXPECT_EQ(fromRead, c.message) << c.name;
        }
        // The skipped cases are those where only the model reader looks at the bad value: a bone
        // index or a light type.
        if (c.mergedReadsIt) {
            EXPECT_EQ(messageOf([&] { readMerged(c.bytes); }), fromRead) << c.name;
        }
    }
}

// A file of a root and a chain of links levels deep under it: a mesh node, then
// links - 1 nodes, each the parent of the one before it and one unit along x.
std::string chainFile(int links, const Mesh& mesh) {
    // Needs links of at least 2, because the mesh node always names node 2 as its parent. With
    // links = 3 the parents are -1, 2, 3, -1, and the mesh ends up at x = 2, one unit for each
    // node above it except the root.
    FileBuilder file(links + 1);
    file.node(-1, -1).node(2, 0).mesh(mesh);
    for (int i = 2; i <= links; ++i) {
        // Parents point forward in the file, the worst order for a reader that resolves them
        // record by record. The last node names none and so hangs under node 0.
        file.node(i < links ? i + 1 : -1, -1, Vec3(1, 0, 0));
    }
    return file.bytes();
}

TEST_F(ModelTest, ParentLinksThatFormACycleOrAChainTooDeepAreRefused) {
    core::Ref<Mesh> box(Mesh::createBox(1, 1, 1));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // 1024 links plus the root make 1025 levels, one over the limit, while 1023 links make exactly
    // 1024 and must still read. Node 0 stays outside both cycles, so a reader that only walks down
    // from the root would miss them without noticing.
    const Case cases[] = {
        // Nodes 1 and 2 name each other as parents.
        {"cycle", FileBuilder(3).node(-1, -1).node(2, 0).mesh(*box).node(1, -1).bytes(),
         "The node parents form a cycle in file <memory>"},
        {"own parent", FileBuilder(2).node(-1, -1).node(1, 0).mesh(*box).bytes(),
         "The node parents form a cycle in file <memory>"},
        // The chain's top node has no parent in the file, so it hangs under the first
        // node, which adds a level.
        {"too deep", chainFile(1024, *box), "The node tree is deeper than 1024 levels in file <memory>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { readModel(c.bytes); }), c.message) << c.name;
        EXPECT_EQ(messageOf([&] { readMerged(c.bytes); }), c.message) << c.name;
    }
    // The deepest tree allowed reads, and the mesh goes through every level; written
    // again, it reads again.
    const std::string deepest = chainFile(1023, *box);
    MeshPtr merged = readMerged(deepest);
    // The 1023 links include the mesh node, which does not move, so 1022 nodes each add one unit
    // along x.
    EXPECT_TRUE(near(merged->getBoundingBox().min, box->getBoundingBox().min + Vec3(1022, 0, 0)));
    ModelPtr model = readModel(deepest);
    EXPECT_TRUE(near(model->getNode(1)->getLocalToWorldMatrix().translation, Vec3(1022, 0, 0)));
    // Writing the deepest tree and reading it again shows that the writer's limit is no stricter
    // than the readers', as an off-by-one between them would be caught here.
    EXPECT_EQ(readModel(fileOf(*model))->getNodeCount(), 1024);
}

// The writer refuses what the readers refuse, before it writes anything.
TEST_F(ModelTest, TheWriterRefusesModelsTheReadersWouldRefuse) {
    core::Ref<Mesh> box(Mesh::createBox(1, 1, 1));
    Model deep;
    Node* parent = deep.addNode();
    // Adds 1024 nodes below the root, 1025 levels in all. addNode hangs each new node under the
    // root, so addTo is needed to make a chain out of them.
    for (int level = 1; level <= 1024; ++level) {
        Node* node = deep.addNode();
        node->addTo(parent);
        parent = node;
    }
    Model badLight;
    // The LightEntity constructor takes the type 7 without complaint, so the check has to happen
    // when the model is written.
    badLight.addNode()->setRenderEntity(core::Ref<LightEntity>(new LightEntity(7)).get());
    Model badMesh;
    giveMesh(badMesh.addNode(), box.get());
    // Changes the renderable's kept mesh and not the box, since the kept one is what the writer
    // writes. Its triangles were made for a box of 24 vertices and no longer fit three.
    badMesh.getRoot()->getMeshEntity()->getMesh()->getSourceData()->setNumVertices(3);
    const struct {
        const Model& model;
        const char* message;
    } cases[] = {
        {deep, "The node tree is deeper than 1024 levels in file <memory>"},
        {badLight, "Cannot write the light of node 0 to <memory>: invalid light type 7"},
        {badMesh, "Cannot write the mesh of node 0 to <memory>: "},
    };
    for (const auto& c : cases) {
        core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
        const std::string message = messageOf([&] { Model::write(out, c.model); });
        // Compares only as much as the expected text, because the mesh case leaves open the reason
        // that follows the colon.
        EXPECT_EQ(message.substr(0, strlen(c.message)), c.message);
        EXPECT_EQ(out.getSize(), 0) << c.message;
    }
}

// Whatever the file's parent links, the model reader builds the tree they describe and
// the merged-mesh reader puts the mesh where that tree puts it.
TEST_F(ModelTest, TheReadersAgreeOnWhereTheParentLinksPutAMesh) {
    core::Ref<Mesh> box(Mesh::createBox(1, 1, 1));
    // Each node moves along its own axis by its own amount, so the sum tells which nodes took
    // part: (1, 10, 0) means nodes 0 and 1 but not 2. Pure moves do not reveal the order of
    // multiplication; the rotated chain in a later test does that.
    const Vec3 moves[3] = {Vec3(1, 0, 0), Vec3(0, 10, 0), Vec3(0, 0, 100)};
    const struct {
        const char* name;
        int parents[3];
        int meshNode;
        int rootNode;
        Vec3 offset;
    } cases[] = {
        {"the first node under a later one", {1, -1, 0}, 0, 1, Vec3(1, 10, 0)},
        {"a chain up from the first node", {2, -1, 1}, 0, 1, Vec3(1, 10, 100)},
        {"later nodes without a parent hang under the first", {-1, -1, 1}, 2, 0, Vec3(1, 10, 100)},
        {"the first node's parent has a parent under it", {2, 0, -1}, 1, 2, Vec3(1, 10, 100)},
    };
    for (const auto& c : cases) {
        FileBuilder file(3);
        for (int i = 0; i < 3; ++i) {
            file.node(c.parents[i], i == c.meshNode ? 0 : -1, moves[i]);
            // The mesh record has to follow its own node at once, before the next node is written.
            if (i == c.meshNode) {
                file.mesh(*box);
            }
        }
        ModelPtr model = readModel(file.bytes());
        EXPECT_EQ(model->getNode(c.rootNode)->getParent(), nullptr) << c.name;
        const Vec3 world = model->getNode(c.meshNode)->getLocalToWorldMatrix().translation;
        EXPECT_TRUE(near(world, c.offset)) << c.name;
        MeshPtr merged = readMerged(file.bytes());
        ASSERT_TRUE(merged) << c.name;
        EXPECT_TRUE(near(merged->getBoundingBox().min, box->getBoundingBox().min + c.offset)) << c.name;
        // Written and read again, the model keeps its tree.
        ModelPtr again = readModel(fileOf(*model));
        // The root may not have been first in the original file, so this second pass checks that
        // the writer copes with a root at index 1 or 2.
        EXPECT_TRUE(near(again->getNode(c.meshNode)->getLocalToWorldMatrix().translation, c.offset)) << c.name;
    }
}

TEST_F(ModelTest, EveryTruncationOfAFileIsRefused) {
    const std::string good = fileOf(*SampleModel().model);
    // Stops one short of the full size, as the whole file is valid. The last record is a node
    // without an entity, so the merged reader must read on to the end even after it has its mesh.
    for (size_t length = 0; length < good.size(); ++length) {
        const std::string cut = good.substr(0, length);
        EXPECT_NE(messageOf([&] { readModel(cut); }), "<no exception>") << length;
        EXPECT_NE(messageOf([&] { readMerged(cut); }), "<no exception>") << length;
    }
}

TEST_F(ModelTest, TheWriterRefusesABoneOutsideTheModel) {
    SampleModel sample;
    // Declared after the sample, so it is destroyed first, while the skeleton still lists it as a
    // bone.
    Node stranger;
    // The sample's skeleton already has bones 0 and 1, hence "Bone 2" in the message.
    sample.model->getNode(1)->getMeshEntity()->getSkeleton()->addBone(&stranger, Mat4x3());
    EXPECT_EQ(messageOf([&] { fileOf(*sample.model); }), "Bone 2 is not a node of the model");
}

TEST_F(ModelTest, TheMergedMeshIsInTheSpaceOfTheFilesRoot) {
    // One mesh under a chain of two parents, the nearer one later in the file: the
    // merged reader must apply the chain in the order the scene graph does.
    Model model;
    Node* top = model.addNode();
    Node* meshNode = model.addNode();
    Node* middle = model.addNode();
    // Rotations about three different axes do not commute, so multiplying the chain in the wrong
    // order moves the vertices and fails the comparison below.
    top->setLocalTransform(placed(Mat3::rotationZ(1.5707964f), Vec3(0, 0, 5)));
    middle->setLocalTransform(placed(Mat3::rotationX(0.3f), Vec3(1, 0, 0)));
    meshNode->addTo(middle);
    meshNode->setLocalTransform(placed(Mat3::rotationY(0.7f), Vec3(0, 2, 0)));
    core::Ref<Mesh> box(Mesh::createBox(2, 4, 6));
    giveMesh(meshNode, box.get());

    MeshPtr merged = readMerged(fileOf(model));
    ASSERT_TRUE(merged);
    // Stops the test if the counts differ, because the loop indexes both vertex arrays by the
    // box's count. It also relies on merging to keep the vertex order.
    ASSERT_EQ(merged->getNumVertices(), box->getNumVertices());
    const Mat4x3& world = meshNode->getLocalToWorldMatrix();
    const Vec3* before = static_cast<const Vec3*>(box->getVertexArray(engine::VERTEX_POSITION));
    const Vec3* after = static_cast<const Vec3*>(merged->getVertexArray(engine::VERTEX_POSITION));
    for (int i = 0; i < box->getNumVertices(); ++i) {
        // Vectors multiply from the left, so in a product of matrices the leftmost one is applied
        // first.
        EXPECT_TRUE(near(after[i], before[i] * world)) << i;
    }
    EXPECT_TRUE(merged->getName().isEmpty());
}

TEST_F(ModelTest, SeveralMeshesAreMergedAndAFileWithoutOneGivesNone) {
    core::Ref<Mesh> box(Mesh::createBox(1, 1, 1));
    core::Ref<Mesh> cone(Mesh::createCone(6));
    // Three nodes: the box at the root, a point light the merged reader has to step over, and a
    // cone moved to x = 10 and bound to bone 0. The expected bounds show that the cone is placed
    // by its node: the bone, the unmoved root, would have left it at the origin.
    const std::string two = FileBuilder(3)
                                .node(-1, 0)
                                .mesh(*box)
                                .node(-1, 1)
                                .light(engine::LIGHT_POINT)
                                .node(0, 0, Vec3(10, 0, 0))
                                .mesh(*cone, 0)
                                .bytes();
    MeshPtr merged = readMerged(two);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getNumVertices(), box->getNumVertices() + cone->getNumVertices());
    EXPECT_EQ(merged->getIndices().size(), box->getIndices().size() + cone->getIndices().size());
    // Holds because the box does not reach past the moved cone's maximum on any axis.
    EXPECT_TRUE(near(merged->getBoundingBox().max, Vec3(10, 0, 0) + cone->getBoundingBox().max));

    // A file with lights but no mesh is valid, so the result is null and not an exception. Loading
    // such a file as a named mesh does throw.
    EXPECT_EQ(readMerged(FileBuilder(2).node(-1, -1).node(0, 1).light(engine::LIGHT_AMBIENT).bytes()), nullptr);
}

TEST_F(ModelTest, InstancesCopyTheNodesAndEntitiesAndSkinWithTheirOwnNodes) {
    SampleModel sample;
    // Settings no file carries, which copies take all the same.
    MeshEntity* modelEntity = sample.model->getNode(1)->getMeshEntity();
    modelEntity->setManualBounds(core::Aabb(Vec3(-1, -2, -3), Vec3(1, 2, 3)));
    modelEntity->setStaticShadow(true);
    modelEntity->setHidden(true);
    modelEntity->setSortOffset(4);
    LightEntity* modelLight = sample.model->getNode(2)->getLightEntity();
    modelLight->setMaxShadowDistance(50);
    modelLight->setShadowMapSize(1024);
    modelLight->setPrimaryLight(true);
    modelLight->setDrawBounds(true);
    std::unique_ptr<engine::Scene> scene(engine::Scene::createSimpleScene());
    Node* first = sample.model->instantiate(scene.get());
    Node* second = sample.model->instantiate(scene.get());
    // The scene starts with no nodes and each instance appends its four in model order, so node i
    // of copy k sits at 4 * k + i.
    ASSERT_EQ(scene->getNodes().size(), 8);
    EXPECT_EQ(first, scene->getNodes()[0]);
    EXPECT_EQ(second, scene->getNodes()[4]);
    EXPECT_EQ(first->getScene(), scene.get());
    EXPECT_STREQ(first->getName().c_str(), "root");

    const MeshEntity* original = sample.model->getNode(1)->getMeshEntity();
    for (int copy = 0; copy < 2; ++copy) {
        // Points into the scene's own array, which is only good while no node is added or removed.
        // Nothing in the loop does either.
        Node* const* nodes = &scene->getNodes()[copy * 4];
        EXPECT_EQ(nodes[1]->getParent(), nodes[0]);
        EXPECT_EQ(nodes[2]->getParent(), nodes[3]);
        EXPECT_TRUE(near(nodes[2]->getLocalToWorldMatrix().translation, Vec3(1, 0, 3)));
        MeshEntity* entity = nodes[1]->getMeshEntity();
        ASSERT_NE(entity, nullptr);
        EXPECT_NE(entity, original);
        EXPECT_EQ(entity->getOwner(), nodes[1]);
        // The renderable and the materials are shared with the model; the entity, light and
        // skeleton are new objects.
        EXPECT_EQ(entity->getMesh(), original->getMesh());
        EXPECT_EQ(entity->getMaterials().size(), 1);
        EXPECT_EQ(entity->getMaterials()[0].get(), original->getMaterials()[0].get());
        EXPECT_TRUE(near(entity->getEmissiveColor(), Vec3(0.5f, 0.25f, 0)));
        EXPECT_FALSE(entity->getCastShadow());
        EXPECT_TRUE(entity->getStaticShadow());
        EXPECT_TRUE(entity->hasManualBounds());
        EXPECT_TRUE(near(entity->getManualBounds().min, Vec3(-1, -2, -3)));
        EXPECT_TRUE(entity->isHidden());
        EXPECT_FLOAT_EQ(entity->getSortOffset(), 4);
        ASSERT_NE(entity->getSkeleton(), nullptr);
        EXPECT_NE(entity->getSkeleton(), original->getSkeleton());
        // Bones have to be mapped to the copy's nodes by index. Copying the pointers would leave
        // the skin following the model's nodes, whatever the instance did.
        EXPECT_EQ(entity->getSkeleton()->getBone(0), nodes[3]);
        EXPECT_EQ(entity->getSkeleton()->getBone(1), nodes[0]);
        EXPECT_TRUE(near(entity->getSkeleton()->getBoneOffset(0).translation, Vec3(0, 0, -3)));
        LightEntity* light = nodes[2]->getLightEntity();
        ASSERT_NE(light, nullptr);
        EXPECT_NE(light, modelLight);
        EXPECT_EQ(light->getLightType(), engine::LIGHT_SPOT);
        EXPECT_TRUE(near(light->getColor(), Vec3(1, 0.5f, 0.25f)));
        EXPECT_FLOAT_EQ(light->getLightRange(), 7);
        EXPECT_FLOAT_EQ(light->getSpotAngle(), 0.5f);
        EXPECT_FLOAT_EQ(light->getSpotSharpness(), 2);
        EXPECT_TRUE(light->getCastShadow());
        EXPECT_FLOAT_EQ(light->getMaxShadowDistance(), 50);
        EXPECT_EQ(light->getShadowMapSize(), 1024);
        EXPECT_TRUE(light->getPrimaryLight());
        EXPECT_TRUE(light->getDrawBounds());
    }
    // Changing one copy leaves the model and the other copy as they were.
    scene->getNodes()[1]->getMeshEntity()->setEmissiveColor(Vec3(1, 1, 1));
    EXPECT_TRUE(near(original->getEmissiveColor(), Vec3(0.5f, 0.25f, 0)));
    // Index 5 is the second copy's body, 4 * 1 + 1.
    EXPECT_TRUE(near(scene->getNodes()[5]->getMeshEntity()->getEmissiveColor(), Vec3(0.5f, 0.25f, 0)));

    Model empty;
    // An empty model has no root to return, and the scene stays as it was.
    EXPECT_EQ(empty.instantiate(scene.get()), nullptr);
    EXPECT_EQ(scene->getNodes().size(), 8);
}

TEST_F(ModelTest, AnInstanceSkinsOnWhenABoneNodeIsRemoved) {
    SampleModel sample;
    std::unique_ptr<engine::Scene> scene(engine::Scene::createSimpleScene());
    Node* root = sample.model->instantiate(scene.get());
    Node* const* nodes = &scene->getNodes()[0];
    // Takes the node pointers out of the scene's array now, since removing a node changes that
    // array.
    Node* body = nodes[1];
    Node* hand = nodes[3];
    // Holding the skeleton here lets the test look at it after the scene and its nodes are gone.
    core::Ref<engine::Skeleton> skeleton(body->getMeshEntity()->getSkeleton());
    ASSERT_EQ(skeleton->getBone(0), hand);
    // A copy and not a reference, as it has to keep the hand's last placement after the node
    // leaves the scene.
    const Mat4x3 handWorld = hand->getLocalToWorldMatrix();

    scene->removeNode(hand, false);
    EXPECT_EQ(skeleton->getBone(0), nullptr);
    EXPECT_EQ(skeleton->getBone(1), root);
    // The model's own skeleton keeps its node.
    EXPECT_EQ(sample.model->getNode(1)->getMeshEntity()->getSkeleton()->getBone(0), sample.model->getNode(3));
    // Moves the surviving bone after the removal, which separates the two cases: the forgotten
    // bone must stay at handWorld while the root's bone follows the node.
    root->move(Vec3(0, 1, 0));
    Mat4x3 out[2];
    skeleton->computeSkinningMatrices(body->getWorldToLocalMatrix(), out);
    // A skinning matrix is the bone's offset, then its world matrix, then the way back into the
    // mesh's space. The second expectation leaves the offset out because bone 1 has the identity.
    EXPECT_TRUE(near(out[0], skeleton->getBoneOffset(0) * handWorld * body->getWorldToLocalMatrix()));
    EXPECT_TRUE(near(out[1], root->getLocalToWorldMatrix() * body->getWorldToLocalMatrix()));

    // A model written from a skin that lost a bone is refused, not written with a stale one.
    core::Ref<MeshEntity> entity(body->getMeshEntity());
    scene.reset();
    EXPECT_EQ(skeleton->getBone(1), nullptr);
    Model holder;
    holder.addNode()->setRenderEntity(entity.get());
    // Both bones are null by now, and the writer reports the first one it meets.
    EXPECT_EQ(messageOf([&] { fileOf(holder); }), "Bone 0 is not a node of the model");

    // An instance of that skin skins as it does: its forgotten bones keep where they were.
    std::unique_ptr<engine::Scene> again(engine::Scene::createSimpleScene());
    const engine::Skeleton* copied = holder.instantiate(again.get())->getMeshEntity()->getSkeleton();
    ASSERT_NE(copied, skeleton.get());
    ASSERT_EQ(copied->getBoneCount(), 2);
    Mat4x3 held[2];
    Mat4x3 copiedHeld[2];
    // With the identity as the mesh's matrix the result is just the offset times the remembered
    // placement, which can be compared without any node.
    skeleton->computeSkinningMatrices(Mat4x3(), held);
    copied->computeSkinningMatrices(Mat4x3(), copiedHeld);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copied->getBone(i), nullptr);
        EXPECT_TRUE(near(copiedHeld[i], held[i])) << i;
        // Guards against both skeletons agreeing on a placement that was lost. Bone 1 was last at
        // (1, 1, 0), so its matrix has to differ from its identity offset.
        EXPECT_FALSE(near(copiedHeld[i], skeleton->getBoneOffset(i))) << i;
    }
}

TEST_F(ModelTest, ASkeletonThatOutlivesItsModelKeepsItsBonesWhereTheyWere) {
    SampleModel sample;
    core::Ref<engine::Skeleton> skeleton(sample.model->getNode(1)->getMeshEntity()->getSkeleton());
    Mat4x3 before[2];
    // Both bones come out at (1, 0, 0): the hand's world (1, 0, 3) with its offset of -3 along z,
    // and the root itself. A hand cut loose from the root first would be remembered at (0, 0, 3)
    // and give the origin instead.
    skeleton->computeSkinningMatrices(Mat4x3(), before);
    // The root goes first: its children must not be detached from it on the way.
    sample.model.reset();
    Mat4x3 after[2];
    skeleton->computeSkinningMatrices(Mat4x3(), after);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(skeleton->getBone(i), nullptr);
        EXPECT_TRUE(near(after[i], before[i])) << i;
    }
}

// Loads through the asset pipeline: model files are their own native files here.
class ModelLoadTest : public ModelTest {
protected:
    void SetUp() override {
        mounts.only({&files});
        // Registers the extension as its own native format, so a load reads the file directly with
        // no conversion step.
        engine::registerAssetProcessor(engine::AssetProcessor::ASSET_MODEL, "model", "model");
    }
    // The registration is global and would otherwise still be there for the next test.
    void TearDown() override { engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_MODEL, "model"); }

    MemoryFileSystem files{true};
    // Declared after files, so it is destroyed first, while the file system it was given still
    // exists.
    MountScope mounts;
};

TEST_F(ModelLoadTest, LoadsAreSharedByNameWhileTheyLive) {
    files.add("models/sample.model", fileOf(*SampleModel().model));

    core::Ref<Model> model(Model::load("models/sample.model", false));
    EXPECT_STREQ(model->getName().c_str(), "models/sample.model");
    // Loading again returns the object that is already alive under the name. The Ref above is what
    // keeps it there to be found.
    EXPECT_EQ(Model::load("models/sample.model", false), model.get());
    EXPECT_EQ(Model::findByName("models/sample.model"), model.get());
    // Lookup by name is case-sensitive.
    EXPECT_EQ(Model::findByName("models/sample.MODEL"), nullptr);

    // The same path can name a Model and a Mesh at once. As a mesh, the file is merged into one,
    // which here is the sample's single box of 24 vertices.
    core::Ref<Mesh> mesh(Mesh::load("models/sample.model"));
    EXPECT_STREQ(mesh->getName().c_str(), "models/sample.model");
    EXPECT_EQ(mesh->getNumVertices(), 24);
    EXPECT_EQ(Mesh::load("models/sample.model"), mesh.get());
}

TEST_F(ModelLoadTest, RenderableLoadsShareTheRenderableAndLetTheMeshGo) {
    files.add("models/sample.model", fileOf(*SampleModel().model));
    const int meshes = Mesh::getRegistry().size();
    const int destroyed = renderer.destroyed;

    core::Ref<RenderableMesh> first(RenderableMesh::load("models/sample.model", true));
    EXPECT_STREQ(first->getFileName().c_str(), "models/sample.model");
    EXPECT_EQ(first->getSourceData()->getNumVertices(), 24);
    EXPECT_EQ(Mesh::getRegistry().size(), meshes + 1);  // only the renderable's own copy
    // A live renderable is returned as it is, even though this call does not ask for the source
    // data that the first one kept.
    EXPECT_EQ(RenderableMesh::load("models/sample.model", false), first.get());

    // Drops the last reference, so the renderable is destroyed and its name becomes free. Only
    // then can the next load make a new one that honors keepSource = false.
    first.release();
    EXPECT_EQ(renderer.destroyed, destroyed + 1);
    EXPECT_EQ(RenderableMesh::findByName("models/sample.model"), nullptr);
    core::Ref<RenderableMesh> again(RenderableMesh::load("models/sample.model", false));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getSourceData(), nullptr);
    EXPECT_EQ(RenderableMesh::findByName("models/sample.model"), again.get());
}

TEST_F(ModelLoadTest, AnEmptyNameFindsNothingMadeInMemory) {
    core::Ref<Mesh> box(Mesh::createBox(1, 1, 1));
    // These objects are alive but were never given a name. A lookup that matched one of them would
    // return it, and no exception would be thrown.
    core::Ref<RenderableMesh> made(RenderableMesh::create(box.get(), true));
    Model unnamed;
    const int meshes = Mesh::getRegistry().size();
    const std::string noProcessor = "Could not find asset processor for file: ";
    EXPECT_EQ(messageOf([] { Mesh::load(""); }), noProcessor);
    EXPECT_EQ(messageOf([] { RenderableMesh::load("", false); }), noProcessor);
    EXPECT_EQ(messageOf([] { Model::load("", false); }), noProcessor);
    EXPECT_EQ(Mesh::getRegistry().size(), meshes);  // the kept copy and the box are alive
    EXPECT_EQ(made->getSourceData()->getNumVertices(), box->getNumVertices());
}

TEST_F(ModelLoadTest, LoadFailuresAreExceptionsAndLeaveNothingBehind) {
    // A valid file with no mesh in it: fine for a model load, an error for a mesh load.
    files.add("models/lights.model", FileBuilder(1).node(-1, 1).light(engine::LIGHT_POINT).bytes());
    files.add("models/broken.model", FileBuilder(1).node(-1, 7).bytes());
    // Counts taken before the failing loads; the same numbers afterward show that no half-loaded
    // object stayed registered.
    const int models = Model::getRegistry().size();
    const int renderables = RenderableMesh::getLiveList().size();
    EXPECT_EQ(messageOf([] { Mesh::load("models/lights.model"); }), "No mesh in file models/lights.model");
    EXPECT_EQ(messageOf([] { RenderableMesh::load("models/missing.model", false); }),
              "File not found: models/missing.model");
    EXPECT_EQ(messageOf([] { Model::load("models/broken.model", false); }), "Invalid entity type");
    // The file does not exist either, so the message shows that the processor is looked up before
    // the file.
    EXPECT_EQ(messageOf([] { Model::load("models/sample.fbx", false); }),
              "Could not find asset processor for file: models/sample.fbx");
    EXPECT_EQ(Model::getRegistry().size(), models);
    EXPECT_EQ(RenderableMesh::getLiveList().size(), renderables);

    // A renderable whose init fails is not left under the name, nor is the loaded mesh.
    files.add("models/sample.model", fileOf(*SampleModel().model));
    const int meshes = Mesh::getRegistry().size();
    // The mesh loads well and the failure comes later, in the renderable's init, so both objects
    // have to be cleaned up on the way out.
    renderer.failInit = true;
    EXPECT_EQ(messageOf([] { RenderableMesh::load("models/sample.model", true); }),
              "Out of video memory for 24 vertices");
    EXPECT_EQ(RenderableMesh::findByName("models/sample.model"), nullptr);
    EXPECT_EQ(RenderableMesh::getLiveList().size(), renderables);
    EXPECT_EQ(Mesh::getRegistry().size(), meshes);
}

TEST_F(ModelLoadTest, SourcesAreConvertedIntoNativeFilesThatLoadsRead) {
    engine::registerAssetProcessor(engine::AssetProcessor::ASSET_MODEL, "obj", new engine::ModelAssetProcessor);
    // Face indices in OBJ count from 1. Two triangles share the edge between vertices 1 and 3, so
    // four vertices and six indices are expected with nothing duplicated.
    files.add("models/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n", 100);

    core::Ref<Mesh> mesh(Mesh::load("models/tri.obj"));
    EXPECT_STREQ(mesh->getName().c_str(), "models/tri.obj");
    EXPECT_EQ(mesh->getNumVertices(), 4);
    EXPECT_EQ(mesh->getIndices().size(), 6);
    // The source lists no normals, so the converter has to make them.
    ASSERT_NE(mesh->getVertexArray(engine::VERTEX_NORMAL), nullptr);
    // The converted file goes beside the source under the native extension, and loads under the
    // .obj name read it from there.
    const std::string* native = files.contents("models/tri.model");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->substr(0, 4), "MDL1");

    core::Ref<Model> model(Model::load("models/tri.obj", true));
    ASSERT_EQ(model->getNodeCount(), 1);
    ASSERT_NE(model->getRoot()->getMeshEntity(), nullptr);
    ASSERT_NE(model->getRoot()->getMeshEntity()->getMesh()->getSourceData(), nullptr);
    EXPECT_EQ(model->getRoot()->getMeshEntity()->getMesh()->getSourceData()->getNumVertices(), 4);
    // The source names no material, so its only segment falls back to the default one.
    EXPECT_EQ(model->getRoot()->getMeshEntity()->getMaterials()[0].get(), engine::Material::getDefault());
    // TearDown takes back only the "model" extension, so this test removes its own.
    engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_MODEL, "obj");
}

TEST_F(ModelLoadTest, TheConverterKnowsOnlyLowerCaseObjAndLwo) {
    // Called directly, without registration, so the refusal comes from the converter itself and
    // not from the lookup by extension.
    engine::ModelAssetProcessor converter;
    files.add("models/box.OBJ", "v 0 0 0\n");
    files.add("models/box.fbx", "");
    for (const char* source : {"models/box.OBJ", "models/box.fbx"}) {
        EXPECT_EQ(messageOf([&] { converter.convert(source, "models/box.model"); }),
                  std::string("Unknown file format: ") + source);
    }
    // The extension has to be refused before any output file is created.
    EXPECT_EQ(files.contents("models/box.model"), nullptr);
}

} // namespace
