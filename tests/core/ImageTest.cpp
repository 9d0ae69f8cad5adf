#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Image.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using testing_support::MemoryFileSystem;
using testing_support::messageOf;
using testing_support::MountScope;
using testing_support::TempDir;

namespace {

typedef std::array<uint8_t, 4> Rgba;
typedef std::vector<std::vector<Rgba>> Pixels;  // rows top first

Rgba pixelOf(const core::Image& image, int x, int y) {
    Rgba colour;
    image.getPixel(x, y, colour.data());
    return colour;
}

Rgba checkedPixelOf(const core::Image& image, int x, int y) {
    Rgba colour = {9, 9, 9, 9};
    image.getPixelChecked(x, y, colour.data());
    return colour;
}

// Returns every pixel's colour, rows top first.
Pixels pixelsOf(const core::Image& image) {
    Pixels rows(static_cast<size_t>(image.getHeight()));
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            rows[static_cast<size_t>(y)].push_back(pixelOf(image, x, y));
        }
    }
    return rows;
}

// Returns the stored bytes as they lie in memory.
std::vector<uint8_t> storedBytes(const core::Image& image) {
    const uint8_t* bytes = image.getPixels();
    return bytes ? std::vector<uint8_t>(bytes, bytes + image.getWidth() * image.getHeight() * 4)
                 : std::vector<uint8_t>();
}

core::Image imageOf(const Pixels& rows) {
    core::Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            image.setPixel(static_cast<int>(x), static_cast<int>(y), rows[y][x].data());
        }
    }
    return image;
}

// Returns an image one character per pixel (the red byte; the rest 0), rows top first.
core::Image labelled(const std::vector<std::string>& rows) {
    Pixels pixels;
    for (const std::string& row : rows) {
        pixels.emplace_back();
        for (char c : row) {
            pixels.back().push_back(Rgba{static_cast<uint8_t>(c), 0, 0, 0});
        }
    }
    return imageOf(pixels);
}

// Returns the red bytes of labelled() images as text.
std::vector<std::string> labelsOf(const core::Image& image) {
    std::vector<std::string> rows;
    for (const std::vector<Rgba>& row : pixelsOf(image)) {
        rows.emplace_back();
        for (const Rgba& colour : row) {
            rows.back().push_back(static_cast<char>(colour[0]));
        }
    }
    return rows;
}

void put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, unsigned value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// Returns an uncompressed Windows bitmap file. Rows are given top first as raw pixel
// bytes (3 per pixel at 24 bits, 2 at 16, 1 at 8); the file keeps them bottom first,
// each padded to 4 bytes. Palette entries are blue, green, red.
std::string bmpFile(int width, int bitCount, const std::vector<std::string>& rowsTopFirst,
                    const std::vector<std::array<uint8_t, 3>>& palette = {}) {
    const int height = static_cast<int>(rowsTopFirst.size());
    const int rowBytes = (width * bitCount / 8 + 3) / 4 * 4;
    const unsigned dataOffset = 14 + 40 + 4 * static_cast<unsigned>(palette.size());
    std::string out = "BM";
    put32(out, dataOffset + static_cast<unsigned>(rowBytes * height));
    put32(out, 0);
    put32(out, dataOffset);
    put32(out, 40);
    put32(out, static_cast<unsigned>(width));
    put32(out, static_cast<unsigned>(height));  // positive: bottom row first
    put16(out, 1);
    put16(out, static_cast<unsigned>(bitCount));
    put32(out, 0);  // no compression
    put32(out, static_cast<unsigned>(rowBytes * height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, static_cast<unsigned>(palette.size()));
    put32(out, 0);
    for (const std::array<uint8_t, 3>& entry : palette) {
        out.append(reinterpret_cast<const char*>(entry.data()), 3);
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::string row = rowsTopFirst[static_cast<size_t>(y)];
        row.resize(static_cast<size_t>(rowBytes), 0);
        out += row;
    }
    return out;
}

// Returns an uncompressed 32-bit TGA file whose rows are stored top first, from pixels
// given as blue, green, red, alpha bytes.
std::string tga32File(int width, int height, const std::string& bgraTopFirst) {
    std::string out;
    out.push_back(0);  // no image id
    out.push_back(0);  // no colour map
    out.push_back(2);  // true colour, uncompressed
    out.append(5, 0);  // colour map specification
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    out.push_back(32);
    out.push_back(0x28);  // 8 alpha bits, top-left origin
    return out + bgraTopFirst;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

std::string readDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : "<missing>";
}

const Rgba RED = {255, 0, 0, 255};
const Rgba GREEN = {0, 255, 0, 255};
const Rgba BLUE = {0, 0, 255, 255};
const Rgba WHITE = {255, 255, 255, 255};

} // namespace

