/*
 * Checks that linearFogParams yields a scale and an offset that turn view depth into a linear fog
 * amount, and that an empty range still gives finite values.
 */
#include "engine/FogParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The fog amount of a view depth, as the fog shaders compute it before clamping.
float amountAt(const float params[2], float depth) { return depth * params[0] + params[1]; }

} // namespace

// For 4 to 12 the scale is 1/8 and the offset -0.5, so depth 8 gives 1 - 0.5 = 0.5. Depth 0 gives
// -0.5, as nothing clamps here.
TEST(FogParamsTest, TheAmountRunsFromNoneAtTheStartToAllAtTheEnd) {
    const struct {
        float start, end, depth, amount;
    } cases[] = {
        {4.0f, 12.0f, 4.0f, 0.0f}, {4.0f, 12.0f, 12.0f, 1.0f}, {4.0f, 12.0f, 8.0f, 0.5f},
        {4.0f, 12.0f, 0.0f, -0.5f}, {0.0f, 100.0f, 25.0f, 0.25f}, {-2.0f, 2.0f, 1.0f, 0.75f},
    };
    for (const auto& c : cases) {
        float params[2];
        engine::linearFogParams(c.start, c.end, params);
        EXPECT_NEAR(amountAt(params, c.depth), c.amount, 1e-5f) << c.start << " to " << c.end << " at " << c.depth;
    }
}

TEST(FogParamsTest, ARangeOfNoLengthIsAFiniteStepAtItsStart) {
    for (float start : {0.0f, 6.0f, 500.0f, -3.0f}) {
        float params[2];
        engine::linearFogParams(start, start, params);
        EXPECT_TRUE(std::isfinite(params[0]) && std::isfinite(params[1])) << start;
        // One percent of the start, but at least 0.01: for 500 the step is 5.
        const float step = 0.01f * (std::fabs(start) > 1.0f ? std::fabs(start) : 1.0f);
        EXPECT_LE(amountAt(params, start - step), 0.0f) << start;
        EXPECT_GE(amountAt(params, start + step), 1.0f) << start;
    }
}
