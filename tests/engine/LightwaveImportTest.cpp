/*
 * Builds small Lightwave object files in memory and checks what the reader and the importer make
 * of them: triangles, welded vertices, normals, layers, error messages, and the model that carries
 * the mesh. A case concatenates chunks made by the writer helpers, wraps them in a form, serves
 * the result through a memory file system and then compares either the mesh or the exception's
 * text. Points are placed by a numeric label, so a triangle can be checked by the points it came
 * from whatever order welding gave the vertices. The importer's tests also need a renderer, and
 * they compare the global registries before and after to see that nothing stays behind.
 */
#include "core/MathAsserts.h"
#include "support/ExceptionMessage.h"
#include "support/LightwaveWriter.h"
#include "support/MemoryFileSystem.h"
#include "support/MeshRenderer.h"

#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Model.h"
#include "engine/Node.h"
#include "engine/RenderableMesh.h"

#include "core/src/Mat4x3.h"
#include "core/src/Vec3.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using core::Vec3;
using engine::Mesh;
using engine::Model;
using engine::RenderableMesh;
using mathtest::near;
using testing_support::Bytes;
using testing_support::clip;
using testing_support::cube;
using testing_support::faces;
using testing_support::fullSurface;
using testing_support::imageBlock;
using testing_support::layer;
using testing_support::lwoFile;
using testing_support::messageOf;
using testing_support::pointsAt;
using testing_support::polygons;
using testing_support::polygonTags;
using testing_support::surface;
using testing_support::tags;
using testing_support::vertexMaps;

namespace {

// Returns the position of point label k: no three lie on a line, and a vertex's x
// tells which point it came from.
Vec3 labelled(int k) {
    // The label survives in x even where y does not: for label 66051 the square is beyond the
    // whole numbers a float holds exactly and is rounded, while x is still exact.
    const float x = static_cast<float>(k);
    return Vec3(x, x * x, 0.0f);
}

// A point's index in the file is its place in this list, not its label. After points({3, 4, 5, 6})
// a face {0, 1, 2} therefore comes back from triangleLabels as {3, 4, 5}.
Bytes points(std::initializer_list<int> labels) {
    std::vector<Vec3> positions;
    for (int label : labels) {
        positions.push_back(labelled(label));
    }
    return pointsAt(positions);
}

// The smallest layer that reads successfully, used as the sound part of a file whose fault or
// oddity lies in another chunk.
Bytes triangleLayer() { return layer(0) + points({0, 1, 2}) + faces({{0, 1, 2}}); }

// Returns a slot's data when it holds three floats per vertex, else null.
const float* vectors(const Mesh& mesh, int slot) {
    return static_cast<const float*>(mesh.getVertexArray(slot, engine::VERTEX_FLOAT, 3));
}

// Compared corner by corner, so {0, 1, 2} and {1, 2, 0} count as different: a test that expects
// one fixes the winding and the corner the fan starts from.
typedef std::array<int, 3> Triangle;

// Returns the point labels of every triangle's corners, in index order.
std::vector<Triangle> triangleLabels(const Mesh& mesh) {
    // Without positions of three floats the result is empty, which fails a comparison with
    // expected triangles instead of reading through null.
    const float* positions = vectors(mesh, engine::VERTEX_POSITION);
    std::vector<Triangle> triangles;
    if (!positions) {
        return triangles;
    }
    const core::Array<uint32_t>& indices = mesh.getIndices();
    for (int i = 0; i + 2 < indices.size(); i += 3) {
        Triangle triangle;
        for (int corner = 0; corner < 3; ++corner) {
            // An index counts vertices and the array counts floats, so index 4 reads
            // positions[12], the x of vertex 4. That x is the label; rounding guards the
            // conversion to int.
            triangle[corner] = static_cast<int>(std::lround(positions[3 * indices[i + corner]]));
        }
        triangles.push_back(triangle);
    }
    return triangles;
}

// Serves one file at a time from memory to the reader. The mounts are declared after the file
// system they are given a pointer to, so they are destroyed first, while that file system still
// exists; keep the two members in this order.
class LightwaveImportTest : public testing::Test {
protected:
    void SetUp() override { mounts.only({&files}); }

