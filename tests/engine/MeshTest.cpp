/*
 * Checks engine::Mesh through its public interface: storing vertex slots and indices, copying,
 * transforming, computing normals and tangents, editing indices, welding, casting rays, merging
 * and finding draw faults. Most tests build a small mesh with makeMesh, call one operation, and
 * read the result back through helpers that turn slots, indices and segments into plain vectors
 * for comparison. Where one operation has many inputs, a table of named cases feeds a
 * parameterized test. The expected numbers are worked out by hand from the tiny inputs, so a
 * change to an input means working out its results again. The mesh registry is shared by all live
 * meshes, so the tests compare its size before and after or look up one mesh in it.
 */
#include "core/MathAsserts.h"
#include "support/ExceptionMessage.h"

#include "engine/Material.h"
#include "engine/Mesh.h"

#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ray.h"
#include "core/src/Ref.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using core::Mat3;
using core::Mat4x3;
using core::Ray;
using core::Vec2;
using core::Vec3;
using engine::Mesh;
using engine::MeshSegment;
using mathtest::isFinite;
using mathtest::near;
using testing_support::messageOf;

namespace {

// Deletes the mesh at the end of the test, which also takes it out of the registry.
typedef std::unique_ptr<Mesh> MeshPtr;

// A segment in short form. The first field is a position in the index array, while count is in
// primitives, not indices: two triangles at 0 cover indices 0 to 5.
struct SegmentRange {
    int type;
    int first;
    int count;
};

// Returns a mesh of the positions and indices with the given segments.
MeshPtr makeMesh(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices,
                 const std::vector<SegmentRange>& segments) {
    // The vertex count is fixed here, before the positions are set, because setVertexArray takes
    // no length and reads count times dimension elements from the pointer.
    MeshPtr mesh(new Mesh(static_cast<int>(positions.size())));
    // Hands the vectors over as packed floats, which relies on a Vec3 being exactly three floats
    // without padding.
    mesh->setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, positions.data());
    mesh->setIndices(indices.data(), static_cast<int>(indices.size()));
    for (const SegmentRange& range : segments) {
        MeshSegment& segment = mesh->addSegment();
        segment.primitiveType = range.type;
        segment.firstIndex = range.first;
        segment.count = range.count;
    }
    return mesh;
}

// Returns vertex i of a three-float slot.
Vec3 vec3At(const Mesh& mesh, int slot, int i) {
    // The typed getter gives null when the slot is empty or has another layout. The failure is
    // then recorded and a zero vector returned, so the test goes on without reading through null.
    // A caller expecting zeros still fails in that case.
    const float* data = static_cast<const float*>(mesh.getVertexArray(slot, engine::VERTEX_FLOAT, 3));
    EXPECT_NE(data, nullptr) << "slot " << slot;
    return data ? Vec3(data[3 * i], data[3 * i + 1], data[3 * i + 2]) : Vec3();
}

// Returns the positions of a mesh.
std::vector<Vec3> positionsOf(const Mesh& mesh) {
    std::vector<Vec3> out;
    for (int i = 0; i < mesh.getNumVertices(); ++i) {
        out.push_back(vec3At(mesh, engine::VERTEX_POSITION, i));
    }
    return out;
}

std::vector<uint32_t> indicesOf(const Mesh& mesh) {
    // Copies the indices, so the result stays as it was when the mesh is changed later.
    return std::vector<uint32_t>(mesh.getIndices().begin(), mesh.getIndices().end());
}

// Returns "type first count" for every segment.
std::vector<std::string> segmentsOf(const Mesh& mesh) {
    std::vector<std::string> out;
    for (const MeshSegment& s : mesh.getSegments()) {
        out.push_back(std::to_string(s.primitiveType) + " " + std::to_string(s.firstIndex) + " " +
                      std::to_string(s.count));
    }
    return out;
}

// The corners of the square from (-1, 0, -1) to (1, 0, 1), wound to face +y.
const std::vector<Vec3> SQUARE = {Vec3(-1, 0, 1), Vec3(1, 0, 1), Vec3(1, 0, -1), Vec3(-1, 0, -1)};
// Both triangles share the diagonal 0-2. The half with x + z >= 0 is triangle 0 and the other half
// is triangle 1, which the ray tests rely on.
const std::vector<uint32_t> SQUARE_TRIANGLES = {0, 1, 2, 0, 2, 3};

// A cube of 24 vertices, four per face, as positions with per-face normals.
void cubeFaces(std::vector<Vec3>& positions, std::vector<Vec3>& normals, std::vector<uint32_t>& indices) {
    // Makes six faces of four vertices and two triangles: 24 vertices and 36 indices. Each cube
    // corner occurs in three faces, so there are 8 distinct positions but 24 distinct pairs of
    // position and normal. The weld test depends on both numbers.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // The two axes that span the face, in cyclic order: for axis 1 they are 2 and 0.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            // Taken before the face's corners are appended, so that base + k names a corner of
            // this face.
            const uint32_t base = static_cast<uint32_t>(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                Vec3 p;
                p[axis] = static_cast<float>(sign);
                p[u] = c[0];
                p[v] = c[1];
                positions.push_back(p);
                Vec3 n;
                // The normal comes from the sign and not from the winding, which is the same for
                // both signs.
                n[axis] = static_cast<float>(sign);
                normals.push_back(n);
            }
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
                indices.push_back(base + k);
            }
        }
    }
}

// Returns an array of the meshes.
core::Array<Mesh*> meshList(std::initializer_list<Mesh*> meshes) {
    // Holds plain pointers and owns nothing, so the meshes must outlive the call that uses the
    // list. Null entries are passed on as they are.
    core::Array<Mesh*> out;
    for (Mesh* mesh : meshes) {
        out.append(mesh);
    }
    return out;
}

// The cast is needed because the registry stores non-const pointers; the mesh is only looked up,
// not changed. A negative index means it was not found.
bool inRegistry(const Mesh* mesh) { return Mesh::getRegistry().indexOf(const_cast<Mesh*>(mesh)) >= 0; }

