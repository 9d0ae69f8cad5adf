/*
 * Checks how a mesh becomes the vertex bytes and indices that the GL back end draws, with no
 * window or context made. Most vertex tests build a small mesh, let computeVertexLayoutGL pick the
 * stride and offsets from its slots, then have writeVerticesGL fill a buffer. The layout has to
 * come first, since it both sizes that buffer and tells the writer where each part goes. The
 * packing of bone weights is tested on its own as well, because its rounding has many edge cases.
 * The last tests cover the index lists, where quads are split into triangles.
 */
#include "engine/gl/MeshDataGL.h"

#include "support/ExceptionMessage.h"

#include "engine/Mesh.h"
#include "engine/MeshSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using testing_support::messageOf;

namespace {

// Returns a mesh of n vertices whose float slots hold 100 × slot + vertex + element / 10.
engine::Mesh* meshWith(int n, const std::vector<std::pair<int, int>>& floatSlots) {
    // The caller owns the mesh. Each value tells where it came from, so a float that lands in the
    // wrong place shows: slot 1, vertex 1, element 2 holds 101.2.
    engine::Mesh* mesh = new engine::Mesh(n);
    for (const auto& slot : floatSlots) {
        std::vector<float> values;
        for (int v = 0; v < n; ++v) {
            for (int k = 0; k < slot.second; ++k) {
                values.push_back(100.0f * slot.first + v + k / 10.0f);
            }
        }
        mesh->setVertexArray(slot.first, engine::VERTEX_FLOAT, slot.second, values.data());
    }
    return mesh;
}

// Gives a mesh bone slots: per vertex, indices and weights of `influences` entries.
void addBones(engine::Mesh& mesh, int influences, const std::vector<int32_t>& indices, const std::vector<float>& weights) {
    // Both lists run vertex by vertex and need vertices × influences entries. With two vertices of
    // five influences that is ten each, and the second vertex starts at entry 5.
    mesh.setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, influences, indices.data());
    mesh.setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, influences, weights.data());
}

float floatAt(const std::vector<uint8_t>& bytes, int offset) {
    // Copied rather than read through a cast pointer, which would break the aliasing rules and
    // might be misaligned.
    float value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

} // namespace

