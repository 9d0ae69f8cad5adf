#include "GLTestRenderer.h"

#include "support/ImageCompare.h"

#include "engine/Camera.h"
#include "engine/DebugDraw.h"
#include "engine/Font.h"
#include "engine/ImmediateMode.h"
#include "engine/gl/ImmediateModeGL.h"
#include "engine/gl/RendererResourcesGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;
using engine::Color;
using engine::ImmediateMode;

namespace {

const Color RED(255, 0, 0, 255);
const Color GREEN(0, 255, 0, 255);
const Color BLUE(0, 0, 255, 255);
const Color WHITE(255, 255, 255, 255);
const Color YELLOW(255, 255, 0, 255);

// Returns the bounds (x0, y0, x1, y1, last pixels included) of the pixels that differ
// from a colour, and how many they are; {-1, -1, -1, -1} and 0 when none do.
struct Lit {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    int count = 0;
};
Lit litPixels(const core::Image& image, const Rgba& background) {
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

// A frame of the shared renderer in immediate mode, cleared to black; the renderer's
// clear colour and viewport are put back afterwards.
class ImmediateFrame {
public:
    ImmediateFrame(engine::RendererGL& renderer, engine::RenderContextGL& context, int width, int height)
        : m_renderer(renderer), m_context(context), m_width(width), m_height(height),
          m_saved(renderer.getClearColor()) {
        EXPECT_EQ(ImmediateMode::getBackEnd(), renderer.getImmediateMode());
        renderer.setClearColor(Color(0, 0, 0, 255));
        begin();
    }
    ~ImmediateFrame() {
        if (ImmediateMode::isDrawing()) {
            ImmediateMode::endDraw();
        }
        m_renderer.setClearColor(m_saved);
        m_renderer.setViewport(0, 0, m_width, m_height);
    }
    // Starts a frame and immediate-mode drawing.
    void begin() {
        m_renderer.beginRender();
        ImmediateMode::beginDraw();
    }
    // Ends drawing and reads the frame back.
    core::Image finish() {
        ImmediateMode::endDraw();
        return read();
    }
    core::Image read() { return readBackBuffer(m_context, m_width, m_height); }

private:
    engine::RendererGL& m_renderer;
    engine::RenderContextGL& m_context;
    int m_width;
    int m_height;
    Color m_saved;
};

} // namespace

TEST_F(GLRendererTest, ImmediateModeShapesBlendModesAndClipping) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    ImmediateMode::fillRect(2, 2, 18, 10, RED);
    ImmediateMode::drawRect(24, 2, 40, 12, GREEN);
    ImmediateMode::drawLine(44, 2, 60, 12, YELLOW);
    ImmediateMode::drawPoint(62, 2, WHITE);
    const core::Vec2 triangle[3] = {{2, 16}, {20, 16}, {11, 30}};
    ImmediateMode::fillPolygon(triangle, 3, BLUE);
    ImmediateMode::fillRoundedRect(23, 16, 18, 14, 5.0f, Color(0, 255, 255, 255));
    // Without a rounded rectangle of its own the back end gets the same fan.
    ImmediateMode::fillRoundedRectAntialiased(44, 16, 18, 14, 5.0f, Color(255, 0, 255, 255));
    // Translucent (the default), modulative and additive over white; additive over black.
    ImmediateMode::fillRect(2, 34, 28, 12, WHITE);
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
    EXPECT_TRUE(matchesReference(frame.finish(), "immediate-shapes"));
}

