/*
 * Checks engine::importObj, which turns the text of an obj file into a Model with one node holding
 * a triangle mesh. Each test writes its text into an in-memory file system under one fixed name,
 * imports it, and reads the result back through the mesh copy that the renderable keeps when
 * keepSource is true. Vertex numbers in the text start at 1, while the expected indices start at
 * 0. Refused files are checked for the exact message and, by comparing counts of live objects
 * before and after, for leaving nothing behind. The parameterized suites cover the forms of a face
 * line and the ways it can be malformed.
 */
#include "core/MathAsserts.h"
#include "support/ExceptionMessage.h"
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

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using core::Vec3;
using engine::Mesh;
using engine::Model;
using engine::RenderableMesh;
using mathtest::near;
using testing_support::messageOf;
using testing_support::MeshRenderer;

namespace {

// Shared by the imports: adding a file under this name again replaces its text, which lets one
// test import several texts in turn.
const char* const FILE_NAME = "models/shape.obj";

// The cube of corners (+-1, +-1, +-1), corner i taking x, y and z from its bits 0, 1 and
// 2, as twelve zero-based triangles wound outwards.
const uint32_t CUBE_TRIANGLES[12][3] = {
    {1, 3, 7}, {1, 7, 5}, {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3},
    {0, 1, 5}, {0, 5, 4}, {4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1},
};

// Corner 5, binary 101, has bits 0 and 2 set and bit 1 clear, so it is (1, -1, 1).
Vec3 cubeCorner(int i) { return Vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f); }

std::string vertexLine(const Vec3& p) {
    return "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
}

// Writes the cube as vertex lines and three-number face lines, among lines of other
// keywords, an empty line and a face line with a trailing blank, none of which may
// change what is read.
std::string cubeObj() {
    std::string text = "# a cube\nmtllib cube.mtl\no cube\n";
    for (int i = 0; i < 8; ++i) {
        text += vertexLine(cubeCorner(i));
        // Texture and normal lines stand between the vertex lines, so counting them as vertices
        // would shift the indices and fail the comparison.
        text += "vt 0.25 0.75\nvn 0 1 0\n";
    }
    text += "vp 0.5\n\ng sides\ns 1\nusemtl stone\n";
    for (const auto& t : CUBE_TRIANGLES) {
        // The table counts from 0 and the file from 1: the first triangle {1, 3, 7} is written as
        // "f 2 4 8".
        text += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1);
        // Comparing addresses finds the last triangle, which works because t is a reference into
        // the table and not a copy.
        text += &t == &CUBE_TRIANGLES[11] ? " \n" : "\n";
    }
    return text;
}

std::string eightVertices() {
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text += vertexLine(cubeCorner(i));
    }
    return text;
}

// Copies the indices into a standard vector, so that a failed comparison can print both sides.
std::vector<uint32_t> indicesOf(const Mesh& mesh) {
    return std::vector<uint32_t>(mesh.getIndices().begin(), mesh.getIndices().end());
}

// Returns a float slot's vectors, one per vertex (none without the slot).
std::vector<Vec3> vectorsOf(const Mesh& mesh, int slot) {
    const float* data = static_cast<const float*>(mesh.getVertexArray(slot, engine::VERTEX_FLOAT, 3));
    std::vector<Vec3> vectors;
    // The test of data ends the loop at once when the slot is missing. The caller then sees a
    // wrong size instead of a null pointer being read.
    for (int i = 0; data && i < mesh.getNumVertices(); ++i) {
        vectors.push_back(Vec3(data[3 * i], data[3 * i + 1], data[3 * i + 2]));
    }
    return vectors;
}

// Counts what an import may leave behind, to see that a failed one leaves nothing.
struct LiveObjects {
    // The member initializers read the counters, so merely declaring a LiveObjects takes a
    // snapshot at that point.
    int models = Model::getRegistry().size();
    int meshes = Mesh::getRegistry().size();
    int renderables = RenderableMesh::getLiveList().size();
};