TEST(Image, NewImagesAreZeroedAndSidesBelowOneHoldNoPixels) {
    core::Image empty;
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
    EXPECT_EQ(empty.getPixels(), nullptr);

    core::Image image(3, 2);
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 2);
    EXPECT_EQ(storedBytes(image), std::vector<uint8_t>(24, 0));

    const int sides[][2] = {{0, 5}, {5, 0}, {-1, 4}, {-2, -2}};
    for (const auto& side : sides) {
        core::Image none(side[0], side[1]);
        EXPECT_EQ(none.getPixels(), nullptr) << side[0] << " by " << side[1];
        // Whole-image operations have nothing to touch.
        none.flipVertical();
        none.downsample();
        const uint8_t rgba[16] = {1, 2, 3, 4};
        none.setRGBA(rgba);
        EXPECT_EQ(none.getPixels(), nullptr);
    }
}

TEST(Image, PixelsAreStoredBlueGreenRedAlpha) {
    core::Image image(3, 2);
    const uint8_t colour[4] = {10, 20, 30, 40};
    image.setPixel(0, 0, colour);
    const std::vector<uint8_t> stored = storedBytes(image);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{10, 20, 30, 40}));

    // Rows are stored top first, pixels left to right.
    const uint8_t other[4] = {1, 2, 3, 4};
    image.setPixel(2, 1, other);
    const std::vector<uint8_t> after = storedBytes(image);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 20, after.end()), (std::vector<uint8_t>{3, 2, 1, 4}));
    EXPECT_EQ(pixelOf(image, 2, 1), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(std::count(after.begin() + 4, after.begin() + 20, 0), 16);
}