TEST_F(GLRendererTest, ImmediateModeTextInBothBuiltInFontsAndTurnedImages) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    const std::unique_ptr<engine::Font> fixedsys(new engine::Font(engine::BUILTIN_FONT_FIXEDSYS));
    ASSERT_TRUE(engine::defaultFontGL);
    ImmediateMode::drawText("Ab1&", 1, 1, fixedsys.get(), WHITE, INT_MAX);
    ImmediateMode::drawText("Xy9\n{z}", 1, 17, engine::defaultFontGL, YELLOW, INT_MAX);
    core::Image picture(4, 2);
    const uint8_t colours[8][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 255, 255},
                                   {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {128, 128, 128, 255}};
    for (int i = 0; i < 8; ++i) {
        picture.setPixel(i % 4, i / 4, colours[i]);
    }
    const core::Ref<engine::RenderableTexture> texture(engine::RenderableTexture::create(picture));
    // Nearest texels, so that each shows as a block; drawing leaves the sampling as it is.
    context().setSamplerState(*static_cast<engine::RenderableTextureGL*>(texture.get())->getTexture(),
                              engine::TEXTURE_FILTER_NEAREST, 1);
    ImmediateMode::drawImageRectScaled(texture.get(), 40, 2, 0, 0, 4, 2, 16, 8, WHITE, 0);
    ImmediateMode::drawImageRectScaled(texture.get(), 40, 14, 0, 0, 4, 2, 16, 8, WHITE, 1);
    ImmediateMode::drawImageRectScaled(texture.get(), 52, 14, 0, 0, 4, 2, 8, 4, Color(255, 255, 255, 128), 4);
    EXPECT_TRUE(matchesReference(frame.finish(), "immediate-text"));
}

// The clip's right and bottom edges are the first pixels outside it.
TEST_F(GLRendererTest, ImmediateModeClipsHoldExactlyTheirPixels) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    const struct {
        int clip[4];
        Lit expected;
    } cases[] = {
        {{10, 10, 20, 20}, {10, 10, 19, 19, 100}},
        {{0, 0, 1, 48}, {0, 0, 0, 47, 48}},
        {{30, 5, 64, 6}, {30, 5, 63, 5, 34}},
        {{10, 10, 10, 20}, {-1, -1, -1, -1, 0}},
        {{10, 10, 9, 20}, {-1, -1, -1, -1, 0}},
    };
    for (const auto& c : cases) {
        ImmediateMode::clipTo(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        ImmediateMode::fillRect(0, 0, WIDTH, HEIGHT, WHITE);
        const Lit lit = litPixels(frame.finish(), Rgba{0, 0, 0, 255});
        const std::string what = "clip " + std::to_string(c.clip[0]) + " " + std::to_string(c.clip[1]) + " " +
                                 std::to_string(c.clip[2]) + " " + std::to_string(c.clip[3]);
        EXPECT_EQ(lit.count, c.expected.count) << what;
        EXPECT_EQ(std::vector<int>({lit.x0, lit.y0, lit.x1, lit.y1}),
                  std::vector<int>({c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1}))
            << what;
        frame.begin();
    }
}

TEST_F(GLRendererTest, ImmediateModeDrawsIntoTheRenderersViewportCountedFromTheTop) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    ImmediateMode::endDraw();
    renderer->setViewport(32, 8, 24, 16);
    frame.begin();
    int width = 0;
    int height = 0;
    renderer->getImmediateMode()->getViewportSize(&width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
    ImmediateMode::fillRect(0, 0, 24, 16, WHITE);
    // The top left pixel of the viewport, in its own pixels.
    ImmediateMode::fillRect(0, 0, 1, 1, RED);
    const core::Image image = frame.finish();
    const Lit lit = litPixels(image, Rgba{0, 0, 0, 255});
    EXPECT_EQ(std::vector<int>({lit.x0, lit.y0, lit.x1, lit.y1, lit.count}),
              std::vector<int>({32, 8, 55, 23, 24 * 16}));
    EXPECT_EQ(pixelAt(image, 32, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 33, 8), (Rgba{255, 255, 255, 255}));
}