// --- construction and data -------------------------------------------------------------

TEST(MeshTest, NewMeshHasVerticesButNoDataAndIsRegisteredWhileItLives) {
    // Compared as a difference, since other meshes may be alive in the same process.
    const int before = Mesh::getRegistry().size();
    // A plain pointer, because the registry has to be checked again after the explicit delete
    // below.
    Mesh* mesh = new Mesh(5);
    EXPECT_EQ(mesh->getNumVertices(), 5);
    for (int slot = 0; slot < engine::VERTEX_SLOT_COUNT; ++slot) {
        const Mesh::VertexArray& array = mesh->getVertexArrayInfo(slot);
        EXPECT_EQ(array.data, nullptr);
        // Type 0 is also the number of the byte type, as the Colours case below shows, so an empty
        // slot is told by its null data and not by its type.
        EXPECT_EQ(array.type, 0);
        EXPECT_EQ(array.dimension, 0);
        EXPECT_EQ(array.stride, 0);
    }
    EXPECT_EQ(mesh->getNumIndices(), 0);
    EXPECT_EQ(mesh->getNumSegments(), 0);
    EXPECT_TRUE(mesh->getName().isEmpty());
    EXPECT_TRUE(inRegistry(mesh));
    EXPECT_EQ(Mesh::getRegistry().size(), before + 1);
    delete mesh;
    EXPECT_EQ(Mesh::getRegistry().size(), before);
}

// One call of setVertexArray on a mesh of two vertices, with the state expected afterwards. The
// stored values are separate from the arguments because a refused call may leave either the old or
// the new ones.
struct VertexArrayCase {
    const char* name;
    int slot;
    int type;
    int dimension;
    // When false, null is passed as the data.
    bool withData;
    // What the slot holds afterwards.
    int stride;
    int storedType;
    int storedDimension;
    // True when the call is refused and the three floats per vertex set beforehand must still be
    // there.
    bool keepsOldData;
    const char* message;  // "" when it succeeds
};

// Prints a case by its name in test listings.
void PrintTo(const VertexArrayCase& c, std::ostream* out) { *out << c.name; }

class SetVertexArrayTest : public testing::TestWithParam<VertexArrayCase> {};

// Each case starts from a slot holding three floats per vertex, so that the cases show
// what replaces the old data and what keeps it.
TEST_P(SetVertexArrayTest, StoresLayoutAndCopiesData) {
    const VertexArrayCase& c = GetParam();
    Mesh mesh(2);
    // A slot number out of range cannot be inspected afterwards, so slot 0 is prepared and checked
    // instead, to show that the refused call left it alone.
    const int slot = c.slot >= 0 && c.slot < engine::VERTEX_SLOT_COUNT ? c.slot : 0;
    const float old[6] = {9, 9, 9, 9, 9, 9};
    mesh.setVertexArray(slot, engine::VERTEX_FLOAT, 3, old);
    // More than any accepted case reads; the largest takes 2 vertices of 12 bytes. The values 1 to
    // 64 are all different, so a wrong offset or length shows up in the comparison.
    unsigned char bytes[64];
    for (int i = 0; i < 64; ++i) {
        bytes[i] = static_cast<unsigned char>(i + 1);
    }

    // For a call that returns normally, messageOf gives the text "<no exception>", which the
    // successful cases expect.
    EXPECT_EQ(messageOf([&] { mesh.setVertexArray(c.slot, c.type, c.dimension, c.withData ? bytes : nullptr); }),
              c.message);
    const Mesh::VertexArray& array = mesh.getVertexArrayInfo(slot);
    EXPECT_EQ(array.type, c.storedType);
    EXPECT_EQ(array.dimension, c.storedDimension);
    EXPECT_EQ(array.stride, c.stride);
    if (c.keepsOldData) {
        ASSERT_NE(array.data, nullptr);
        EXPECT_EQ(memcmp(array.data, old, sizeof old), 0);
    } else if (c.withData) {
        ASSERT_NE(array.data, nullptr);
        // Two vertices of one stride each, for example 2 * 6 = 12 bytes for three shorts.
        EXPECT_EQ(memcmp(array.data, bytes, static_cast<size_t>(2 * c.stride)), 0);
        EXPECT_EQ(mesh.getVertexArray(slot), array.data);
        // Asking with the layout just stored must give the same pointer as asking without one.
        EXPECT_EQ(mesh.getVertexArray(slot, c.type, c.dimension), array.data);
    } else {
        EXPECT_EQ(array.data, nullptr);
        EXPECT_EQ(mesh.getVertexArray(slot), nullptr);
    }
}

// The stride is element size times dimension: 12 for three floats, 6 for three shorts, 8 for two
// 32-bit integers. Null data still records the new layout. A bad type is expected to leave the new
// type and dimension beside the old stride and data, while a bad dimension or slot changes
// nothing. The huge dimension is chosen for overflow: 2^30 elements of 4 bytes are 2^32 bytes,
// which would wrap to 0 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetVertexArrayTest,
    testing::Values(
        VertexArrayCase{"Positions", 0, engine::VERTEX_FLOAT, 3, true, 12, 3, 3, false, "<no exception>"},
        VertexArrayCase{"Colours", 4, engine::VERTEX_UINT8, 4, true, 4, 0, 4, false, "<no exception>"},
        VertexArrayCase{"Shorts", 7, engine::VERTEX_INT16, 3, true, 6, 1, 3, false, "<no exception>"},
        VertexArrayCase{"BoneIndices", 13, engine::VERTEX_INT32, 2, true, 8, 2, 2, false, "<no exception>"},
        VertexArrayCase{"NullDataKeepsLayout", 5, engine::VERTEX_FLOAT, 2, false, 8, 3, 2, false, "<no exception>"},
        VertexArrayCase{"BadTypeStoresTypeKeepsData", 3, 4, 2, true, 12, 4, 2, true, "Invalid vertex array type"},
        VertexArrayCase{"NegativeDimension", 2, engine::VERTEX_FLOAT, -1, true, 12, 3, 3, true,
                        "Invalid vertex array dimension -1"},
        VertexArrayCase{"HugeDimension", 2, engine::VERTEX_INT32, 1 << 30, true, 12, 3, 3, true,
                        "Invalid vertex array dimension 1073741824"},
        VertexArrayCase{"SlotOutOfRange", 15, engine::VERTEX_FLOAT, 3, true, 12, 3, 3, true,
                        "Invalid vertex array slot 15"}),
    [](const testing::TestParamInfo<VertexArrayCase>& info) { return std::string(info.param.name); });

