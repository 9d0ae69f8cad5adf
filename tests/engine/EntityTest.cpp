/*
 * Exercises components and skeletons on small hand-built nodes and scenes. An entity is put in a
 * node's slot, changed through its setters, and judged by what a box query on the scene returns,
 * by its world bounds or by what it queues for a recording sink. Skeletons are given bone nodes
 * that later move or die, and their matrices are compared with products worked out in the test.
 * Components are reference counted and the last holder to let go destroys them, so a raw pointer
 * kept here is good only while a node or handle holds the object.
 */
#include "SceneHelpers.h"
#include "support/ExceptionMessage.h"
#include "support/RecordingRenderer.h"

#include "engine/AnimationController.h"
#include "engine/Component.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Skeleton.h"

#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using core::Aabb;
using core::Mat3;
using core::Mat4x3;
using core::Vec3;
using engine::LightEntity;
using engine::MeshEntity;
using engine::Node;
using engine::Scene;
using enginetest::cube;
using enginetest::inBox;
using enginetest::names;
using mathtest::near;
using testing_support::TestRenderableMesh;

namespace {

const float PI = 3.14159265358979f;

// A component that logs its attach and detach calls and its destruction.
class LoggingComponent : public engine::Component {
public:
    // The log is kept by reference, so the vector must outlive the component, whose destructor
    // still writes to it.
    LoggingComponent(std::vector<std::string>& log, int type = engine::COMPONENT_RIGID_BODY)
        : Component(type), m_log(log) {}
    ~LoggingComponent() override { m_log.push_back("destroyed"); }
    // The owner must already be set when attach runs; otherwise "attach without owner" lands in
    // the log and the comparison fails.
    void attach(Node* owner) override { m_log.push_back(owner == getOwner() ? "attach" : "attach without owner"); }
    // The owner must still be set here, so a node has to clear it after this call and not before.
    void detach() override { m_log.push_back(getOwner() ? "detach" : "detach without owner"); }

private:
    std::vector<std::string>& m_log;
};

// Records what entities queue for debug drawing.
class RecordingSink : public engine::DebugDrawSink {
public:
    void drawLine(const Vec3& from, const Vec3& to, engine::Color colour) override {
        lines.push_back({from, to});
        colours.push_back(colour);
    }
    void drawBounds(const Aabb& box, engine::Color colour) override {
        boxes.push_back(box);
        colours.push_back(colour);
    }
    void drawSphere(const Vec3& centre, float radius, engine::Color colour, int segments) override {
        // std::to_string prints a float with six decimals, hence expected texts such as "sphere
        // r5.000000 n6".
        shapes.push_back("sphere r" + std::to_string(radius) + " n" + std::to_string(segments));
        shapeCentres.push_back(centre);
        colours.push_back(colour);
    }
    void drawFrustum(const Mat4x3& transform, float angle, float aspect, float nearDistance, float farDistance,
                     engine::Color colour) override {
        shapes.push_back("frustum a" + std::to_string(angle) + " b" + std::to_string(aspect) + " " +
                         std::to_string(nearDistance) + ".." + std::to_string(farDistance));
        shapeCentres.push_back(transform.translation);
        colours.push_back(colour);
    }

    std::vector<std::pair<Vec3, Vec3>> lines;
    std::vector<Aabb> boxes;
    std::vector<std::string> shapes;
    std::vector<Vec3> shapeCentres;
    // Shared by the four draw calls in call order, so an index here matches one in boxes or shapes
    // only if no other kind was drawn before it.
    std::vector<engine::Color> colours;
};

} // namespace

