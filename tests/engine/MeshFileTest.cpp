/*
 * Checks the binary mesh record in both directions. richMesh() builds a mesh that is written by
 * recordOf() and read back by readRecord(), which goes through a named file so that error messages
 * can quote the name. For damaged input, Record puts a small record together byte by byte, each
 * DamageCase changes a few of its fields, and one parameterized test expects the matching message.
 * The mesh registry is shared by the whole program, so tests compare its size before and after a
 * read.
 */
#include "core/MathAsserts.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"

#include "engine/Material.h"
#include "engine/Mesh.h"

#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/FileInputStream.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using core::Vec2;
using core::Vec3;
using engine::Mesh;
using mathtest::near;
using testing::HasSubstr;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::messageOf;

namespace {

typedef std::unique_ptr<Mesh> MeshPtr;

// The expected error messages spell this name out, so the two must change together.
const char* const FILE_NAME = "models/crate.mesh";

// Returns the record of a mesh.
std::string recordOf(const Mesh& mesh) {
    // The byte order has to match the reader's below and the hand-written bytes of
    // Record::putInt().
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    Mesh::write(mesh, out);
    // Copies the bytes out, because the stream that holds them ends with this function.
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// Reads a record from a file of the virtual file system, whose name the errors show.
MeshPtr readRecord(const std::string& bytes) {
    // Declared before the scope, so that the mounts are undone before the files go, also when the
    // read throws.
    MemoryFileSystem files;
    files.add(FILE_NAME, bytes);
    MountScope scope;
    scope.only({&files});
    core::FileInputStream stream(FILE_NAME, core::BYTE_ORDER_LITTLE_ENDIAN);
    return MeshPtr(Mesh::read(stream));
}

// Returns the 32-bit little-endian number at a byte offset.
int32_t intAt(const std::string& bytes, size_t offset) {
    int32_t value;
    // Copied byte by byte, since an offset in the string need not be aligned for a 32-bit number.
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// A mesh with something in every kind of slot, indices, segments with and without a
// material, and bounds that differ from the computed ones.
MeshPtr richMesh() {
    MeshPtr mesh(new Mesh(3));
    const Vec3 positions[3] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    const Vec3 normals[3] = {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)};
    const Vec2 uv[3] = {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)};
    const uint8_t colours[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128};
    const int16_t tags[6] = {-1, 2, -3, 4, -5, 6};
    const int32_t bones[6] = {0, 1, 1, 2, 2, 0};
    const float weights[6] = {0.75f, 0.25f, 0.5f, 0.5f, 1, 0};
    mesh->setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, positions);
    mesh->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, normals);
    mesh->setVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2, uv);
    mesh->setVertexArray(engine::VERTEX_COLOR, engine::VERTEX_UINT8, 4, colours);
    // Slot 8 is set by number, with two 16-bit values per vertex, which makes a stride of 4 bytes.
    mesh->setVertexArray(8, engine::VERTEX_INT16, 2, tags);
    // Indices and weights both have two entries per vertex; the reader refuses a record in which
    // these differ. The weights of each vertex add up to 1, for example 0.75 and 0.25.
    mesh->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 2, bones);
    mesh->setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, 2, weights);
    // The first three indices serve the triangle and the last two the line, so the two segments
    // use up all five.
    const uint32_t indices[5] = {0, 1, 2, 2, 1};
    mesh->setIndices(indices, 5);
    engine::MeshSegment& triangles = mesh->addSegment();
    triangles.material = new engine::Material("crate/wood");
    triangles.count = 1;
    engine::MeshSegment& lines = mesh->addSegment();
    lines.material = nullptr;
    lines.primitiveType = engine::PRIMITIVE_LINES;
    // The count is in primitives, not indices: one line from index 3 takes indices 3 and 4.
    lines.firstIndex = 3;
    lines.count = 1;
    mesh->setBoundingSphere(core::Sphere(Vec3(1, 2, 3), 4));
    mesh->setBoundingBox(core::Aabb(Vec3(-5, -6, -7), Vec3(5, 6, 7)));
    // The name is not part of the record, so the mesh that is read back has none.
    mesh->setName("crate.obj");
    return mesh;
}

