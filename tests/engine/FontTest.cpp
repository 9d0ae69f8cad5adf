#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"

#include "engine/BuiltinFontData.h"
#include "engine/Font.h"

#include "core/src/Image.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using engine::Font;
using testing_support::messageOf;
using testing_support::RecordingRenderer;
using testing_support::TestTexture;

namespace {

const uint8_t WHITE[4] = {255, 255, 255, 255};

// Returns the index of a byte in the character set.
int setIndex(uint8_t c) {
    const uint8_t* set = Font::getCharacterSet();
    return static_cast<int>(std::find(set, set + Font::CHARACTER_COUNT, c) - set);
}

// Returns the atlas image a font's texture was made from.
const core::Image& atlasOf(const Font& font) {
    return dynamic_cast<TestTexture&>(*font.getTexture()).pixels;
}

// Returns the atlas pixel position of a glyph's top left corner.
void glyphPlace(const Font& font, uint8_t c, int& x, int& y) {
    const Font::Glyph& glyph = font.getGlyph(c);
    x = static_cast<int>(std::lround(glyph.uMin * Font::ATLAS_WIDTH));
    y = static_cast<int>(std::lround(glyph.vMin * atlasOf(font).getHeight()));
}

// A fixed-width sheet: every cell of the character set cellWidth wide, cell i filled with
// the colour (i, 1, 2, 255).
core::Image fixedSheet(int cellWidth, int height) {
    core::Image sheet(cellWidth * Font::CHARACTER_COUNT, height);
    for (int i = 0; i < Font::CHARACTER_COUNT; ++i) {
        const uint8_t colour[4] = {static_cast<uint8_t>(i), 1, 2, 255};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                sheet.setPixel(i * cellWidth + x, y, colour);
            }
        }
    }
    return sheet;
}

// A proportional sheet: a run of the top row per width (one blank pixel between runs)
// over height rows of glyph pixels, run i's glyph pixels coloured (i, 7, 7, 255).
core::Image glyphSheet(const std::vector<int>& widths, int height) {
    int total = 1;
    for (int w : widths) {
        total += w + 1;
    }
    core::Image sheet(total, height + 1);
    int x = 1;
    for (size_t i = 0; i < widths.size(); ++i) {
        const uint8_t colour[4] = {static_cast<uint8_t>(i), 7, 7, 255};
        for (int k = 0; k < widths[i]; ++k) {
            sheet.setPixel(x + k, 0, WHITE);
            for (int y = 1; y <= height; ++y) {
                sheet.setPixel(x + k, y, colour);
            }
        }
        x += widths[i] + 1;
    }
    return sheet;
}

class FontTest : public testing::Test {
protected:
    void SetUp() override { renderer.reset(new RecordingRenderer); }
    void TearDown() override { renderer.reset(); }

    std::unique_ptr<RecordingRenderer> renderer;
};

} // namespace