// One slot holds either kind of entity, and the typed getters must change together with it: a
// stale one would hand out a pointer to a destroyed entity.
TEST(NodeComponents, SlotZeroCachesFollowTheEntityKind) {
    Node node;
    LightEntity* light = new LightEntity(engine::LIGHT_POINT);
    node.setRenderEntity(light);
    EXPECT_EQ(node.getLightEntity(), light);
    EXPECT_EQ(node.getMeshEntity(), nullptr);
    EXPECT_EQ(light->getOwner(), &node);

    MeshEntity* mesh = new MeshEntity;
    node.setRenderEntity(mesh);  // the light's last count goes
    EXPECT_EQ(node.getMeshEntity(), mesh);
    EXPECT_EQ(node.getLightEntity(), nullptr);

    node.setRenderEntity(nullptr);
    EXPECT_EQ(node.getRenderEntity(), nullptr);
    EXPECT_EQ(node.getMeshEntity(), nullptr);
    EXPECT_EQ(node.getLightEntity(), nullptr);
    EXPECT_EQ(node.getSpatialNode(), nullptr);
}

TEST(NodeComponents, AttachAndDetachSeeTheOwnerAndTheLastHandleDestroys) {
    std::vector<std::string> log;
    LoggingComponent* body = new LoggingComponent(log);
    core::addRef(body);  // a script's handle
    {
        Node node;
        node.setRigidBody(body);
        node.setRigidBody(body);  // the same one again re-attaches
    }
    EXPECT_EQ(log, (std::vector<std::string>{"attach", "detach", "attach", "detach"}));
    // The extra count keeps the body alive past its node, so its owner can be read here. It must
    // have been cleared, or it would point at a destroyed node.
    EXPECT_EQ(body->getOwner(), nullptr);
    // Gives back the script's count, by now the last one, so the destructor runs and logs.
    core::releaseObjectCallback<engine::Component>(body);
    EXPECT_EQ(log.back(), "destroyed");

    log.clear();
    {
        Node node;
        // No other handle exists, so emptying the slot drops the last count, and detach has to be
        // logged before the destruction.
        node.setSoundSource(new LoggingComponent(log, engine::COMPONENT_SOUND_SOURCE));
        node.setSoundSource(nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"attach", "detach", "destroyed"}));
    }
}

TEST(NodeComponents, AComponentSetOnASecondNodeLeavesTheFirst) {
    Scene* scene = Scene::createQuadTreeScene(100, 4);
    Node* first = enginetest::addMeshNode(*scene, "first", Vec3(-20, 0, 0));
    Node* second = enginetest::addNamedNode(*scene, "second", Vec3(20, 0, 0));
    engine::RenderEntity* entity = first->getRenderEntity();
    // Taking the entity over has to empty the first node's slot, its mesh cache and its spatial
    // entry, or two nodes would claim an entity that has one owner.
    second->setRenderEntity(entity);
    EXPECT_EQ(first->getRenderEntity(), nullptr);
    EXPECT_EQ(first->getMeshEntity(), nullptr);
    EXPECT_EQ(first->getSpatialNode(), nullptr);
    EXPECT_EQ(entity->getOwner(), second);
    EXPECT_EQ(second->getSpatialNode(), entity->getSpatialNode());
    // One entry, at its new place.
    EXPECT_EQ(inBox(*scene, cube(1000)), (std::vector<std::string>{"second"}));
    // This box surrounds the old place at x = -20; a hit would mean an entry left behind in the
    // quadtree.
    EXPECT_TRUE(inBox(*scene, Aabb(Vec3(-21, -1, -1), Vec3(-19, 1, 1))).empty());
    delete scene;
}

