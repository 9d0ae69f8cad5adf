#pragma once

// Checks shared by the frame tests of both scene paths (deferred and notebook) on the
// reference scene.

#include "ReferenceScene.h"

#include "engine/DebugDraw.h"
#include "engine/gl/RendererResourcesGL.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support {

// The bounds of the pixels where two frames of one size differ, and their number.
struct ChangedArea {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    int count = 0;
};

inline ChangedArea changedArea(const core::Image& a, const core::Image& b) {
    ChangedArea area;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            if (pixelAt(a, x, y) == pixelAt(b, x, y)) {
                continue;
            }
            area.left = area.count && area.left < x ? area.left : x;
            area.right = area.count && area.right > x ? area.right : x;
            area.top = area.count ? area.top : y;
            area.bottom = y;
            ++area.count;
        }
    }
    return area;
}

// Returns whether two colours differ by at most a tolerance in every channel.
inline bool nearColour(const Rgba& a, const Rgba& b, int tolerance) {
    for (size_t c = 0; c < a.size(); ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

// Adds the two red particles around the pane and checks, in frames that frame() draws,
// that they are sorted with it farthest first: the nearer one covers the pane, the pane
// tints the farther one blue. Returns the frame with the pane; leaves the pane shown.
template <typename DrawFrame>
core::Image expectParticlesSortedWithThePane(ReferenceScene& reference, DrawFrame frame,
                                             ReferenceScene::PaneParticles& at) {
    at = reference.addParticlesAroundPane();
    const core::Image withPane = frame();
    reference.pane->setHidden(true);
    const core::Image withoutPane = frame();
    reference.pane->setHidden(false);
    const Rgba bare = reference.colourOf(withoutPane, at.farther);
    EXPECT_GT(bare[0], bare[2] + 80);  // the particle's red
    EXPECT_TRUE(nearColour(reference.colourOf(withPane, at.nearer), reference.colourOf(withoutPane, at.nearer), 3));
    const Rgba tinted = reference.colourOf(withPane, at.farther);
    EXPECT_GT(tinted[2] - tinted[0], bare[2] - bare[0] + 80);
    return withPane;
}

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
