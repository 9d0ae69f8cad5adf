/*
 * Turns strips and glyph sheets of character images into one atlas texture plus a table of glyph
 * records indexed by byte value. The public constructors check for a renderer, then hand an image
 * to one of two builders, for fixed-width cells or for glyphs marked in the sheet's top row. Each
 * builder measures its layout, asks atlasHeight for a power-of-two height, copies the glyph images
 * across and ends in setAtlas. CHARACTER_SET ties the steps together: the glyph at position i of a
 * sheet belongs to the byte at position i of that table.
 */
#include "Font.h"

#include "BuiltinFontData.h"
#include "RenderableTexture.h"
#include "Renderer.h"

#include "core/src/Exception.h"
#include "core/src/Image.h"

#include <cstring>

namespace engine {

namespace {

// The order is part of the sheet format, so moving an entry gives characters each other's images.
// The space is absent, which is why both builders set its advance separately.
const uint8_t CHARACTER_SET[Font::CHARACTER_COUNT] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
    's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 40,  41,  91,  93,
    44,  46,  61,  43,  45,  42,  39,  33,  34,  35,  36,  37,  38,  47,  123, 125, 63,  92,  59,  58,  95,  94,
    126, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212,
    213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234,
    235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};

const uint8_t SPACE = 32;

// The built-in strips: their script names, cell sizes and storage.
struct BuiltinStrip {
    const char* name;
    int cellWidth;
    int cellHeight;
    bool bitPacked;
    const uint8_t* data;
};

// Indexed by BuiltinFont number, so the order must follow that enum.
const BuiltinStrip BUILTIN_STRIPS[2] = {
    {"fixedsys", 8, 15, true, FIXEDSYS_STRIP},
    {"consolas", 7, 13, false, CONSOLAS_STRIP},
};

// Bit-packed data holds eight pixels per byte: 8 x 15 x 153 = 18360 pixels need 2295 bytes.
static_assert(sizeof FIXEDSYS_STRIP * 8 >= 8 * 15 * Font::CHARACTER_COUNT, "the fixedsys strip is whole");
static_assert(sizeof CONSOLAS_STRIP == 7 * 13 * Font::CHARACTER_COUNT, "the consolas strip is whole");

// Returns a strip as white pixels whose alpha is the coverage.
core::Image decodeStrip(const BuiltinStrip& strip) {
    // The cells lie side by side, so a pixel row crosses the whole strip before the next begins:
    // for 8-pixel cells, row 1 starts at pixel 8 x 153 = 1224.
    const int width = strip.cellWidth * Font::CHARACTER_COUNT;
    core::Image image(width, strip.cellHeight);
    uint8_t* pixel = image.getPixels();
    const int count = width * strip.cellHeight;
    for (int i = 0; i < count; ++i, pixel += 4) {
        // Packed pixels are read from the lowest bit up: pixel 10 is bit 2 of byte 1. Unpacked
        // data already holds one coverage byte per pixel.
        const uint8_t alpha =
            strip.bitPacked ? ((strip.data[i >> 3] >> (i & 7)) & 1 ? 255 : 0) : strip.data[i];
        pixel[0] = pixel[1] = pixel[2] = 255;
        pixel[3] = alpha;
    }
    return image;
}

// Returns whether a pixel's four bytes are all zero (a gap in a glyph sheet's top row).
bool isBlank(const core::Image& image, int x) {
    const uint8_t* p = image.getPixels() + static_cast<size_t>(x) * 4;
    return (p[0] | p[1] | p[2] | p[3]) == 0;
}

// Texture coordinates fall on pixel edges: a cell at x = 8 that is 8 wide spans 8/256 to 16/256.
// The offsets and the advance are left as they were.
void setRectangle(Font::Glyph& glyph, int x, int y, int width, int height, int atlasHeight) {
    glyph.uMin = static_cast<float>(x) / Font::ATLAS_WIDTH;
    glyph.vMin = static_cast<float>(y) / atlasHeight;
    glyph.uMax = static_cast<float>(x + width) / Font::ATLAS_WIDTH;
    glyph.vMax = static_cast<float>(y + height) / atlasHeight;
    glyph.width = width;
    glyph.height = height;
}

} // namespace

Font::Font() : m_lineHeight(0), m_maxBearing(0) {
    memset(m_glyphs, 0, sizeof m_glyphs);
}

Font::Font(int builtin) : Font() {
    if (builtin != BUILTIN_FONT_FIXEDSYS && builtin != BUILTIN_FONT_CONSOLAS) {
        throw core::Exception("Unknown built-in font %d", builtin);
    }
    // The number indexes the table directly, so the check above has to come first.
    const BuiltinStrip& strip = BUILTIN_STRIPS[builtin];
    requireRenderer(strip.name);
    buildFixedWidth(decodeStrip(strip), strip.cellWidth, 0);
}

Font::Font(const core::Image& sheet, int cellWidth, int spacing) : Font() {
    requireRenderer("from an image");
    if (cellWidth < 1) {
        buildFromGlyphSheet(sheet, spacing);
    } else {
        buildFixedWidth(sheet, cellWidth, spacing);
    }
}

Font::~Font() = default;

void Font::requireRenderer(const char* name) {
    if (!Renderer::getActive()) {
        throw core::Exception("Cannot make font %s: there is no renderer", name);
    }
}

// Takes 64 bits because callers multiply or add sizes that may pass an int. 75 rows give 128 and 0
// gives 1; the limit is itself a power of two, so rounding up never passes it.
int Font::atlasHeight(int64_t height) {
    if (height > MAX_ATLAS_HEIGHT) {
        // As a double: the height may pass any int, and every runtime prints doubles alike.
        throw core::Exception("Font atlas of %.0f rows is taller than %d", static_cast<double>(height),
                              MAX_ATLAS_HEIGHT);
    }
    int power = 1;
    while (power < height) {
        power *= 2;
    }
    return power;
}

