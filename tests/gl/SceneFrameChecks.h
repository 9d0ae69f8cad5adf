#pragma once

// Checks shared by the frame tests of both scene paths (deferred and notebook) on the
// reference scene, with those of every renderer (support/SceneFrameChecks.h).

#include "ReferenceScene.h"

#include "support/SceneFrameChecks.h"

#include "engine/DebugDraw.h"
#include "engine/gl/RendererResourcesGL.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support {

// Queues a text on the screen and one at a world point before frames that frame()
// draws, and checks that each shows where it was put, in the default font, for that
// frame only. Returns the frame with the world text.
template <typename DrawFrame>
core::Image expectDebugTextsInTheFrame(ReferenceScene& reference, DrawFrame frame, const core::Vec3& worldPoint) {
    const engine::Color yellow(255, 255, 0, 255);
    const engine::Font& font = *engine::defaultFontGL;
    const core::Image plain = frame();
    engine::DebugDraw::drawText("Hi", core::Vec2(3.0f, 2.0f), yellow);
    const ChangedArea screen = changedArea(plain, frame());
    EXPECT_GT(screen.count, 6);
    EXPECT_GE(screen.left, 3);
    EXPECT_GE(screen.top, 2);
    EXPECT_LT(screen.right, 3 + font.getTextWidth("Hi"));
    EXPECT_LT(screen.bottom, 2 + font.getLineHeight());

    engine::DebugDraw::drawText3D("x", worldPoint, yellow);
    const core::Image texted = frame();
    const ChangedArea world = changedArea(plain, texted);
    int x = 0;
    int y = 0;
    reference.pixelOf(worldPoint, plain.getWidth(), plain.getHeight(), x, y);
    EXPECT_TRUE(x >= 0 && x < plain.getWidth() && y >= 0 && y < plain.getHeight()) << "the point is in view";
    EXPECT_GT(world.count, 2);
    EXPECT_LE(std::abs(world.left - x), font.getTextWidth("x"));
    EXPECT_LE(std::abs(world.top - y), font.getLineHeight());
    // Drawn once: the next frame is the plain scene again.
    EXPECT_EQ(changedArea(plain, frame()).count, 0);
    return texted;
}

} // namespace testing_support