    // Returns the mesh of a layer of file, served as "test.lwo".
    std::unique_ptr<Mesh> read(const std::string& file, int layer = 0) {
        files.add("test.lwo", file);
        // The reader hands back a raw pointer that the caller must delete, so it is wrapped at
        // once. An exception passes through to the test.
        return std::unique_ptr<Mesh>(engine::readLightwaveMesh("test.lwo", layer));
    }
    // Returns the message of reading a layer of file.
    std::string failure(const std::string& file, int layer = 0) {
        files.add("test.lwo", file);
        // If the read succeeds against expectation, the mesh is deleted here and the result is
        // messageOf's text for no exception, which differs from the expected message and fails the
        // test.
        return messageOf([&] { delete engine::readLightwaveMesh("test.lwo", layer); });
    }

    testing_support::MemoryFileSystem files;
    testing_support::MountScope mounts;
};

} // namespace

// The numbers follow from the cube: 6 quads of 4 corners give 24 corners, which weld to the 8
// points, and each quad fans into 2 triangles, so 12 triangles and 36 indices. The segment's count
// is in triangles, not indices.
TEST_F(LightwaveImportTest, ACubeOfSixQuadsBecomesTwelveTrianglesOnEightWeldedVerticesWithOutwardNormals) {
    const std::unique_ptr<Mesh> mesh = read(lwoFile(layer(0) + cube()));
    ASSERT_EQ(mesh->getNumVertices(), 8);
    EXPECT_EQ(mesh->getNumIndices(), 36);
    ASSERT_EQ(mesh->getNumSegments(), 1);
    const engine::MeshSegment& segment = mesh->getSegment(0);
    EXPECT_EQ(segment.primitiveType, engine::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(segment.firstIndex, 0);
    EXPECT_EQ(segment.count, 12);
    EXPECT_EQ(segment.material.get(), engine::Material::getDefault());
    EXPECT_TRUE(mesh->findDrawFault(true).isEmpty());

    // The fans keep each quad's winding, so every corner's normal points away from the
    // centre: each of its components has the sign of the corner's.
    const float* p = vectors(*mesh, engine::VERTEX_POSITION);
    const float* n = vectors(*mesh, engine::VERTEX_NORMAL);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 8; ++i) {
        const Vec3 normal(n[3 * i], n[3 * i + 1], n[3 * i + 2]);
        EXPECT_NEAR(normal.length(), 1.0f, 1e-5f) << i;
        for (int axis = 0; axis < 3; ++axis) {
            // The cube's coordinates are 1 or -1, so the product is the size of the normal's
            // component, positive when it points the same way as the corner. The margin of 0.1
            // also rejects a normal that lies flat in one of the faces.
            EXPECT_GT(n[3 * i + axis] * p[3 * i + axis], 0.1f) << i << " " << axis;
        }
    }
    EXPECT_TRUE(near(mesh->getBoundingBox().max, Vec3(1, 1, 1)));
}

TEST_F(LightwaveImportTest, PolygonsFanFromTheirFirstCornerAndThoseOfFewerThanThreeCornersAreDropped) {
    // The pentagon's count carries all six flag bits, which are not part of it.
    Bytes body;
    // The line and the single point come first on purpose: although they are dropped, their corner
    // indices must still be consumed, or the pentagon's count would be read from the wrong place.
    body.id("FACE").u2(2).vx(0).vx(1).u2(1).vx(2);
    // The count is written as 0xFC05; its low ten bits give 5. The fan from corner 4 pairs it with
    // each following edge: {4, 0, 3}, {4, 3, 1}, {4, 1, 2}.
    body.u2(0xFC00 | 5).vx(4).vx(0).vx(3).vx(1).vx(2);
    body.u2(3).vx(5).vx(4).vx(3);
    const std::unique_ptr<Mesh> mesh =
        read(lwoFile(layer(0) + points({0, 1, 2, 3, 4, 5}) + Bytes().chunk("POLS", body)));
    EXPECT_EQ(triangleLabels(*mesh), (std::vector<Triangle>{{4, 0, 3}, {4, 3, 1}, {4, 1, 2}, {5, 4, 3}}));
    EXPECT_EQ(mesh->getSegment(0).count, 4);
    // Corners at the same point are one vertex after welding.
    EXPECT_EQ(mesh->getNumVertices(), 6);
}