TEST(Image, SetRGBAFillsEveryPixelInStoredOrder) {
    core::Image image(2, 1);
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    image.setRGBA(rgba);
    EXPECT_EQ(storedBytes(image), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(Image, CheckedAccessorsIgnoreCoordinatesOutside) {
    core::Image image(3, 2);
    const uint8_t grey[4] = {7, 7, 7, 7};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.setPixel(x, y, grey);
        }
    }
    const std::vector<uint8_t> before = storedBytes(image);
    const int outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}, {INT_MIN, 0}, {0, INT_MAX}};
    const uint8_t colour[4] = {1, 2, 3, 4};
    for (const auto& at : outside) {
        EXPECT_EQ(checkedPixelOf(image, at[0], at[1]), (Rgba{0, 0, 0, 0})) << at[0] << ", " << at[1];
        image.setPixelChecked(at[0], at[1], colour);
        EXPECT_EQ(storedBytes(image), before) << at[0] << ", " << at[1];
    }
    // Inside they behave like the unchecked ones, up to the last row and column.
    image.setPixelChecked(2, 1, colour);
    EXPECT_EQ(checkedPixelOf(image, 2, 1), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(pixelOf(image, 2, 1), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(checkedPixelOf(image, 0, 0), (Rgba{7, 7, 7, 7}));
}

TEST(Image, CopiesAreDeep) {
    core::Image original = labelled({"ab", "cd"});
    core::Image copy(original);
    core::Image assigned(5, 5);
    assigned = original;
    const uint8_t z[4] = {'z', 0, 0, 0};
    original.setPixel(0, 0, z);
    EXPECT_EQ(labelsOf(copy), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(labelsOf(assigned), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_NE(copy.getPixels(), original.getPixels());

    core::Image& self = assigned;
    assigned = self;
    EXPECT_EQ(labelsOf(assigned), (std::vector<std::string>{"ab", "cd"}));

    assigned = core::Image();
    EXPECT_EQ(assigned.getWidth(), 0);
    EXPECT_EQ(assigned.getPixels(), nullptr);
}

TEST(Image, RectangleCopySkipsDestinationPixelsOutside) {
    struct Case {
        int x, y, sourceX, sourceY, width, height;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 3, 2, {"....", ".abc", ".def"}},
        {0, 0, 1, 0, 2, 2, {"bc..", "ef..", "...."}},
        {-1, -1, 0, 0, 3, 2, {"ef..", "....", "...."}},
        {2, 2, 0, 0, 3, 2, {"....", "....", "..ab"}},
        {3, 0, 0, 1, 3, 1, {"...d", "....", "...."}},
        {4, 0, 0, 0, 3, 2, {"....", "....", "...."}},
        {0, -2, 0, 0, 3, 2, {"....", "....", "...."}},
        {0, 0, 0, 0, 0, 2, {"....", "....", "...."}},
    };
    const core::Image source = labelled({"abc", "def"});
    for (const Case& c : cases) {
        core::Image target = labelled({"....", "....", "...."});
        target.copy(c.x, c.y, source, c.sourceX, c.sourceY, c.width, c.height);
        EXPECT_EQ(labelsOf(target), c.expected) << "to " << c.x << ", " << c.y;
    }
}

TEST(Image, FlipVerticalReversesTheRows) {
    const std::vector<std::string> cases[] = {{"ab"}, {"ab", "cd"}, {"ab", "cd", "ef"}, {"a", "b", "c", "d"}};
    for (const std::vector<std::string>& rows : cases) {
        core::Image image = labelled(rows);
        image.flipVertical();
        EXPECT_EQ(labelsOf(image), std::vector<std::string>(rows.rbegin(), rows.rend())) << rows.size() << " rows";
    }
}

TEST(Image, DownsampleSizes) {
    struct Case {
        int width, height, newWidth, newHeight;
    };
    const Case cases[] = {
        {4, 4, 2, 2}, {8, 2, 4, 1}, {2, 2, 1, 1},                // box
        {6, 2, 3, 1}, {3, 3, 1, 1}, {5, 1, 2, 1}, {1, 7, 1, 3},  // tent
        {4, 1, 2, 1}, {1, 2, 1, 1}, {1, 1, 1, 1},                // box with a side of 1
    };
    for (const Case& c : cases) {
        core::Image image(c.width, c.height);
        image.downsample();
        EXPECT_EQ(image.getWidth(), c.newWidth) << c.width << " by " << c.height;
        EXPECT_EQ(image.getHeight(), c.newHeight) << c.width << " by " << c.height;
        EXPECT_NE(image.getPixels(), nullptr);
    }
}

TEST(Image, DownsampleOfPowersOfTwoAveragesEachBlockRoundingDown) {
    // Each 2 by 2 block is given by its four pixels: top left, top right, bottom left, bottom right.
    const Rgba blocks[2][2][4] = {
        {{{1, 10, 100, 255}, {2, 20, 101, 255}, {3, 30, 102, 254}, {4, 41, 103, 254}},
         {WHITE, WHITE, WHITE, WHITE}},
        {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 7, 11, 255}},
         {{9, 8, 7, 6}, {9, 8, 7, 6}, {9, 8, 7, 6}, {9, 8, 7, 6}}},
    };
    Pixels rows(4, std::vector<Rgba>(4));
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 2; ++bx) {
            for (int k = 0; k < 4; ++k) {
                rows[static_cast<size_t>(2 * by + k / 2)][static_cast<size_t>(2 * bx + k % 2)] = blocks[by][bx][k];
            }
        }
    }
    core::Image image = imageOf(rows);
    image.downsample();
    // Red 1+2+3+4 = 10 -> 2; green 101 -> 25; blue 406 -> 101; alpha 1018 -> 254. Four
    // bytes of 255 sum past a byte and still give 255; a lone 3, 7, 11, 255 gives 0, 1, 2, 63.
    const Pixels expected = {{{2, 25, 101, 254}, WHITE}, {{0, 1, 2, 63}, {9, 8, 7, 6}}};
    EXPECT_EQ(pixelsOf(image), expected);
}