// Serves files from memory with a renderer active whose renderables keep their mesh.
class ObjImportTest : public testing::Test {
protected:
    // Makes the in-memory files the only mounted source, so no file on disk can answer for a name.
    void SetUp() override { mounts.only({&files}); }

    // Imports text as FILE_NAME.
    std::unique_ptr<Model> import(const std::string& text, bool keepSource = true) {
        files.add(FILE_NAME, text);
        // The caller owns the model that importObj returns; the unique_ptr destroys it at the end
        // of the test.
        return std::unique_ptr<Model>(engine::importObj(keepSource, FILE_NAME));
    }

    // Returns the copy of the mesh that the model's renderable kept.
    static Mesh* sourceOf(const Model& model) {
        // Gives null when any link from the model to the mesh is missing, so tests assert on the
        // result before using it.
        engine::MeshEntity* entity = model.getRoot() ? model.getRoot()->getMeshEntity() : nullptr;
        return entity && entity->getMesh() ? entity->getMesh()->getSourceData() : nullptr;
    }

    // Expects text to be refused with the malformed-file message, leaving nothing behind.
    void expectMalformed(const std::string& text) {
        files.add(FILE_NAME, text);
        const LiveObjects before;
        // The whole message is compared, so these refusals end with the file name; the one for
        // faces of too many corners goes on to name a line.
        EXPECT_EQ(messageOf([] { engine::importObj(true, FILE_NAME); }), std::string("Malformed obj file: ") + FILE_NAME);
        const LiveObjects after;
        EXPECT_EQ(after.models, before.models);
        EXPECT_EQ(after.meshes, before.meshes);
        EXPECT_EQ(after.renderables, before.renderables);
    }

    // Members are destroyed in reverse order: the renderer goes first, and the mounts, which were
    // given a pointer to files, go before files does.
    testing_support::MemoryFileSystem files;
    testing_support::MountScope mounts;
    // Held by pointer so that a test can destroy it early and import without an active renderer.
    std::unique_ptr<MeshRenderer> renderer{new MeshRenderer};
};

} // namespace

TEST_F(ObjImportTest, ACubeBecomesOneNodeWithASmoothTriangleMesh) {
    const LiveObjects before;
    const std::unique_ptr<Model> model = import(cubeObj());

    ASSERT_EQ(model->getNodeCount(), 1);
    const engine::Node* root = model->getRoot();
    EXPECT_EQ(root, model->getNode(0));
    // The text has the line "o cube", but object names are not taken over.
    EXPECT_TRUE(root->getName().isEmpty());
    EXPECT_TRUE(near(root->getLocalTransform(), core::Mat4x3()));
    ASSERT_NE(root->getMeshEntity(), nullptr);
    ASSERT_EQ(root->getMeshEntity()->getMaterials().size(), 1);
    // The text's "usemtl stone" has no effect either: the entity and the segment both use the
    // default material.
    EXPECT_EQ(root->getMeshEntity()->getMaterials()[0].get(), engine::Material::getDefault());

    const Mesh* mesh = sourceOf(*model);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumVertices(), 8);
    const std::vector<Vec3> positions = vectorsOf(*mesh, engine::VERTEX_POSITION);
    ASSERT_EQ(positions.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(near(positions[i], cubeCorner(i))) << "vertex " << i;
    }
    // Reads the 12 by 3 table as one run of 36 indices, in the order in which the faces were
    // written.
    const std::vector<uint32_t> expected(&CUBE_TRIANGLES[0][0], &CUBE_TRIANGLES[0][0] + 36);
    EXPECT_EQ(indicesOf(*mesh), expected);
    ASSERT_EQ(mesh->getNumSegments(), 1);
    const engine::MeshSegment& segment = mesh->getSegment(0);
    EXPECT_EQ(segment.primitiveType, engine::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(segment.firstIndex, 0);
    // Counts triangles rather than indices: 36 / 3 = 12.
    EXPECT_EQ(segment.count, 12);
    EXPECT_EQ(segment.material.get(), engine::Material::getDefault());

    // Smooth normals: unit length, leaning away from the centre along every axis.
    const std::vector<Vec3> normals = vectorsOf(*mesh, engine::VERTEX_NORMAL);
    ASSERT_EQ(normals.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const Vec3& n = normals[i];
        const Vec3 corner = cubeCorner(i);
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5f) << "vertex " << i;
        // A positive product means the normal and the corner have the same sign on that axis. The
        // file's own normals, (0, 1, 0) throughout, would fail here with a product of 0 in x, so
        // the normals must come from the triangles.
        EXPECT_GT(n.x * corner.x, 0.0f) << "vertex " << i;
        EXPECT_GT(n.y * corner.y, 0.0f) << "vertex " << i;
        EXPECT_GT(n.z * corner.z, 0.0f) << "vertex " << i;
    }

    // The mesh built from the file is gone; only the renderable's copy remains.
    EXPECT_EQ(Mesh::getRegistry().size(), before.meshes + 1);
}

