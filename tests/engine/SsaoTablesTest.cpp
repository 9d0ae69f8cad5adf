/*
 * Checks the ambient occlusion lookup tables against known values. The sample tests start from one
 * disc point, then the whole spiral, then the occlusion pass's reordering of that spiral. The last
 * two tests cover how rotations and unit values are stored as bytes.
 */
#include "engine/SsaoTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SsaoTablesTest, TheSpiralRunsInTwoTurnsFromTheCentreToThePositiveXAxis) {
    // The expected point has radius k/18 and angle -k * 4 * pi / 17. For k = 1 that is 0.0556 at
    // about -42.4 degrees, hence the negative y.
    const struct {
        int k;
        float x;
        float y;
    } known[] = {{17, 0.944444f, 0.0f}, {16, 0.656897f, 0.598841f}, {1, 0.041056f, -0.037428f}};
    for (const auto& c : known) {
        float sample[2];
        engine::ssaoDiscSample(c.k, sample);
        EXPECT_FLOAT_EQ(sample[0], c.x) << c.k;
        EXPECT_FLOAT_EQ(sample[1], c.y) << c.k;
    }
    float spiral[engine::SSAO_SAMPLE_COUNT][2];
    engine::ssaoSpiralSamples(spiral);
    for (int i = 0; i < engine::SSAO_SAMPLE_COUNT; ++i) {
        // Index i holds disc sample i + 1, so no entry sits at the centre.
        EXPECT_NEAR(std::hypot(spiral[i][0], spiral[i][1]), (i + 1) / 18.0, 2e-6) << i;
    }
}

TEST(SsaoTablesTest, TheOcclusionPassTakesEverySampleOnceInItsOwnOrder) {
    float spiral[engine::SSAO_SAMPLE_COUNT][2];
    float occlusion[engine::SSAO_SAMPLE_COUNT][2];
    engine::ssaoSpiralSamples(spiral);
    engine::ssaoOcclusionSamples(occlusion);
    // It starts with the spiral's 11th and 16th samples and ends with its 3rd.
    EXPECT_EQ(occlusion[0][0], spiral[10][0]);
    EXPECT_EQ(occlusion[1][1], spiral[15][1]);
    EXPECT_EQ(occlusion[16][0], spiral[2][0]);
    for (int i = 0; i < engine::SSAO_SAMPLE_COUNT; ++i) {
        int matches = 0;
        for (int j = 0; j < engine::SSAO_SAMPLE_COUNT; ++j) {
            // Exact float comparison requires the pass to reuse the spiral's values unchanged, not
            // recompute them.
            matches += occlusion[j][0] == spiral[i][0] && occlusion[j][1] == spiral[i][1];
        }
        EXPECT_EQ(matches, 1) << i;
    }
}

TEST(SsaoTablesTest, RotationTexelsHoldTheirAngleAsBytes) {
    // Texel 0 has angle 0, texel 2 (step 3) a quarter of pi, texel 5 (step 5) half of pi and
    // texel 1 (step 9) pi.
    const struct {
        int texel;
        uint8_t cosine, negatedSine, sine;
    } cases[] = {{0, 255, 127, 127}, {2, 217, 37, 217}, {1, 0, 127, 127}, {5, 127, 0, 255}};
    // Bytes map -1..1 to 0..255: the cosine of a quarter of pi gives (0.7071 * 0.5 + 0.5) * 255 =
    // 217.7, stored as 217.
    for (const auto& c : cases) {
        const engine::SsaoRotationTexel t = engine::ssaoRotationTexel(c.texel);
        EXPECT_NEAR(t.cosine, c.cosine, 1) << c.texel;
        EXPECT_NEAR(t.negatedSine, c.negatedSine, 1) << c.texel;
        EXPECT_NEAR(t.sine, c.sine, 1) << c.texel;
    }
}

TEST(SsaoTablesTest, UnitValuesBecomeClampedTruncatedBytes) {
    const struct {
        float value;
        uint8_t byte;
    } cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {-0.25f, 0}, {1.5f, 255},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255}};
    // Truncation shows at 0.5, where 127.5 becomes 127. NaN needs its own case because it fails
    // ordered comparisons.
    for (const auto& c : cases) {
        EXPECT_EQ(engine::unitToByte(c.value), c.byte) << c.value;
    }
}