// An offset of -1 marks a part the vertices lack; a part that is present starts where the one
// before it ends. With all five, four parts of 12 bytes put the texture coordinates at 48, and
// their 8 bytes make the stride 56.
TEST(VertexLayoutGL, PartsFollowPositionInFixedOrderWhenTheMeshHasThem) {
    using engine::VERTEX_BITANGENT;
    using engine::VERTEX_NORMAL;
    using engine::VERTEX_POSITION;
    using engine::VERTEX_TANGENT;
    using engine::VERTEX_TEXCOORD;
    const struct {
        std::vector<std::pair<int, int>> slots;
        int stride, normal, tangent, bitangent, texcoord;
    } cases[] = {
        {{{VERTEX_POSITION, 3}}, 12, -1, -1, -1, -1},
        {{{VERTEX_POSITION, 3}, {VERTEX_NORMAL, 3}}, 24, 12, -1, -1, -1},
        {{{VERTEX_POSITION, 3}, {VERTEX_TEXCOORD, 2}}, 20, -1, -1, -1, 12},
        {{{VERTEX_POSITION, 3}, {VERTEX_NORMAL, 3}, {VERTEX_TANGENT, 3}, {VERTEX_BITANGENT, 3}, {VERTEX_TEXCOORD, 2}},
         56, 12, 24, 36, 48},
        // A slot of too few floats is not a part of the layout.
        {{{VERTEX_POSITION, 3}, {VERTEX_NORMAL, 2}, {VERTEX_TEXCOORD, 1}}, 12, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<engine::Mesh> mesh(meshWith(2, c.slots));
        const engine::VertexLayoutGL layout = engine::computeVertexLayoutGL(*mesh);
        EXPECT_EQ(layout.stride, c.stride) << c.slots.size();
        EXPECT_EQ(layout.normalOffset, c.normal);
        EXPECT_EQ(layout.tangentOffset, c.tangent);
        EXPECT_EQ(layout.bitangentOffset, c.bitangent);
        EXPECT_EQ(layout.texcoordOffset, c.texcoord);
        EXPECT_FALSE(layout.skinned);
    }
}

TEST(VertexLayoutGL, VerticesInterleaveEachSlotsFloats) {
    const std::unique_ptr<engine::Mesh> mesh(
        meshWith(2, {{engine::VERTEX_POSITION, 3}, {engine::VERTEX_NORMAL, 3}, {engine::VERTEX_TEXCOORD, 2}}));
    const engine::VertexLayoutGL layout = engine::computeVertexLayoutGL(*mesh);
    // The writer gets a bare pointer and no size, so the buffer must already hold stride ×
    // vertices bytes: here 32 × 2.
    std::vector<uint8_t> bytes(layout.stride * 2);
    engine::writeVerticesGL(*mesh, layout, bytes.data());
    // These rows rest on the slot numbers 0, 1 and 5 for position, normal and texture coordinates;
    // renumbering the slots would change them.
    const float expected[2][8] = {{0.0f, 0.1f, 0.2f, 100.0f, 100.1f, 100.2f, 500.0f, 500.1f},
                                  {1.0f, 1.1f, 1.2f, 101.0f, 101.1f, 101.2f, 501.0f, 501.1f}};
    for (int v = 0; v < 2; ++v) {
        for (int k = 0; k < 8; ++k) {
            EXPECT_FLOAT_EQ(floatAt(bytes, v * layout.stride + 4 * k), expected[v][k]) << v << " " << k;
        }
    }
}

TEST(VertexLayoutGL, SkinnedVerticesGetFourIndexAndFourWeightBytes) {
    const std::unique_ptr<engine::Mesh> mesh(meshWith(2, {{engine::VERTEX_POSITION, 3}, {engine::VERTEX_TEXCOORD, 2}}));
    // Five influences: the fifth is dropped.
    addBones(*mesh, 5, {1, 2, 3, 4, 5, 63, 0, 0, 0, 0}, {0.5f, 0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    const engine::VertexLayoutGL layout = engine::computeVertexLayoutGL(*mesh);
    ASSERT_TRUE(layout.skinned);
    // Position takes 12 bytes and the texture coordinates 8, so the four index bytes start at 20,
    // the four weight bytes at 24, and the vertex ends at 28.
    EXPECT_EQ(layout.boneIndicesOffset, 20);
    EXPECT_EQ(layout.boneWeightsOffset, 24);
    EXPECT_EQ(layout.stride, 28);
    std::vector<uint8_t> bytes(layout.stride * 2);
    engine::writeVerticesGL(*mesh, layout, bytes.data());
    const std::vector<uint8_t> first(bytes.begin() + 20, bytes.begin() + 28);
    // The second vertex starts at byte 28, so its bone bytes run from 28 + 20 = 48 up to 56.
    const std::vector<uint8_t> second(bytes.begin() + 48, bytes.begin() + 56);
    // Half of 255 is cut to 127 and each quarter to 63. That adds up to 253, and the missing 2 go
    // to the third weight, which becomes 65.
    EXPECT_EQ(first, (std::vector<uint8_t>{1, 2, 3, 4, 127, 63, 65, 0}));
    EXPECT_EQ(second, (std::vector<uint8_t>{63, 0, 0, 0, 255, 0, 0, 0}));
}

TEST(VertexLayoutGL, OnlyBothBoneSlotsMakeAMeshSkinned) {
    const std::unique_ptr<engine::Mesh> mesh(meshWith(1, {{engine::VERTEX_POSITION, 3}}));
    const int32_t index = 0;
    // Indices without weights: the mesh has to count as unskinned, not fail for the missing slot.
    mesh->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 1, &index);
    EXPECT_FALSE(engine::computeVertexLayoutGL(*mesh).skinned);
}

TEST(VertexLayoutGL, BoneIndicesOutsideThePaletteAreRefused) {
    // 64 is the first index past the palette of 0 to 63. 300 cut down to a byte would be 44, a
    // valid bone, so the check must see the full integer. The bad bone is the second influence,
    // which shows that the check goes beyond the first.
    for (int32_t bone : {64, 300, -1}) {
        const std::unique_ptr<engine::Mesh> mesh(meshWith(1, {{engine::VERTEX_POSITION, 3}}));
        addBones(*mesh, 2, {0, bone}, {0.5f, 0.5f});
        const engine::VertexLayoutGL layout = engine::computeVertexLayoutGL(*mesh);
        std::vector<uint8_t> bytes(layout.stride);
        // The layout is worked out without complaint; the refusal comes when the vertices are
        // written, as only then are the indices looked at.
        EXPECT_EQ(messageOf([&] { engine::writeVerticesGL(*mesh, layout, bytes.data()); }),
                  "Mesh vertex 0 uses bone " + std::to_string(bone) + "; at most 64 bones can be drawn skinned");
    }
}

// Each weight is multiplied by 255 and cut to a whole number, then one byte takes what is missing.
// For 0.2, 0, 0.3, 0 the bytes are 51, 0, 76, 0; the missing 128 go to the third, giving 204. If
// no later byte is above zero, the first takes it all, so a lone 0.3 becomes 255.
TEST(BoneWeights, BytesAddUpTo255WithTheShortfallOnTheLastNonZeroAfterTheFirst) {
    const struct {
        std::vector<float> weights;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{0.5f, 0.25f, 0.25f}, {127, 63, 65, 0}},
        {{1.0f}, {255, 0, 0, 0}},
        {{0.3f}, {255, 0, 0, 0}},
        {{0.0f, 0.0f}, {255, 0, 0, 0}},
        {{0.2f, 0.0f, 0.3f, 0.0f}, {51, 0, 204, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {63, 63, 63, 66}},
        // Out of range weights are held to a byte before the sum is made up.
        {{-0.5f, 2.0f}, {0, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        uint8_t out[4];
        engine::packBoneWeights(c.weights.data(), static_cast<int>(c.weights.size()), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), c.bytes) << c.weights[0];
    }
}

// A sum above 1 is divided out before the bytes are cut. For 0.5, 0.9, 0.9 the sum is 2.3, which
// gives 55, 99 and 99; the missing 2 make the last one 101. An infinite weight counts as zero, so
// it can't swamp the sum.
TEST(BoneWeights, WeightsBelowZeroOrNotFiniteCountAsZeroAndAnExcessIsScaledDown) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<float> weights;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{nan, 0.5f}, {0, 255, 0, 0}},
        {{0.5f, nan, 0.25f}, {127, 0, 128, 0}},
        {{inf, 0.2f}, {0, 255, 0, 0}},
        {{-inf, -0.0f, nan, -1e30f}, {255, 0, 0, 0}},
        {{nan, nan, nan, nan}, {255, 0, 0, 0}},
        // 229 × 3 would wrap the byte that takes the difference; scaled, they are 85 each.
        {{0.9f, 0.9f, 0.9f}, {85, 85, 85, 0}},
        {{1.0f, 1.0f, 1.0f, 1.0f}, {63, 63, 63, 66}},
        {{1e30f, 1e30f}, {127, 128, 0, 0}},
        {{0.6f, 0.6f}, {127, 128, 0, 0}},
        {{0.5f, 0.9f, 0.9f}, {55, 99, 101, 0}},
        {{0.9f, 0.0f, 0.9f, 0.0f}, {127, 0, 128, 0}},
    };
    for (const auto& c : cases) {
        uint8_t out[4];
        engine::packBoneWeights(c.weights.data(), static_cast<int>(c.weights.size()), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), c.bytes) << ::testing::PrintToString(c.weights);
    }
}