TEST(Image, DownsampleKeepsASideOfOneAndAveragesAlongTheOther) {
    // 4 by 1 and 1 by 4 (powers of two): pairs average, rounding down; the side of 1 stays.
    core::Image wide = imageOf({{{10, 20, 30, 40}, {11, 21, 31, 41}, {0, 0, 0, 0}, {255, 255, 255, 1}}});
    wide.downsample();
    EXPECT_EQ(pixelsOf(wide), (Pixels{{{10, 20, 30, 40}, {127, 127, 127, 0}}}));

    core::Image tall = imageOf({{{10, 20, 30, 40}}, {{11, 21, 31, 41}}, {{0, 0, 0, 0}}, {{255, 255, 255, 1}}});
    tall.downsample();
    EXPECT_EQ(pixelsOf(tall), (Pixels{{{10, 20, 30, 40}}, {{127, 127, 127, 0}}}));

    // Halving on and on ends at 1 by 1 and stays there with its colour.
    core::Image chain = imageOf({{RED, RED, RED, RED, RED, RED, RED, RED}, {RED, RED, RED, RED, RED, RED, RED, RED}});
    const int sizes[][2] = {{4, 1}, {2, 1}, {1, 1}, {1, 1}};
    for (const auto& size : sizes) {
        chain.downsample();
        EXPECT_EQ(chain.getWidth(), size[0]);
        EXPECT_EQ(chain.getHeight(), size[1]);
    }
    EXPECT_EQ(pixelOf(chain, 0, 0), RED);
}

TEST(Image, DownsampleOfOtherSizesUsesTheTent) {
    // 3 by 3 to 1 by 1: corners weigh 1, edges 2, the centre 4 (of 16). Red, green and
    // alpha divide the weighted sum by 16; blue adds corner/16 + edge/8 + centre/4 with each
    // term rounded down.
    struct Case {
        uint8_t corner, edge, centre;
        Rgba expected;
    };
    const Case cases[] = {
        // (4*15 + 2*4*7 + 4*3) / 16 = 128 / 16 = 8; blue 4*0 + 4*0 + 0 = 0.
        {15, 7, 3, {8, 8, 0, 8}},
        // (800 + 800 + 200) / 16 = 112.5 -> 112; blue 4*12 + 4*12 + 12 = 108.
        {200, 100, 50, {112, 112, 108, 112}},
    };
    for (const Case& c : cases) {
        const Rgba k = {c.corner, c.corner, c.corner, c.corner};
        const Rgba e = {c.edge, c.edge, c.edge, c.edge};
        const Rgba m = {c.centre, c.centre, c.centre, c.centre};
        core::Image image = imageOf({{k, e, k}, {e, m, e}, {k, e, k}});
        image.downsample();
        EXPECT_EQ(pixelsOf(image), (Pixels{{c.expected}})) << int(c.corner);
    }

    // 6 by 2 to 3 by 1: rows 0, 1, 1 (the last clamped), so row 0 weighs 4 and row 1 weighs
    // 12; pixel 2 reads columns 4, 5, 5. Row 0 is black, row 1 grey levels v, alpha 255.
    // x=0: red 3*(8 + 2*16 + 40)/16 = 15; blue (8/8 + 8/16) + (16/4 + 16/8) + (40/8 + 40/16) = 14.
    // x=1: red 3*(40 + 2*80 + 100)/16 = 56.25 -> 56; blue 7 + 30 + 18 = 55.
    // x=2: red 3*(100 + 3*255)/16 = 162.2 -> 162; blue 18 + (63 + 31) + (31 + 15) = 158.
    const uint8_t v[6] = {8, 16, 40, 80, 100, 255};
    Pixels rows(2);
    for (uint8_t level : v) {
        rows[0].push_back(Rgba{0, 0, 0, 255});
        rows[1].push_back(Rgba{level, level, level, 255});
    }
    core::Image image = imageOf(rows);
    image.downsample();
    EXPECT_EQ(pixelsOf(image), (Pixels{{{15, 15, 14, 255}, {56, 56, 55, 255}, {162, 162, 158, 255}}}));
}