TEST_F(FontTest, BuiltinFontsHaveEveryCharacterAtTheCellWidth) {
    const struct {
        int number;
        int cellWidth;
        int cellHeight;
        int cellsPerRow;
        int atlasHeight;
    } cases[] = {
        {engine::BUILTIN_FONT_FIXEDSYS, 8, 15, 32, 128},
        {engine::BUILTIN_FONT_CONSOLAS, 7, 13, 36, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const Font font(c.number);
        EXPECT_EQ(font.getLineHeight(), c.cellHeight);
        EXPECT_EQ(font.getMaxBearing(), 0);
        EXPECT_EQ(atlasOf(font).getWidth(), 256);
        EXPECT_EQ(atlasOf(font).getHeight(), c.atlasHeight);
        int glyphs = 0;
        for (int b = 0; b < 256; ++b) {
            const Font::Glyph& glyph = font.getGlyph(static_cast<uint8_t>(b));
            const bool inSet = setIndex(static_cast<uint8_t>(b)) < Font::CHARACTER_COUNT;
            if (inSet) {
                ++glyphs;
                EXPECT_EQ(glyph.width, c.cellWidth);
                EXPECT_EQ(glyph.height, c.cellHeight);
            }
            EXPECT_EQ(glyph.advance, inSet || b == ' ' ? c.cellWidth : 0) << "byte " << b;
        }
        EXPECT_EQ(glyphs, 153);
        // The last cell of the first row and the first of the second.
        int x = 0;
        int y = 0;
        glyphPlace(font, Font::getCharacterSet()[c.cellsPerRow - 1], x, y);
        EXPECT_EQ(x, (c.cellsPerRow - 1) * c.cellWidth);
        EXPECT_EQ(y, 0);
        glyphPlace(font, Font::getCharacterSet()[c.cellsPerRow], x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, c.cellHeight);
        EXPECT_FLOAT_EQ(font.getGlyph(Font::getCharacterSet()[c.cellsPerRow]).vMax,
                        2.0f * c.cellHeight / c.atlasHeight);
    }
}

// The strips' storage: fixedsys one bit a pixel, least significant bit first; consolas
// one alpha byte a pixel; both white.
TEST_F(FontTest, BuiltinStripsDecodeToWhiteCoverage) {
    const Font fixedsys(engine::BUILTIN_FONT_FIXEDSYS);
    const Font consolas(engine::BUILTIN_FONT_CONSOLAS);
    int opaque = 0;
    for (uint8_t c : std::vector<uint8_t>{'A', 'g', '~', 255}) {
        const int cell = setIndex(c);
        int x0 = 0;
        int y0 = 0;
        glyphPlace(fixedsys, c, x0, y0);
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int bit = y * 1224 + cell * 8 + x;
                const bool set = (engine::FIXEDSYS_STRIP[bit / 8] >> (bit % 8)) & 1;
                uint8_t pixel[4];
                atlasOf(fixedsys).getPixel(x0 + x, y0 + y, pixel);
                ASSERT_EQ(pixel[3], set ? 255 : 0) << c << " at " << x << ", " << y;
                ASSERT_EQ(pixel[0] & pixel[1] & pixel[2], 255);
                opaque += set;
            }
        }
        glyphPlace(consolas, c, x0, y0);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 7; ++x) {
                uint8_t pixel[4];
                atlasOf(consolas).getPixel(x0 + x, y0 + y, pixel);
                ASSERT_EQ(pixel[3], engine::CONSOLAS_STRIP[y * 1071 + cell * 7 + x]) << c << " at " << x << ", " << y;
                opaque += pixel[3] != 0;
            }
        }
    }
    EXPECT_GT(opaque, 40);
}

TEST_F(FontTest, FixedWidthSheetsTakeTheSpacingButTheSpaceDoesNot) {
    const Font font(fixedSheet(8, 10), 8, 2);
    EXPECT_EQ(font.getTextWidth("AB"), 20);
    EXPECT_EQ(font.getTextWidth(" "), 8);
    // '<' is not in the character set.
    EXPECT_EQ(font.getTextWidth("A<B"), 20);
    EXPECT_EQ(font.getTextWidth(""), 0);
    EXPECT_EQ(font.getTextWidth(nullptr), 0);
    EXPECT_TRUE(font.isPrintable('A'));
    EXPECT_TRUE(font.isPrintable(' '));
    EXPECT_FALSE(font.isPrintable('<'));
    EXPECT_FALSE(font.isPrintable('\n'));
    // Each cell is copied pixel for pixel.
    for (uint8_t c : std::vector<uint8_t>{'A', 'z', 200}) {
        int x = 0;
        int y = 0;
        glyphPlace(font, c, x, y);
        uint8_t pixel[4];
        atlasOf(font).getPixel(x + 7, y + 9, pixel);
        EXPECT_EQ(pixel[0], setIndex(c));
        EXPECT_EQ(pixel[1], 1);
    }
}

TEST_F(FontTest, FixedWidthSheetsOfTheWrongSizeAreRefused) {
    const struct {
        int sheetCellWidth;
        int height;
        int cellWidth;
        const char* message;
    } cases[] = {
        {8, 10, 7, "Image size is invalid for a fixed width font"},
        {8, 0, 8, "Image size is invalid for a fixed width font"},
        // Not a single cell fits a row of the atlas: refused rather than divided by zero.
        {300, 2, 300, "Font cell width 300 is wider than the 256-pixel atlas"},
        // 153 cells of 256 make 153 rows of 64: taller than any atlas.
        {256, 64, 256, "Font atlas of 9856 rows is taller than 8192"},
    };
    for (const auto& c : cases) {
        const core::Image sheet = fixedSheet(c.sheetCellWidth, c.height);
        EXPECT_EQ(messageOf([&] { Font font(sheet, c.cellWidth, 0); }), c.message);
    }
}

