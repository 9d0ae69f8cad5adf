#pragma once

#include "RenderableTexture.h"

#include "core/src/Ref.h"

#include <cstdint>

namespace core {
class Image;
}

namespace engine {

class RenderableTexture;

// The built-in fonts by number (script names "fixedsys" and "consolas").
enum BuiltinFont {
    BUILTIN_FONT_FIXEDSYS = 0,  // 8 x 15 cells
    BUILTIN_FONT_CONSOLAS = 1,  // 7 x 13 cells
};

// The styles of TrueType fonts (script names "plain" and "stroke").
enum FontStyle {
    FONT_STYLE_PLAIN = 0,
    FONT_STYLE_STROKE = 1,  // white glyphs in a black outline
};

// A bitmap font for immediate-mode and debug text: a record per byte value, whose
// images are packed into one texture atlas 256 pixels wide that the font owns. Fonts
// come from the two built-in strips, from glyph-sheet images (fixed width, or
// proportional with the glyphs marked in the top row) and from TrueType files. Every
// font has glyphs for the characters of getCharacterSet() and an advance for the space.
// A font is immutable once made; counted handles share it. The atlas is counted too:
// it is a live texture that lookups by file name hand out, and the font only lets go
// of its own count.
class Font {
public:
    // One byte's glyph: its rectangle in the atlas (0 to 1), its size in pixels, the
    // offset from the pen to its top left (y down) and the pen's advance. A byte without
    // a glyph has all zeros.
    struct Glyph {
        float uMin, vMin, uMax, vMax;
        int width, height;
        int xOffset, yOffset;
        int advance;
    };

    static const int ATLAS_WIDTH = 256;
    // The number of characters in the character set.
    static const int CHARACTER_COUNT = 153;

    // Makes a BuiltinFont; throws core::Exception for another number or without an
    // active renderer.
    explicit Font(int builtin);
    // Loads a glyph sheet through the virtual file system: proportional for a cell width
    // below 1, else fixed width; spacing is added to every glyph's advance (Windows only:
    // images are read with FreeImage).
    Font(const char* imageFile, int cellWidth, int spacing);
    // Builds a font from a glyph sheet in memory, as the file form does.
    Font(const core::Image& sheet, int cellWidth, int spacing);
    // Releases the atlas texture.
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Returns a new font rasterised from a TrueType file read through the virtual file
    // system, pixelSize pixels per em, in a FontStyle. Throws core::Exception for a size
    // below 1, FreeType's failures (with its error code), a glyph wider than the atlas,
    // an atlas taller than MAX_ATLAS_HEIGHT, or without an active renderer.
    static Font* loadTrueType(const char* fileName, int pixelSize, int style);

    // Returns the sum of the advances of the text's bytes (no kerning; a newline counts
    // its own advance); null counts as "".
    int getTextWidth(const char* text) const;
    // Returns whether the byte's glyph advances the pen.
    bool isPrintable(uint8_t c) const { return m_glyphs[c].advance > 0; }
    // Returns the glyph of a byte.
    const Glyph& getGlyph(uint8_t c) const { return m_glyphs[c]; }
    // Returns the atlas.
    RenderableTexture* getTexture() const { return m_texture.get(); }
    // Returns the distance between base lines, in pixels.
    int getLineHeight() const { return m_lineHeight; }
    // Returns the largest height of a glyph above the base line (0 for image fonts).
    int getMaxBearing() const { return m_maxBearing; }

    // Returns the character set of image and TrueType fonts: A to Z, a to z, 0 to 9, 27
    // punctuation characters, then the bytes 192 to 255 (CHARACTER_COUNT bytes, no NUL).
    static const uint8_t* getCharacterSet();
    // The tallest atlas a font may make, in pixels.
    static const int MAX_ATLAS_HEIGHT = 8192;

private:
    // Makes a font without glyphs or texture, for the builders.
    Font();

    // Throws core::Exception naming the font unless a renderer is active to make its atlas.
    static void requireRenderer(const char* name);
    // Returns the atlas height for content height pixels: the smallest power of two at
    // least that (at least 1); throws core::Exception past MAX_ATLAS_HEIGHT.
    static int atlasHeight(int64_t height);

    // Lays out a fixed-width sheet of CHARACTER_COUNT cells cellWidth pixels wide.
    void buildFixedWidth(const core::Image& sheet, int cellWidth, int spacing);
    // Lays out a proportional sheet whose top row marks the glyphs.
    void buildFromGlyphSheet(const core::Image& sheet, int spacing);
    // Makes the atlas texture; throws without an active renderer.
    void setAtlas(const core::Image& atlas);

    Glyph m_glyphs[256];
    int m_lineHeight;
    int m_maxBearing;
    core::Ref<RenderableTexture> m_texture;
};

} // namespace engine