TEST(MeshEntity, WithoutAMeshItIsUnboundedUntilOneIsSet) {
    for (const enginetest::Structure& kind : enginetest::STRUCTURES) {
        std::unique_ptr<Scene> scene(kind.make());
        Node* node = enginetest::addNamedNode(*scene, "entity", Vec3(10, 0, 10));
        MeshEntity* entity = new MeshEntity;
        node->setRenderEntity(entity);
        EXPECT_TRUE(entity->isUnbounded()) << kind.name;
        EXPECT_TRUE(entity->getCastShadow()) << kind.name;
        // The node stands at (10, 0, 10), so a box near 900 can find the entity only while it
        // counts as unbounded.
        const Aabb farAway(Vec3(900, 900, 900), Vec3(901, 901, 901));
        EXPECT_EQ(inBox(*scene, farAway), (std::vector<std::string>{"entity"})) << kind.name;

        entity->setMesh(new TestRenderableMesh(cube(1)));
        EXPECT_FALSE(entity->isUnbounded()) << kind.name;
        EXPECT_TRUE(inBox(*scene, farAway).empty()) << kind.name;
        // The mesh box reaches 1 either way, so around the node it spans 9 to 11 in x and z and
        // overlaps this probe.
        EXPECT_EQ(inBox(*scene, Aabb(Vec3(9, 0, 9), Vec3(10, 1, 10))), (std::vector<std::string>{"entity"}))
            << kind.name;
        EXPECT_TRUE(near(entity->getWorldBounds().max, Vec3(11, 1, 11))) << kind.name;

        // Losing the mesh must undo the bounded state in the scene's structure too, so the far box
        // finds the entity again.
        entity->setMesh(nullptr);
        EXPECT_EQ(inBox(*scene, farAway), (std::vector<std::string>{"entity"})) << kind.name;
    }
}

TEST(MeshEntity, BoundsOffANodeAreInTheEntitysOwnFrame) {
    // A script may ask before the entity is on a node, or after its mesh went.
    MeshEntity entity(new TestRenderableMesh(Aabb(Vec3(1, 2, 3), Vec3(4, 5, 6))));
    // Without an owner no transform applies, and the mesh's box comes back as it is. These
    // entities live on the stack, so they must not be set on a node, which would delete them on
    // dropping the last count.
    EXPECT_TRUE(near(entity.getWorldBounds().min, Vec3(1, 2, 3)));
    EXPECT_TRUE(near(entity.getWorldBounds().max, Vec3(4, 5, 6)));
    entity.setMesh(nullptr);
    EXPECT_TRUE(near(entity.getWorldBounds().max, Vec3()));
    LightEntity lamp(engine::LIGHT_POINT);
    lamp.setLightRange(2);
    EXPECT_TRUE(near(lamp.getWorldBounds().max, Vec3(2, 2, 2)));
}

TEST(MeshEntity, SetMeshTakesTheMeshMaterialsAndSetMaterialFillsEverySlot) {
    MeshEntity entity;
    core::Ref<engine::Material> own(new engine::Material("own"));
    core::Array<core::Ref<engine::Material>> list;
    list.append(own);
    entity.setMaterials(list);
    // Three holders: `own`, its copy in the list, and the entity's copy of that list.
    EXPECT_EQ(own.count(), 3);

    // This mesh brings three materials, so the entity's list has to grow from one entry to three
    // as well as change its contents.
    TestRenderableMesh* mesh = new TestRenderableMesh(cube(1), 3);
    entity.setMesh(mesh);
    ASSERT_EQ(entity.getMaterials().size(), 3);
    EXPECT_EQ(own.count(), 2);  // the list copy and `own`: the entity let it go
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entity.getMaterials()[i], mesh->materials[i]);
    }

    entity.setMaterial(own.get());
    ASSERT_EQ(entity.getMaterials().size(), 3);
    for (const core::Ref<engine::Material>& material : entity.getMaterials()) {
        EXPECT_EQ(material.get(), own.get());
    }
    // The two outside holders plus one for each of the three slots.
    EXPECT_EQ(own.count(), 5);
}

TEST(MeshEntity, ManualBoundsStayPutAndReachTheScene) {
    for (const enginetest::Structure& kind : enginetest::STRUCTURES) {
        std::unique_ptr<Scene> scene(kind.make());
        Node* node = enginetest::addMeshNode(*scene, "entity", Vec3(0, 0, 0));
        MeshEntity* entity = node->getMeshEntity();
        const Aabb atOrigin = cube(0.5f);
        // Lies well clear of the node at the origin, so the queries can tell the manual box from
        // the mesh's own.
        const Aabb manual(Vec3(39, 0, 39), Vec3(41, 2, 41));
        EXPECT_EQ(inBox(*scene, atOrigin), (std::vector<std::string>{"entity"})) << kind.name;

        entity->setManualBounds(manual);
        EXPECT_TRUE(entity->hasManualBounds()) << kind.name;
        EXPECT_TRUE(inBox(*scene, atOrigin).empty()) << kind.name;
        EXPECT_EQ(inBox(*scene, manual), (std::vector<std::string>{"entity"})) << kind.name;

        // Manual bounds are in world space: moving the node by -30 must not turn 39 into 9,
        // neither in the entity's answer nor in the scene's structure.
        node->move(Vec3(-30, 0, 0));
        EXPECT_TRUE(near(entity->getWorldBounds().min, manual.min)) << kind.name;
        EXPECT_EQ(inBox(*scene, manual), (std::vector<std::string>{"entity"})) << kind.name;
    }
}