TEST(Image, LoadsFilesConvertedTo32Bits) {
    const std::array<uint8_t, 3> black = {0, 0, 0}, orange = {0, 128, 255}, teal = {128, 128, 0};
    struct Case {
        const char* name;
        std::string file;
        Pixels expected;
    };
    const Case cases[] = {
        // 24 bits: the rows of 3 pixels are padded to 12 bytes; every alpha is 255.
        {"rgb.bmp",
         bmpFile(3, 24, {bytes({0, 0, 255, 0, 255, 0, 255, 0, 0}), bytes({30, 20, 10, 255, 255, 255, 0, 0, 0})}),
         {{RED, GREEN, BLUE}, {{10, 20, 30, 255}, WHITE, {0, 0, 0, 255}}}},
        // 8 bits with a palette.
        {"palette.bmp", bmpFile(3, 8, {bytes({1, 2, 0}), bytes({2, 2, 1})}, {black, orange, teal}),
         {{{255, 128, 0, 255}, {0, 128, 128, 255}, {0, 0, 0, 255}},
          {{0, 128, 128, 255}, {0, 128, 128, 255}, {255, 128, 0, 255}}}},
        // 16 bits, five bits a channel (x rrrrr ggggg bbbbb).
        {"five.bmp", bmpFile(2, 16, {bytes({0x00, 0x7c, 0xe0, 0x03}), bytes({0x1f, 0x00, 0xff, 0x7f})}),
         {{RED, GREEN}, {BLUE, WHITE}}},
        // 32 bits with alpha, stored top row first.
        {"alpha.tga", tga32File(2, 2, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0})),
         {{{3, 2, 1, 4}, {7, 6, 5, 8}}, {{11, 10, 9, 12}, {15, 14, 13, 0}}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.write(c.name, c.file);
        core::Image image((dir / c.name).c_str());
        EXPECT_EQ(pixelsOf(image), c.expected) << c.name;
    }
}

TEST(Image, LoadsThroughTheVirtualFileSystem) {
    MemoryFileSystem memory;
    // No extension: the format is found from the bytes, read through the file.
    memory.add("pictures/flag", bmpFile(1, 24, {bytes({0, 0, 255}), bytes({255, 0, 0})}));
    MountScope scope;
    scope.only({&memory});
    core::addSearchPath("pictures");

    core::Image image;
    image.load("flag");
    EXPECT_EQ(pixelsOf(image), (Pixels{{RED}, {BLUE}}));

    EXPECT_EQ(messageOf([] { core::Image missing("nowhere/none.bmp"); }), "File not found: nowhere/none.bmp");
}

TEST(Image, LoadFailuresNameTheFileAndLeaveTheImageEmpty) {
    const std::string garbage = "This is not a picture, only a few words of text.";
    struct Case {
        const char* name;
        std::string contents;
        const char* message;
    };
    const Case cases[] = {
        {"noise.xyz", garbage, "Unknown file format: noise.xyz"},
        {"noise", garbage, "Unknown file format: noise"},
        // A format our FreeImage build leaves out is known by name but cannot be read.
        {"noise.tiff", garbage, "No image loader: noise.tiff"},
        // The bytes name no format but the extension does; that format's loader fails.
        {"noise.png", garbage, "Error loading: noise.png"},
        {"empty.bmp", "", "Error loading: empty.bmp"},
        {"cut.bmp", bmpFile(4, 24, {bytes({1, 2, 3}), bytes({4, 5, 6})}).substr(0, 20), "Error loading: cut.bmp"},
        // 16 bits of grey a pixel load as a bitmap type other than the standard one.
        {"deep.pgm", std::string("P5\n2 1\n65535\n") + bytes({1, 2, 3, 4}), "Unknown bitmap type: deep.pgm"},
    };
    MemoryFileSystem memory;
    for (const Case& c : cases) {
        memory.add(c.name, c.contents);
    }
    memory.add("good.bmp", bmpFile(1, 24, {bytes({1, 2, 3})}));
    MountScope scope;
    scope.only({&memory});
    for (const Case& c : cases) {
        core::Image image("good.bmp");
        ASSERT_EQ(image.getWidth(), 1);
        EXPECT_EQ(messageOf([&] { image.load(c.name); }), c.message);
        EXPECT_EQ(image.getWidth(), 0) << c.name;
        EXPECT_EQ(image.getHeight(), 0) << c.name;
        EXPECT_EQ(image.getPixels(), nullptr) << c.name;
    }
}

