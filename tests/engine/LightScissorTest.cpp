#include "engine/LightScissor.h"

#include "core/src/Mat4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const int W = 64;
const int H = 48;

// The inverse of a 90-degree projection of aspect 3/4 (focal lengths 1 across, 4/3 up).
core::Mat4 inverseProjection() {
    core::Mat4 m = core::Mat4::perspective(1.5707964f, 0.75f, 1.0f, 100.0f);
    m.inverse();
    return m;
}

// Returns the pixel column (or row, with its focal length and size) where a view-space
// direction (a, z) lands: the screen mapping that the scissor must agree with.
float projected(float a, float z, float focal, int size) { return (focal * a / z + 1.0f) * size * 0.5f; }

} // namespace

TEST(LightScissorTest, SpheresAroundTheCameraOrAcrossItsPlaneCoverTheWholeViewport) {
    struct Case {
        core::Vec3 light;
        float radius;
    } cases[] = {
        {core::Vec3(0.0f, 0.0f, 0.5f), 2.0f},   // the camera inside
        {core::Vec3(3.0f, 0.0f, 0.0f), 4.0f},   // centred on the camera's plane
        {core::Vec3(0.0f, 0.0f, -0.5f), 1.0f},  // behind, but reaching past the camera
    };
    for (const Case& c : cases) {
        const engine::LightScissor r = engine::computeLightScissor(inverseProjection(), c.light, c.radius, W, H);
        EXPECT_EQ(r.area, W * H) << c.light.x << " " << c.light.z;
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, W);
        EXPECT_EQ(r.low, 0);
        EXPECT_EQ(r.high, H);
    }
}

TEST(LightScissorTest, ASphereAheadCoversTheColumnsAndRowsOfItsTangents) {
    // A unit sphere 10 ahead: its tangents through the eye make the angle asin(1/10)
    // with the axis, so its edges lie at tan = 1/sqrt(99) either side of the centre.
    const float t = 1.0f / std::sqrt(99.0f);
    const engine::LightScissor r =
        engine::computeLightScissor(inverseProjection(), core::Vec3(0.0f, 0.0f, 10.0f), 1.0f, W, H);
    EXPECT_NEAR(r.left, projected(-t, 1.0f, 1.0f, W), 1.0f);
    EXPECT_NEAR(r.right, projected(t, 1.0f, 1.0f, W), 1.0f);
    EXPECT_NEAR(r.low, projected(-t, 1.0f, 4.0f / 3.0f, H), 1.0f);
    EXPECT_NEAR(r.high, projected(t, 1.0f, 4.0f / 3.0f, H), 1.0f);
    EXPECT_EQ(r.area, (r.right - r.left) * (r.high - r.low));
    EXPECT_GT(r.area, 0);
    EXPECT_LT(r.area, W * H / 8);

    // Moved up and right, the rectangle follows into the upper right (rows count upward).
    const engine::LightScissor moved =
        engine::computeLightScissor(inverseProjection(), core::Vec3(4.0f, 3.0f, 10.0f), 1.0f, W, H);
    EXPECT_GT(moved.left, r.right);
    EXPECT_GT(moved.low, r.high);
    EXPECT_GT(moved.area, 0);
}

TEST(LightScissorTest, ASphereThatReachesNoPixelHasNoArea) {
    // (A sphere wholly behind the camera never gets here: gathering leaves it out.)
    const core::Vec3 lights[] = {
        core::Vec3(40.0f, 0.0f, 10.0f),  // far right of the view
        core::Vec3(-40.0f, 0.0f, 10.0f), // far left
        core::Vec3(0.0f, 40.0f, 10.0f),  // far above
        core::Vec3(0.0f, -40.0f, 10.0f), // far below
    };
    for (const core::Vec3& light : lights) {
        EXPECT_EQ(engine::computeLightScissor(inverseProjection(), light, 1.0f, W, H).area, 0)
            << light.x << " " << light.y << " " << light.z;
    }
}

TEST(LightScissorTest, ASphereOverTheViewportsEdgeKeepsThatEdge) {
    const engine::LightScissor r =
        engine::computeLightScissor(inverseProjection(), core::Vec3(-10.0f, 0.0f, 10.0f), 3.0f, W, H);
    EXPECT_EQ(r.left, 0);
    EXPECT_GT(r.right, 0);
    EXPECT_LT(r.right, W / 2);
    EXPECT_GT(r.area, 0);
}

TEST(LightScissorTest, TangentPlanesThatProjectFarOffScreenStayWithinTheViewport) {
    // Spheres that touch the camera's plane or lie just off it put a tangent plane's
    // image near infinity; the rectangle must still be a rectangle of the viewport.
    const core::Vec3 lights[] = {
        core::Vec3(5.0f, 0.0f, 1.0f), core::Vec3(0.0f, 5.0f, 1.0f), core::Vec3(1.0f, 1.0f, 1.0f),
        core::Vec3(5.0f, 0.0f, 1.0001f), core::Vec3(2.0f, 0.0f, 1e-6f), core::Vec3(1e6f, 0.0f, 1.0f),
    };
    for (const core::Vec3& light : lights) {
        const engine::LightScissor r = engine::computeLightScissor(inverseProjection(), light, 1.0f, W, H);
        EXPECT_GE(r.area, 0);
        EXPECT_LE(r.area, W * H);
        if (r.area > 0) {
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, W);
            EXPECT_GE(r.low, 0);
            EXPECT_LE(r.high, H);
        }
    }
}
