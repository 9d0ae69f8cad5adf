#pragma once

// The immediate-mode drawings of the renderers' frame tests, drawn the same way on each
// renderer so that their frames can be compared, with the checks they share. Each draws
// into a 64 by 48 viewport cleared to black, between ImmediateMode::beginDraw and endDraw.

#include "support/ImageCompare.h"

#include "engine/Camera.h"
#include "engine/DebugDraw.h"
#include "engine/Font.h"
#include "engine/Graphics.h"
#include "engine/ImmediateMode.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"

#include "core/src/Image.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace testing_support {

// The bounds (x0, y0, x1, y1, last pixels included) of the pixels that differ from a
// colour, and how many they are; {-1, -1, -1, -1} and 0 when none do.
struct Lit {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    int count = 0;
};

inline Lit litPixels(const core::Image& image, const Rgba& background) {
    Lit lit;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            if (pixelAt(image, x, y) == background) {
                continue;
            }
            lit.x0 = lit.count ? std::min(lit.x0, x) : x;
            lit.y0 = lit.count ? std::min(lit.y0, y) : y;
            lit.x1 = std::max(lit.x1, x);
            lit.y1 = std::max(lit.y1, y);
            ++lit.count;
        }
    }
    return lit;
}

// Shapes of every kind, the four blend modes and a clip. The antialiased rounded
// rectangle lies within (43, 15)-(63, 31), where back ends may differ.
inline void drawShapesAndBlendModes() {
    using engine::Color;
    using engine::ImmediateMode;
    ImmediateMode::fillRect(2, 2, 18, 10, Color(255, 0, 0, 255));
    ImmediateMode::drawRect(24, 2, 40, 12, Color(0, 255, 0, 255));
    ImmediateMode::drawLine(44, 2, 60, 12, Color(255, 255, 0, 255));
    ImmediateMode::drawPoint(62, 2, Color(255, 255, 255, 255));
    const core::Vec2 triangle[3] = {{2, 16}, {20, 16}, {11, 30}};
    ImmediateMode::fillPolygon(triangle, 3, Color(0, 0, 255, 255));
    ImmediateMode::fillRoundedRect(23, 16, 18, 14, 5.0f, Color(0, 255, 255, 255));
    ImmediateMode::fillRoundedRectAntialiased(44, 16, 18, 14, 5.0f, Color(255, 0, 255, 255));
    // Translucent (the default), modulative and additive over white; additive over black.
    ImmediateMode::fillRect(2, 34, 28, 12, Color(255, 255, 255, 255));
    ImmediateMode::fillRect(6, 36, 10, 8, Color(255, 0, 0, 128));
    ImmediateMode::setBlendMode(engine::BLEND_MODE_MODULATIVE);
    ImmediateMode::fillRect(18, 36, 10, 8, Color(0, 255, 0, 0));
    ImmediateMode::setBlendMode(engine::BLEND_MODE_ADDITIVE);
    ImmediateMode::fillRect(34, 34, 12, 12, Color(0, 0, 160, 255));
    ImmediateMode::fillRect(38, 38, 12, 4, Color(160, 0, 0, 255));
    // Opaque ignores alpha; the clip cuts the rectangle to 8 by 8 pixels.
    ImmediateMode::setBlendMode(engine::BLEND_MODE_OPAQUE);
    ImmediateMode::pushState();
    ImmediateMode::clipTo(54, 36, 62, 44);
    ImmediateMode::fillRect(50, 30, 20, 20, Color(255, 128, 0, 10));
    ImmediateMode::popState();
}

// Returns a 4 by 2 texture of eight colours, for the turned images.
inline core::Ref<engine::RenderableTexture> eightColourTexture() {
    core::Image picture(4, 2);
    const uint8_t colours[8][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 255, 255},
                                   {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {128, 128, 128, 255}};
    for (int i = 0; i < 8; ++i) {
        picture.setPixel(i % 4, i / 4, colours[i]);
    }
    return core::Ref<engine::RenderableTexture>(engine::RenderableTexture::create(picture));
}