// Spacings past any real one are refused rather than left to overflow the advances, and
// a text too long for an int of width reports the largest.
TEST_F(FontTest, SpacingsAreBoundedAndTextWidthsHeldInRange) {
    const core::Image sheet = fixedSheet(8, 10);
    for (int spacing : {Font::MAX_SPACING + 1, -Font::MAX_SPACING - 1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(messageOf([&] { Font font(sheet, 8, spacing); }),
                  "Font spacing " + std::to_string(spacing) + " is outside -4096..4096");
        EXPECT_EQ(messageOf([&] { Font font(sheet, 0, spacing); }),
                  "Font spacing " + std::to_string(spacing) + " is outside -4096..4096");
    }
    const Font wide(sheet, 8, Font::MAX_SPACING);
    EXPECT_EQ(wide.getTextWidth("AB"), 2 * (8 + Font::MAX_SPACING));
    EXPECT_EQ(wide.getTextWidth(std::string(600000, 'A').c_str()), INT_MAX);
    const Font narrow(sheet, 8, -Font::MAX_SPACING);
    EXPECT_EQ(narrow.getTextWidth(std::string(600000, 'A').c_str()), INT_MIN);
}

TEST_F(FontTest, ProportionalSheetsTakeTheirGlyphsFromTheTopRowRuns) {
    // Three runs: A, B and C; C (with its pixel of gap) does not fit the first atlas row.
    const Font font(glyphSheet({100, 100, 60}, 12), 0, 1);
    EXPECT_EQ(font.getLineHeight(), 12);
    const struct {
        uint8_t c;
        int width, x, y;
    } cases[] = {{'A', 100, 0, 0}, {'B', 100, 101, 0}, {'C', 60, 0, 13}};
    for (const auto& c : cases) {
        const Font::Glyph& glyph = font.getGlyph(c.c);
        EXPECT_EQ(glyph.width, c.width) << c.c;
        EXPECT_EQ(glyph.height, 12) << c.c;
        EXPECT_EQ(glyph.advance, c.width + 1) << c.c;
        int x = 0;
        int y = 0;
        glyphPlace(font, c.c, x, y);
        EXPECT_EQ(x, c.x) << c.c;
        EXPECT_EQ(y, c.y) << c.c;
        // The rows below the top row are the glyph.
        uint8_t first[4];
        uint8_t last[4];
        atlasOf(font).getPixel(x, y, first);
        atlasOf(font).getPixel(x + c.width - 1, y + 11, last);
        EXPECT_EQ(first[0], c.c - 'A');
        EXPECT_EQ(first[1], 7);
        EXPECT_EQ(last[0], c.c - 'A');
    }
    // Characters beyond the runs have no glyph; without '_' and 'o' the space has no width.
    EXPECT_EQ(font.getGlyph('D').advance, 0);
    EXPECT_EQ(font.getGlyph(' ').advance, 0);
    // The last row's y (13) plus the line height and one: 26, so 32.
    EXPECT_EQ(atlasOf(font).getHeight(), 32);
    EXPECT_FLOAT_EQ(font.getGlyph('C').vMax, 25.0f / 32.0f);
}

TEST_F(FontTest, AFullProportionalSheetEndsWithTheHighBytesAndSpacesLikeTheUnderscore) {
    std::vector<int> widths;
    for (int i = 0; i < Font::CHARACTER_COUNT; ++i) {
        widths.push_back(1 + i % 6);
    }
    const Font font(glyphSheet(widths, 5), -1, 0);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(font.getGlyph(static_cast<uint8_t>(192 + k)).width, widths[89 + k]) << 192 + k;
    }
    EXPECT_EQ(font.getGlyph(' ').advance, widths[setIndex('_')]);
    EXPECT_EQ(font.getTextWidth("Ab"), widths[0] + widths[27]);
}

TEST_F(FontTest, ProportionalSheetsWithoutGlyphRowsOrWithHugeGlyphsAreRefused) {
    EXPECT_EQ(messageOf([] { Font font(core::Image(10, 1), 0, 0); }), "Image size is invalid for a glyph sheet font");
    EXPECT_EQ(messageOf([] { Font font(core::Image(), 0, 0); }), "Image size is invalid for a glyph sheet font");
    EXPECT_EQ(messageOf([] { Font font(glyphSheet({4, 257}, 3), 0, 0); }),
              "Glyph 1 of the sheet is 257 pixels wide, wider than the 256-pixel atlas");
}

