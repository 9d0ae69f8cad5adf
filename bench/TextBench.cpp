// Immediate-mode text: 100,000 glyphs a frame (2,000 texts of 50 characters) drawn with
// a built-in font into the recording back end, against a plain loop that writes the same
// vertices into an array, in one run. Prints nanoseconds per glyph for both and their
// ratio, and the front end alone into a back end that keeps nothing. Run with
// scripts/bench.sh.
#include "core/src/Clock.h"
#include "engine/Font.h"
#include "engine/ImmediateMode.h"
#include "support/RecordingImmediateMode.h"
#include "support/RecordingRenderer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

typedef engine::ImmediateMode::Vertex Vertex;

const int TEXTS = 2000;
const int GLYPHS_PER_TEXT = 50;
const double BUDGET_SECONDS = 1.0;

// A back end that draws nothing and keeps nothing: the front end's own cost.
class DiscardingBackEnd : public testing_support::RecordingImmediateMode {
public:
    void drawQuads(const Vertex* vertices, int count, const State&, engine::RenderableTexture*) override {
        sink += vertices[count - 1].x;
    }
    float sink = 0.0f;
};

// Returns TEXTS lines of printable characters of the font, different from line to line.
std::vector<std::string> makeTexts() {
    const uint8_t* set = engine::Font::getCharacterSet();
    std::vector<std::string> texts;
    for (int t = 0; t < TEXTS; ++t) {
        std::string text;
        for (int i = 0; i < GLYPHS_PER_TEXT; ++i) {
            text += static_cast<char>(set[(t * 7 + i * 13) % engine::Font::CHARACTER_COUNT]);
        }
        texts.push_back(text);
    }
    return texts;
}

// Returns seconds per frame of drawing every text through the front end.
template <typename BackEnd> double frontEnd(const engine::Font& font, const std::vector<std::string>& texts) {
    BackEnd backEnd;
    int frames = 0;
    const int64_t start = core::getPerformanceCounter();
    do {
        engine::ImmediateMode::resetState(1280, 720);
        engine::ImmediateMode::beginDraw();
        for (int t = 0; t < TEXTS; ++t) {
            engine::ImmediateMode::drawText(texts[t].c_str(), (t % 20) * 60, (t / 20) * 7, &font,
                                            engine::Color(255, 255, 255, 255), 1 << 30);
        }
        engine::ImmediateMode::endDraw();
        backEnd.forget();
        ++frames;
    } while (core::ticksToSeconds(core::getPerformanceCounter() - start) < BUDGET_SECONDS);
    return core::ticksToSeconds(core::getPerformanceCounter() - start) / frames;
}

// Returns seconds per frame of writing the same quads straight into an array.
double plainLoop(const engine::Font& font, const std::vector<std::string>& texts, float& check) {
    std::vector<Vertex> vertices(static_cast<size_t>(TEXTS) * GLYPHS_PER_TEXT * 4);
    const engine::Color colour(255, 255, 255, 255);
    int frames = 0;
    const int64_t start = core::getPerformanceCounter();
    do {
        Vertex* v = vertices.data();
        for (int t = 0; t < TEXTS; ++t) {
            float penX = static_cast<float>((t % 20) * 60);
            const float penY = static_cast<float>((t / 20) * 7);
            for (const char* p = texts[t].c_str(); *p; ++p) {
                const engine::Font::Glyph& g = font.getGlyph(static_cast<uint8_t>(*p));
                const float x0 = penX + g.xOffset;
                const float y0 = penY + g.yOffset;
                const float x1 = x0 + g.width;
                const float y1 = y0 + g.height;
                v[0] = Vertex{x0, y0, 0.0f, g.uMin, g.vMin, colour};
                v[1] = Vertex{x1, y0, 0.0f, g.uMax, g.vMin, colour};
                v[2] = Vertex{x1, y1, 0.0f, g.uMax, g.vMax, colour};
                v[3] = Vertex{x0, y1, 0.0f, g.uMin, g.vMax, colour};
                v += 4;
                penX += g.advance;
            }
        }
        check += vertices.back().x;
        ++frames;
    } while (core::ticksToSeconds(core::getPerformanceCounter() - start) < BUDGET_SECONDS);
    return core::ticksToSeconds(core::getPerformanceCounter() - start) / frames;
}

} // namespace

int main() {
    testing_support::RecordingRenderer renderer;
    const engine::Font font(engine::BUILTIN_FONT_FIXEDSYS);
    const std::vector<std::string> texts = makeTexts();
    const double glyphs = static_cast<double>(TEXTS) * GLYPHS_PER_TEXT;

    float check = 0.0f;
    const double baseline = plainLoop(font, texts, check);
    const double recorded = frontEnd<testing_support::RecordingImmediateMode>(font, texts);
    const double discarded = frontEnd<DiscardingBackEnd>(font, texts);
    printf("%-44s %8.2f ns/glyph\n", "plain loop into an array (baseline)", baseline / glyphs * 1e9);
    printf("%-44s %8.2f ns/glyph\n", "immediate-mode text, recording back end", recorded / glyphs * 1e9);
    printf("%-44s %8.2f ns/glyph\n", "immediate-mode text, back end keeping nothing", discarded / glyphs * 1e9);
    printf("ratio recording / baseline: %.2f\n", recorded / baseline);
    printf("ratio front end alone / baseline: %.2f\n", discarded / baseline);
    return std::isnan(check) ? 1 : 0;
}