TEST_F(LightwaveImportTest, ShortAndLongVertexIndicesNameTheirPoints) {
    // FF 01 02 03 is the long form of 0x010203; 00 05 and 00 00 are short ones.
    Bytes body;
    body.id("FACE").u2(3).u1(0xFF).u1(0x01).u1(0x02).u1(0x03).u1(0x00).u1(0x05).u1(0x00).u1(0x00);
    // Both sides of the limit: with 0x010204 points, index 0x010203 is the last valid one, and
    // with one point fewer it is the first past the end. A null message means that the read must
    // succeed. Labels equal indices here, because the points are added in counting order.
    const struct {
        int pointCount;
        const char* message;
    } cases[] = {
        {0x010204, nullptr},
        {0x010203, "Invalid point index in file test.lwo"},
    };
    for (const auto& c : cases) {
        std::vector<Vec3> positions;
        for (int k = 0; k < c.pointCount; ++k) {
            positions.push_back(labelled(k));
        }
        const std::string file = lwoFile(layer(0) + pointsAt(positions) + Bytes().chunk("POLS", body));
        if (c.message) {
            EXPECT_EQ(failure(file), c.message) << c.pointCount;
        } else {
            EXPECT_EQ(triangleLabels(*read(file)), (std::vector<Triangle>{{0x010203, 5, 0}}));
        }
    }
}