TEST_F(ObjImportTest, WithoutKeepSourceNoMeshOutlivesTheImport) {
    const LiveObjects before;
    const std::unique_ptr<Model> model = import(cubeObj(), false);
    ASSERT_NE(model->getRoot()->getMeshEntity(), nullptr);
    RenderableMesh* renderable = model->getRoot()->getMeshEntity()->getMesh();
    ASSERT_NE(renderable, nullptr);
    EXPECT_EQ(renderable->getSourceData(), nullptr);
    // The bounds must have been taken from the mesh before it was destroyed, as no vertices remain
    // to compute them from.
    EXPECT_TRUE(near(renderable->getBoundingBox().max, Vec3(1, 1, 1)));
    // The model is still alive here, so this shows that it holds no mesh, not just that one is
    // freed along with it.
    EXPECT_EQ(Mesh::getRegistry().size(), before.meshes);
}

TEST_F(ObjImportTest, OnlyLinesOfTheKeywordVAddPositionsAndMissingCoordinatesAreZero) {
    // Six of the thirteen lines give a position. A blank or tab before the v makes the line count
    // as something else, while a tab after it separates as well as a blank. A fourth number is
    // ignored. Reading stops at the first field that is not a number, so in "v 7 8 oops 9" the z
    // stays 0 and the 9 is not moved up into its place.
    const std::unique_ptr<Model> model = import("v 1 2 3\n"
                                                "vt 9 9\n"
                                                "vn 9 9 9\n"
                                                "vp 9\n"
                                                " v 9 9 9\n"
                                                "\tv 9 9 9\n"
                                                "vertex 9 9 9\n"
                                                "# v 9 9 9\n"
                                                "v 1.5\n"
                                                "v\n"
                                                "v\t-2 4e1 .5\n"
                                                "v 4 5 6 1\n"
                                                "v 7 8 oops 9\n");
    const Mesh* mesh = sourceOf(*model);
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vec3> expected = {Vec3(1, 2, 3), Vec3(1.5f, 0, 0), Vec3(0, 0, 0), Vec3(-2, 40, 0.5f),
                                        Vec3(4, 5, 6), Vec3(7, 8, 0)};
    const std::vector<Vec3> positions = vectorsOf(*mesh, engine::VERTEX_POSITION);
    ASSERT_EQ(positions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(near(positions[i], expected[i])) << "position " << i;
    }
}