// Compares the mesh field by field first, which shows where a difference lies, and at the end
// compares the two records as bytes.
TEST(MeshFileTest, RecordReadsBackAsTheSameMesh) {
    MeshPtr mesh = richMesh();
    const std::string bytes = recordOf(*mesh);
    EXPECT_EQ(bytes.substr(0, 4), "MESH");
    // The version follows the four bytes of the magic.
    EXPECT_EQ(intAt(bytes, 4), 2);

    const int before = Mesh::getRegistry().size();
    MeshPtr read = readRecord(bytes);
    // Reading adds exactly one mesh to the registry, and it stays there as long as the mesh lives.
    EXPECT_EQ(Mesh::getRegistry().size(), before + 1);
    EXPECT_TRUE(read->getName().isEmpty());
    EXPECT_EQ(read->getNumVertices(), 3);
    for (int slot = 0; slot < engine::VERTEX_SLOT_COUNT; ++slot) {
        const Mesh::VertexArray& a = mesh->getVertexArrayInfo(slot);
        const Mesh::VertexArray& b = read->getVertexArrayInfo(slot);
        EXPECT_EQ(b.type, a.type) << slot;
        EXPECT_EQ(b.dimension, a.dimension) << slot;
        EXPECT_EQ(b.stride, a.stride) << slot;
        // Both must have data or both none; the ASSERT keeps memcmp() from being given a null
        // pointer.
        ASSERT_EQ(b.data == nullptr, a.data == nullptr) << slot;
        if (a.data) {
            // The stride is the number of bytes per vertex, so three vertices take three strides.
            EXPECT_EQ(memcmp(a.data, b.data, static_cast<size_t>(3 * a.stride)), 0) << slot;
        }
    }
    EXPECT_EQ(std::vector<uint32_t>(read->getIndices().begin(), read->getIndices().end()),
              (std::vector<uint32_t>{0, 1, 2, 2, 1}));
    ASSERT_EQ(read->getNumSegments(), 2);
    // The record stores the material's name only, and the reader looks up or makes a material by
    // it.
    EXPECT_EQ(read->getSegment(0).material->getName(), "crate/wood");
    EXPECT_EQ(read->getSegment(1).primitiveType, engine::PRIMITIVE_LINES);
    EXPECT_EQ(read->getSegment(1).firstIndex, 3);
    EXPECT_EQ(read->getSegment(1).count, 1);
    // A segment written without a material names none, and reads back with the material "".
    ASSERT_TRUE(read->getSegment(1).material);
    EXPECT_EQ(read->getSegment(1).material->getName(), "");
    // The record's bounds, not ones computed from the positions.
    EXPECT_TRUE(near(read->getBoundingSphere().center, Vec3(1, 2, 3)));
    EXPECT_EQ(read->getBoundingSphere().radius, 4.0f);
    EXPECT_TRUE(near(read->getBoundingBox().min, Vec3(-5, -6, -7)));
    EXPECT_TRUE(near(read->getBoundingBox().max, Vec3(5, 6, 7)));
    // Equal although segment 1 now has a material: one with an empty name and none at all are
    // written alike.
    EXPECT_EQ(recordOf(*read), bytes);
}