// Type and dimension must both match what is stored; the calls below change one at a time or both.
TEST(MeshTest, TypedGetterRefusesAnotherLayout) {
    Mesh mesh(1);
    const uint8_t colour[3] = {1, 2, 3};
    mesh.setVertexArray(engine::VERTEX_COLOR, engine::VERTEX_UINT8, 3, colour);
    EXPECT_NE(mesh.getVertexArray(engine::VERTEX_COLOR, engine::VERTEX_UINT8, 3), nullptr);
    // A reader of four bytes per vertex would read past these three.
    EXPECT_EQ(mesh.getVertexArray(engine::VERTEX_COLOR, engine::VERTEX_UINT8, 4), nullptr);
    EXPECT_EQ(mesh.getVertexArray(engine::VERTEX_COLOR, engine::VERTEX_FLOAT, 3), nullptr);
    // The getter answers null for a slot out of range, whereas the setter throws.
    EXPECT_EQ(mesh.getVertexArray(-1), nullptr);
    EXPECT_EQ(mesh.getVertexArray(15), nullptr);
}

TEST(MeshTest, SettingPositionsRecomputesBoundsAndOtherSlotsDoNot) {
    Mesh mesh(3);
    // The box runs from (-1, -2, 0) to (3, 2, 4), so its centre is (1, 0, 2) and its half extents
    // are (2, 2, 2). The radius is sqrt(4 + 4 + 4) = sqrt(12), which is also the distance from the
    // centre to the second vertex.
    const Vec3 positions[3] = {Vec3(-1, 0, 0), Vec3(3, 2, 0), Vec3(1, -2, 4)};
    mesh.setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, positions);
    EXPECT_TRUE(near(mesh.getBoundingBox().min, Vec3(-1, -2, 0)));
    EXPECT_TRUE(near(mesh.getBoundingBox().max, Vec3(3, 2, 4)));
    EXPECT_TRUE(near(mesh.getBoundingSphere().center, Vec3(1, 0, 2)));
    EXPECT_NEAR(mesh.getBoundingSphere().radius, std::sqrt(12.0f), 1e-5f);

    // Values far outside the box, so that it would visibly grow if texture coordinates were
    // counted.
    const Vec2 uv[3] = {Vec2(100, 100), Vec2(200, 200), Vec2(300, 300)};
    mesh.setVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2, uv);
    EXPECT_TRUE(near(mesh.getBoundingBox().max, Vec3(3, 2, 4)));

    // Removing the positions resets the bounds to a zero box and a zero radius instead of keeping
    // the old ones.
    mesh.setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, nullptr);
    EXPECT_TRUE(near(mesh.getBoundingBox().min, Vec3()));
    EXPECT_TRUE(near(mesh.getBoundingBox().max, Vec3()));
    EXPECT_EQ(mesh.getBoundingSphere().radius, 0.0f);
}

// Setting a slot or the indices from the mesh's own data must not read freed memory.
TEST(MeshTest, SettersAcceptTheMeshsOwnData) {
    MeshPtr mesh = makeMesh(SQUARE, SQUARE_TRIANGLES, {});
    mesh->setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3,
                         mesh->getVertexArray(engine::VERTEX_POSITION));
    EXPECT_EQ(positionsOf(*mesh)[2].z, -1.0f);
    // The source starts inside the mesh's own array and is shorter than it, so the last three
    // indices must be taken before the old storage is replaced.
    mesh->setIndices(mesh->getIndices().data() + 3, 3);
    EXPECT_EQ(indicesOf(*mesh), (std::vector<uint32_t>{0, 2, 3}));
}

