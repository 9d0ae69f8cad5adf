// TrueType fonts: untrusted font files through FreeType into the engine's glyph
// rasterising and atlas packing, plain and outlined. The seed is a font of the system's
// fonts-dejavu-core package, as a user's font file would be.

#include "support/Fuzz.h"
#include "support/FuzzRenderer.h"

#include "engine/Font.h"

#include <fstream>
#include <iterator>
#include <memory>

void fuzzSeeds(fuzzing::Seeds& seeds) {
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    fuzzing::check(static_cast<bool>(file), "the seed font (package fonts-dejavu-core) is there");
    seeds.add(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzing::useMeshRenderer();
    fuzzing::serveFile("fuzz.ttf", fuzzing::toString(data, size));
    for (int style : {engine::FONT_STYLE_PLAIN, engine::FONT_STYLE_STROKE}) {
        const std::unique_ptr<engine::Font> font(engine::Font::loadTrueType("fuzz.ttf", 9, style));
        fuzzing::check(font->getTexture() != nullptr, "a font has its atlas");
        for (int c = 0; c < 256; ++c) {
            const engine::Font::Glyph& glyph = font->getGlyph(static_cast<uint8_t>(c));
            fuzzing::check(glyph.width >= 0 && glyph.height >= 0 && glyph.uMin >= 0.0f && glyph.uMax <= 1.0f &&
                               glyph.vMin >= 0.0f && glyph.vMax <= 1.0f,
                           "every glyph lies in the atlas");
        }
    }
}