TEST(MeshFileTest, SlotsWithALayoutButNoDataKeepTheirLayout) {
    // Without vertices the stride is written; a slot never set is all zero.
    Mesh empty(0);
    empty.setVertexArray(engine::VERTEX_TANGENT, engine::VERTEX_FLOAT, 3, nullptr);
    const std::string bytes = recordOf(empty);
    // The magic, version and vertex count take 12 bytes, and each slot before this one takes three
    // numbers, another 12, as no slot has data here.
    const size_t tangent = 12 + 12 * engine::VERTEX_TANGENT;
    EXPECT_EQ(intAt(bytes, tangent), engine::VERTEX_FLOAT);
    EXPECT_EQ(intAt(bytes, tangent + 4), 3);
    // Three floats of 4 bytes give a stride of 12, worked out although no data was given.
    EXPECT_EQ(intAt(bytes, tangent + 8), 12);
    // Covers slots 3 to 14, none of which was set.
    for (size_t offset = 12 + 12 * 3; offset < 12 + 12 * 15; offset += 4) {
        EXPECT_EQ(intAt(bytes, offset), 0) << offset;
    }
    // Header 12, fifteen slots 180, index count 4, segment count 4, and ten floats of bounds 40:
    // 240 bytes.
    EXPECT_EQ(bytes.size(), 12 + 12 * 15 + 4 + 4 + 40u);
    EXPECT_EQ(readRecord(bytes)->getVertexArrayInfo(engine::VERTEX_TANGENT).stride, 12);

    // With vertices, a stride without its bytes would break the record; stride 0 keeps it whole.
    MeshPtr mesh = richMesh();
    // The layout is three 16-bit values, 6 bytes per vertex. Written as such, the stride would
    // announce 18 bytes of data that do not follow, and everything after them would be read from
    // the wrong place.
    mesh->setVertexArray(6, engine::VERTEX_INT16, 3, nullptr);
    MeshPtr read = readRecord(recordOf(*mesh));
    const Mesh::VertexArray& slot = read->getVertexArrayInfo(6);
    EXPECT_EQ(slot.data, nullptr);
    EXPECT_EQ(slot.type, engine::VERTEX_INT16);
    EXPECT_EQ(slot.dimension, 3);
    // The record holds stride 0 here; the reader works out 6 again from the type and the
    // dimension.
    EXPECT_EQ(slot.stride, 6);
    // The segments come after the slots, so a correct name shows that the reader did not lose its
    // place.
    EXPECT_EQ(read->getSegment(0).material->getName(), "crate/wood");
}

// --- damaged records, written byte by byte ---------------------------------------------------

// The fields of a small record: three vertices with positions, three indices and one
// segment; each case changes what it damages.
struct Record {
    // Marks a count that the record's contents give.
    static const int32_t AUTO = INT32_MIN;

    struct Slot {
        int32_t type = 0;
        int32_t dimension = 0;
        int32_t stride = 0;
        // Setting this apart from the stride lets a case claim one size and supply another.
        int dataBytes = -1;  // -1: stride times n
    };

    // Only slot 0, the positions, has a layout: three floats, 12 bytes. The other slots stay all
    // zero, as in a mesh that never set them.
    Record() {
        slots[0].type = engine::VERTEX_FLOAT;
        slots[0].dimension = 3;
        slots[0].stride = 12;
    }

    std::string magic = "MESH";
    int32_t version = 2;
    int32_t n = 3;
    Slot slots[engine::VERTEX_SLOT_COUNT];
    int32_t indexCount = AUTO;  // AUTO: the number of indices
    std::vector<uint32_t> indices = {0, 1, 2};
    int32_t segmentCount = 1;
    int32_t nameLength = AUTO;  // AUTO: the name's length
    std::string name = "crate/wood";
    int32_t primitiveType = engine::PRIMITIVE_TRIANGLES;
    int32_t firstIndex = 0;
    int32_t count = 1;
    bool withBounds = true;
    // The default is larger than any record, so nothing is cut unless a case sets it.
    size_t keep = std::string::npos;  // bytes kept, to cut a record short

    // Returns the record's bytes.
    std::string bytes() const {
        // The order of the fields from here on is the file layout, so it may change only together
        // with the reader.
        std::string out = magic;
        putInt(out, version);
        putInt(out, n);
        for (const Slot& slot : slots) {
            putInt(out, slot.type);
            putInt(out, slot.dimension);
            putInt(out, slot.stride);
            int dataBytes = slot.dataBytes;
            if (dataBytes < 0) {
                // Without the test for positive values, a negative count or stride could give a
                // meaningless size. A case with a huge count sets dataBytes itself, because the
                // product would not fit: 12 times 1000000000 is beyond an int.
                dataBytes = slot.stride > 0 && n > 0 ? slot.stride * n : 0;
            }
            for (int i = 0; i < dataBytes; ++i) {
                // Each group of four bytes is 00 00 00 3F, in little-endian order 0x3F000000,
                // which is the float 0.5.
                out += static_cast<char>(i % 4 == 3 ? 0x3F : 0);  // floats of about 0.5
            }
        }
        putInt(out, indexCount != AUTO ? indexCount : static_cast<int32_t>(indices.size()));
        for (uint32_t index : indices) {
            putInt(out, static_cast<int32_t>(index));
        }
        putInt(out, segmentCount);
        // At most one segment is written, whatever the count claims, so a larger count promises
        // more than the record holds.
        if (segmentCount > 0) {
            putInt(out, nameLength != AUTO ? nameLength : static_cast<int32_t>(name.size()));
            out += name;
            putInt(out, primitiveType);
            putInt(out, firstIndex);
            putInt(out, count);
        }
        if (withBounds) {
            // Ten zero numbers: four for the sphere and six for the box.
            for (int i = 0; i < 10; ++i) {
                putInt(out, 0);
            }
        }
        return keep < out.size() ? out.substr(0, keep) : out;
    }