TEST(BoneWeights, EveryMixOfWeightsGivesBytesThatAddUpTo255) {
    // Thirteen values, so four weights alone give 13^4 = 28561 mixes.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(), -0.5f, 0.0f, 0.001f, 0.3f, 0.5f,
                            0.99999994f, 1.0f, 1.5f};
    const int count = static_cast<int>(sizeof values / sizeof values[0]);
    for (int n = 0; n <= 4; ++n) {
        int combination[4] = {0, 0, 0, 0};
        for (;;) {
            float weights[4];
            // All four entries are filled whatever n is. Those past n hold the first value, NaN,
            // and the packer must not let them affect the result.
            for (int k = 0; k < 4; ++k) {
                weights[k] = values[combination[k]];
            }
            uint8_t out[4];
            engine::packBoneWeights(weights, n, out);
            ASSERT_EQ(out[0] + out[1] + out[2] + out[3], 255)
                << n << ": " << combination[0] << " " << combination[1] << " " << combination[2] << " "
                << combination[3];
            // Bytes past the weights given stay 0 (the first takes everything when none are).
            for (int k = std::max(n, 1); k < 4; ++k) {
                ASSERT_EQ(out[k], 0) << "byte " << k << " of " << n << " weights";
            }
            // Counts up like an odometer: a digit that reaches the end goes back to 0 and carries
            // into the next. When the carry runs past digit n the mixes are used up; with n = 0
            // that happens after the single empty one.
            int k = 0;
            while (k < n && ++combination[k] == count) {
                combination[k++] = 0;
            }
            if (k == n) {
                break;
            }
        }
    }
}

TEST(IndicesGL, SegmentsFollowEachOtherAndQuadsBecomeTriangles) {
    const std::unique_ptr<engine::Mesh> mesh(meshWith(8, {{engine::VERTEX_POSITION, 3}}));
    const uint32_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 1, 2};
    mesh->setIndices(indices, 10);
    engine::MeshSegment& quads = mesh->addSegment();
    quads.primitiveType = engine::PRIMITIVE_QUADS;
    quads.firstIndex = 0;
    // A segment's count is in primitives, not indices: two quads use indices 0 to 7, and the one
    // line uses 8 and 9.
    quads.count = 2;
    engine::MeshSegment& lines = mesh->addSegment();
    lines.primitiveType = engine::PRIMITIVE_LINES;
    lines.firstIndex = 8;
    lines.count = 1;
    core::Array<uint32_t> out;
    core::Array<engine::DrawRangeGL> ranges;
    engine::buildIndicesGL(*mesh, out, ranges);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 1, 2}));
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0].primitiveType, engine::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(ranges[0].firstIndex, 0);
    EXPECT_EQ(ranges[0].count, 4);
    EXPECT_EQ(ranges[1].primitiveType, engine::PRIMITIVE_LINES);
    // The two quads grow from 8 indices to 12, so the line that began at 8 in the mesh begins at
    // 12 in the output.
    EXPECT_EQ(ranges[1].firstIndex, 12);
    EXPECT_EQ(ranges[1].count, 1);
}

TEST(IndicesGL, QuadPatternSharesTheFirstToThirdEdge) {
    // 16384 quads of four vertices use 65536 vertices, all that a 16-bit index can name. The last
    // quad starts at 4 × 16383 = 65532 and ends on 65535, so one more quad would wrap round.
    std::vector<uint16_t> indices(6 * 16384);
    engine::fillQuadIndices(indices.data(), 16384);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{65532, 65533, 65534, 65532, 65534, 65535}));
}
