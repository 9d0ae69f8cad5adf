/*
 * Feeds hand-made display modes to collectResolutions and checks the sizes it leaves in the output
 * array, order included. One test starts from an empty array, the other from an array that already
 * holds a size. sizesOf turns the result into pairs, which compare with a plain vector.
 */
#include "engine/gl/DisplayModesGL.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> sizesOf(const core::Array<engine::Resolution>& resolutions) {
    std::vector<std::pair<int, int>> sizes;
    for (const engine::Resolution& r : resolutions) {
        sizes.emplace_back(r.width, r.height);
    }
    return sizes;
}

} // namespace

TEST(DisplayModes, EachSizeOnceWithoutEightBitModesSortedByWidthThenHeight) {
    core::Array<engine::DisplayModeGL> modes;
    // 1024x768 and 800x600 each come at two depths but give one entry; 640x480 comes only at 8
    // bits, so it drops out, while 15 bits is enough to stay. 1024x600 precedes 1024x768 by
    // height.
    for (const engine::DisplayModeGL mode : {engine::DisplayModeGL{1024, 768, 32}, engine::DisplayModeGL{800, 600, 16},
                                             engine::DisplayModeGL{1024, 600, 32}, engine::DisplayModeGL{1024, 768, 16},
                                             engine::DisplayModeGL{640, 480, 8}, engine::DisplayModeGL{800, 600, 32},
                                             engine::DisplayModeGL{320, 200, 15}}) {
        modes.append(mode);
    }
    core::Array<engine::Resolution> resolutions;
    engine::collectResolutions(modes, resolutions);
    const std::vector<std::pair<int, int>> expected = {{320, 200}, {800, 600}, {1024, 600}, {1024, 768}};
    EXPECT_EQ(sizesOf(resolutions), expected);
}

TEST(DisplayModes, EntriesAlreadyInTheArrayAreKeptAndSortedWithTheNewOnes) {
    core::Array<engine::Resolution> resolutions;
    resolutions.append(engine::Resolution{1920, 1080});
    core::Array<engine::DisplayModeGL> modes;
    modes.append(engine::DisplayModeGL{640, 480, 32});
    // Repeats the size already held, so two entries must result, not three.
    modes.append(engine::DisplayModeGL{1920, 1080, 32});
    engine::collectResolutions(modes, resolutions);
    const std::vector<std::pair<int, int>> expected = {{640, 480}, {1920, 1080}};
    EXPECT_EQ(sizesOf(resolutions), expected);
}