TEST(Image, SavedFilesLoadBack) {
    const Pixels pixels = {{{255, 0, 0, 0}, {0, 255, 0, 64}, {0, 0, 255, 128}},
                           {{10, 20, 30, 200}, {1, 2, 3, 254}, {255, 255, 255, 255}}};
    struct Case {
        const char* name;
        bool withAlpha;
    };
    const Case cases[] = {{"a.png", true}, {"b.png", false}, {"c.bmp", false}, {"d.tga", true}, {"e.tga", false}};
    TempDir dir;
    for (const Case& c : cases) {
        imageOf(pixels).save((dir / c.name).c_str(), c.withAlpha);
        core::Image loaded((dir / c.name).c_str());
        Pixels expected = pixels;
        if (!c.withAlpha) {
            for (std::vector<Rgba>& row : expected) {
                for (Rgba& colour : row) {
                    colour[3] = 255;
                }
            }
        }
        EXPECT_EQ(pixelsOf(loaded), expected) << c.name;
    }
}

TEST(Image, SavingWritesTheNamedFileNotTheVirtualFileSystem) {
    TempDir dir;
    MemoryFileSystem memory(true);
    MountScope scope;
    scope.only({&memory});
    const std::string path = dir / "direct.bmp";
    imageOf({{RED}}).save(path.c_str(), false);
    EXPECT_EQ(memory.contents(path), nullptr);
    EXPECT_EQ(readDisk(path).substr(0, 2), "BM");
}

TEST(Image, SaveFailuresThrow) {
    TempDir dir;
    const core::Image image = imageOf({{RED, GREEN}});
    struct Case {
        std::string path;
        bool withAlpha;
        std::string message;
        std::string left;  // what the path holds afterwards
    };
    const Case cases[] = {
        {dir / "picture.xyz", true, "Unknown file format: " + (dir / "picture.xyz"), "<missing>"},
        {dir / "picture", true, "Unknown file format: " + (dir / "picture"), "<missing>"},
        // A format our FreeImage build leaves out cannot be written; no file is made.
        {dir / "picture.tiff", true, "Error saving: " + (dir / "picture.tiff"), "<missing>"},
        // Nothing can be written into a folder that does not exist.
        {dir / "missing/picture.png", true, "Error saving: " + (dir / "missing/picture.png"), "<missing>"},
        // JPEG takes no alpha channel, so FreeImage refuses a 32-bit bitmap.
        {dir / "picture.jpg", true, "Error saving: " + (dir / "picture.jpg"), "<missing>"},
        // A file that is there stays as it was when the new one cannot be made.
        {dir / "kept.jpg", true, "Error saving: " + (dir / "kept.jpg"), "old bytes"},
    };
    dir.write("kept.jpg", "old bytes");
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { image.save(c.path.c_str(), c.withAlpha); }), c.message);
        EXPECT_EQ(readDisk(c.path), c.left) << c.path;
    }
    EXPECT_EQ(messageOf([&] { core::Image().save((dir / "empty.png").c_str(), true); }),
              "Error saving: " + (dir / "empty.png"));

    // The same JPEG without alpha is written.
    image.save((dir / "picture.jpg").c_str(), false);
    core::Image loaded((dir / "picture.jpg").c_str());
    EXPECT_EQ(loaded.getWidth(), 2);
    EXPECT_EQ(loaded.getHeight(), 1);
}
