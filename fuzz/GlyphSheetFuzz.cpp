// Glyph-sheet fonts: laying out untrusted sheets, fixed width and proportional (whose
// top row marks the glyphs), into the font atlas. The image file itself is read by
// FreeImage, which only the Windows build links; what the engine does with its pixels is
// fuzzed here. An input is the sheet's width and height (16 bits each), the cell width
// (8 bits, signed: below 1 is proportional), the spacing (32 bits, signed), then pixels.

#include "support/Fuzz.h"
#include "support/FuzzRenderer.h"

#include "engine/Font.h"

#include "core/src/Image.h"

#include <cstring>
#include <string>

namespace {

const int HEADER_BYTES = 9;
const int MAX_PIXELS = 1 << 18;

// Returns an input of a sheet of a cell width and spacing.
std::string input(const core::Image& sheet, int cellWidth, int spacing) {
    std::string out;
    fuzzing::appendLittleEndian(out, static_cast<uint64_t>(sheet.getWidth()), 2);
    fuzzing::appendLittleEndian(out, static_cast<uint64_t>(sheet.getHeight()), 2);
    out += static_cast<char>(cellWidth);
    fuzzing::appendLittleEndian(out, static_cast<uint32_t>(spacing), 4);
    return out + std::string(reinterpret_cast<const char*>(sheet.getPixels()),
                             static_cast<size_t>(sheet.getWidth()) * sheet.getHeight() * 4);
}

// Returns a sheet whose pixels are white with alpha from a pattern, and whose top row,
// when marked, has runs of a pixel's width and gaps between the glyphs.
core::Image sheet(int width, int height, int glyphWidth, bool marked) {
    core::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t alpha = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            const uint8_t white[4] = {255, 255, 255, alpha};
            const uint8_t blank[4] = {0, 0, 0, 0};
            image.setPixel(x, y, !marked || y > 0 || x % (glyphWidth + 1) < glyphWidth ? white : blank);
        }
    }
    return image;
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    seeds.add(input(sheet(engine::Font::CHARACTER_COUNT * 3, 5, 3, false), 3, 1));
    seeds.add(input(sheet(engine::Font::CHARACTER_COUNT * 5, 6, 4, true), 0, 0));
    seeds.add(input(sheet(40, 3, 2, true), -1, -2));
}

void fuzzOne(const uint8_t* data, size_t size) {
    if (size < HEADER_BYTES) {
        return;
    }
    const int width = static_cast<int>(fuzzing::readLittleEndian(data, 2));
    const int height = static_cast<int>(fuzzing::readLittleEndian(data + 2, 2));
    const int cellWidth = static_cast<int8_t>(data[4]);
    const int spacing = static_cast<int32_t>(static_cast<uint32_t>(fuzzing::readLittleEndian(data + 5, 4)));
    if (width < 1 || height < 1 || static_cast<int64_t>(width) * height > MAX_PIXELS) {
        return;
    }
    core::Image image(width, height);
    const size_t pixelBytes = static_cast<size_t>(width) * height * 4;
    const size_t given = size - HEADER_BYTES < pixelBytes ? size - HEADER_BYTES : pixelBytes;
    memcpy(image.getPixels(), data + HEADER_BYTES, given);
    memset(image.getPixels() + given, 0, pixelBytes - given);

    fuzzing::useMeshRenderer();
    const engine::Font font(image, cellWidth, spacing);
    fuzzing::check(font.getTexture() != nullptr, "a font has its atlas");
    for (int c = 0; c < 256; ++c) {
        const engine::Font::Glyph& glyph = font.getGlyph(static_cast<uint8_t>(c));
        fuzzing::check(glyph.uMin >= 0.0f && glyph.uMin <= glyph.uMax && glyph.uMax <= 1.0f && glyph.vMin >= 0.0f &&
                           glyph.vMin <= glyph.vMax && glyph.vMax <= 1.0f,
                       "every glyph lies in the atlas");
    }
    const std::string every(reinterpret_cast<const char*>(engine::Font::getCharacterSet()),
                            engine::Font::CHARACTER_COUNT);
    font.getTextWidth(every.c_str());
}