TEST(MeshTest, ChangingTheVertexCountResizesEverySlot) {
    MeshPtr mesh = makeMesh({Vec3(1, 1, 1), Vec3(2, 2, 2), Vec3(3, 3, 3)}, {}, {});
    const uint8_t colours[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    mesh->setVertexArray(engine::VERTEX_COLOR, engine::VERTEX_UINT8, 4, colours);

    // Growing keeps the old vertices and fills the new ones with zeros, in each slot by its own
    // stride.
    mesh->setNumVertices(5);
    EXPECT_EQ(mesh->getNumVertices(), 5);
    // Every vertex up to the new count can be read (the sanitizers would see an overrun).
    const std::vector<Vec3> grown = positionsOf(*mesh);
    EXPECT_TRUE(near(grown[2], Vec3(3, 3, 3)));
    EXPECT_TRUE(near(grown[4], Vec3()));
    const uint8_t* c = static_cast<const uint8_t*>(mesh->getVertexArray(engine::VERTEX_COLOR));
    // At four bytes per vertex, byte 8 is the first of the third vertex, the last old one, and
    // byte 19 is the last of the fifth, a new one.
    EXPECT_EQ(c[8], 3);
    EXPECT_EQ(c[19], 0);
    // The added zero vertices count towards the box, so its minimum falls from (1, 1, 1) to the
    // origin.
    EXPECT_TRUE(near(mesh->getBoundingBox().min, Vec3()));

    mesh->setNumVertices(1);
    EXPECT_TRUE(near(mesh->getBoundingBox().max, Vec3(1, 1, 1)));
    // With no vertices the data pointer becomes null, but the slot remembers its layout, hence the
    // stride of 12.
    mesh->setNumVertices(0);
    EXPECT_EQ(mesh->getVertexArray(engine::VERTEX_POSITION), nullptr);
    EXPECT_EQ(mesh->getVertexArrayInfo(engine::VERTEX_POSITION).stride, 12);
}

TEST(MeshTest, CopyIsDeepButSharesMaterialsAndHasNoName) {
    MeshPtr mesh = makeMesh(SQUARE, SQUARE_TRIANGLES, {{engine::PRIMITIVE_TRIANGLES, 0, 2}});
    core::Ref<engine::Material> stone(new engine::Material("stone"));
    mesh->getSegment(0).material = stone;
    mesh->setName("square.obj");

    MeshPtr copy(new Mesh(*mesh));
    EXPECT_TRUE(inRegistry(copy.get()));
    EXPECT_TRUE(copy->getName().isEmpty());
    EXPECT_EQ(copy->getNumVertices(), 4);
    EXPECT_EQ(indicesOf(*copy), SQUARE_TRIANGLES);
    EXPECT_EQ(segmentsOf(*copy), segmentsOf(*mesh));
    EXPECT_EQ(copy->getSegment(0).material.get(), stone.get());
    // The references are the local one, the segment of the original and the segment of the copy.
    // Deleting the copy and clearing the original's segments must each give back one.
    EXPECT_EQ(stone.count(), 3);
    EXPECT_TRUE(near(copy->getBoundingBox().max, Vec3(1, 0, 1)));

    // Moves only the copy. If the two shared vertex memory, the original's height would change as
    // well.
    copy->translate(Vec3(0, 5, 0));
    EXPECT_NE(copy->getVertexArray(engine::VERTEX_POSITION), mesh->getVertexArray(engine::VERTEX_POSITION));
    EXPECT_EQ(positionsOf(*mesh)[0].y, 0.0f);
    copy.reset();
    EXPECT_EQ(stone.count(), 2);
    mesh->clearSegments();
    EXPECT_EQ(stone.count(), 1);
    EXPECT_EQ(mesh->getNumSegments(), 0);
}

TEST(MeshTest, NewSegmentsAreEmptyTriangleRanges) {
    // A segment can be added to a mesh without vertices or indices.
    Mesh mesh(0);
    MeshSegment& segment = mesh.addSegment();
    EXPECT_EQ(segment.primitiveType, engine::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(segment.firstIndex, 0);
    EXPECT_EQ(segment.count, 0);
    ASSERT_NE(segment.material.get(), nullptr);
    // A new segment starts with the default material, so code that reads the material need not
    // handle null.
    EXPECT_EQ(segment.material.get(), engine::Material::getDefault());
}

// --- transforms ----------------------------------------------------------------------------

struct TransformCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(Mesh&);
    Vec3 position;  // where (1, 2, 3) goes
    Vec3 normal;    // where the unit normal (0, 1, 0) goes
};

// Prints a case by its name in test listings.
void PrintTo(const TransformCase& c, std::ostream* out) { *out << c.name; }

class MeshTransformTest : public testing::TestWithParam<TransformCase> {};

TEST_P(MeshTransformTest, MovesPositionsAndTurnsNormals) {
    const TransformCase& c = GetParam();
    MeshPtr mesh = makeMesh({Vec3(1, 2, 3), Vec3(0, 0, 0)}, {}, {});
    // The second normal is zero on purpose: scaling it to unit length would divide by zero.
    const Vec3 normals[2] = {Vec3(0, 1, 0), Vec3(0, 0, 0)};
    mesh->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, normals);
    c.apply(*mesh);
    EXPECT_TRUE(near(vec3At(*mesh, engine::VERTEX_POSITION, 0), c.position));
    EXPECT_TRUE(near(vec3At(*mesh, engine::VERTEX_NORMAL, 0), c.normal));
    // A zero normal (a vertex without faces) stays zero instead of turning NaN.
    EXPECT_TRUE(near(vec3At(*mesh, engine::VERTEX_NORMAL, 1), Vec3()));
    // Vertex 1 started at the origin and may have moved too, so the expected maximum is taken over
    // both vertices. This shows that the transform refreshed the bounds.
    EXPECT_TRUE(near(mesh->getBoundingBox().max, componentMax(c.position, vec3At(*mesh, 0, 1))));
}

