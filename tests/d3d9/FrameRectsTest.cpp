/*
 * Runs two rectangle calculations on plain integers, without making a device. clipScreenCopy cuts
 * a requested rectangle down to the part inside a surface and says where that part goes in the
 * image. presentRectsOf decides whether presenting needs a source and a destination rectangle, and
 * of what size. Both tests walk a table and check field by field with EXPECT, so one bad row does
 * not hide the rows after it.
 */
#include "engine/d3d9/FrameRects.h"

#include <gtest/gtest.h>

#include <climits>

using engine::ScreenCopy;

TEST(ScreenCopy, CopiesOnlyWhatLiesInsideTheSurface) {
    struct Case {
        const char* what;
        int surfaceWidth, surfaceHeight, originX, originY, width, height;
        ScreenCopy expected;
    };
    // The expected values run source x and y, image x and y, then width and height. What is cut
    // off at the left or top moves the image position instead: an origin of -10 gives source 0,
    // image 10 and width 64 - 10 = 54. In the last row, origin plus width does not fit in an int,
    // and the result must still be empty.
    const Case cases[] = {
        {"inside", 1024, 768, 100, 50, 64, 48, {100, 50, 0, 0, 64, 48}},
        {"at the origin", 64, 48, 0, 0, 64, 48, {0, 0, 0, 0, 64, 48}},
        {"off the left and top", 1024, 768, -10, -5, 64, 48, {0, 0, 10, 5, 54, 43}},
        {"off the right and bottom", 1024, 768, 1000, 750, 64, 48, {1000, 750, 0, 0, 24, 18}},
        {"larger than the surface", 32, 16, -4, -4, 64, 48, {0, 0, 4, 4, 32, 16}},
        {"wholly off to the right", 1024, 768, 1024, 0, 64, 48, {0, 0, 0, 0, 0, 0}},
        {"wholly above", 1024, 768, 0, -48, 64, 48, {0, 0, 0, 0, 0, 0}},
        {"no surface", 0, 0, 0, 0, 64, 48, {0, 0, 0, 0, 0, 0}},
        {"an origin near the limit", 1024, 768, INT_MAX - 10, 0, 64, 48, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ScreenCopy copy =
            engine::clipScreenCopy(c.surfaceWidth, c.surfaceHeight, c.originX, c.originY, c.width, c.height);
        EXPECT_EQ(copy.width, c.expected.width) << c.what;
        EXPECT_EQ(copy.height, c.expected.height) << c.what;
        // An empty copy is recognised by its size alone, so its positions are left unchecked.
        if (c.expected.width > 0) {
            EXPECT_EQ(copy.sourceX, c.expected.sourceX) << c.what;
            EXPECT_EQ(copy.sourceY, c.expected.sourceY) << c.what;
            EXPECT_EQ(copy.imageX, c.expected.imageX) << c.what;
            EXPECT_EQ(copy.imageY, c.expected.imageY) << c.what;
            // Every copied pixel lies inside both the surface and the image.
            EXPECT_LE(copy.sourceX + copy.width, c.surfaceWidth) << c.what;
            EXPECT_LE(copy.sourceY + copy.height, c.surfaceHeight) << c.what;
            EXPECT_LE(copy.imageX + copy.width, c.width) << c.what;
            EXPECT_LE(copy.imageY + copy.height, c.height) << c.what;
        }
    }
}

TEST(PresentRects, AViewportSmallerInBothDirectionsIsPresentedAlone) {
    struct Case {
        const char* what;
        bool windowed;
        int viewportWidth, viewportHeight, width, height;
        engine::PresentRects expected;
    };
    // A source rectangle alone is expected when both sizes differ from the back buffer's, and it
    // is held to the back buffer: 2000x1000 becomes 1280x720. If just one size differs, the whole
    // back buffer goes to a destination of the same size. At full size, full screen uses neither
    // rectangle.
    const Case cases[] = {
        {"800x600 of 1280x720", true, 800, 600, 1280, 720, {true, false, 800, 600, 0, 0}},
        {"only the height differs", true, 1280, 600, 1280, 720, {true, true, 1280, 720, 1280, 720}},
        {"only the width differs", true, 800, 720, 1280, 720, {true, true, 1280, 720, 1280, 720}},
        {"the whole size, windowed", true, 1280, 720, 1280, 720, {true, true, 1280, 720, 1280, 720}},
        {"the whole size, full screen", false, 1280, 720, 1280, 720, {false, false, 0, 0, 0, 0}},
        {"smaller in full screen", false, 640, 480, 1280, 720, {true, false, 640, 480, 0, 0}},
        {"larger than the back buffer", true, 2000, 1000, 1280, 720, {true, false, 1280, 720, 0, 0}},
    };
    for (const Case& c : cases) {
        const engine::PresentRects r =
            engine::presentRectsOf(c.windowed, c.viewportWidth, c.viewportHeight, c.width, c.height);
        EXPECT_EQ(r.useSource, c.expected.useSource) << c.what;
        EXPECT_EQ(r.useDestination, c.expected.useDestination) << c.what;
        EXPECT_EQ(r.sourceWidth, c.expected.sourceWidth) << c.what;
        EXPECT_EQ(r.sourceHeight, c.expected.sourceHeight) << c.what;
        EXPECT_EQ(r.destinationWidth, c.expected.destinationWidth) << c.what;
        EXPECT_EQ(r.destinationHeight, c.expected.destinationHeight) << c.what;
    }
}