TEST_F(LightwaveImportTest, OnlyTheRequestedLayerIsRead) {
    // Each layer's faces count from its own first point. The quad {0, 1, 2, 3} of layer 1 thus
    // means labels 3 to 6 and fans into {3, 4, 5} and {3, 5, 6}; indices carried over from layer 0
    // would give other labels.
    const Bytes twoLayers =
        layer(0) + points({0, 1, 2}) + faces({{0, 1, 2}}) + layer(1) + points({3, 4, 5, 6}) + faces({{0, 1, 2, 3}});
    // A layer counts as present when it yields a triangle, so points, lines or single points alone
    // give the same message as a missing layer. Patches get their own message when the requested
    // layer has no faces beside them. A second point chunk replaces the first, so the same indices
    // now name labels 7, 8 and 9, while a second face chunk adds to the first.
    const struct {
        const char* name;
        Bytes chunks;
        int layer;
        std::vector<Triangle> triangles;
        const char* message;
    } cases[] = {
        {"the first of two layers", twoLayers, 0, {{0, 1, 2}}, nullptr},
        {"the second of two layers", twoLayers, 1, {{3, 4, 5}, {3, 5, 6}}, nullptr},
        {"a layer the file lacks", twoLayers, 2, {}, "No layer 2 in file test.lwo"},
        {"a layer of points only", layer(0) + points({0, 1, 2}) + layer(1) + points({3, 4, 5}) + faces({{0, 1, 2}}),
         0, {}, "No layer 0 in file test.lwo"},
        {"a layer of patches", layer(0) + points({0, 1, 2}) + polygons("PTCH", {{0, 1, 2}}), 0, {},
         "Layer 0 of file test.lwo holds only subdivision patches, which are not read"},
        {"a layer of patches and faces", layer(0) + points({0, 1, 2}) + polygons("PTCH", {{0, 1, 2}}) +
         faces({{2, 1, 0}}), 0, {{2, 1, 0}}, nullptr},
        {"patches in another layer", layer(0) + points({0, 1, 2}) + layer(1) + polygons("PTCH", {{0, 1, 2}}), 0, {},
         "No layer 0 in file test.lwo"},
        {"a layer of lines and single points", layer(0) + points({0, 1, 2}) + faces({{0, 1}, {2}}), 0, {},
         "No layer 0 in file test.lwo"},
        {"later points replacing earlier ones", layer(0) + points({0, 1, 2}) + points({7, 8, 9}) + faces({{0, 1, 2}}),
         0, {{7, 8, 9}}, nullptr},
        {"a second face chunk adding its polygons",
         layer(0) + points({0, 1, 2, 3}) + faces({{0, 1, 2}}) + faces({{3, 2, 1}}), 0, {{0, 1, 2}, {3, 2, 1}}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string file = lwoFile(c.chunks);
        if (c.message) {
            EXPECT_EQ(failure(file, c.layer), c.message) << c.name;
        } else {
            EXPECT_EQ(triangleLabels(*read(file, c.layer)), c.triangles) << c.name;
        }
    }
}

// A surface's name and source name are read at their length, so the texture block after
// them is found where it starts and its channel is read.
TEST_F(LightwaveImportTest, StringsTakeAnEvenNumberOfBytes) {
    // The lengths are given explicitly because building a string from a plain literal would stop
    // at the first zero byte. Each encoding ends in a zero, with a second one where needed to make
    // the size even: "ab" takes 4 bytes and "abc" also takes 4.
    const std::string encodings[] = {
        std::string("\0\0", 2), std::string("a\0", 2), std::string("ab\0\0", 4), std::string("abc\0", 4),
        std::string("abcd\0\0", 6),
    };
    for (const std::string& name : encodings) {
        const Bytes noSource = Bytes().raw(std::string("\0\0", 2));
        // The unsupported channel serves as a probe. Its message can appear only if the reader got
        // past both strings and found the block at the right byte; a misjudged string length would
        // give another outcome.
        const Bytes chunk = Bytes().chunk("SURF", Bytes().raw(name).raw(noSource).raw(imageBlock("BUMP")));
        EXPECT_EQ(failure(lwoFile(triangleLayer() + chunk)), "Unsupported material channel BUMP in file test.lwo")
            << name.c_str();
    }
}

TEST_F(LightwaveImportTest, CorruptFilesFailWithTheirMessage) {
    // The form claims the largest possible length so that a chunk promising 0x7FFFFFF0 bytes still
    // fits inside it. The reader then runs into the end of the data, which is a failed read and
    // not a corrupt chunk.
    const Bytes hugeForm = Bytes().id("FORM").u4(0xFFFFFFFFu).id("LWO2") + layer(0);
    // Which message appears depends on the limit that is broken first. In the chunk longer than
    // its form, the form has room for its type, one chunk header and one point (4 + 8 + 12), while
    // the chunk claims two points; both are present in the data, so it is the form's limit that
    // fails. Polygon tags count within the latest face chunk: after two chunks of one triangle
    // each, polygon 1 is invalid.
    const struct {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"a form of another type", lwoFile(triangleLayer(), "LWOB"), "Not a lightwave object test.lwo"},
        {"another top chunk", Bytes().id("LIST").u4(4).id("LWO2").data, "Not a lightwave object test.lwo"},
        {"a corner past the points", lwoFile(layer(0) + points({0, 1, 2}) + faces({{0, 1, 3}})),
         "Invalid point index in file test.lwo"},
        {"a tag on a polygon past the faces",
         lwoFile(tags({"ab", "abc"}) + triangleLayer() + polygonTags("SURF", {{0, 1}, {1, 0}})),
         "Invalid poly index in file test.lwo"},
        {"a tag on a polygon of an earlier face chunk",
         lwoFile(tags({"ab"}) + triangleLayer() + faces({{2, 1, 0}}) + polygonTags("SURF", {{1, 0}})),
         "Invalid poly index in file test.lwo"},
        {"a tag index past the tags",
         lwoFile(tags({"ab", "abc"}) + triangleLayer() + polygonTags("SURF", {{0, 1}, {0, 2}})),
         "Invalid tag index in file test.lwo"},
        {"a tag index without tags", lwoFile(triangleLayer() + polygonTags("SURF", {{0, 0}})),
         "Invalid tag index in file test.lwo"},
        {"an unsupported texture channel", lwoFile(triangleLayer() + surface("skin", "", imageBlock("BUMP"))),
         "Unsupported material channel BUMP in file test.lwo"},
        {"a sub-chunk longer than its surface",
         lwoFile(triangleLayer() + Bytes().chunk("SURF", Bytes().s0("skin").s0("").id("COLR").u2(200).vec(Vec3()))),
         "Corrupt chunk COLR in file test.lwo"},
        {"a chunk longer than its form",
         Bytes().id("FORM").u4(4 + 8 + 12).id("LWO2").id("PNTS").u4(24).vec(Vec3()).vec(Vec3()).data,
         "Corrupt chunk PNTS in file test.lwo"},
        {"a layer too short for its fields", lwoFile(Bytes().chunk("LAYR", Bytes().u2(0).u2(0)) + triangleLayer()),
         "Corrupt chunk LAYR in file test.lwo"},
        {"a string without its end", lwoFile(triangleLayer() + Bytes().chunk("TAGS", Bytes().id("abcd"))),
         "Corrupt chunk TAGS in file test.lwo"},
        {"a form too short for its type", Bytes().id("FORM").u4(2).id("LWO2").data,
         "Corrupt chunk FORM in file test.lwo"},
        {"a vertex map entry cut by the chunk's end",
         lwoFile(triangleLayer() + Bytes().chunk("VMAP", Bytes().id("TXUV").u2(2).s0("uv").vx(0).f4(0))),
         "Corrupt chunk VMAP in file test.lwo"},
        {"points promising more than the file holds",
         (hugeForm + Bytes().id("PNTS").u4(0x7FFFFFF0u).vec(Vec3()).vec(Vec3())).data, "Read failed on file test.lwo"},
        {"faces promising more than the file holds",
         (hugeForm + points({0, 1, 2}) + Bytes().id("POLS").u4(0x7FFFFFF0u).id("FACE").u2(3).vx(0).vx(1)).data,
         "Read failed on file test.lwo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.file), c.message) << c.name;
    }
}

// Chunks of other layers, kinds the reader passes over and everything that does not reach
// the mesh leave the triangle of layer 0 as it is.
TEST_F(LightwaveImportTest, ContentThatDoesNotReachTheMeshIsReadAndPassedOver) {
    // Chunks go before or after the faces because their place decides whether they are checked.
    // The tag {5, 9} names neither an existing polygon nor an existing tag, yet it is passed over
    // before any face chunk, after a patch chunk, for another kind of tag or in another layer. The
    // vertex maps of the other layer are even cut short, which would be a corrupt chunk in the
    // layer being read.
    const struct {
        const char* name;
        Bytes beforeFaces;
        Bytes afterFaces;
    } cases[] = {
        {"an unknown chunk of odd size, without a pad byte", Bytes().chunk("ZZZZ", Bytes().u1(1).u1(2).u1(3)),
         Bytes().chunk("ZZZZ", Bytes().u1(4))},
        {"surface tags before any face chunk", polygonTags("SURF", {{5, 9}}), Bytes()},
        {"surface tags after a patch chunk", Bytes(), polygons("PTCH", {{0, 1, 2}}) + polygonTags("SURF", {{5, 9}})},
        {"polygon tags of another kind", Bytes(), polygonTags("PART", {{5, 9}})},
        {"surface tags naming every polygon", tags({"skin", "bone"}), polygonTags("SURF", {{0, 1}, {0, 0}})},
        {"surfaces with every field and channel, and clips", clip(1, "images/skin.png"),
         fullSurface() + fullSurface() + clip(7, "a")},
        {"a texture block of another kind", Bytes(),
         surface("skin", "",
                 Bytes().sub("BLOK", Bytes().sub("PROC", Bytes().s0("\x80").sub("CHAN", Bytes().id("BUMP")))))},
        {"vertex maps of every kind", vertexMaps(), vertexMaps()},
        {"chunks of another layer", Bytes(),
         layer(1) + Bytes().chunk("VMAP", Bytes().id("TXUV").u2(2).s0("uv").vx(0)) +
             Bytes().chunk("VMAD", Bytes().id("TXUV").u2(2).s0("uv").vx(0)) + points({7}) + faces({{0, 0, 0}}) +
             polygonTags("SURF", {{5, 9}})},
    };
    for (const auto& c : cases) {
        const std::string file =
            lwoFile(layer(0) + points({0, 1, 2}) + c.beforeFaces + faces({{0, 1, 2}}) + c.afterFaces);
        std::unique_ptr<Mesh> mesh;
        EXPECT_EQ(messageOf([&] { mesh = read(file); }), "<no exception>") << c.name;
        // A case that threw has already been reported by its name; skipping it here avoids reading
        // through null and lets the remaining cases run.
        if (mesh) {
            EXPECT_EQ(triangleLabels(*mesh), (std::vector<Triangle>{{0, 1, 2}})) << c.name;
        }
    }
}

TEST_F(LightwaveImportTest, EveryTruncationFailsAtTheEndOfTheData) {
    // The file holds many kinds of chunk, so that the cuts below fall inside their headers,
    // strings and fields. It ends in a description, which shows that missing bytes are noticed at
    // the very end too.
    const std::string file = lwoFile(tags({"skin", "ab"}) + clip(1, "skin.png") + layer(0) + cube() +
                                     polygonTags("SURF", {{0, 0}, {5, 1}}) + fullSurface() + vertexMaps() +
                                     Bytes().chunk("DESC", Bytes().s0("a cube")));
    // The whole file must read well first; otherwise the failures below might not come from the
    // cut.
    EXPECT_EQ(read(file)->getNumVertices(), 8);
    // The lengths run from an empty file to one byte short. The chunk headers keep their full
    // lengths, so a cut shows up as data running out and not as a chunk that exceeds its
    // container.
    for (size_t length = 0; length < file.size(); ++length) {
        EXPECT_EQ(failure(file.substr(0, length)), "Read failed on file test.lwo") << length;
    }
}

// The debugger output is stderr only on hosts other than Windows.
TEST_F(LightwaveImportTest, ASourceMaterialIsReportedAndTheWeldIsLogged) {
#ifdef _WIN32
    GTEST_SKIP() << "the debugger output is not stderr here";
#else
    // The 24 vertices before welding are the four corners of each of the six quads. The output is
    // compared whole, so the order of the two lines counts and any further line fails the test.
    const struct {
        const char* source;
        const char* output;
    } cases[] = {
        {"", "weld vertices 24 -> 8\n"},
        {"base", "WARNING! Lwo source materials not supported!\nweld vertices 24 -> 8\n"},
    };
    for (const auto& c : cases) {
        const std::string file = lwoFile(layer(0) + cube() + surface("skin", c.source, Bytes()));
        testing::internal::CaptureStderr();
        const std::unique_ptr<Mesh> mesh = read(file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.output) << c.source;
    }
#endif
}

TEST_F(LightwaveImportTest, ImportMakesAModelOfOneRootCarryingTheMeshOfLayerZero) {
    // Layer 1 has a single triangle on three points, so the 8 vertices and the box from -1 checked
    // below can only come from layer 0.
    files.add("cube.lwo", lwoFile(layer(0) + cube() + layer(1) + points({0, 1, 2}) + faces({{0, 1, 2}})));
    for (bool keepSource : {true, false}) {
        // Declared before the model, so that the model is destroyed first even when an assertion
        // leaves the test early. A new renderer for each pass also starts its count of destroyed
        // meshes afresh.
        testing_support::MeshRenderer renderer;
        // The registries are shared by the whole process, so the checks compare with the counts
        // from before the import instead of with zero.
        const int models = Model::getRegistry().size();
        const int meshes = Mesh::getRegistry().size();
        const int renderables = RenderableMesh::getLiveList().size();

        std::unique_ptr<Model> model(engine::importLightwave("cube.lwo", keepSource));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(Model::getRegistry().size(), models + 1);
        ASSERT_EQ(model->getNodeCount(), 1);
        engine::Node* root = model->getRoot();
        EXPECT_EQ(root, model->getNode(0));
        EXPECT_TRUE(root->getName().isEmpty());
        EXPECT_EQ(root->getParent(), nullptr);
        EXPECT_TRUE(near(root->getLocalTransform(), core::Mat4x3()));
        engine::MeshEntity* entity = root->getMeshEntity();
        ASSERT_NE(entity, nullptr);
        ASSERT_NE(entity->getMesh(), nullptr);
        ASSERT_EQ(entity->getMaterials().size(), 1);
        EXPECT_EQ(entity->getMaterials()[0].get(), engine::Material::getDefault());
        EXPECT_TRUE(near(entity->getMesh()->getBoundingBox().min, Vec3(-1, -1, -1)));
        Mesh* source = entity->getMesh()->getSourceData();
        if (keepSource) {
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source->getNumVertices(), 8);
            EXPECT_EQ(source->getNumIndices(), 36);
            EXPECT_NE(source->getVertexArray(engine::VERTEX_NORMAL), nullptr);
        } else {
            EXPECT_EQ(source, nullptr);
        }
        // The read mesh went once the renderable was made; the model owns the rest.
        EXPECT_EQ(Mesh::getRegistry().size(), meshes + (keepSource ? 1 : 0)) << keepSource;
        // Deleting the model must take its nodes, the renderable mesh and any kept source with it;
        // the counts below return to where they started.
        model.reset();
        EXPECT_EQ(renderer.destroyed, 1);
        EXPECT_EQ(Model::getRegistry().size(), models);
        EXPECT_EQ(Mesh::getRegistry().size(), meshes);
        EXPECT_EQ(RenderableMesh::getLiveList().size(), renderables);
    }
}

