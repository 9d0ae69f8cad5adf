#include "D3D9TestRenderer.h"

#include "support/ImageCompare.h"
#include "support/ImmediateDrawings.h"

#include "engine/ImmediateMode.h"
#include "engine/d3d9/ImmediateModeD3D9.h"
#include "engine/d3d9/RendererResourcesD3D9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;
using engine::Color;
using engine::ImmediateMode;

namespace {

const Color RED(255, 0, 0, 255);
const Color GREEN(0, 255, 0, 255);
const Color WHITE(255, 255, 255, 255);
const Color YELLOW(255, 255, 0, 255);
const Rgba BLACK_PIXEL{0, 0, 0, 255};

// Returns a copy of an image with a rectangle (x0, y0 to x1, y1, exclusive) made black,
// for comparing the rest with a frame that draws that part otherwise.
core::Image withoutRect(const core::Image& image, int x0, int y0, int x1, int y1) {
    core::Image copy(image.getWidth(), image.getHeight());
    memcpy(copy.getPixels(), image.getPixels(), 4 * static_cast<size_t>(image.getWidth() * image.getHeight()));
    const uint8_t black[4] = {0, 0, 0, 255};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            copy.setPixel(x, y, black);
        }
    }
    return copy;
}

// Compares a frame, outside a rectangle, with the OpenGL renderer's reference of the
// same drawing.
testing::AssertionResult matchesOpenGL(const core::Image& frame, const char* name, int x0, int y0, int x1, int y1,
                                       ImageTolerance tolerance) {
    const std::string path = openGLReference(name);
    const core::Image gl = readHostImage(path);
    if (gl.getWidth() != frame.getWidth() || gl.getHeight() != frame.getHeight()) {
        return testing::AssertionFailure() << "no OpenGL reference of the frame's size at " << path;
    }
    return matchesImage(withoutRect(frame, x0, y0, x1, y1), withoutRect(gl, x0, y0, x1, y1),
                        std::string("d3d9-vs-gl-") + name, tolerance, path);
}

// Each test starts inside a frame cleared to black and inside immediate-mode drawing.
class D3D9ImmediateModeTest : public D3D9RendererTest {
protected:
    void SetUp() override {
        D3D9RendererTest::SetUp();
        ASSERT_EQ(ImmediateMode::getBackEnd(), renderer->getImmediateMode());
        ImmediateMode::beginDraw();
    }
    void TearDown() override {
        if (ImmediateMode::isDrawing()) {
            ImmediateMode::endDraw();
        }
        D3D9RendererTest::TearDown();
    }
    // Ends drawing and reads the frame back.
    core::Image finish() {
        ImmediateMode::endDraw();
        return readBoundTarget();
    }
    // Ends the frame and starts another with drawing, cleared to a colour.
    void nextFrame(Color clear = Color(0, 0, 0, 255)) {
        if (ImmediateMode::isDrawing()) {
            ImmediateMode::endDraw();
        }
        renderer->endRender();
        renderer->setClearColor(clear);
        renderer->beginRender();
        ImmediateMode::beginDraw();
    }
};

} // namespace

// The drawing of the OpenGL renderer's shape test: the frames agree except where this
// back end draws the antialiased rounded rectangle itself.
TEST_F(D3D9ImmediateModeTest, ShapesBlendModesAndClippingAsOnOpenGL) {
    drawShapesAndBlendModes();
    const core::Image frame = finish();
    EXPECT_TRUE(matchesReference(frame, "immediate-shapes"));
    EXPECT_TRUE(matchesOpenGL(frame, "immediate-shapes", 43, 15, 63, 31, ImageTolerance{8, 6}));
}

// Text in both built-in fonts agrees with OpenGL's; images are sampled with filtering
// here, so the turned images are compared with this renderer's reference only.
TEST_F(D3D9ImmediateModeTest, TextInBothBuiltInFontsAndTurnedImages) {
    ASSERT_TRUE(engine::RendererResourcesD3D9::defaultFont);
    const core::Ref<engine::RenderableTexture> texture = eightColourTexture();
    drawTextAndImages(engine::RendererResourcesD3D9::defaultFont, texture.get());
    const core::Image frame = finish();
    EXPECT_TRUE(matchesReference(frame, "immediate-text"));
    EXPECT_TRUE(matchesOpenGL(frame, "immediate-text", 38, 0, 64, 48, ImageTolerance{8, 4}));
}