    static void putInt(std::string& out, int32_t value) {
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first. The cast to unsigned keeps the bit pattern of negative numbers,
            // so -1 becomes four bytes of FF and 3 becomes 03 00 00 00.
            out += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
        }
    }
};

// The undamaged record has to be readable; otherwise the cases below could fail for a reason other
// than their own damage.
TEST(MeshFileTest, HandWrittenRecordReads) {
    MeshPtr mesh = readRecord(Record().bytes());
    EXPECT_EQ(mesh->getNumVertices(), 3);
    EXPECT_EQ(mesh->getNumIndices(), 3);
    ASSERT_EQ(mesh->getNumSegments(), 1);
    // A name that no material has yet gets a new material of that name.
    ASSERT_TRUE(mesh->getSegment(0).material);
    EXPECT_EQ(mesh->getSegment(0).material->getName(), "crate/wood");
    const float* p = static_cast<const float*>(mesh->getVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3));
    ASSERT_NE(p, nullptr);
    // The last of the nine floats, the z of the third vertex, so all 36 bytes of the positions
    // were read.
    EXPECT_EQ(p[8], 0.5f);
}

struct DamageCase {
    const char* name;
    // Gets a fresh, valid Record and changes only what the case is about.
    std::function<void(Record&)> damage;
    const char* message;  // a part of the error's text
};

// Prints a case by its name in test listings.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class MeshRecordDamageTest : public testing::TestWithParam<DamageCase> {};

// Every damaged record fails with a core::Exception that says what is wrong, allocates
// nothing the record cannot back, and leaves no half-read mesh in the registry.
TEST_P(MeshRecordDamageTest, FailsWithAMessageAndLeavesNoMesh) {
    Record record;
    GetParam().damage(record);
    // Built outside the checked call, so that only reading can produce the message.
    const std::string bytes = record.bytes();
    const int before = Mesh::getRegistry().size();
    EXPECT_THAT(messageOf([&] { readRecord(bytes); }), HasSubstr(GetParam().message));
    // The reader throws partway through, and the mesh it had begun must be off the registry again.
    EXPECT_EQ(Mesh::getRegistry().size(), before);
}