TEST_F(LightwaveImportTest, AFailedImportLeavesNothingBehind) {
    files.add("cube.lwo", lwoFile(layer(0) + cube()));
    files.add("other.lwo", lwoFile(layer(0) + cube(), "LWOB"));
    enum { NO_RENDERER, RENDERER, FAILING_RENDERER };
    const struct {
        const char* file;
        int renderer;
        const char* message;
    } cases[] = {
        {"other.lwo", RENDERER, "Not a lightwave object other.lwo"},
        {"missing.lwo", RENDERER, "File not found: missing.lwo"},
        {"cube.lwo", FAILING_RENDERER, "Out of video memory for 8 vertices"},
        {"cube.lwo", NO_RENDERER, "No active renderer to make a renderable mesh"},
    };
    // The first two cases fail before there is a mesh. The last two read a sound cube and fail
    // when it is to become renderable, so there the mesh already read must be freed on the way
    // out.
    for (const auto& c : cases) {
        std::unique_ptr<testing_support::MeshRenderer> renderer;
        if (c.renderer != NO_RENDERER) {
            // Constructing the renderer is enough to make it the active one. The counts are taken
            // after this, so they compare the import alone.
            renderer.reset(new testing_support::MeshRenderer);
            renderer->failInit = c.renderer == FAILING_RENDERER;
        }
        const int models = Model::getRegistry().size();
        const int meshes = Mesh::getRegistry().size();
        const int renderables = RenderableMesh::getLiveList().size();
        EXPECT_EQ(messageOf([&] { delete engine::importLightwave(c.file, true); }), c.message) << c.message;
        EXPECT_EQ(Model::getRegistry().size(), models) << c.message;
        EXPECT_EQ(Mesh::getRegistry().size(), meshes) << c.message;
        EXPECT_EQ(RenderableMesh::getLiveList().size(), renderables) << c.message;
    }
}