// Scaling by a negative factor mirrors the positions, but the normal is expected to stay (0, 1,
// 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshTransformTest,
    testing::Values(
        // y scaled by 2 and x sheared into y: normals follow the transposed inverse.
        TransformCase{"Transform",
                      [](Mesh& m) {
                          // The vectors are the matrix columns, so (1, 2, 3) goes to (1, 1, 0) +
                          // (0, 4, 0) + (0, 0, 3) + (10, 0, 0) = (11, 5, 3). The transposed
                          // inverse takes (0, 1, 0) to (-1/2, 1/2, 0), which has to be scaled back
                          // to unit length.
                          m.transform(Mat4x3(Mat3(Vec3(1, 1, 0), Vec3(0, 2, 0), Vec3(0, 0, 1)), Vec3(10, 0, 0)));
                      },
                      Vec3(11, 5, 3), Vec3(-1, 1, 0) * (1.0f / std::sqrt(2.0f))},
        TransformCase{"Rotate", [](Mesh& m) { m.rotate(Mat3(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1))); },
                      Vec3(-2, 1, 3), Vec3(-1, 0, 0)},
        TransformCase{"Translate", [](Mesh& m) { m.translate(Vec3(1, -1, 2)); }, Vec3(2, 1, 5), Vec3(0, 1, 0)},
        TransformCase{"Scale", [](Mesh& m) { m.scale(-2.0f); }, Vec3(-2, -4, -6), Vec3(0, 1, 0)}),
    [](const testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

// --- normals and tangents --------------------------------------------------------------------

TEST(MeshTest, VertexNormalsAverageFaceNormalsOfTrianglesAndQuads) {
    // A roof: two triangles facing up-left and up-right share the ridge 0-1; vertices 4
    // and 5 are only on a line segment, which gives no normal.
    const std::vector<Vec3> positions = {Vec3(0, 1, 1),  Vec3(0, 1, -1), Vec3(-1, 0, 0),
                                         Vec3(1, 0, 0),  Vec3(9, 9, 9),  Vec3(5, 5, 5)};
    // The face normals are (-h, h, 0) and (h, h, 0). On the ridge their x parts cancel and the sum
    // is scaled to (0, 1, 0), while vertices 2 and 3 keep the normal of their single face.
    MeshPtr mesh = makeMesh(positions, {0, 1, 2, 0, 3, 1, 4, 5},
                            {{engine::PRIMITIVE_TRIANGLES, 0, 2}, {engine::PRIMITIVE_LINES, 6, 1}});
    mesh->computeVertexNormals();
    const float h = 1.0f / std::sqrt(2.0f);
    EXPECT_TRUE(near(vec3At(*mesh, 1, 0), Vec3(0, 1, 0)));
    EXPECT_TRUE(near(vec3At(*mesh, 1, 1), Vec3(0, 1, 0)));
    EXPECT_TRUE(near(vec3At(*mesh, 1, 2), Vec3(-h, h, 0)));
    EXPECT_TRUE(near(vec3At(*mesh, 1, 3), Vec3(h, h, 0)));
    EXPECT_TRUE(near(vec3At(*mesh, 1, 4), Vec3()));
    EXPECT_TRUE(near(vec3At(*mesh, 1, 5), Vec3()));

    // A quad's face is that of its first three corners; the fourth gets nothing.
    MeshPtr quad = makeMesh(SQUARE, {0, 1, 2, 3}, {{engine::PRIMITIVE_QUADS, 0, 1}});
    quad->computeVertexNormals();
    EXPECT_TRUE(near(vec3At(*quad, 1, 0), Vec3(0, 1, 0)));
    EXPECT_TRUE(near(vec3At(*quad, 1, 3), Vec3()));
}

// A face with two equal corners, or a segment reaching past the indices, must neither
// spread NaN into the vertices it shares with good faces nor read past the index array.
TEST(MeshTest, VertexNormalsSkipDegenerateFacesAndRangesOutsideTheIndices) {
    // Six indices hold two triangles, but the segment claims five. The second one, (0, 0, 2), has
    // no area and so no normal direction.
    MeshPtr mesh = makeMesh(SQUARE, {0, 1, 2, 0, 0, 2}, {{engine::PRIMITIVE_TRIANGLES, 0, 5}});
    mesh->computeVertexNormals();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(vec3At(*mesh, 1, i), Vec3(0, 1, 0))) << "vertex " << i;
    }
    EXPECT_TRUE(near(vec3At(*mesh, 1, 3), Vec3()));
    // The mesh had no normals before, so the call itself must have set up the slot as three
    // floats.
    EXPECT_EQ(mesh->getVertexArrayInfo(1).type, engine::VERTEX_FLOAT);
    EXPECT_EQ(mesh->getVertexArrayInfo(1).dimension, 3);
}

TEST(MeshTest, TangentsFollowTheTextureAxesAndSkipFacesWithoutTextureArea) {
    // The square with u along +x and v along -z, and a fifth vertex above it.
    std::vector<Vec3> positions = SQUARE;
    positions.push_back(Vec3(0, 1, 0));
    // Vertices 0 and 1 also belong to the face without texture area, which must not disturb their
    // tangents. Vertex 4 belongs to that face alone and so ends with a zero tangent.
    MeshPtr mesh = makeMesh(positions, {0, 1, 2, 0, 2, 3, 0, 1, 4}, {{engine::PRIMITIVE_TRIANGLES, 0, 3}});
    // The face (0, 1, 4) maps to a line in texture space, so it has no tangent direction.
    const Vec2 uv[5] = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1), Vec2(2, 0)};
    mesh->setVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2, uv);
    mesh->computeTangentVectors();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(vec3At(*mesh, engine::VERTEX_TANGENT, i), Vec3(1, 0, 0))) << "vertex " << i;
        // The expected bitangent is +z although v grows along -z. It equals the cross product of
        // the tangent (1, 0, 0) and the square's normal (0, 1, 0).
        EXPECT_TRUE(near(vec3At(*mesh, engine::VERTEX_BITANGENT, i), Vec3(0, 0, 1))) << "vertex " << i;
    }
    EXPECT_TRUE(near(vec3At(*mesh, engine::VERTEX_TANGENT, 4), Vec3()));
    EXPECT_TRUE(isFinite(vec3At(*mesh, engine::VERTEX_BITANGENT, 4)));
}

TEST(MeshTest, TangentsWithoutTextureCoordinatesThrowAndChangeNothing) {
    MeshPtr mesh = makeMesh(SQUARE, SQUARE_TRIANGLES, {{engine::PRIMITIVE_TRIANGLES, 0, 2}});
    const Vec3 marks[4] = {Vec3(7, 7, 7), Vec3(7, 7, 7), Vec3(7, 7, 7), Vec3(7, 7, 7)};
    // Recognizable old tangents show that the check for texture coordinates comes before any slot
    // is written.
    mesh->setVertexArray(engine::VERTEX_TANGENT, engine::VERTEX_FLOAT, 3, marks);
    EXPECT_EQ(messageOf([&] { mesh->computeTangentVectors(); }), "No texcoords - can't compute tangents");
    EXPECT_TRUE(near(vec3At(*mesh, engine::VERTEX_TANGENT, 3), Vec3(7, 7, 7)));
    EXPECT_EQ(mesh->getVertexArray(engine::VERTEX_BITANGENT), nullptr);
}

// --- index operations ------------------------------------------------------------------------