// A spot light's box runs from the node along its z axis as far as the range, with a half width of
// range * tan(angle / 2): range 10 at a right angle gives 10 * tan(45 degrees) = 10, and range 4
// at 2 * atan(0.5) gives 4 * 0.5 = 2. A point light's box is its position plus and minus the
// range, whatever the node's rotation.
TEST(LightEntity, BoundsFollowTheTypeAndTheNode) {
    struct Case {
        int type;
        Mat4x3 placement;
        float range;
        float angle;
        bool unbounded;
        Aabb expected;
    };
    const Mat4x3 atOrigin;
    const Case cases[] = {
        {engine::LIGHT_AMBIENT, Mat4x3(Mat3(), Vec3(4, 5, 6)), 3, PI / 2, true, Aabb()},
        {engine::LIGHT_DIRECTIONAL, Mat4x3(Mat3(), Vec3(4, 5, 6)), 3, PI / 2, true, Aabb()},
        {engine::LIGHT_POINT, Mat4x3(Mat3::rotationX(1), Vec3(1, 2, 3)), 2, PI / 2, false,
         Aabb(Vec3(-1, 0, 1), Vec3(3, 4, 5))},
        {engine::LIGHT_SPOT, atOrigin, 10, PI / 2, false, Aabb(Vec3(-10, -10, 0), Vec3(10, 10, 10))},
        // Turned to look along +x: the cone's box turns with it.
        {engine::LIGHT_SPOT, Mat4x3(Mat3::rotationY(PI / 2), Vec3(0, 1, 0)), 10, PI / 2, false,
         Aabb(Vec3(0, -9, -10), Vec3(10, 11, 10))},
        {engine::LIGHT_SPOT, atOrigin, 4, 2 * std::atan(0.5f), false, Aabb(Vec3(-2, -2, 0), Vec3(2, 2, 4))},
    };
    for (const Case& c : cases) {
        Node node;
        node.setLocalTransform(c.placement);
        LightEntity* light = new LightEntity(c.type);
        node.setRenderEntity(light);
        // Range and angle are set after the light is on the node, so bounds worked out on
        // attaching must not survive these setters.
        light->setLightRange(c.range);
        light->setSpotAngle(c.angle);
        EXPECT_EQ(light->isUnbounded(), c.unbounded) << c.type;
        const Aabb bounds = light->getWorldBounds();
        EXPECT_TRUE(near(bounds.min, c.expected.min, 1e-4f)) << c.type << " " << bounds;
        EXPECT_TRUE(near(bounds.max, c.expected.max, 1e-4f)) << c.type << " " << bounds;
    }
}

TEST(LightEntity, ChangingTheRangeIsSeenByTheNextQuery) {
    for (const enginetest::Structure& kind : enginetest::STRUCTURES) {
        std::unique_ptr<Scene> scene(kind.make());
        LightEntity* lamp = enginetest::addLightNode(*scene, "lamp", engine::LIGHT_POINT, Vec3(20, 0, 0));
        // The near face is 9 units from the lamp at x = 20. The starting range falls short of it,
        // 9.5 reaches 29.5, and 1 ends at 21.
        const Aabb probe(Vec3(29, 0, 0), Vec3(30, 1, 1));
        EXPECT_TRUE(inBox(*scene, probe).empty()) << kind.name;
        // The node does not move here, so the setter alone has to bring the new size to the
        // scene's structure.
        lamp->setLightRange(9.5f);
        EXPECT_EQ(inBox(*scene, probe), (std::vector<std::string>{"lamp"})) << kind.name;
        lamp->setLightRange(1);
        lamp->setSpotAngle(1);  // a point light's bounds ignore the angle
        EXPECT_TRUE(inBox(*scene, probe).empty()) << kind.name;
    }
}