// The names become parts of the test names, so they have to be unique and use only letters, digits
// and underscores. Sizes are chosen to hit one check each. VertexDataCutShort keeps the 12-byte
// header, the 12 bytes of the first slot and 20 of its 36 data bytes. In DimensionBeyondAnyStride,
// 2^30 floats of 4 bytes make 2^32, which is 0 in 32 bits and would agree with the stride of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshRecordDamageTest,
    testing::Values(
        DamageCase{"WrongMagic", [](Record& r) { r.magic = "MESX"; }, "Invalid file format: models/crate.mesh"},
        DamageCase{"WrongVersion", [](Record& r) { r.version = 3; },
                   "Invalid file version (expected v2, got v3): models/crate.mesh"},
        DamageCase{"NegativeVertexCount", [](Record& r) { r.n = -1; },
                   "Corrupt mesh record in models/crate.mesh: negative vertex count -1"},
        DamageCase{"VertexCountBeyondTheRecord",
                   [](Record& r) {
                       // The count claims 12 billion bytes while the slot supplies the 36 of three
                       // vertices, so it has to be checked against the bytes left before memory is
                       // taken for it.
                       r.n = 1000000000;
                       r.slots[0].dataBytes = 36;
                   },
                   "Count 1000000000 (items of 12 bytes) exceeds the"},
        DamageCase{"VertexDataCutShort", [](Record& r) { r.keep = 12 + 12 + 20; },
                   "Count 3 (items of 12 bytes) exceeds the 20 bytes left in models/crate.mesh"},
        DamageCase{"StrideOfAnotherLayout",
                   [](Record& r) {
                       // Three floats need 12 bytes. The data keeps its full 36 bytes, so the
                       // stride is the only thing wrong.
                       r.slots[0].stride = 8;
                       r.slots[0].dataBytes = 36;
                   },
                   "Corrupt mesh record in models/crate.mesh: vertex array 0 has stride 8 for 3 elements of type 3"},
        DamageCase{"NegativeDimension",
                   [](Record& r) {
                       // The slot's stride stays 0, so it has no data; the dimension is refused
                       // even so.
                       r.slots[6].dimension = -5;
                   },
                   "Corrupt mesh record in models/crate.mesh: vertex array 6 has dimension -5"},
        DamageCase{"DimensionBeyondAnyStride", [](Record& r) { r.slots[7] = {engine::VERTEX_FLOAT, 1 << 30, 0, 0}; },
                   "vertex array 7 has dimension 1073741824"},
        DamageCase{"UnknownElementType", [](Record& r) { r.slots[4].type = 9; }, "Invalid vertex array type"},
        DamageCase{"NegativeIndexCount", [](Record& r) { r.indexCount = -2; },
                   "Negative count -2 in models/crate.mesh"},
        DamageCase{"IndexCountBeyondTheRecord", [](Record& r) { r.indexCount = 1 << 30; },
                   "Count 1073741824 (items of 4 bytes) exceeds the"},
        DamageCase{"IndexBeyondTheVertices", [](Record& r) { r.indices = {0, 1, 3}; },
                   "Corrupt mesh record in models/crate.mesh: index 2 is 3, not below the vertex count 3"},
        DamageCase{"SegmentCountBeyondTheRecord", [](Record& r) { r.segmentCount = 100000000; },
                   "Count 100000000 (items of 16 bytes) exceeds the"},
        DamageCase{"NegativeSegmentCount", [](Record& r) { r.segmentCount = -7; }, "Negative count -7"},
        DamageCase{"NameLengthBeyondTheRecord", [](Record& r) { r.nameLength = 0x7FFFFFFF; },
                   "Count 2147483647 (items of 1 bytes) exceeds the"},
        DamageCase{"SegmentBeyondTheIndices", [](Record& r) { r.count = 2; },
                   "segment 0 (first index 0, 2 primitives) does not fit in the 3 indices"},
        DamageCase{"SegmentBeforeTheIndices", [](Record& r) { r.firstIndex = -3; },
                   "segment 0 (first index -3, 1 primitives) does not fit in the 3 indices"},
        DamageCase{"NegativePrimitiveCount",
                   [](Record& r) {
                       // One triangle less than none ends at 3 + 3 * -1 = 0, which lies within the
                       // three indices. A check of the end alone would let it pass, so the
                       // negative count has to be caught itself.
                       r.firstIndex = 3;
                       r.count = -1;
                   },
                   "segment 0 (first index 3, -1 primitives) does not fit in the 3 indices"},
        DamageCase{"UnknownPrimitiveType", [](Record& r) { r.primitiveType = 7; },
                   "segment 0 has the unknown primitive type 7"},
        DamageCase{"BoundsMissing", [](Record& r) { r.withBounds = false; }, "Read failed on file models/crate.mesh"},
        DamageCase{"VerticesWithoutPositions", [](Record& r) { r.slots[0] = Record::Slot(); },
                   "Corrupt mesh record in models/crate.mesh: 3 vertices without positions"},
        DamageCase{"TwoFloatPositions", [](Record& r) { r.slots[0] = {engine::VERTEX_FLOAT, 2, 8, -1}; },
                   "vertex array 0 has type 3 and dimension 2 instead of three floats"},
        DamageCase{"FewerWeightsThanBones",
                   [](Record& r) {
                       // Each slot is valid by itself, two 32-bit numbers in 8 bytes and one float
                       // in 4, and -1 supplies matching data. Only comparing the two slots with
                       // each other reveals the mismatch.
                       r.slots[13] = {engine::VERTEX_INT32, 2, 8, -1};
                       r.slots[14] = {engine::VERTEX_FLOAT, 1, 4, -1};
                   },
                   "bone indices (2 per vertex) and bone weights (1 per vertex) differ"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