TEST(MeshTest, FlipFacesReversesTrianglesAndQuadsOnly) {
    // The last segment starts at the quad's fourth index and claims seven triangles, but only
    // indices 9 to 11 exist, so one of them fits.
    MeshPtr mesh = makeMesh(SQUARE, {0, 1, 2, 0, 2, 3, 0, 1, 2, 3, 1, 2},
                            {{engine::PRIMITIVE_TRIANGLES, 0, 2},
                             {engine::PRIMITIVE_QUADS, 6, 1},
                             {engine::PRIMITIVE_LINES, 10, 1},
                             {engine::PRIMITIVE_TRIANGLES, 9, 7}});
    mesh->flipFaces();
    // A triangle swaps its first two corners, (0, 1, 2) to (1, 0, 2), and a quad its first and
    // third, (0, 1, 2, 3) to (2, 1, 0, 3). The overlapping triangle then turns (3, 1, 2) into (1,
    // 3, 2); the line segment itself changes nothing.
    EXPECT_EQ(indicesOf(*mesh), (std::vector<uint32_t>{1, 0, 2, 2, 0, 3, 2, 1, 0, 1, 3, 2}));
}

TEST(MeshTest, TriangulateKeepsPlainSegmentsAndAppendsTheQuadsTriangles) {
    // triangle | quad A | triangle | quad B
    MeshPtr mesh = makeMesh({Vec3(), Vec3(), Vec3(), Vec3(), Vec3(), Vec3(), Vec3(), Vec3()},
                            {0, 1, 2, 4, 5, 6, 7, 2, 1, 0, 0, 1, 2, 3},
                            {{engine::PRIMITIVE_TRIANGLES, 0, 1},
                             {engine::PRIMITIVE_QUADS, 3, 1},
                             {engine::PRIMITIVE_TRIANGLES, 7, 1},
                             {engine::PRIMITIVE_QUADS, 10, 1}});
    // Works on indices alone, so the positions can all be zero here.
    mesh->triangulate();
    // The triangles of plain segments come first, in order, followed by each quad (a, b, c, d) as
    // (a, b, c) and (a, c, d).
    EXPECT_EQ(indicesOf(*mesh), (std::vector<uint32_t>{0, 1, 2, 2, 1, 0, 4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}));
    // Segments keep their order, and so their numbers, though their ranges move: quad A now starts
    // at 6, the triangle behind it moves from 7 to 3, and quad B starts at 12. A quad count of 1
    // becomes 2 triangles.
    EXPECT_EQ(segmentsOf(*mesh), (std::vector<std::string>{"2 0 1", "2 6 2", "2 3 1", "2 12 2"}));
}

TEST(MeshTest, TriangulateGivesEachQuadSegmentItsOwnCorners) {
    MeshPtr mesh = makeMesh({Vec3(), Vec3(), Vec3(), Vec3(), Vec3(), Vec3(), Vec3(), Vec3()},
                            {0, 1, 2, 3, 4, 5, 6, 7},
                            {{engine::PRIMITIVE_QUADS, 0, 1}, {engine::PRIMITIVE_QUADS, 4, 1}});
    mesh->triangulate();
    // The second quad's triangles start at 6, right after the six indices made from the first.
    EXPECT_EQ(segmentsOf(*mesh), (std::vector<std::string>{"2 0 2", "2 6 2"}));
    EXPECT_EQ(indicesOf(*mesh), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST(MeshTest, WeldMergesOnlyByteIdenticalVertices) {
    std::vector<Vec3> positions, normals;
    std::vector<uint32_t> indices;
    cubeFaces(positions, normals, indices);

    MeshPtr plain = makeMesh(positions, indices, {{engine::PRIMITIVE_TRIANGLES, 0, 12}});
    plain->weldVertices();
    EXPECT_EQ(plain->getNumVertices(), 8);
    // Every triangle still has its corners, and the vertices are in byte order.
    const std::vector<Vec3> welded = positionsOf(*plain);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Vertices may be renumbered, so positions are compared through the indices. The tolerance
        // of 0 demands exact values, since welding moves nothing.
        EXPECT_TRUE(near(welded[plain->getIndices()[static_cast<int>(i)]], positions[indices[i]], 0.0f)) << i;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(plain->getVertexArray(engine::VERTEX_POSITION));
    for (int i = 1; i < 8; ++i) {
        // Strictly less also proves that no duplicates remain. This is the order of the raw bytes,
        // which need not be the numeric order of the floats.
        EXPECT_LT(memcmp(bytes + 12 * (i - 1), bytes + 12 * i, 12), 0) << i;
    }

    // With normals added, the three vertices at each cube corner differ, so none may be merged.
    MeshPtr faceted = makeMesh(positions, indices, {{engine::PRIMITIVE_TRIANGLES, 0, 12}});
    faceted->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, normals.data());
    faceted->weldVertices();
    EXPECT_EQ(faceted->getNumVertices(), 24);
    for (int i = 0; i < 24; ++i) {
        const int index = faceted->getIndices()[i];
        EXPECT_TRUE(near(vec3At(*faceted, engine::VERTEX_NORMAL, index), normals[indices[i]], 0.0f)) << i;
    }
}

TEST(MeshTest, WeldComparesGeneralSlotsAndKeepsIndicesOutsideTheVertices) {
    MeshPtr mesh = makeMesh({Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 0)}, {0, 1, 2, 7}, {});
    // The positions are all equal, so the tags alone decide: the first and third vertices merge
    // and the second stays.
    const int16_t tags[3] = {5, 6, 5};
    mesh->setVertexArray(9, engine::VERTEX_INT16, 1, tags);
    mesh->weldVertices();
    EXPECT_EQ(mesh->getNumVertices(), 2);
    const int16_t* welded = static_cast<const int16_t*>(mesh->getVertexArray(9));
    EXPECT_EQ(welded[mesh->getIndices()[0]], 5);
    EXPECT_EQ(welded[mesh->getIndices()[1]], 6);
    EXPECT_EQ(mesh->getIndices()[0], mesh->getIndices()[2]);
    // Index 7 named no vertex before welding, so it has no new number and must be left as it is.
    EXPECT_EQ(mesh->getIndices()[3], 7u);
}