// Files of some programs number their layers from 1: asked for the first layer, the
// reader takes layer 0 when there is one and otherwise the first the file names.
TEST_F(LightwaveImportTest, TheFirstLayerIsLayerZeroOrElseTheFirstTheFileNames) {
    // Finding layer 1 first does not settle the choice: when layer 0 follows, its labels 3, 4 and
    // 5 are the result. The messages name the layer that was settled on, which is 3 for the
    // patches, and 0 when the file names no layer.
    const struct {
        const char* name;
        Bytes chunks;
        std::vector<Triangle> triangles;
        const char* message;
    } cases[] = {
        {"layers from 1", layer(1) + points({0, 1, 2}) + faces({{0, 1, 2}}) + layer(2) + points({3, 4, 5}) +
                              faces({{0, 1, 2}}),
         {{0, 1, 2}}, nullptr},
        {"layer 0 after layer 1", layer(1) + points({0, 1, 2}) + faces({{0, 1, 2}}) + layer(0) + points({3, 4, 5}) +
                                      faces({{0, 1, 2}}),
         {{3, 4, 5}}, nullptr},
        {"no layer chunk", points({0, 1, 2}) + faces({{0, 1, 2}}), {}, "No layer 0 in file test.lwo"},
        {"a first layer of patches", layer(3) + points({0, 1, 2}) + polygons("PTCH", {{0, 1, 2}}), {},
         "Layer 3 of file test.lwo holds only subdivision patches, which are not read"},
    };
    for (const auto& c : cases) {
        const std::string file = lwoFile(c.chunks);
        if (c.message) {
            EXPECT_EQ(failure(file, engine::LIGHTWAVE_FIRST_LAYER), c.message) << c.name;
        } else {
            EXPECT_EQ(triangleLabels(*read(file, engine::LIGHTWAVE_FIRST_LAYER)), c.triangles) << c.name;
        }
    }
    // The importer asks for the first layer.
    testing_support::MeshRenderer renderer;
    files.add("from-one.lwo", lwoFile(layer(1) + cube()));
    std::unique_ptr<Model> model(engine::importLightwave("from-one.lwo", true));
    // The vertex count is read from the source data, which is there because the import was asked
    // to keep it; with false this pointer would be null.
    EXPECT_EQ(model->getRoot()->getMeshEntity()->getMesh()->getSourceData()->getNumVertices(), 8);
}