// Text in built-in font 0 and in the renderer's default font left of x 38, then the
// texture drawn scaled, turned and mirrored right of it.
inline void drawTextAndImages(const engine::Font* defaultFont, engine::RenderableTexture* texture) {
    using engine::Color;
    using engine::ImmediateMode;
    const std::unique_ptr<engine::Font> fixedsys(new engine::Font(engine::BUILTIN_FONT_FIXEDSYS));
    ImmediateMode::drawText("Ab1&", 1, 1, fixedsys.get(), Color(255, 255, 255, 255), INT_MAX);
    ImmediateMode::drawText("Xy9\n{z}", 1, 17, defaultFont, Color(255, 255, 0, 255), INT_MAX);
    // The text's glyphs are drawn before the font goes.
    ImmediateMode::flush();
    const Color white(255, 255, 255, 255);
    ImmediateMode::drawImageRectScaled(texture, 40, 2, 0, 0, 4, 2, 16, 8, white, 0);
    ImmediateMode::drawImageRectScaled(texture, 40, 14, 0, 0, 4, 2, 16, 8, white, 1);
    ImmediateMode::drawImageRectScaled(texture, 52, 14, 0, 0, 4, 2, 8, 4, Color(255, 255, 255, 128), 4);
}

// Returns a texture of size by size pixels of one colour.
inline core::Ref<engine::RenderableTexture> solidTexture(int size, const uint8_t rgba[4]) {
    core::Image picture(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            picture.setPixel(x, y, rgba);
        }
    }
    return core::Ref<engine::RenderableTexture>(engine::RenderableTexture::create(picture));
}

// Returns a new render target of the active renderer, 8 by 8 pixels cleared to blue;
// the renderer draws into the back buffer again after.
inline core::Ref<engine::RenderableTexture> blueRenderTarget(engine::Renderer& renderer) {
    core::Ref<engine::RenderableTexture> target(renderer.createRenderTarget(8, 8));
    engine::Graphics* graphics = engine::Graphics::getInstance();
    graphics->setRenderTarget(target.get());
    graphics->clear(engine::Color(0, 0, 255, 255));
    graphics->setRenderTarget(nullptr);
    return target;
}

// Draws textures whose last other holders let go of them before their batches are
// drawn, each batch drawn another way: a red image by the next batch's kind (a white
// square), a green one by a change of blend mode, text in a font deleted before the
// next batch's kind, and an 8 by 8 render target (which the caller filled blue and
// hands over as its only holder) by endDraw, which ends drawing.
inline void drawTexturesLetGoBeforeTheirBatches(core::Ref<engine::RenderableTexture>& blueTarget) {
    using engine::Color;
    using engine::ImmediateMode;
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t green[4] = {0, 255, 0, 255};
    const Color white(255, 255, 255, 255);
    core::Ref<engine::RenderableTexture> image = solidTexture(8, red);
    ImmediateMode::drawImage(image.get(), 4, 4, white, 0);
    image.release();
    ImmediateMode::fillRect(56, 40, 4, 4, white);
    image = solidTexture(8, green);
    ImmediateMode::drawImage(image.get(), 16, 4, white, 0);
    image.release();
    ImmediateMode::setBlendMode(engine::BLEND_MODE_OPAQUE);
    engine::Font* font = new engine::Font(engine::BUILTIN_FONT_FIXEDSYS);
    ImmediateMode::drawText("AB", 4, 20, font, white, INT_MAX);
    delete font;
    ImmediateMode::drawImage(blueTarget.get(), 28, 4, white, 0);
    blueTarget.release();
    ImmediateMode::endDraw();
}

// Checks that every texture of drawTexturesLetGoBeforeTheirBatches was drawn.
inline void expectTexturesLetGoDrawn(const core::Image& image) {
    EXPECT_EQ(pixelAt(image, 8, 8), (Rgba{255, 0, 0, 255})) << "the image flushed by the next batch";
    EXPECT_EQ(pixelAt(image, 20, 8), (Rgba{0, 255, 0, 255})) << "the image flushed by a state change";
    EXPECT_EQ(pixelAt(image, 32, 8), (Rgba{0, 0, 255, 255})) << "the render target flushed by endDraw";
    EXPECT_EQ(pixelAt(image, 58, 42), (Rgba{255, 255, 255, 255})) << "the batch after the red image";
    // The two glyphs of the deleted font, within their 16 by 15 pixels.
    int text = 0;
    for (int y = 20; y < 35; ++y) {
        for (int x = 4; x < 20; ++x) {
            text += pixelAt(image, x, y) == Rgba{255, 255, 255, 255};
        }
    }
    EXPECT_GE(text, 20) << "the text of the deleted font";
}

// Clips and the pixels that a white fill of the whole 64 by 48 viewport lights in them:
// the right and bottom edges are the first pixels outside, and an empty or inverted
// clip holds none.
struct ClipCase {
    int clip[4];
    Lit expected;
};
const ClipCase CLIP_CASES[] = {
    {{10, 10, 20, 20}, {10, 10, 19, 19, 100}},
    {{0, 0, 1, 48}, {0, 0, 0, 47, 48}},
    {{30, 5, 64, 6}, {30, 5, 63, 5, 34}},
    {{10, 10, 10, 20}, {-1, -1, -1, -1, 0}},
    {{10, 10, 9, 20}, {-1, -1, -1, -1, 0}},
};