// --- ray casts ---------------------------------------------------------------------------------

TEST(MeshTest, RaycastFindsTheNearestTriangle) {
    // There are no segments; the ray casts take the index array in groups of three.
    MeshPtr mesh = makeMesh(SQUARE, SQUARE_TRIANGLES, {});
    float distance = -1.0f;
    int triangle = -1;
    Vec3 normal;
    ASSERT_TRUE(mesh->raycast(Ray(Vec3(0.5f, 1, 0.5f), Vec3(0, -1, 0)), distance, &triangle, &normal));
    EXPECT_NEAR(distance, 1.0f, 1e-6f);
    EXPECT_EQ(triangle, 0);
    EXPECT_TRUE(near(normal, Vec3(0, 1, 0)));
    EXPECT_TRUE(mesh->raycastAny(Ray(Vec3(0.5f, 1, 0.5f), Vec3(0, -1, 0))));

    // This ray comes from below and still hits, so triangles count from both sides. The normal
    // argument is optional and left out here.
    ASSERT_TRUE(mesh->raycast(Ray(Vec3(-0.5f, -2, -0.5f), Vec3(0, 1, 0)), distance, &triangle));
    EXPECT_NEAR(distance, 2.0f, 1e-6f);
    EXPECT_EQ(triangle, 1);

    // A miss must leave the caller's distance untouched.
    distance = 42.0f;
    EXPECT_FALSE(mesh->raycast(Ray(Vec3(3, 1, 0), Vec3(0, -1, 0)), distance));
    EXPECT_EQ(distance, 42.0f);
    // The square lies behind this ray's origin, and hits behind the origin do not count.
    EXPECT_FALSE(mesh->raycastAny(Ray(Vec3(0.5f, 1, 0.5f), Vec3(0, 1, 0))));
}

TEST(MeshTest, RaycastPrefersNearerThenEarlierTrianglesAndSkipsBadIndices) {
    // Triangle 0 refers past the vertices; 1 and 2 are the same square half at y = 0;
    // 3 is the half at y = 0.5, nearer to a ray from above.
    std::vector<Vec3> positions = SQUARE;
    for (const Vec3& p : SQUARE) {
        positions.push_back(p + Vec3(0, 0.5f, 0));
    }
    MeshPtr mesh = makeMesh(positions, {0, 1, 99, 0, 1, 2, 0, 1, 2, 4, 5, 6}, {});
    float distance;
    int triangle = -1;
    // From below, triangles 1 and 2 tie at distance 1 and the earlier one wins; triangle 3 is at
    // 1.5. The skipped triangle 0 still counts in the numbering.
    ASSERT_TRUE(mesh->raycast(Ray(Vec3(0.5f, -1, 0.5f), Vec3(0, 1, 0)), distance, &triangle));
    EXPECT_EQ(triangle, 1);
    ASSERT_TRUE(mesh->raycast(Ray(Vec3(0.5f, 1, 0.5f), Vec3(0, -1, 0)), distance, &triangle));
    EXPECT_EQ(triangle, 3);
    EXPECT_NEAR(distance, 0.5f, 1e-6f);
}

// --- merging -----------------------------------------------------------------------------------

TEST(MeshTest, MergePlacesMeshesOneAfterTheOther) {
    core::Ref<Mesh> box(Mesh::createBox(2, 2, 2));
    core::Ref<Mesh> sphere(Mesh::createSphere(4));
    core::Ref<engine::Material> stone(new engine::Material("stone"));
    sphere->getSegment(0).material = stone;

    // The null entry is skipped and takes up neither vertices nor a segment. The caller owns the
    // returned mesh.
    MeshPtr merged(Mesh::merge(meshList({box.get(), nullptr, sphere.get()})));
    EXPECT_TRUE(inRegistry(merged.get()));
    EXPECT_EQ(merged->getNumVertices(), 24 + 2562);
    // The sphere has 20 * 4^4 = 5120 triangles, hence 15360 indices, and 10 * 4^4 + 2 = 2562
    // vertices.
    EXPECT_EQ(merged->getNumIndices(), 36 + 15360);
    // The second segment starts behind the box's 36 indices.
    EXPECT_EQ(segmentsOf(*merged), (std::vector<std::string>{"2 0 12", "2 36 5120"}));
    EXPECT_EQ(merged->getSegment(1).material.get(), stone.get());
    EXPECT_EQ(stone.count(), 3);
    for (int i = 0; i < 15360; i += 997) {
        // The sphere's indices are raised by the 24 vertices of the box before them. A step of 997
        // samples the range without testing all of it.
        EXPECT_EQ(merged->getIndices()[36 + i], sphere->getIndices()[i] + 24) << i;
    }
    EXPECT_TRUE(near(vec3At(*merged, 0, 24 + 100), vec3At(*sphere, 0, 100)));
    EXPECT_TRUE(near(merged->getBoundingBox().min, Vec3(-1, -1, -1)));
    EXPECT_TRUE(merged->findDrawFault(true).isEmpty());
}