TEST(LightEntity, DebugOutlines) {
    const engine::Color yellow(255, 255, 0, 255);
    Node node;
    node.setLocalTranslation(Vec3(1, 2, 3));

    LightEntity* point = new LightEntity(engine::LIGHT_POINT);
    point->setLightRange(5);
    node.setRenderEntity(point);
    RecordingSink sink;
    point->debugDraw(sink);
    ASSERT_EQ(sink.lines.size(), 3u);
    // Three lines of length 1, centred on the node, mark the light's position; they do not grow
    // with the range of 5.
    for (const auto& line : sink.lines) {
        EXPECT_FLOAT_EQ((line.second - line.first).length(), 1.0f);
        EXPECT_TRUE(near((line.first + line.second) * 0.5f, Vec3(1, 2, 3)));
    }
    EXPECT_EQ(sink.shapes, (std::vector<std::string>{"sphere r5.000000 n6"}));
    EXPECT_TRUE(near(sink.shapeCentres[0], Vec3(1, 2, 3)));
    for (const engine::Color& colour : sink.colours) {
        EXPECT_TRUE(colour == yellow);
    }

    LightEntity* spot = new LightEntity(engine::LIGHT_SPOT);
    spot->setLightRange(7);
    spot->setSpotAngle(0.5f);
    // Replacing the point light drops its last count, so `point` must not be used from here on.
    node.setRenderEntity(spot);
    RecordingSink spotSink;
    spot->debugDraw(spotSink);
    EXPECT_EQ(spotSink.lines.size(), 3u);
    // The frustum takes the spot angle unchanged and the range as its far distance.
    EXPECT_EQ(spotSink.shapes, (std::vector<std::string>{"frustum a0.500000 b1.000000 0.100000..7.000000"}));

    for (int type : {engine::LIGHT_AMBIENT, engine::LIGHT_DIRECTIONAL}) {
        RecordingSink quiet;
        LightEntity(type).debugDraw(quiet);
        // Each draw call of the sink adds a colour, so an empty list shows that nothing of any
        // kind was drawn.
        EXPECT_TRUE(quiet.colours.empty());
    }

    MeshEntity* mesh = new MeshEntity(new TestRenderableMesh(cube(1)));
    node.setRenderEntity(mesh);
    RecordingSink meshSink;
    mesh->debugDraw(meshSink);
    ASSERT_EQ(meshSink.boxes.size(), 1u);
    // A box reaching 1 each way around (1, 2, 3) begins at (0, 1, 2), so it is drawn in world
    // space.
    EXPECT_TRUE(near(meshSink.boxes[0].min, Vec3(0, 1, 2)));
    EXPECT_TRUE(meshSink.colours[0] == engine::Color(255, 255, 255, 255));
}

TEST(LightEntity, StaticShadowMapsAreRenderedByTheActiveRenderer) {
    LightEntity light(engine::LIGHT_POINT);
    // This check has to come before the renderer below is made, because making one also makes it
    // the active one.
    EXPECT_EQ(testing_support::messageOf([&] { light.renderStaticShadowMap(256, 1.0f, 0); }), "no active renderer");

    testing_support::RecordingRenderer renderer;
    core::Ref<engine::RenderableTexture> map(light.renderStaticShadowMap(512, 1.0f, 0));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getWidth(), 512);
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"renderStaticShadowMap 512"}));
    light.setStaticShadowMap(map.get());
    // One count is the local handle's and one the light's, so the map stays alive for the light
    // when the handle goes.
    EXPECT_EQ(map.count(), 2);
}