// Checks what a white fill of the viewport lit within a clip case.
inline void expectClipped(const core::Image& image, const ClipCase& c) {
    const Lit lit = litPixels(image, Rgba{0, 0, 0, 255});
    const std::string what = "clip " + std::to_string(c.clip[0]) + " " + std::to_string(c.clip[1]) + " " +
                             std::to_string(c.clip[2]) + " " + std::to_string(c.clip[3]);
    EXPECT_EQ(lit.count, c.expected.count) << what;
    EXPECT_EQ(std::vector<int>({lit.x0, lit.y0, lit.x1, lit.y1}),
              std::vector<int>({c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1}))
        << what;
}

// A point and two lines, which must light the pixels their coordinates name: one row or
// column, not two. (Which end pixel of a line is lit is the rasteriser's own rule, so
// only the pixels between the ends are checked.)
inline void drawPointAndLines() {
    const engine::Color white(255, 255, 255, 255);
    engine::ImmediateMode::drawPoint(5, 30, white);
    engine::ImmediateMode::drawLine(0, 0, 10, 0, white);
    engine::ImmediateMode::drawLine(20, 3, 20, 13, white);
}

inline void expectPointAndLinesOnTheirPixels(const core::Image& image) {
    const Rgba white{255, 255, 255, 255};
    const Rgba black{0, 0, 0, 255};
    EXPECT_EQ(pixelAt(image, 5, 30), white);
    for (int x = 1; x < 10; ++x) {
        EXPECT_EQ(pixelAt(image, x, 0), white) << x;
        EXPECT_EQ(pixelAt(image, x, 1), black) << x;
    }
    for (int y = 4; y < 13; ++y) {
        EXPECT_EQ(pixelAt(image, 20, y), white) << y;
    }
    for (int y = 0; y < image.getHeight(); ++y) {
        EXPECT_EQ(pixelAt(image, 19, y), black) << y;
        EXPECT_EQ(pixelAt(image, 21, y), black) << y;
    }
    // 1 + 10 + 10 pixels, give or take an end pixel of each line.
    const Lit lit = litPixels(image, black);
    EXPECT_GE(lit.count, 19);
    EXPECT_LE(lit.count, 23);
}

// Debug drawing after a scene, seen by a camera of fov 90 degrees across x and aspect
// 0.75: a near red line in front of a far green one on pixel row 30, a box, texts at
// 3-D points (one behind the camera) and a 2-D text, drawn with a font.
inline void drawDebugScene(const engine::Font* font) {
    using engine::Color;
    engine::DebugDraw::clear();
    // A point (x, y, z) lands at x / z across and y / (0.75 z) up in clip space;
    // y = -0.203125 z is the centre of pixel row 30.
    engine::Camera camera(1.5707964f, 0.75f, 0.5f, 100.0f);
    const float row = -0.203125f;
    engine::DebugDraw::drawLine(core::Vec3(-1.0f, 2 * row, 2.0f), core::Vec3(0.0f, 2 * row, 2.0f),
                                Color(255, 0, 0, 255));
    engine::DebugDraw::drawLine(core::Vec3(-2.0f, 4 * row, 4.0f), core::Vec3(2.0f, 4 * row, 4.0f),
                                Color(0, 255, 0, 255));
    engine::DebugDraw::drawBox(core::Vec3(-1.0f, 0.2f, 3.0f), core::Vec3(1.0f, 1.0f, 5.0f), Color(255, 255, 255, 255));
    engine::DebugDraw::drawText3D("3d", core::Vec3(1.0f, -0.5f, 2.0f), Color(255, 255, 0, 255));
    engine::DebugDraw::drawText3D("behind", core::Vec3(0.0f, 0.0f, -2.0f), Color(255, 255, 0, 255));
    engine::DebugDraw::drawText("2d", core::Vec2(2.0f, 2.0f), Color(0, 255, 255, 255));
    engine::DebugDraw::render(camera.getViewProjectionMatrix(), font);
    EXPECT_EQ(engine::DebugDraw::getTexts3D().size(), 0);
}

// Checks that the near red line hides the far green one where both are.
inline void expectNearLineInFront(const core::Image& image) {
    EXPECT_EQ(pixelAt(image, 20, 30), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 40, 30), (Rgba{0, 255, 0, 255}));
}

} // namespace testing_support