// An inverted clip is not refused by the device: it holds nothing.
TEST_F(D3D9ImmediateModeTest, ClipsHoldExactlyTheirPixels) {
    for (const ClipCase& c : CLIP_CASES) {
        ImmediateMode::clipTo(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        ImmediateMode::fillRect(0, 0, WIDTH, HEIGHT, WHITE);
        expectClipped(finish(), c);
        nextFrame();
    }
}

TEST_F(D3D9ImmediateModeTest, DrawsIntoTheRenderersViewport) {
    ImmediateMode::endDraw();
    renderer->setViewport(32, 8, 24, 16);
    ImmediateMode::beginDraw();
    int width = 0;
    int height = 0;
    renderer->getImmediateMode()->getViewportSize(&width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
    ImmediateMode::fillRect(0, 0, 24, 16, WHITE);
    ImmediateMode::fillRect(0, 0, 1, 1, RED);
    const core::Image image = finish();
    renderer->setViewport(0, 0, WIDTH, HEIGHT);
    const Lit lit = litPixels(image, BLACK_PIXEL);
    EXPECT_EQ(std::vector<int>({lit.x0, lit.y0, lit.x1, lit.y1, lit.count}),
              std::vector<int>({32, 8, 55, 23, 24 * 16}));
    EXPECT_EQ(pixelAt(image, 32, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 33, 8), (Rgba{255, 255, 255, 255}));
}

// Points and lines land on the centres of the pixels their coordinates name.
TEST_F(D3D9ImmediateModeTest, PointsAndLinesLightThePixelsTheyName) {
    drawPointAndLines();
    expectPointAndLinesOnTheirPixels(finish());
}

// Images, text and a render target are drawn though their last other holders let go of
// them before their batches were drawn.
TEST_F(D3D9ImmediateModeTest, TexturesLetGoBeforeTheirBatchesAreDrawnAllTheSame) {
    ImmediateMode::endDraw();
    core::Ref<engine::RenderableTexture> target = blueRenderTarget(*renderer);
    ImmediateMode::beginDraw();
    drawTexturesLetGoBeforeTheirBatches(target);
    expectTexturesLetGoDrawn(readBoundTarget());
}

// A frame starts with the whole viewport as its clip and translucent blending, whatever
// the frame before left behind.
TEST_F(D3D9ImmediateModeTest, KeepsNothingOfTheLastFramesClipOrBlendMode) {
    ImmediateMode::clipTo(0, 0, 4, 4);
    ImmediateMode::setBlendMode(engine::BLEND_MODE_ADDITIVE);
    ImmediateMode::fillRect(0, 0, 2, 2, RED);
    nextFrame(Color(100, 0, 0, 255));
    EXPECT_EQ(renderer->getImmediateMode()->getBlendMode(), engine::BLEND_MODE_TRANSLUCENT);
    ImmediateMode::fillRect(0, 0, WIDTH, HEIGHT, Color(0, 0, 255, 255));
    EXPECT_EQ(litPixels(finish(), Rgba{0, 0, 255, 255}).count, 0);
}

// Two-dimensional shapes have no back face: a polygon wound either way is filled, and
// so is one drawn through a mirroring transform.
TEST_F(D3D9ImmediateModeTest, ShapesAreFilledWhicheverWayTheyAreWound) {
    const core::Vec2 clockwise[4] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
    const core::Vec2 counterClockwise[4] = {{20, 2}, {20, 12}, {30, 12}, {30, 2}};
    ImmediateMode::fillPolygon(clockwise, 4, WHITE);
    ImmediateMode::fillPolygon(counterClockwise, 4, WHITE);
    ImmediateMode::pushState();
    core::Mat4 mirror;
    mirror.row[0].x = -1.0f;
    mirror.row[3].x = 60.0f;  // x becomes 60 - x
    ImmediateMode::setTransform(mirror);
    ImmediateMode::fillRect(2, 20, 10, 10, WHITE);  // lands on 48..57
    ImmediateMode::popState();
    const core::Image image = finish();
    EXPECT_EQ(litPixels(image, BLACK_PIXEL).count, 300);
    EXPECT_EQ(pixelAt(image, 25, 7), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(image, 52, 25), (Rgba{255, 255, 255, 255}));
}

// Batches larger than a piece of the vertex ring are drawn in pieces, every primitive
// once: 100,000 triangles (7 pieces) and 12,288 quads (2 pieces, cut at 10,922 quads),
// each over one pixel, adding one step of red per primitive.
TEST_F(D3D9ImmediateModeTest, BatchesLargerThanTheVertexRingAreDrawnInPieces) {
    engine::ImmediateModeD3D9& backEnd = *renderer->getImmediateMode();
    const int pixels = WIDTH * HEIGHT;
    const Color step(1, 0, 0, 255);
    const struct {
        const char* what;
        int primitives;
        bool quads;
    } cases[] = {{"triangles", 100000, false}, {"quads", 4 * pixels, true}};
    for (const auto& c : cases) {
        std::vector<ImmediateMode::Vertex> vertices;
        for (int i = 0; i < c.primitives; ++i) {
            const float x = static_cast<float>(i % pixels % WIDTH);
            const float y = static_cast<float>(i % pixels / WIDTH);
            if (c.quads) {
                const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const float* corner : corners) {
                    vertices.push_back({x + corner[0], y + corner[1], 0.0f, 0.0f, 0.0f, step});
                }
            } else {
                // Over the pixel's centre only.
                vertices.push_back({x - 0.2f, y - 0.2f, 0.0f, 0.0f, 0.0f, step});
                vertices.push_back({x + 1.6f, y - 0.2f, 0.0f, 0.0f, 0.0f, step});
                vertices.push_back({x - 0.2f, y + 1.6f, 0.0f, 0.0f, 0.0f, step});
            }
        }
        backEnd.applyBlendMode(engine::BLEND_MODE_ADDITIVE);
        if (c.quads) {
            backEnd.drawQuads(vertices.data(), static_cast<int>(vertices.size()), ImmediateMode::getState(), nullptr);
        } else {
            backEnd.drawTriangles(vertices.data(), static_cast<int>(vertices.size()), ImmediateMode::getState(),
                                  nullptr);
        }
        const core::Image image = finish();
        int wrong = 0;
        for (int p = 0; p < pixels; ++p) {
            const int expected = c.primitives / pixels + (p < c.primitives % pixels ? 1 : 0);
            wrong += pixelAt(image, p % WIDTH, p / WIDTH)[0] != expected;
        }
        EXPECT_EQ(wrong, 0) << c.what;
        nextFrame();
    }
}

// Antialiased lines and rounded rectangles are shaded by each pixel's distance from the
// shape: solid inside, fading over a pixel at the rim, nothing beyond.
TEST_F(D3D9ImmediateModeTest, AntialiasedLinesAndRoundedRectanglesFadeAtTheirRims) {
    ImmediateMode::fillRoundedRectAntialiased(4, 4, 24, 16, 6.0f, Color(255, 255, 255, 255));
    ImmediateMode::setLineWidth(3.0f);
    ImmediateMode::drawLineAntialiased(36, 10, 60, 10, GREEN);
    ImmediateMode::drawLineAntialiased(36, 20, 60, 40, YELLOW);
    // No length: its quad has no area.
    ImmediateMode::drawLineAntialiased(10, 40, 10, 40, RED);
    ImmediateMode::fillRoundedRectAntialiased(4, 26, 8, 8, 2.0f, Color(0, 0, 255, 128));
    const core::Image image = finish();
    EXPECT_EQ(pixelAt(image, 16, 12), (Rgba{255, 255, 255, 255})) << "inside the rectangle";
    EXPECT_EQ(pixelAt(image, 4, 12), (Rgba{255, 255, 255, 255})) << "its straight left edge";
    EXPECT_EQ(pixelAt(image, 3, 12), BLACK_PIXEL) << "left of it";
    EXPECT_EQ(pixelAt(image, 4, 4), BLACK_PIXEL) << "its rounded corner";
    const int rim = pixelAt(image, 5, 6)[0];
    EXPECT_GT(rim, 0) << "a rim pixel of the corner";
    EXPECT_LT(rim, 255) << "a rim pixel of the corner";
    for (int y : {9, 10, 11}) {
        EXPECT_EQ(pixelAt(image, 48, y), (Rgba{0, 255, 0, 255})) << "the 3-pixel line, row " << y;
    }
    EXPECT_EQ(pixelAt(image, 48, 8), BLACK_PIXEL);
    EXPECT_EQ(pixelAt(image, 48, 12), BLACK_PIXEL);
    EXPECT_EQ(pixelAt(image, 10, 40), BLACK_PIXEL) << "the line of no length";
    EXPECT_EQ(pixelAt(image, 8, 30), (Rgba{0, 0, 128, 255})) << "half of blue over black";
    EXPECT_TRUE(matchesReference(image, "immediate-antialiased"));
}

// Debug drawing after a scene: 3-D lines with the camera's transform, tested against
// depth and writing it, and texts placed where their points project.
TEST_F(D3D9ImmediateModeTest, DebugLinesAreDepthTestedAndTextsFollowTheirPoints) {
    ImmediateMode::endDraw();
    device().clear(Color(0, 0, 0, 255), d3d::Device::CLEAR_DEPTH);
    drawDebugScene(engine::RendererResourcesD3D9::defaultFont);
    const core::Image image = readBoundTarget();
    expectNearLineInFront(image);
    EXPECT_TRUE(matchesReference(image, "debug-drawing"));
    // The box's lines fall half a pixel from OpenGL's (this device puts pixel centres on
    // integer coordinates); the lines on row 30 and the texts agree.
    EXPECT_TRUE(matchesOpenGL(image, "debug-drawing", 20, 11, 45, 25, ImageTolerance{8, 4}));
}
