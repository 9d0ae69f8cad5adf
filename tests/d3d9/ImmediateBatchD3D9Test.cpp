/*
 * Checks the arithmetic behind immediate-mode batches without a device: the projection from pixels
 * to clip space, how many primitives go in one piece of the vertex ring, the packing of colours,
 * and the quad built around an antialiased line. These feed one another when drawing, since the
 * line quad carries packed colours and its size sets how many lines fit in the ring. The expected
 * numbers are worked out by hand, so a change to a vertex layout or to the ring's size has to be
 * made here too.
 */
#include "engine/d3d9/ImmediateBatchD3D9.h"

#include "core/src/Vec4.h"

#include <gtest/gtest.h>

using engine::ImmediateMode;
using engine::LineVertexD3D9;

namespace {

ImmediateMode::Vertex at(float x, float y, engine::Color colour) {
    ImmediateMode::Vertex v = {x, y, 0.0f, 0.0f, 0.0f, colour};
    return v;
}

} // namespace

TEST(PixelProjectionD3D9, MapsPixelsToClipSpaceWithTheHalfPixelShiftOfFilledShapes) {
    struct Case {
        const char* what;
        bool halfPixel;
        float x, y;
        float clipX, clipY;
    };
    // A 64 by 48 area: a pixel is 1/32 of clip space across and 1/24 down.
    const Case cases[] = {
        {"top left, points and lines", false, 0, 0, -1.0f, 1.0f},
        {"bottom right, points and lines", false, 64, 48, 1.0f, -1.0f},
        {"centre, points and lines", false, 32, 24, 0.0f, 0.0f},
        {"top left, filled shapes", true, 0, 0, -1.0f - 1.0f / 64, 1.0f + 1.0f / 48},
        {"bottom right, filled shapes", true, 64, 48, 1.0f - 1.0f / 64, -1.0f + 1.0f / 48},
    };
    for (const Case& c : cases) {
        // The vector stands on the left, so a translation sits in the matrix's last row. The
        // half-pixel shift is 1/64 across and 1/48 down, half of a pixel's share of clip space,
        // and it moves shapes left and up.
        const core::Vec4 clip = core::Vec4(c.x, c.y, 0.5f, 1.0f) * engine::pixelProjectionD3D9(64, 48, c.halfPixel);
        EXPECT_FLOAT_EQ(clip.x, c.clipX) << c.what;
        EXPECT_FLOAT_EQ(clip.y, c.clipY) << c.what;
        EXPECT_FLOAT_EQ(clip.z, 0.5f) << c.what;
        EXPECT_FLOAT_EQ(clip.w, 1.0f) << c.what;
    }
    // An area of no size maps as one of a pixel, never dividing by zero.
    const core::Vec4 clip = core::Vec4(1, 1, 0, 1) * engine::pixelProjectionD3D9(0, 0, false);
    EXPECT_FLOAT_EQ(clip.x, 1.0f);
    EXPECT_FLOAT_EQ(clip.y, -1.0f);
}

TEST(PrimitivesPerPiece, EachPieceFitsTheRingAndQuadsStopAtTheirIndexLimit) {
    struct Case {
        int shape;
        int expected;
    };
    // A vertex takes 24 bytes. A triangle takes 72, and 1048576 / 72 rounds down to 14563. A quad
    // takes 96, giving 10922, whose six indices each make 65532, just under 65536.
    const Case cases[] = {
        {engine::BATCH_POINTS, 1048576 / 24},
        {engine::BATCH_LINES, 1048576 / 48},
        {engine::BATCH_TRIANGLES, 14563},  // 100,000 triangles go in 7 pieces
        {engine::BATCH_QUADS, 10922},
    };
    for (const Case& c : cases) {
        const int n = engine::primitivesPerPiece(c.shape);
        EXPECT_EQ(n, c.expected) << "shape " << c.shape;
        // Takes shape + 1 as the vertices of a primitive, which holds while the constants count up
        // from points at 0 to quads at 3.
        EXPECT_LE(n * (c.shape + 1) * 24, engine::IMMEDIATE_RING_BYTES) << "shape " << c.shape;
    }
    // Four corners of 28 bytes, six floats and a packed colour, make 112 bytes a line, and 1048576
    // / 112 rounds down to 9362.
    EXPECT_EQ(engine::IMMEDIATE_MAX_LINES, 9362);
}

TEST(PackedColourD3D9, PutsAlphaHighThenRedGreenBlue) {
    EXPECT_EQ(engine::packedColourD3D9(engine::Color(0x11, 0x22, 0x33, 0x44)), 0x44112233u);
    EXPECT_EQ(engine::packedColourD3D9(engine::Color(255, 0, 0, 128)), 0x80FF0000u);
}

TEST(LineQuadD3D9, CoversTheLineWithAPixelToSpareAndCarriesItsEnds) {
    const engine::Color red(255, 0, 0, 255);
    const engine::Color blue(0, 0, 255, 128);
    struct Case {
        const char* what;
        float ax, ay, bx, by, width;
        float corners[4][2];
    };
    const Case cases[] = {
        // Along x, width 2: half the width plus one is 2 on each side and beyond each end.
        {"along x", 10, 20, 30, 20, 2, {{8, 18}, {32, 18}, {32, 22}, {8, 22}}},
        // Down y, width 4: 3 either way.
        {"down y", 5, 5, 5, 15, 4, {{8, 2}, {8, 18}, {2, 18}, {2, 2}}},
        // No length: the direction is nothing, so the four corners coincide.
        {"no length", 7, 9, 7, 9, 6, {{7, 9}, {7, 9}, {7, 9}, {7, 9}}},
    };
    for (const Case& c : cases) {
        LineVertexD3D9 quad[4];
        engine::lineQuadD3D9(at(c.ax, c.ay, red), at(c.bx, c.by, blue), c.width, quad);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(quad[i].corner[0], c.corners[i][0]) << c.what << " corner " << i;
            EXPECT_FLOAT_EQ(quad[i].corner[1], c.corners[i][1]) << c.what << " corner " << i;
            // The ends are carried unchanged, so they are compared exactly. All four corners hold
            // both of them, which lets a pixel's distance from the line be worked out anywhere in
            // the quad.
            EXPECT_EQ(quad[i].from[0], c.ax) << c.what;
            EXPECT_EQ(quad[i].from[1], c.ay) << c.what;
            EXPECT_EQ(quad[i].to[0], c.bx) << c.what;
            EXPECT_EQ(quad[i].to[1], c.by) << c.what;
            // The corners go round the quad: 0 and 3 lie at the first end, 1 and 2 at the second.
            const bool atB = i == 1 || i == 2;
            EXPECT_EQ(quad[i].colour, atB ? 0x800000FFu : 0xFFFF0000u) << c.what << " corner " << i;
        }
    }
}