TEST(FontWithoutRenderer, EveryFormIsRefusedWithoutARenderer) {
    ASSERT_EQ(engine::Renderer::getActive(), nullptr);
    EXPECT_EQ(messageOf([] { Font font(engine::BUILTIN_FONT_CONSOLAS); }),
              "Cannot make font consolas: there is no renderer");
    EXPECT_EQ(messageOf([] { Font font(fixedSheet(8, 10), 8, 0); }),
              "Cannot make font from an image: there is no renderer");
    EXPECT_EQ(messageOf([] { delete Font::loadTrueType("any.ttf", 12, 0); }),
              "Cannot make font any.ttf: there is no renderer");
}

TEST_F(FontTest, UnknownBuiltinFontsAreRefused) {
    EXPECT_EQ(messageOf([] { Font font(2); }), "Unknown built-in font 2");
    EXPECT_EQ(messageOf([] { Font font(-1); }), "Unknown built-in font -1");
}

namespace {

// A real TrueType file of a Debian font package, served from memory.
class TrueTypeTest : public FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        std::ifstream file(ZORVA_TEST_FONT_DIR "/DejaVuSans.ttf", std::ios::binary);
        ASSERT_TRUE(file) << "the font package fonts-dejavu-core is missing";
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        files.add("DejaVuSans.ttf", bytes);
        files.add("broken.ttf", "not a font at all");
        mounts.only({&files});
    }

    // Returns the face's control box of a character at a pixel size, through FreeType.
    FT_BBox controlBox(char c, int size) {
        FT_Library library;
        FT_Init_FreeType(&library);
        FT_Face face;
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face);
        FT_Set_Char_Size(face, size * 64, size * 64, 72, 72);
        FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_NO_BITMAP);
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return box;
    }

    std::string bytes;
    testing_support::MemoryFileSystem files;
    testing_support::MountScope mounts;
};

// Checks that every glyph lies inside the atlas, none overlaps another, and the atlas is
// the smallest power of two that holds them.
void expectPackedAtlas(const Font& font) {
    const core::Image& atlas = atlasOf(font);
    ASSERT_EQ(atlas.getWidth(), 256);
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    int bottom = 0;
    for (int c = 0; c < 256; ++c) {
        const Font::Glyph& glyph = font.getGlyph(static_cast<uint8_t>(c));
        if (glyph.width == 0) {
            continue;
        }
        int x = 0;
        int y = 0;
        glyphPlace(font, static_cast<uint8_t>(c), x, y);
        const Box box = {x, y, x + glyph.width, y + glyph.height};
        EXPECT_LE(box.x1, 256) << c;
        EXPECT_LE(box.y1, atlas.getHeight()) << c;
        for (const Box& other : boxes) {
            EXPECT_FALSE(box.x0 < other.x1 && other.x0 < box.x1 && box.y0 < other.y1 && other.y0 < box.y1) << c;
        }
        boxes.push_back(box);
        bottom = std::max(bottom, box.y1);
    }
    EXPECT_GT(atlas.getHeight(), bottom / 2);
}

} // namespace

TEST_F(TrueTypeTest, PlainGlyphsAreTheFacesAntialiasedBitmaps) {
    std::unique_ptr<Font> font(Font::loadTrueType("DejaVuSans.ttf", 16, engine::FONT_STYLE_PLAIN));
    const Font::Glyph& a = font->getGlyph('A');
    const FT_BBox box = controlBox('A', 16);
    // The bitmap covers the control box, give or take a pixel of rounding.
    EXPECT_NEAR(a.width, (box.xMax - box.xMin) / 64.0, 1.5);
    EXPECT_NEAR(a.height, (box.yMax - box.yMin) / 64.0, 1.5);
    EXPECT_EQ(a.yOffset, -a.height);  // 'A' sits on the base line
    EXPECT_GT(a.advance, 8);
    EXPECT_LT(a.advance, 16);
    // Only the character set and the space have glyphs; the space has no image.
    EXPECT_EQ(font->getGlyph('<').advance, 0);
    EXPECT_EQ(font->getGlyph('@').width, 0);
    EXPECT_GT(font->getGlyph(' ').advance, 0);
    EXPECT_EQ(font->getGlyph(' ').width, 0);
    EXPECT_GT(font->getGlyph(static_cast<uint8_t>(0xE9)).width, 0);  // e acute
    // DejaVu's line is 1.164 em, which FreeType rounds up to whole pixels at this size.
    EXPECT_EQ(font->getLineHeight(), 19);
    EXPECT_GE(font->getMaxBearing(), -a.yOffset);
    EXPECT_LE(font->getMaxBearing(), 19);
    expectPackedAtlas(*font);
    // White coverage: an opaque white pixel within 'A'.
    int x = 0;
    int y = 0;
    glyphPlace(*font, 'A', x, y);
    int full = 0;
    for (int j = 0; j < a.height; ++j) {
        for (int i = 0; i < a.width; ++i) {
            uint8_t p[4];
            atlasOf(*font).getPixel(x + i, y + j, p);
            EXPECT_EQ(p[0] & p[1] & p[2], 255);
            full += p[3] == 255;
        }
    }
    EXPECT_GT(full, 10);
}