const uint8_t* Font::getCharacterSet() {
    return CHARACTER_SET;
}

int Font::getTextWidth(const char* text) const {
    int width = 0;
    // Bytes are read as unsigned because a plain char above 127 may be negative and would index
    // before the table.
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : ""); *p; ++p) {
        width += m_glyphs[*p].advance;
    }
    return width;
}

// Expects w to be at least 1, which the callers ensure by sending smaller cell widths to
// buildFromGlyphSheet.
void Font::buildFixedWidth(const core::Image& sheet, int w, int spacing) {
    // A cell wider than the atlas leaves no cell per row to divide by.
    if (w > ATLAS_WIDTH) {
        throw core::Exception("Font cell width %d is wider than the %d-pixel atlas", w, ATLAS_WIDTH);
    }
    const int h = sheet.getHeight();
    if (sheet.getWidth() != CHARACTER_COUNT * w || h < 1) {
        throw core::Exception("Image size is invalid for a fixed width font");
    }
    m_lineHeight = h;
    const int cellsPerRow = ATLAS_WIDTH / w;
    // The added row holds the remainder of the division: 8-pixel cells fit 32 to a row, 153 / 32 +
    // 1 = 5 rows, and 5 x 15 = 75 pixels become 128. When the division is exact, that row stays
    // spare.
    const int height = atlasHeight(static_cast<int64_t>(h) * (CHARACTER_COUNT / cellsPerRow + 1));
    core::Image atlas(ATLAS_WIDTH, height);

    memset(m_glyphs, 0, sizeof m_glyphs);
    int x = 0;
    int y = 0;
    for (int i = 0; i < CHARACTER_COUNT; ++i) {
        // Cells are not split across rows: 36 cells of 7 pixels use 252 columns, and the last 4
        // stay unused.
        if (x + w > ATLAS_WIDTH) {
            y += h;
            x = 0;
        }
        atlas.copy(x, y, sheet, i * w, 0, w, h);
        Glyph& glyph = m_glyphs[CHARACTER_SET[i]];
        setRectangle(glyph, x, y, w, h, height);
        glyph.advance = w + spacing;
        x += w;
    }
    setAtlas(atlas);
    m_glyphs[SPACE].advance = w;
}

void Font::buildFromGlyphSheet(const core::Image& sheet, int spacing) {
    // Two rows are the least that work: the marker row and one row of glyph pixels.
    if (sheet.getWidth() < 1 || sheet.getHeight() < 2) {
        throw core::Exception("Image size is invalid for a glyph sheet font");
    }
    const int lineHeight = sheet.getHeight() - 1;
    m_lineHeight = lineHeight;

    // The runs of the top row, one per character of the set in order.
    struct Run {
        // The column and width locate the glyph in the sheet; x and y are its place in the atlas,
        // filled in by the placement pass below.
        int column, width, x, y;
    };
    Run runs[CHARACTER_COUNT];
    int runCount = 0;
    // Blank columns only separate runs, however many there are. Marks in columns 0 to 4 and 6 to 8
    // become 'A', 5 wide, and 'B', 3 wide. Runs past the 153rd are ignored, and characters without
    // a run keep an all-zero record.
    for (int k = 0; k < sheet.getWidth() && runCount < CHARACTER_COUNT;) {
        if (isBlank(sheet, k)) {
            ++k;
            continue;
        }
        int j = k;
        while (j < sheet.getWidth() && !isBlank(sheet, j)) {
            ++j;
        }
        // A wider run would fit no atlas row, so it has to be refused before placement.
        if (j - k > ATLAS_WIDTH) {
            throw core::Exception("Glyph %d of the sheet is %d pixels wide, wider than the %d-pixel atlas",
                                  runCount, j - k, ATLAS_WIDTH);
        }
        runs[runCount++] = Run{k, j - k, 0, 0};
        k = j;
    }

    // Placement with one pixel of gap after each glyph.
    int x = 0;
    int y = 0;
    for (int i = 0; i < runCount; ++i) {
        if (x + runs[i].width + 1 > ATLAS_WIDTH) {
            y += lineHeight + 1;
            x = 0;
        }
        runs[i].x = x;
        runs[i].y = y;
        x += runs[i].width + 1;
    }
    // Here y is the top of the last row, so the sum covers that row and its gap: glyphs 15 high
    // with y = 32 need 48 rows, which become 64.
    const int height = atlasHeight(static_cast<int64_t>(lineHeight) + y + 1);
    core::Image atlas(ATLAS_WIDTH, height);
    memset(m_glyphs, 0, sizeof m_glyphs);
    for (int i = 0; i < runCount; ++i) {
        // Copying starts at sheet row 1, which keeps the marker row out of the atlas.
        atlas.copy(runs[i].x, runs[i].y, sheet, runs[i].column, 1, runs[i].width, lineHeight);
        Glyph& glyph = m_glyphs[CHARACTER_SET[i]];
        setRectangle(glyph, runs[i].x, runs[i].y, runs[i].width, lineHeight, height);
        glyph.advance = runs[i].width + spacing;
    }
    // The space borrows the width of the underscore, the 87th character of the set. A shorter
    // sheet falls back to 'o', the 41st; with neither, the advance is 0 and isPrintable returns
    // false for the space.
    const int underscore = m_glyphs['_'].width;
    m_glyphs[SPACE].advance = underscore > 0 ? underscore : m_glyphs['o'].width;
    setAtlas(atlas);
}

void Font::setAtlas(const core::Image& atlas) {
    m_texture = RenderableTexture::create(atlas);
}

} // namespace engine