// A skinning matrix is offset * bone world * the skinned node's world-to-local, applied from left
// to right.
TEST(Skeleton, SkinningMatricesFollowTheBoneNodes) {
    Node root;
    Node bones[2];
    bones[0].addTo(&root);
    bones[1].addTo(&bones[0]);
    bones[0].setLocalTranslation(Vec3(0, 1, 0));
    bones[1].setLocalTransform(Mat4x3(Mat3::rotationZ(PI / 2), Vec3(0, 2, 0)));
    core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
    // The offsets undo the bones' resting heights: bone 0 stands at 1, bone 1 at 1 + 2 = 3. For
    // bone 0, offset and world matrix cancel, which leaves the skinned node's inverse of -5 along
    // x.
    const Mat4x3 offsets[2] = {Mat4x3(Mat3(), Vec3(0, -1, 0)), Mat4x3(Mat3(), Vec3(0, -3, 0))};
    skeleton->addBone(&bones[0], offsets[0]);
    skeleton->addBone(&bones[1], offsets[1]);
    ASSERT_EQ(skeleton->getBoneCount(), 2);

    Node skinned;
    skinned.setLocalTranslation(Vec3(5, 0, 0));
    // One element more than there are bones, so that a write past the last bone shows.
    Mat4x3 out[3];
    out[2].translation = Vec3(7, 7, 7);  // past the bones: untouched
    skeleton->computeSkinningMatrices(skinned.getWorldToLocalMatrix(), out);
    EXPECT_TRUE(near(out[0], Mat4x3(Mat3(), Vec3(-5, 0, 0))));  // the bind pose
    EXPECT_TRUE(near(out[1], offsets[1] * bones[1].getLocalToWorldMatrix() * skinned.getWorldToLocalMatrix()));
    EXPECT_TRUE(near(out[2].translation, Vec3(7, 7, 7)));

    // Moving a bone changes the matrices without a word to the skeleton.
    root.move(Vec3(0, 0, 4));
    skeleton->computeSkinningMatrices(skinned.getWorldToLocalMatrix(), out);
    // The root is not a bone itself; its move reaches bone 0 through the parent chain and adds 4
    // along z.
    EXPECT_TRUE(near(out[0], Mat4x3(Mat3(), Vec3(-5, 0, 4))));
}

TEST(Skeleton, ADestroyedBoneIsForgottenAndKeepsItsLastWorldMatrix) {
    // Bone nodes of a scene, gone in each way a node goes: alone, with its subtree, with
    // its scene. The skeleton outlives them all, as a script's handle can make it.
    core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
    Mat4x3 offsets[4];
    Mat4x3 lastWorld[4];
    {
        std::unique_ptr<Scene> scene(Scene::createSimpleScene());
        Node* root = scene->addNode();
        root->setLocalTranslation(Vec3(0, 0, 4));
        Node* bones[4];
        for (int i = 0; i < 4; ++i) {
            bones[i] = scene->addNode();
            // Builds a single chain from the root down to bones[3], so removing one link affects
            // those below it.
            bones[i]->addTo(i == 0 ? root : bones[i - 1]);
            bones[i]->setLocalTransform(Mat4x3(Mat3::rotationZ(0.5f), Vec3(0, 1, 0)));
            // The offsets run from -1 to -4, so a mix-up of bone slots shows in the products.
            offsets[i] = Mat4x3(Mat3(), Vec3(0, -1.0f - i, 0));
            skeleton->addBone(bones[i], offsets[i]);
        }
        Node skinned;
        skinned.setLocalTranslation(Vec3(5, 0, 0));
        const Mat4x3& w = skinned.getWorldToLocalMatrix();
        Mat4x3 out[4];

        // Read before the removal, because the pointer dies with the node.
        lastWorld[1] = bones[1]->getLocalToWorldMatrix();
        // Passing false removes this node alone; bones[2] and bones[3] stay in the scene.
        scene->removeNode(bones[1], false);
        EXPECT_EQ(skeleton->getBone(1), nullptr);
        // The slot remains without its node, so the indices of the later bones do not shift.
        ASSERT_EQ(skeleton->getBoneCount(), 4);
        // The forgotten bone stays put; the others, now under a shorter chain, follow
        // their nodes.
        root->move(Vec3(0, 3, 0));
        skeleton->computeSkinningMatrices(w, out);
        EXPECT_TRUE(near(out[1], offsets[1] * lastWorld[1] * w));
        EXPECT_TRUE(near(out[0], offsets[0] * bones[0]->getLocalToWorldMatrix() * w));
        EXPECT_TRUE(near(out[2], offsets[2] * bones[2]->getLocalToWorldMatrix() * w));
        EXPECT_TRUE(near(skeleton->getBoneOffset(1), offsets[1]));

        // Read after the root's move and the shortened chain: the matrix to keep is the one at the
        // moment of destruction, not the one from when the bone was added.
        lastWorld[2] = bones[2]->getLocalToWorldMatrix();
        lastWorld[3] = bones[3]->getLocalToWorldMatrix();
        // Passing true takes the subtree as well, so bones[3] goes with its parent.
        scene->removeNode(bones[2], true);
        EXPECT_EQ(skeleton->getBone(2), nullptr);
        EXPECT_EQ(skeleton->getBone(3), nullptr);
        EXPECT_EQ(skeleton->getBone(0), bones[0]);
        // The scene and bones[0] with it are destroyed at the closing brace, so this is the last
        // place to read the matrix.
        lastWorld[0] = bones[0]->getLocalToWorldMatrix();
    }
    EXPECT_EQ(skeleton->getBone(0), nullptr);
    // A fresh node sits at the origin, so its world-to-local matrix is the identity and drops out
    // of the expected product.
    Node skinned;
    Mat4x3 out[4];
    skeleton->computeSkinningMatrices(skinned.getWorldToLocalMatrix(), out);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(out[i], offsets[i] * lastWorld[i])) << i;
    }
}

