#include "GLTestRenderer.h"

#include "support/ImageCompare.h"
#include "support/ImmediateDrawings.h"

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
const Color BLUE(0, 0, 255, 255);
const Color WHITE(255, 255, 255, 255);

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
    // Without a rounded rectangle of its own the back end gets the same fan.
    drawShapesAndBlendModes();
    EXPECT_TRUE(matchesReference(frame.finish(), "immediate-shapes"));
}

TEST_F(GLRendererTest, ImmediateModeTextInBothBuiltInFontsAndTurnedImages) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    ASSERT_TRUE(engine::defaultFontGL);
    const core::Ref<engine::RenderableTexture> texture = eightColourTexture();
    // Nearest texels, so that each shows as a block; drawing leaves the sampling as it is.
    context().setSamplerState(*static_cast<engine::RenderableTextureGL*>(texture.get())->getTexture(),
                              engine::TEXTURE_FILTER_NEAREST, 1);
    drawTextAndImages(engine::defaultFontGL, texture.get());
    EXPECT_TRUE(matchesReference(frame.finish(), "immediate-text"));
}

// The clip's right and bottom edges are the first pixels outside it.
TEST_F(GLRendererTest, ImmediateModeClipsHoldExactlyTheirPixels) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    for (const ClipCase& c : CLIP_CASES) {
        ImmediateMode::clipTo(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        ImmediateMode::fillRect(0, 0, WIDTH, HEIGHT, WHITE);
        expectClipped(frame.finish(), c);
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

// Points and lines land on the centres of the pixels their coordinates name.
TEST_F(GLRendererTest, ImmediateModePointsAndLinesLightThePixelsTheyName) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    drawPointAndLines();
    expectPointAndLinesOnTheirPixels(frame.finish());
}

// Images, text and a render target are drawn though their last other holders let go of
// them before their batches were drawn.
TEST_F(GLRendererTest, ImmediateModeTexturesLetGoBeforeTheirBatchesAreDrawnAllTheSame) {
    ImmediateFrame frame(*renderer, context(), WIDTH, HEIGHT);
    ImmediateMode::endDraw();
    core::Ref<engine::RenderableTexture> target = blueRenderTarget(*renderer);
    ImmediateMode::beginDraw();
    drawTexturesLetGoBeforeTheirBatches(target);
    expectTexturesLetGoDrawn(frame.read());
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
    drawDebugScene(engine::defaultFontGL);
    const core::Image image = frame.read();
    expectNearLineInFront(image);
    EXPECT_TRUE(matchesReference(image, "debug-drawing"));
    // The next 2-D drawing covers the whole viewport again.
    ImmediateMode::beginDraw();
    ImmediateMode::fillRect(0, 0, WIDTH, HEIGHT, BLUE);
    EXPECT_EQ(litPixels(frame.finish(), Rgba{0, 0, 255, 255}).count, 0);
}
