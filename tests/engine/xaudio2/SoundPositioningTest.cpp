/*
 * Checks, from tables of inputs and expected results, how loud a sound is at a distance and how a
 * front and top pair becomes two perpendicular unit vectors. Most rows are edge cases such as an
 * empty range, a NaN distance or parallel vectors, and a scoped trace names the row that failed.
 */
#include "core/MathAsserts.h"

#include "engine/xaudio2/SoundPositioning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using core::Vec3;
using engine::soundDistanceGain;
using engine::soundOrientation;

// The fall is not linear: 5.5 lies halfway, (5.5 - 1) / (10 - 1) = 0.5, yet the gain there is
// about 0.055. The ends stop just short of 1 and 0.
TEST(SoundPositioning, DistanceGainFallsFromTheMinimumToTheMaximumDistance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float distance, minDistance, maxDistance, gain;
    } cases[] = {
        {0.0f, 1.0f, 10.0f, 0.99654f},   // inside the minimum: t = 0
        {1.0f, 1.0f, 10.0f, 0.99654f},   // at the minimum
        {5.5f, 1.0f, 10.0f, 0.05539f},   // halfway
        {10.0f, 1.0f, 10.0f, 0.0000249f}, // at the maximum: about 0
        {50.0f, 1.0f, 10.0f, 0.0000249f}, // beyond it
        {3.0f, 2.0f, 2.0f, 0.0000249f},  // no range, outside: silent rather than a division by zero
        {2.0f, 2.0f, 2.0f, 0.99654f},    // no range, at the distance: full
        {1.0f, 5.0f, 2.0f, 0.99654f},    // maximum below the minimum, inside
        {nan, 1.0f, 10.0f, 0.99654f},    // no number counts as near
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        const float gain = soundDistanceGain(c.distance, c.minDistance, c.maxDistance);
        // The tolerance is below the smallest expected gain, 0.0000249, so a flat 0 at the maximum
        // would fail.
        EXPECT_NEAR(gain, c.gain, 1e-5f);
        EXPECT_TRUE(gain >= 0.0f && gain <= 1.0f);
    }
}

// Front keeps its direction and top gives way: (1, 1, 0) less its part along (1, 0, 0) leaves (0,
// 1, 0). In the last row the usual default top is parallel to front, so (0, 0, -1) stands in.
TEST(SoundPositioning, OrientationIsMadeOrthonormalWithDefaultsForDegenerateVectors) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Vec3 front, top, wantFront, wantTop;
    } cases[] = {
        {"unit already", Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {"scaled basis", Vec3(0, 0, 3), Vec3(0, 2, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {"sheared top", Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"zero front", Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {"infinite front", Vec3(inf, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {"zero top", Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"top along front", Vec3(0, 0, 2), Vec3(0, 0, 5), Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {"looking up, top along front", Vec3(0, 4, 0), Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(0, 0, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::SoundOrientation facing = soundOrientation(c.front, c.top);
        EXPECT_TRUE(mathtest::near(facing.front, c.wantFront));
        EXPECT_TRUE(mathtest::near(facing.top, c.wantTop));
        EXPECT_NEAR(facing.front.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(facing.top.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(core::dot(facing.front, facing.top), 0.0f, 1e-5f);
    }
}