TEST_F(ObjImportTest, AFileWithoutFacesGivesPositionsAndAnEmptySegment) {
    // The second text is empty: it must import like any other, giving a mesh of no vertices rather
    // than an error.
    for (const std::string& text : {std::string("v 1 0 0\nv 0 1 0\n# no faces\nv 0 0 1\n"), std::string()}) {
        SCOPED_TRACE(text);
        const std::unique_ptr<Model> model = import(text);
        const Mesh* mesh = sourceOf(*model);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNumVertices(), text.empty() ? 0 : 3);
        EXPECT_EQ(vectorsOf(*mesh, engine::VERTEX_POSITION).size(), text.empty() ? 0u : 3u);
        EXPECT_EQ(mesh->getNumIndices(), 0);
        // The segment exists even without triangles, so code that reads segment 0 needs no special
        // case.
        ASSERT_EQ(mesh->getNumSegments(), 1);
        EXPECT_EQ(mesh->getSegment(0).primitiveType, engine::PRIMITIVE_TRIANGLES);
        EXPECT_EQ(mesh->getSegment(0).count, 0);
    }
}

TEST_F(ObjImportTest, WindowsLineEndingsReadTheSameAsUnixOnes) {
    // The added vertex ends after its x, so in the Windows text a carriage return follows where y
    // would be. It must read as a missing coordinate, giving (2.5, 0, 0) as the ninth vertex.
    std::string unix = cubeObj() + "v 2.5\n";
    std::string windows;
    for (char c : unix) {
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::unique_ptr<Model> fromUnix = import(unix);
    const std::unique_ptr<Model> fromWindows = import(windows);
    const Mesh* a = sourceOf(*fromUnix);
    const Mesh* b = sourceOf(*fromWindows);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getNumVertices(), 9);
    EXPECT_EQ(indicesOf(*b), indicesOf(*a));
    const std::vector<Vec3> positionsA = vectorsOf(*a, engine::VERTEX_POSITION);
    const std::vector<Vec3> positionsB = vectorsOf(*b, engine::VERTEX_POSITION);
    const std::vector<Vec3> normalsA = vectorsOf(*a, engine::VERTEX_NORMAL);
    const std::vector<Vec3> normalsB = vectorsOf(*b, engine::VERTEX_NORMAL);
    ASSERT_EQ(positionsB.size(), positionsA.size());
    ASSERT_EQ(normalsB.size(), normalsA.size());
    for (size_t i = 0; i < positionsA.size(); ++i) {
        // The tolerance is zero because both texts hold the same digits, so parsing must give
        // identical values.
        EXPECT_TRUE(near(positionsB[i], positionsA[i], 0.0f)) << "position " << i;
        EXPECT_TRUE(near(normalsB[i], normalsA[i], 0.0f)) << "normal " << i;
    }
    EXPECT_EQ(b->getSegment(0).count, a->getSegment(0).count);
}

// Neither message gets the "Malformed obj file" prefix: errors raised below the parser reach the
// caller with their own text.
TEST_F(ObjImportTest, ErrorsOfReadingAndOfMakingTheRenderablePassThroughAndLeaveNothing) {
    const LiveObjects before;
    EXPECT_EQ(messageOf([] { engine::importObj(true, "models/missing.obj"); }), "File not found: models/missing.obj");

    // The model is made before the renderable; a failure there must destroy it.
    renderer.reset();
    files.add(FILE_NAME, cubeObj());
    EXPECT_EQ(messageOf([] { engine::importObj(true, FILE_NAME); }), "No active renderer to make a renderable mesh");
    const LiveObjects after;
    EXPECT_EQ(after.models, before.models);
    EXPECT_EQ(after.meshes, before.meshes);
    EXPECT_EQ(after.renderables, before.renderables);
}

namespace {

// The name becomes part of the test's name, so it must be unique in its suite and made of letters
// and digits. The line carries no line break; the test adds it.
struct FaceCase {
    const char* name;
    std::string line;
    std::vector<uint32_t> indices;
};

// GoogleTest finds this overload through the type's namespace and shows the case by its name;
// without it, a failure would print the raw bytes of the struct.
void PrintTo(const FaceCase& c, std::ostream* out) { *out << c.name; }

class ObjImportFaceTest : public ObjImportTest, public testing::WithParamInterface<FaceCase> {};

} // namespace