TEST(Skeleton, WatchingEndsWithTheSkeletonAndSharesNodesWithOtherWatchers) {
    // Separate owning pointers let the arm be destroyed alone while the root lives on.
    std::unique_ptr<Node> root(new Node);
    std::unique_ptr<Node> arm(new Node);
    root->setName("root");
    arm->setName("arm");
    arm->addTo(root.get());
    arm->setLocalTranslation(Vec3(2, 0, 0));
    // Binds the root and the arm, hence the count of 2. It is declared after the root and so is
    // destroyed before it.
    engine::AnimationController controller(root.get());
    ASSERT_EQ(controller.getBoundNodeCount(), 2);
    {
        // One node as two bones, and a bone added without a node, which holds the identity.
        core::Ref<engine::Skeleton> gone(new engine::Skeleton);
        // The node is registered twice, so the end of this skeleton must clear both entries, or
        // the arm's destruction would later reach a skeleton that is gone.
        gone->addBone(arm.get(), Mat4x3());
        gone->addBone(arm.get(), Mat4x3());
        gone->addBone(nullptr, Mat4x3(Mat3(), Vec3(0, 0, 1)));
        Mat4x3 out[3];
        gone->computeSkinningMatrices(Mat4x3(), out);
        // With the identity in place of a bone's world matrix, the result is the offset itself.
        EXPECT_TRUE(near(out[2], Mat4x3(Mat3(), Vec3(0, 0, 1))));
    }
    core::Ref<engine::Skeleton> kept(new engine::Skeleton);
    kept->addBone(arm.get(), Mat4x3());
    kept->addBone(arm.get(), Mat4x3(Mat3(), Vec3(1, 0, 0)));
    // The released skeleton no longer watches the node, and both watchers hear that it goes.
    arm.reset();
    EXPECT_EQ(controller.getBoundNodeCount(), 1);
    EXPECT_EQ(kept->getBone(0), nullptr);
    EXPECT_EQ(kept->getBone(1), nullptr);
    Mat4x3 out[2];
    kept->computeSkinningMatrices(Mat4x3(), out);
    // Both slots keep the arm's last position of 2; the second adds its own offset of 1, which
    // makes 3.
    EXPECT_TRUE(near(out[0].translation, Vec3(2, 0, 0)));
    EXPECT_TRUE(near(out[1].translation, Vec3(3, 0, 0)));
}