// Points and lines land on the centres of the pixels their coordinates name, so they
// light one row or column rather than straddling two. (Which end pixel of a line is
// lit is the rasteriser's own rule, so only the pixels between the ends are checked.)
TEST_F(GLRendererTest, ImmediateModePointsAndLinesLightThePixelsTheyName) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    ImmediateMode::drawPoint(5, 30, WHITE);
    ImmediateMode::drawLine(0, 0, 10, 0, WHITE);
    ImmediateMode::drawLine(20, 3, 20, 13, WHITE);
    const core::Image image = frame.finish();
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
    for (int y = 0; y < HEIGHT; ++y) {
        EXPECT_EQ(pixelAt(image, 19, y), black) << y;
        EXPECT_EQ(pixelAt(image, 21, y), black) << y;
    }
    // 1 + 10 + 10 pixels, give or take an end pixel of each line.
    const Lit lit = litPixels(image, black);
    EXPECT_GE(lit.count, 19);
    EXPECT_LE(lit.count, 23);
}

// A frame starts with the whole viewport as its clip and translucent blending, whatever
// the frame before left behind.
TEST_F(GLRendererTest, ImmediateModeKeepsNothingOfTheLastFramesClipOrBlendMode) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    ImmediateMode::clipTo(0, 0, 4, 4);
    ImmediateMode::setBlendMode(engine::BLEND_MODE_ADDITIVE);
    ImmediateMode::fillRect(0, 0, 2, 2, RED);
    ImmediateMode::endDraw();
    renderer->setClearColor(Color(100, 0, 0, 255));
    frame.begin();
    ImmediateMode::fillRect(0, 0, WIDTH, HEIGHT, Color(0, 0, 255, 255));
    EXPECT_EQ(litPixels(frame.finish(), Rgba{0, 0, 255, 255}).count, 0);
}

// Debug drawing after a scene: 3-D lines with the camera's transform, tested against
// depth, and texts placed where their points project.
TEST_F(GLRendererTest, ImmediateModeDebugLinesAreDepthTestedAndTextsFollowTheirPoints) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    ImmediateMode::endDraw();
    engine::DebugDraw::clear();
    // Fov 90 degrees across x, aspect 0.75: a point (x, y, z) lands at x / z across and
    // y / (0.75 z) up in clip space; y = -0.203125 z is the centre of pixel row 30.
    engine::Camera camera(1.5707964f, 0.75f, 0.5f, 100.0f);
    const float row = -0.203125f;
    engine::DebugDraw::drawLine(core::Vec3(-1.0f, 2 * row, 2.0f), core::Vec3(0.0f, 2 * row, 2.0f), RED);
    engine::DebugDraw::drawLine(core::Vec3(-2.0f, 4 * row, 4.0f), core::Vec3(2.0f, 4 * row, 4.0f), GREEN);
    engine::DebugDraw::drawBox(core::Vec3(-1.0f, 0.2f, 3.0f), core::Vec3(1.0f, 1.0f, 5.0f), WHITE);
    engine::DebugDraw::drawText3D("3d", core::Vec3(1.0f, -0.5f, 2.0f), YELLOW);
    engine::DebugDraw::drawText3D("behind", core::Vec3(0.0f, 0.0f, -2.0f), YELLOW);
    engine::DebugDraw::drawText("2d", core::Vec2(2.0f, 2.0f), Color(0, 255, 255, 255));
    engine::DebugDraw::render(camera.getViewProjectionMatrix(), engine::defaultFontGL);
    EXPECT_EQ(engine::DebugDraw::getTexts3D().size(), 0);
    const core::Image image = frame.read();
    // The near red line hides the far green one where both are.
    EXPECT_EQ(pixelAt(image, 20, 30), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 40, 30), (Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(matchesReference(image, "debug-drawing"));
    // The next 2-D drawing covers the whole viewport again.
    ImmediateMode::beginDraw();
    ImmediateMode::fillRect(0, 0, WIDTH, HEIGHT, BLUE);
    EXPECT_EQ(litPixels(frame.finish(), Rgba{0, 0, 255, 255}).count, 0);
}