// Every face form takes its vertex numbers from the right fields, whatever the line's length.
TEST_P(ObjImportFaceTest, TakesTheVertexNumbersOfTheFace) {
    const FaceCase& c = GetParam();
    // The ninth vertex makes the number 9 valid. Several cases use it as a vertex number that
    // differs from the texture or normal numbers beside it, so reading the wrong field gives a
    // wrong index.
    const std::unique_ptr<Model> model = import(eightVertices() + "v 0 0 0\n" + c.line + "\n");
    const Mesh* mesh = sourceOf(*model);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(indicesOf(*mesh), c.indices);
    EXPECT_EQ(mesh->getSegment(0).count, 1);
}

// The number before the first slash counts and the rest of a corner is skipped: "9/6/9" gives
// index 8, and the texture and normal numbers may point at lines that are not there. Leading zeros
// and a plus sign are accepted, so "007 +8 9" gives 6, 7, 8. Two hundred zeros before a 5 still
// read as 5, index 4, which rules out a limit on the length of a field.
INSTANTIATE_TEST_SUITE_P(
    ObjImportForms, ObjImportFaceTest,
    testing::Values(FaceCase{"Vertices", "f 3 1 2", {2, 0, 1}},
                    FaceCase{"VertexTextureNormal", "f 1/4/7 2/5/8 9/6/9", {0, 1, 8}},
                    FaceCase{"VertexNormal", "f 7//1 8//2 9//3", {6, 7, 8}},
                    FaceCase{"VertexTexture", "f 1/4 2/5 9/6", {0, 1, 8}},
                    FaceCase{"TabsBetweenCorners", "f 1\t2\t3", {0, 1, 2}},
                    FaceCase{"RunsOfBlanksAndTabs", "f  4/1/1   5/2/2\t \t6/3/3", {3, 4, 5}},
                    FaceCase{"LeadingBlanksAndTabs", "f\t \t4 5 6", {3, 4, 5}},
                    FaceCase{"TrailingBlank", "f 4 5 6 ", {3, 4, 5}},
                    FaceCase{"SignAndZeros", "f 007 +8 9", {6, 7, 8}},
                    FaceCase{"LongField", "f " + std::string(200, '0') + "5 6 7", {4, 5, 6}},
                    FaceCase{"LongCorner", "f 1/1/1/1/1 2 3", {0, 1, 2}}),
    [](const testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

namespace {

// Unlike a FaceCase, text is the complete file, so a case can place vertices after a face.
struct MalformedCase {
    const char* name;
    std::string text;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class ObjImportMalformedTest : public ObjImportTest, public testing::WithParamInterface<MalformedCase> {};

} // namespace

TEST_P(ObjImportMalformedTest, RefusesTheFileLeavingNothingBehind) { expectMalformed(GetParam().text); }

// A number is checked against the vertices read so far: in "VertexDefinedLater" just one exists
// when the face is reached, though three do by the end. "PastTheLastVertex" has a good face before
// the bad one, so triangles already read do not save the file. Zero and negative numbers are
// refused, and the twenty nines, too large for 64 bits, must not wrap round to a valid number.
INSTANTIATE_TEST_SUITE_P(
    ObjImportFaces, ObjImportMalformedTest,
    testing::Values(MalformedCase{"PastTheLastVertex", eightVertices() + "f 1 2 3\nf 1 2 9\n"},
                    MalformedCase{"VertexZero", eightVertices() + "f 0 1 2\n"},
                    MalformedCase{"RelativeNumbers", eightVertices() + "f -1 -2 -3\n"},
                    MalformedCase{"VertexDefinedLater", "v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n"},
                    MalformedCase{"HugeNumber", eightVertices() + "f 1 2 99999999999999999999\n"},
                    MalformedCase{"TooFewFields", eightVertices() + "f 1 2\n"},
                    MalformedCase{"NoFields", eightVertices() + "f\n"},
                    MalformedCase{"NoVertexNumber", eightVertices() + "f /1 2 3\n"},
                    MalformedCase{"VertexPastTheLastInSlashForm", eightVertices() + "f 1/1 2/2 9/3\n"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// A face of more than three corners is refused whatever its corner form, naming its line,
// rather than read as a triangle of some of its numbers.
TEST_F(ObjImportTest, FacesOfMoreThanThreeCornersAreRefusedNamingTheirLine) {
    // The last form mixes a tab, a double blank and a trailing blank, and must still count as 4
    // corners, not more.
    const char* const quads[] = {"f 1 2 3 4", "f 1/1 2/2 3/3 4/4", "f 1//1 2//2 3//3 4//4", "f 1/1/1 2/2/2 3/3/3 4/4/4",
                                 "f 1 2\t3  4 "};
    for (const char* quad : quads) {
        // Line 11: eight vertex lines, an empty line, a triangle, then the quad.
        files.add(FILE_NAME, eightVertices() + "\nf 1 2 3\r\n" + quad + "\n");
        EXPECT_EQ(messageOf([] { engine::importObj(true, FILE_NAME); }),
                  std::string("Malformed obj file: ") + FILE_NAME +
                      ": line 11 has a face of 4 corners; faces must be triangles")
            << quad;
    }
    // However long the line.
    std::string longFace = "f 1/1/1 2/2/2 3/3/3";
    // Gives 3 + 1500 = 1503 corners on a line of over 9000 characters. The exact count in the
    // message shows that the line was read whole and not cut off at some buffer size.
    for (int i = 0; i < 1500; ++i) {
        longFace += " 4/4/4";
    }
    files.add(FILE_NAME, eightVertices() + longFace + "\n");
    EXPECT_EQ(messageOf([] { engine::importObj(true, FILE_NAME); }),
              std::string("Malformed obj file: ") + FILE_NAME +
                  ": line 9 has a face of 1503 corners; faces must be triangles");
}

// A file as modelling programs export it: a header, objects, groups, smoothing, materials,
// texture coordinates and normals between the vertices, and triangles with every corner
// form and blanks of any width between corners.
TEST_F(ObjImportTest, AnExportedFileReadsItsTrianglesInEveryCornerForm) {
    // The texture lines stand among the vertices, yet vertex numbers count the v lines alone: "v 0
    // 0 1" is number 4, although a vt and a vn line precede it.
    const std::string exported = "# Exported from a modelling program\r\n"
                                 "mtllib wedge.mtl\r\n"
                                 "o Wedge\r\n"
                                 "v 0.000000 0.000000 0.000000\r\n"
                                 "v 1.000000 0.000000 0.000000\r\n"
                                 "vt 0.000000 0.000000\r\n"
                                 "v 0.000000 1.000000 0.000000\r\n"
                                 "vn 0.0000 0.0000 1.0000\r\n"
                                 "v 0.000000 0.000000 1.000000\r\n"
                                 "vt 1.000000 0.000000\r\n"
                                 "vt 0.000000 1.000000\r\n"
                                 "usemtl Wood\r\n"
                                 "s off\r\n"
                                 "f 1/1/1 3/3/1 2/2/1\r\n"
                                 "g side\r\n"
                                 "f 1/1  2/2  4/3\r\n"
                                 "f 1//1\t4//1\t3//1\r\n"
                                 "f 2 3 4\r\n";
    const std::unique_ptr<Model> model = import(exported);
    const Mesh* mesh = sourceOf(*model);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNumVertices(), 4);
    // The faces follow in file order. The corner "4/3" of the second face gives 3, the index of
    // vertex 4; taking its texture number would give 2.
    EXPECT_EQ(indicesOf(*mesh), (std::vector<uint32_t>{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));
    // The four triangles share one segment: the "g side" line between the first two does not start
    // another.
    EXPECT_EQ(mesh->getSegment(0).count, 4);
}
