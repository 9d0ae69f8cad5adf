#include "engine/gl/PixelMappingGL.h"

#include "core/MathAsserts.h"

#include <gtest/gtest.h>

#include <climits>

using engine::WindowRectGL;
using mathtest::near;

namespace {

void expectRect(const WindowRectGL& actual, const int expected[4], const char* what) {
    EXPECT_EQ(actual.x, expected[0]) << what;
    EXPECT_EQ(actual.y, expected[1]) << what;
    EXPECT_EQ(actual.width, expected[2]) << what;
    EXPECT_EQ(actual.height, expected[3]) << what;
}

} // namespace

TEST(PixelMappingGL, ViewportsCountTheirRowsFromTheBottomOfTheTarget) {
    const struct {
        int x, y, width, height, renderHeight;
        int expected[4];
    } cases[] = {
        {0, 0, 640, 480, 480, {0, 0, 640, 480}},
        {0, 0, 320, 240, 480, {0, 240, 320, 240}},
        {100, 50, 200, 100, 480, {100, 330, 200, 100}},
        // A viewport taller than the target reaches below its bottom row.
        {0, 0, 64, 96, 48, {0, -48, 64, 96}},
    };
    for (const auto& c : cases) {
        expectRect(engine::viewportRectGL(c.x, c.y, c.width, c.height, c.renderHeight), c.expected, "viewport");
    }
}

// The clip of a whole viewport is (0, 0, width, height): its right and bottom edges are
// the first pixels outside, so the box holds exactly the pixels inside.
TEST(PixelMappingGL, ScissorBoxesHoldExactlyTheClippedPixels) {
    const struct {
        int x0, y0, x1, y1, renderHeight;
        int expected[4];
    } cases[] = {
        {0, 0, 640, 480, 480, {0, 0, 640, 480}},
        {10, 20, 30, 60, 480, {10, 420, 20, 40}},
        {10, 10, 11, 11, 48, {10, 37, 1, 1}},
        // An empty or inverted rectangle clips everything away.
        {10, 10, 10, 20, 48, {10, 28, 0, 10}},
        {10, 10, 9, 20, 48, {10, 28, 0, 10}},
        {10, 30, 20, 5, 48, {10, 43, 10, 0}},
        // Extremes neither overflow nor wrap round to a large box.
        {INT_MIN, 0, INT_MAX, 10, 48, {INT_MIN, 38, INT_MAX, 10}},
        {INT_MAX, 0, INT_MIN, 10, 48, {INT_MAX, 38, 0, 10}},
    };
    for (const auto& c : cases) {
        expectRect(engine::scissorRectGL(c.x0, c.y0, c.x1, c.y1, c.renderHeight), c.expected, "scissor");
    }
}

TEST(PixelMappingGL, PixelsMapToClipSpaceFromTheTopLeft) {
    const struct {
        int width, height;
        bool centres;
        float x, y;
        core::Vec4 clip;
    } cases[] = {
        // Corners of pixels: the viewport's corners are the clip square's.
        {640, 480, false, 0, 0, core::Vec4(-1.0f, 1.0f, 0.0f, 1.0f)},
        {640, 480, false, 640, 480, core::Vec4(1.0f, -1.0f, 0.0f, 1.0f)},
        {640, 480, false, 320, 120, core::Vec4(0.0f, 0.5f, 0.0f, 1.0f)},
        // Centres of pixels: (0, 0) is the middle of the top left pixel.
        {640, 480, true, 0, 0, core::Vec4(1.0f / 640 - 1.0f, 1.0f - 1.0f / 480, 0.0f, 1.0f)},
        {64, 48, true, 10, 0, core::Vec4(21.0f / 64 - 1.0f, 1.0f - 1.0f / 48, 0.0f, 1.0f)},
        // A viewport of no size is taken as one pixel rather than dividing by zero.
        {0, 0, false, 1, 1, core::Vec4(1.0f, -1.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        const core::Vec4 clip = core::Vec4(c.x, c.y, 0.0f, 1.0f) * engine::pixelMatrixGL(c.width, c.height, c.centres);
        EXPECT_TRUE(near(clip, c.clip)) << c.width << "x" << c.height << " at " << c.x << ", " << c.y;
    }
}