TEST(MeshTest, MergeTransformsEachMeshAndZeroFillsWhatAnInputLacks) {
    MeshPtr a = makeMesh({Vec3(1, 0, 0)}, {0}, {});
    const Vec3 normalA(0, 0, 1);
    a->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, &normalA);
    const int32_t bones[2] = {3, 4};
    a->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 2, bones);
    MeshPtr b = makeMesh({Vec3(0, 1, 0), Vec3(0, 2, 0)}, {1, 0}, {});
    const uint8_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    b->setVertexArray(engine::VERTEX_COLOR, engine::VERTEX_UINT8, 4, colours);
    // Texture coordinates only in the second: the first gets zeros there.
    const Vec2 uvB[2] = {Vec2(0.25f, 0.5f), Vec2(0.75f, 1)};
    b->setVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2, uvB);

    core::Array<Mat4x3> transforms;
    // One matrix for two meshes: the second mesh has none and must stay where it is. The first
    // goes from (1, 0, 0) to (0, 1, 0) + (0, 0, 5) = (0, 1, 5).
    transforms.append(Mat4x3(Mat3(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)), Vec3(0, 0, 5)));
    MeshPtr merged(Mesh::merge(meshList({a.get(), b.get()}), &transforms));

    EXPECT_TRUE(near(vec3At(*merged, 0, 0), Vec3(0, 1, 5)));
    EXPECT_TRUE(near(vec3At(*merged, 0, 2), Vec3(0, 2, 0)));
    // The second mesh's indices 1 and 0 become 2 and 1, since one vertex comes before them.
    EXPECT_EQ(indicesOf(*merged), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_TRUE(near(vec3At(*merged, 1, 0), Vec3(0, 0, 1)));
    EXPECT_TRUE(near(vec3At(*merged, 1, 1), Vec3()));
    const uint8_t* c = static_cast<const uint8_t*>(merged->getVertexArray(engine::VERTEX_COLOR, 0, 4));
    ASSERT_NE(c, nullptr);
    // The first vertex had no colour and gets four zero bytes; the other two keep theirs.
    EXPECT_EQ((std::vector<int>(c, c + 12)), (std::vector<int>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const float* uv = static_cast<const float*>(merged->getVertexArray(engine::VERTEX_TEXCOORD, 3, 2));
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ((std::vector<float>(uv, uv + 6)), (std::vector<float>{0, 0, 0.25f, 0.5f, 0.75f, 1}));
    // Bone indices are not carried over by a merge, even though the first mesh has them.
    EXPECT_EQ(merged->getVertexArray(engine::VERTEX_BONE_INDICES), nullptr);
    EXPECT_TRUE(near(merged->getBoundingBox().max, Vec3(0, 2, 5)));

    // Inputs whose data in a slot have different formats cannot be merged.
    const float uvA[3] = {9, 9, 9};
    // Three floats against the second mesh's two. Missing data can be filled with zeros, but two
    // different layouts have no common form.
    a->setVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 3, uvA);
    EXPECT_THROW(Mesh::merge(meshList({a.get(), b.get()}), &transforms), core::Exception);
}

// --- drawability -------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    void (*spoil)(Mesh&);
    const char* fault;
};

// Prints a case by its name in test listings.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class DrawFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(DrawFaultTest, NamesWhatWouldBeReadPastTheData) {
    MeshPtr mesh = makeMesh(SQUARE, SQUARE_TRIANGLES, {{engine::PRIMITIVE_TRIANGLES, 0, 2}});
    // Shows that the mesh has no fault before it is spoilt, so the fault found afterwards comes
    // from the change.
    EXPECT_EQ(std::string(mesh->findDrawFault(true).c_str()), "");
    GetParam().spoil(*mesh);
    EXPECT_EQ(std::string(mesh->findDrawFault(true).c_str()), GetParam().fault);
}

// The negative first index needs its own check: -3 plus 6 indices ends at 3, which would pass a
// test of the end alone. The unknown primitive type is reported even though its segment is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawFaultTest,
    testing::Values(
        FaultCase{"IndexPastVertices",
                  [](Mesh& m) {
                      // Three indices are also too few for the segment's two triangles, so the
                      // expected text shows that index values are checked before segments. It
                      // names the index by its position, 2, and its value, 4.
                      const uint32_t bad[3] = {0, 1, 4};
                      m.setIndices(bad, 3);
                  },
                  "index 2 is 4, not below the vertex count 4"},
        FaultCase{"SegmentPastIndices", [](Mesh& m) { m.getSegment(0).count = 3; },
                  "segment 0 (first index 0, 3 primitives) does not fit in the 6 indices"},
        FaultCase{"NegativeFirstIndex", [](Mesh& m) { m.getSegment(0).firstIndex = -3; },
                  "segment 0 (first index -3, 2 primitives) does not fit in the 6 indices"},
        FaultCase{"UnknownPrimitive", [](Mesh& m) { m.addSegment().primitiveType = 4; },
                  "segment 1 has the unknown primitive type 4"},
        FaultCase{"NoPositions", [](Mesh& m) { m.setVertexArray(0, engine::VERTEX_FLOAT, 3, nullptr); },
                  "4 vertices without positions"},
        FaultCase{"FlatPositions",
                  [](Mesh& m) {
                      // Two floats for each of the four vertices, so the data are long enough and
                      // the layout alone is at fault.
                      const float xy[8] = {};
                      m.setVertexArray(0, engine::VERTEX_FLOAT, 2, xy);
                  },
                  "vertex array 0 has type 3 and dimension 2 instead of three floats"},
        FaultCase{"ByteNormals",
                  [](Mesh& m) {
                      const uint8_t n[12] = {};
                      m.setVertexArray(1, engine::VERTEX_UINT8, 3, n);
                  },
                  "vertex array 1 has type 0 and dimension 3 instead of three floats"},
        FaultCase{"OneTexcoord",
                  [](Mesh& m) {
                      const float u[4] = {};
                      m.setVertexArray(5, engine::VERTEX_FLOAT, 1, u);
                  },
                  "vertex array 5 has type 3 and dimension 1 instead of two floats"},
        FaultCase{"FloatBoneIndices",
                  [](Mesh& m) {
                      const float b[4] = {};
                      m.setVertexArray(13, engine::VERTEX_FLOAT, 1, b);
                  },
                  "vertex array 13 has type 3 instead of 32-bit integers"},
        FaultCase{"FewerWeightsThanBones",
                  [](Mesh& m) {
                      // Each layout is acceptable by itself, so the fault lies in the pair: two
                      // bones per vertex but one weight.
                      const int32_t b[8] = {};
                      const float w[4] = {};
                      m.setVertexArray(13, engine::VERTEX_INT32, 2, b);
                      m.setVertexArray(14, engine::VERTEX_FLOAT, 1, w);
                  },
                  "bone indices (2 per vertex) and bone weights (1 per vertex) differ"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
