/*
 * Pins down how an 8-bit angle becomes a four-byte texel, and that the shared table of angles is
 * well spread and stable.
 */
#include "engine/RotationTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(RotationTable, TexelsHoldCosineMinusSineSineAndCosine) {
    const struct {
        uint8_t angle;
        std::vector<uint8_t> rgba;
    } cases[] = {
        {0, {255, 127, 127, 255}},    // cos 1, sin 0
        {255, {255, 127, 127, 255}},  // a full turn
        {128, {0, 129, 125, 0}},      // just past half a turn
    };
    // Values from -1 to 1 are scaled to 0 to 255 and truncated, so 0 gives 127. Angle 128 is
    // 128/255 of a turn: its sine is about -0.012, giving 129 and 125.
    for (const auto& c : cases) {
        uint8_t rgba[4];
        engine::rotationTexel(c.angle, rgba);
        EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), c.rgba) << int(c.angle);
    }
}

TEST(RotationTable, AnglesAreSpreadOverTheWholeTurnAndTheSameEveryCall) {
    const uint8_t* table = engine::rotationTable();
    std::set<int> distinct(table, table + engine::ROTATION_TABLE_SIZE);
    EXPECT_GT(distinct.size(), 200u);
    EXPECT_LT(*distinct.begin(), 8);
    EXPECT_GT(*distinct.rbegin(), 247);
    EXPECT_EQ(engine::rotationTable(), table);
}