TEST_F(TrueTypeTest, OutlinedGlyphsAreTheControlBoxGrownByAPixelInABlackRim) {
    std::unique_ptr<Font> font(Font::loadTrueType("DejaVuSans.ttf", 20, engine::FONT_STYLE_STROKE));
    std::unique_ptr<Font> plain(Font::loadTrueType("DejaVuSans.ttf", 20, engine::FONT_STYLE_PLAIN));
    for (char c : {'A', 'g', 'o'}) {
        SCOPED_TRACE(c);
        const FT_BBox box = controlBox(c, 20);
        const int xMin = static_cast<int>(std::floor(box.xMin / 64.0)) - 1;
        const int yMin = static_cast<int>(std::floor(box.yMin / 64.0)) - 1;
        const int xMax = static_cast<int>(std::ceil(box.xMax / 64.0)) + 1;
        const int yMax = static_cast<int>(std::ceil(box.yMax / 64.0)) + 1;
        const Font::Glyph& glyph = font->getGlyph(static_cast<uint8_t>(c));
        EXPECT_EQ(glyph.width, xMax - xMin);
        EXPECT_EQ(glyph.height, yMax - yMin);
        EXPECT_EQ(glyph.xOffset, xMin);
        EXPECT_EQ(glyph.yOffset, -yMax);
        EXPECT_EQ(glyph.advance, plain->getGlyph(static_cast<uint8_t>(c)).advance);
        // Black rim pixels and white fill pixels.
        int x = 0;
        int y = 0;
        glyphPlace(*font, static_cast<uint8_t>(c), x, y);
        int black = 0;
        int white = 0;
        for (int j = 0; j < glyph.height; ++j) {
            for (int i = 0; i < glyph.width; ++i) {
                uint8_t p[4];
                atlasOf(*font).getPixel(x + i, y + j, p);
                black += p[3] >= 128 && p[0] == 0 && p[1] == 0 && p[2] == 0;
                white += p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
        }
        EXPECT_GT(black, 5);
        EXPECT_GT(white, 5);
    }
    // The space stays plain and advances by the face's advance.
    EXPECT_EQ(font->getGlyph(' ').advance, plain->getGlyph(' ').advance);
    EXPECT_EQ(font->getGlyph(' ').width, 0);
    expectPackedAtlas(*font);
}

TEST_F(TrueTypeTest, BadFilesAndSizesAreRefused) {
    // Messages with a number that FreeType decides (an error code, a width) give the
    // text before and after it.
    const struct {
        const char* file;
        int size;
        const char* start;
        const char* end;
    } cases[] = {
        {"missing.ttf", 12, "File not found: missing.ttf", nullptr},
        {"broken.ttf", 12, "FT_New_Face failed with error code ", ""},
        {"DejaVuSans.ttf", 0, "Invalid font size 0 for DejaVuSans.ttf", nullptr},
        {"DejaVuSans.ttf", 5000, "Invalid font size 5000 for DejaVuSans.ttf", nullptr},
        // The first glyph in byte order wider than the atlas ('W') stops the load.
        {"DejaVuSans.ttf", 300, "Glyph of byte 87 is ", " pixels wide, wider than the 256-pixel font atlas"},
    };
    for (const auto& c : cases) {
        const std::string message =
            messageOf([&] { delete Font::loadTrueType(c.file, c.size, engine::FONT_STYLE_PLAIN); });
        if (!c.end) {
            EXPECT_EQ(message, c.start);
            continue;
        }
        const size_t start = strlen(c.start);
        const size_t end = strlen(c.end);
        ASSERT_GT(message.size(), start + end) << message;
        EXPECT_EQ(message.substr(0, start), c.start);
        EXPECT_EQ(message.substr(message.size() - end), c.end);
        const std::string number = message.substr(start, message.size() - start - end);
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << message;
    }
    EXPECT_EQ(TestTexture::instances(), 0);
}
