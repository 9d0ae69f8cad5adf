/*
 * Drives the front end's static drawing calls and compares the batches and state calls that reach
 * the back end with expected ones. Shapes gather in a pending batch held by the front end, and a
 * change of kind, texture or state, or the end of the draw, hands that batch over. The tests
 * therefore issue their calls, look at the pending count where it matters, then call finish() and
 * read the recorded vertices, textures and call log. Pending batch, state stack and recording are
 * shared by the calls of a test, so the order of calls is part of what is checked.
 */
#include "support/ImmediateModeSuite.h"

#include "engine/Font.h"
#include "engine/ImmediateMode.h"
#include "engine/RenderableTexture.h"

#include "core/src/Image.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The front end's batches, checked on what the back end is handed: the cases of the
// suite of support/ImmediateModeSuite.h, which each back end's tests instantiate (the
// recording back end alone in ImmediateModeTest.cpp, a renderer's back end in its own
// tests).

using engine::Color;
using engine::ImmediateMode;
using testing_support::ImmediateModeTest;
using testing_support::RecordedBatch;
using testing_support::RecordingImmediateMode;

namespace {

const Color RED(255, 0, 0, 255);
const Color GREEN(0, 255, 0, 255);
const Color WHITE(255, 255, 255, 255);

typedef ImmediateMode::Vertex Vertex;
// Batches hold counts of their textures, so the cases' textures are counted ones.
typedef core::Ref<engine::RenderableTexture> TextureRef;

// Also requires z to be 0, so the two-dimensional shapes are held to the plane as well as to their
// x and y. The label names the vertex, because a failure is reported from here and not from the
// calling case.
void expectAt(const Vertex& v, float x, float y, const char* what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, 0.0f) << what;
}

// The second coordinate is named t here because the vertex field it is compared with is itself
// called v.
void expectUv(const Vertex& v, float u, float t, const char* what) {
    EXPECT_FLOAT_EQ(v.u, u) << what;
    EXPECT_FLOAT_EQ(v.v, t) << what;
}

// A fixed-width font of 8 by 10 cells over a sheet of the character set.
engine::Font* makeFont() {
    // One row of cells, 10 pixels high and 8 pixels wide per character. The text cases rely on
    // these sizes: a glyph advances the pen by 8 and a new line moves it down by 10.
    core::Image sheet(8 * engine::Font::CHARACTER_COUNT, 10);
    // The caller owns the font. Most cases put it in a unique_ptr; the texture lifetime case
    // deletes it by hand.
    return new engine::Font(sheet, 8, 0);
}

} // namespace

TEST_P(ImmediateModeTest, ShapesOfOneKindShareABatchUntilTheKindChanges) {
    const TextureRef texture(new testing_support::TestTexture(16, 16));
    ImmediateMode::fillRect(10, 20, 30, 40, RED);
    ImmediateMode::fillRect(0, 0, 5, 5, GREEN);
    // The two rectangles are of one kind, so they only wait in the pending batch and nothing has
    // been handed over yet.
    EXPECT_TRUE(backEnd->batches.empty());
    // Still quads, but with a texture, so it can't join the untextured rectangles and starts the
    // second batch.
    ImmediateMode::drawImage(texture.get(), 0, 0, WHITE, 0);
    ImmediateMode::drawLine(1, 2, 3, 4, RED);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].call, "quads");
    EXPECT_EQ(batches[0].texture, nullptr);
    // Two rectangles of four vertices each, kept as separate quads with no shared corners.
    ASSERT_EQ(batches[0].vertices.size(), 8u);
    expectAt(batches[0].vertices[0], 10, 20, "fillRect corner 0");
    expectAt(batches[0].vertices[1], 40, 20, "fillRect corner 1");
    // The last two sizes given to fillRect are width and height: corner 2 is 10 + 30 = 40 and 20 +
    // 40 = 60.
    expectAt(batches[0].vertices[2], 40, 60, "fillRect corner 2");
    expectAt(batches[0].vertices[3], 10, 60, "fillRect corner 3");
    EXPECT_EQ(batches[0].vertices[3].colour, RED);
    EXPECT_EQ(batches[0].vertices[4].colour, GREEN);
    EXPECT_EQ(batches[1].call, "quads");
    EXPECT_EQ(batches[1].texture, texture.get());
    EXPECT_EQ(batches[1].vertices.size(), 4u);
    EXPECT_EQ(batches[2].call, "lines");
    EXPECT_FALSE(batches[2].threeD);
    // The log shows order as well as content: the last pending batch is drawn before the back end
    // hears that the draw has ended.
    EXPECT_EQ(backEnd->log, (std::vector<std::string>{"quads", "quads", "lines", "onEndDraw"}));
}

TEST_P(ImmediateModeTest, UserShapesAddToAPendingBatchOfTheSameKind) {
    ImmediateMode::beginShape(engine::IMMEDIATE_LINES, false);
    ImmediateMode::vertexPosition(1, 2);
    // Colour and texture coordinates apply to the vertex already placed, not to the next one, so
    // these two calls change the vertex at (1, 2).
    ImmediateMode::vertexColor(RED);
    ImmediateMode::vertexTexcoord(0.25f, 0.5f);
    ImmediateMode::vertexPosition(3, 4);
    ImmediateMode::endShape();
    ImmediateMode::beginShape(engine::IMMEDIATE_LINES, false);
    ImmediateMode::vertexPosition(5, 6);
    ImmediateMode::vertexPosition(7, 8);
    ImmediateMode::vertexColor(GREEN);
    ImmediateMode::endShape();
    // Two vertices from each shape: endShape neither flushes the batch nor closes it to a later
    // shape of the same kind.
    EXPECT_EQ(ImmediateMode::getPendingCount(), 4);
    // The same type with the other flag is another batch.
    ImmediateMode::beginShape(engine::IMMEDIATE_LINES, true);
    ImmediateMode::vertexPosition(9, 9);
    ImmediateMode::vertexPosition(9, 10);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].vertices.size(), 4u);
    EXPECT_EQ(batches[0].vertices[0].colour, RED);
    expectUv(batches[0].vertices[0], 0.25f, 0.5f, "texcoord of the current vertex");
    // A vertex given no colour is opaque white.
    EXPECT_EQ(batches[0].vertices[1].colour, WHITE);
    expectUv(batches[0].vertices[1], 0.0f, 0.0f, "a vertex without texcoord");
    EXPECT_EQ(batches[0].vertices[3].colour, GREEN);
    expectAt(batches[0].vertices[2], 5, 6, "third vertex");
    EXPECT_TRUE(batches[1].threeD);
}

// Without a current vertex (before the first, after endShape, after a flush) the
// vertex setters have nothing to change.
TEST_P(ImmediateModeTest, VertexSettersWithoutACurrentVertexChangeNothing) {
    // No vertex exists yet. If the colour were kept for later, the first point would come out red
    // instead of white.
    ImmediateMode::vertexColor(RED);
    ImmediateMode::vertexTexcoord(1.0f, 1.0f);
    ImmediateMode::beginShape(engine::IMMEDIATE_POINTS, false);
    ImmediateMode::vertexPosition(1, 1);
    ImmediateMode::endShape();
    // The point at (1, 1) is still pending, but endShape has ended its time as the current vertex,
    // so this must not recolour it.
    ImmediateMode::vertexColor(RED);
    ImmediateMode::beginShape(engine::IMMEDIATE_POINTS, false);
    ImmediateMode::vertexPosition(2, 2);
    ImmediateMode::setLineWidth(2.0f);  // flushes
    // The flush has emptied the batch, so the point at (2, 2) can no longer be reached. The colour
    // must not leak into the next batch either.
    ImmediateMode::vertexColor(RED);
    ImmediateMode::beginShape(engine::IMMEDIATE_POINTS, false);
    ImmediateMode::vertexPosition(3, 3);
    const std::vector<RecordedBatch>& batches = finish();
    // The first two points share a batch across their two shapes; the line width change sets the
    // third one apart.
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].vertices.size(), 2u);
    EXPECT_EQ(batches[0].vertices[0].colour, WHITE);
    EXPECT_EQ(batches[0].vertices[1].colour, WHITE);
    ASSERT_EQ(batches[1].vertices.size(), 1u);
    EXPECT_EQ(batches[1].vertices[0].colour, WHITE);
    expectUv(batches[1].vertices[0], 0.0f, 0.0f, "after a flush");
}

TEST_P(ImmediateModeTest, ABatchGrowsPastItsFirstBlockKeepingItsVertices) {
    ImmediateMode::beginShape(engine::IMMEDIATE_POINTS, false);
    for (int i = 0; i < 4096; ++i) {
        ImmediateMode::vertexPosition(static_cast<float>(i), 1.0f);
    }
    // Colours vertex 4095 just before another is added, so its colour has to survive whatever the
    // batch does to make room.
    ImmediateMode::vertexColor(GREEN);
    ImmediateMode::vertexPosition(4096.0f, 2.0f);
    // Set after the batch has grown: the current vertex must be the new one in the batch's present
    // storage, not a place in an earlier block.
    ImmediateMode::vertexColor(RED);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].vertices.size(), 4097u);
    for (int i = 0; i < 4096; ++i) {
        // An assertion rather than an expectation, so a broken copy stops at the first wrong
        // vertex instead of reporting thousands. These whole numbers are exact as floats.
        ASSERT_FLOAT_EQ(batches[0].vertices[i].x, static_cast<float>(i));
    }
    EXPECT_EQ(batches[0].vertices[4095].colour, GREEN);
    EXPECT_EQ(batches[0].vertices[4096].colour, RED);
    EXPECT_FLOAT_EQ(batches[0].vertices[4096].y, 2.0f);
}

TEST_P(ImmediateModeTest, OutlinesAndFansFollowTheirVertexOrder) {
    // Unlike fillRect, drawRect takes two opposite corners, here (1, 2) and (11, 22), not a size.
    ImmediateMode::drawRect(1, 2, 11, 22, RED);
    const core::Vec2 five[5] = {{0, 0}, {10, 0}, {12, 5}, {5, 9}, {-2, 4}};
    ImmediateMode::fillPolygon(five, 5, GREEN);
    // Two points make no triangle and leave the pending batch alone.
    ImmediateMode::fillPolygon(five, 2, GREEN);
    // Five points make 5 - 2 = 3 triangles, so 9 vertices. The outline's 8 are not counted, since
    // the change from lines to triangles has already flushed them.
    EXPECT_EQ(ImmediateMode::getPendingCount(), 9);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 2u);
    // Four separate lines, two vertices each: top, right drawn upwards, bottom, then left. The
    // order and direction are part of what is checked.
    const float rect[8][2] = {{1, 2}, {11, 2}, {11, 22}, {11, 2}, {1, 22}, {11, 22}, {1, 2}, {1, 22}};
    ASSERT_EQ(batches[0].vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        expectAt(batches[0].vertices[i], rect[i][0], rect[i][1], "drawRect");
    }
    ASSERT_EQ(batches[1].call, "triangles");
    ASSERT_EQ(batches[1].vertices.size(), 9u);
    // Indices into the five points. Each triangle starts at point 0 and takes the next
    // neighbouring pair, which fills the polygon because it is convex.
    const int fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (int i = 0; i < 9; ++i) {
        expectAt(batches[1].vertices[i], five[fan[i]].x, five[fan[i]].y, "fan");
    }
}

TEST_P(ImmediateModeTest, EachBatchCarriesTheStateItWasBuiltIn) {
    core::Mat4 moved;
    // The fourth row holds the translation, so this moves by (5, 6).
    moved.row[3] = core::Vec4(5.0f, 6.0f, 0.0f, 1.0f);
    ImmediateMode::drawLineAntialiased(0, 0, 10, 10, RED);
    // The line before must be flushed with the old width first, otherwise both lines would be
    // drawn 3 wide.
    ImmediateMode::setLineWidth(3.0f);
    ImmediateMode::drawLineAntialiased(0, 0, 10, 10, RED);
    ImmediateMode::setTransform(moved);
    ImmediateMode::drawPoint(1, 1, RED);
    ImmediateMode::setBlendMode(engine::BLEND_MODE_ADDITIVE);
    ImmediateMode::drawPoint(2, 2, RED);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].call, "lines_antialiased");
    EXPECT_FLOAT_EQ(batches[0].lineWidth, 1.0f);
    EXPECT_FLOAT_EQ(batches[1].lineWidth, 3.0f);
    // The second line was flushed before the new transform took effect, so it still carries no
    // translation.
    EXPECT_FLOAT_EQ(batches[1].state.transform.row[3].x, 0.0f);
    EXPECT_FLOAT_EQ(batches[2].state.transform.row[3].x, 5.0f);
    EXPECT_EQ(batches[2].state.blendMode, engine::BLEND_MODE_TRANSLUCENT);
    EXPECT_EQ(batches[3].state.blendMode, engine::BLEND_MODE_ADDITIVE);
    // The blend mode reaches the back end between the two points, after the batch built under the
    // old mode. Width and transform changes add no entry of their own; they are read from the
    // batches.
    EXPECT_EQ(backEnd->log, (std::vector<std::string>{"lines_antialiased", "lines_antialiased", "points",
                                                       "applyBlendMode 1", "points", "onEndDraw"}));
}

TEST_P(ImmediateModeTest, PoppingRestoresTheClipAndBlendModeButNotTheLastState) {
    ImmediateMode::pushState();
    ImmediateMode::clipTo(10, 20, 100, 200);
    ImmediateMode::setBlendMode(engine::BLEND_MODE_OPAQUE);
    ImmediateMode::fillRect(0, 0, 1, 1, RED);
    // The depth counts the base state, so one push makes 2.
    EXPECT_EQ(ImmediateMode::getStateDepth(), 2);
    // The rectangle is still pending here. popState has to draw it before restoring anything, or
    // it would be drawn with the outer clip and blend mode.
    EXPECT_TRUE(ImmediateMode::popState());
    EXPECT_EQ(ImmediateMode::getPendingCount(), 0);
    // Only the base state is left, so the pop is refused: the depth stays at 1 and the log below
    // gains nothing from it.
    EXPECT_FALSE(ImmediateMode::popState());
    EXPECT_EQ(ImmediateMode::getStateDepth(), 1);
    // Setting clip and mode shows up before the quads they apply to, and the restored values after
    // them. Mode 3 is the one in force before the push.
    EXPECT_EQ(backEnd->log, (std::vector<std::string>{"setScissorRect 10 20 100 200", "applyBlendMode 0", "quads",
                                                       "setScissorRect 0 0 640 480", "applyBlendMode 3"}));
    int clip[4];
    ImmediateMode::getClipRect(clip);
    EXPECT_EQ(std::vector<int>(clip, clip + 4), (std::vector<int>{0, 0, 640, 480}));
}

TEST_P(ImmediateModeTest, ClipsOnlyNarrowAndResetClipTakesTheViewport) {
    // The steps build on one another, since each clip is cut against the result of the one before,
    // so their order matters. In the third, the left edge becomes max(10, 50) = 50, the top
    // max(20, -5) = 20, the right min(100, 80) = 80 and the bottom min(200, 150) = 150.
    const struct {
        int x0, y0, x1, y1;
        int expected[4];
    } steps[] = {
        {10, 20, 100, 200, {10, 20, 100, 200}},
        {0, 0, 1000, 1000, {10, 20, 100, 200}},
        {50, -5, 80, 150, {50, 20, 80, 150}},
        {90, 30, 60, 40, {80, 30, 60, 40}},
    };
    // In the last step the asked left edge 90 lies past the current right edge 80 and is held
    // there, while the right edge becomes 60. The left edge ends up beyond the right one and is
    // kept that way.
    for (const auto& step : steps) {
        ImmediateMode::clipTo(step.x0, step.y0, step.x1, step.y1);
        int clip[4];
        ImmediateMode::getClipRect(clip);
        EXPECT_EQ(std::vector<int>(clip, clip + 4), std::vector<int>(step.expected, step.expected + 4));
    }
    int width = 0;
    int height = 0;
    // The size is asked of the back end rather than written out, so the check holds for whatever
    // viewport it reports.
    backEnd->getViewportSize(&width, &height);
    ImmediateMode::resetClip();
    int clip[4];
    ImmediateMode::getClipRect(clip);
    EXPECT_EQ(std::vector<int>(clip, clip + 4), (std::vector<int>{0, 0, width, height}));
    EXPECT_EQ(backEnd->log.back(), "setScissorRect 0 0 " + std::to_string(width) + " " + std::to_string(height));
}

TEST_P(ImmediateModeTest, TextMakesAQuadPerGlyphWithWidthAndBreaksLines) {
    std::unique_ptr<engine::Font> font(makeFont());
    const engine::Font::Glyph& a = font->getGlyph('A');
    const engine::Font::Glyph& c = font->getGlyph('C');
    // The limit of 1000 is far above the five bytes of the text, so the end of the string stops
    // it.
    ImmediateMode::addText("A B\nC", core::Vec2(10.75f, 20.5f), font.get(), RED, 1000);
    // Three visible glyphs of four vertices; the space and the newline add none.
    EXPECT_EQ(ImmediateMode::getPendingCount(), 12);
    // At most two bytes.
    ImmediateMode::drawText("ABC", 0, 100, font.get(), GREEN, 2);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texture, font->getTexture());
    ASSERT_EQ(batches[0].vertices.size(), 20u);
    const std::vector<Vertex>& v = batches[0].vertices;
    // The pen starts at the whole pixel; the space advances without a quad.
    expectAt(v[0], 10, 20, "A top left");
    expectUv(v[0], a.uMin, a.vMin, "A top left");
    expectAt(v[1], 18, 20, "A top right");
    expectUv(v[1], a.uMax, a.vMin, "A top right");
    expectAt(v[2], 18, 30, "A bottom right");
    expectUv(v[2], a.uMax, a.vMax, "A bottom right");
    expectAt(v[3], 10, 30, "A bottom left");
    expectUv(v[3], a.uMin, a.vMax, "A bottom left");
    // The pen starts at 10 and advances 8 for the A and 8 for the space, which puts the B at 26.
    expectAt(v[4], 26, 20, "B after the space");
    // The newline returns to the line start one line lower.
    expectAt(v[8], 10, 30, "C on the next line");
    expectUv(v[10], c.uMax, c.vMax, "C bottom right");
    EXPECT_EQ(v[11].colour, RED);
    expectAt(v[12], 0, 100, "the limited text");
    expectAt(v[16], 8, 100, "its second glyph");
    EXPECT_EQ(v[19].colour, GREEN);
}

TEST_P(ImmediateModeTest, TextsWithoutVisibleGlyphsLeaveNothingPending) {
    std::unique_ptr<engine::Font> font(makeFont());
    // Spaces and line breaks move the pen only. The calls after it cover a zero limit, a negative
    // limit, no text and no font, each of which must return without adding a vertex.
    ImmediateMode::drawText("   \n ", 0, 0, font.get(), RED, 1000);
    ImmediateMode::drawText("ABC", 0, 0, font.get(), RED, 0);
    ImmediateMode::drawText("ABC", 0, 0, font.get(), RED, -5);
    ImmediateMode::drawText(nullptr, 0, 0, font.get(), RED, 10);
    ImmediateMode::drawText("ABC", 0, 0, nullptr, RED, 10);
    EXPECT_EQ(ImmediateMode::getPendingCount(), 0);
    // An empty batch must not be handed over either, not even by the end of the draw.
    EXPECT_TRUE(finish().empty());
}

TEST_P(ImmediateModeTest, ImagesTurnAndMirrorByTheirFlags) {
    // Width and height differ, so a quarter turn that failed to swap them would show in the
    // corners.
    const TextureRef texture(new testing_support::TestTexture(30, 20));
    // The corners' texture coordinates in quad order, for each flags value.
    const struct {
        int flags;
        float uv[4][2];
    } cases[] = {
        {0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {2, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
        {3, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
        {4, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}},
        {8, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {6, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {12, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
    };
    for (const auto& c : cases) {
        ImmediateMode::drawImage(texture.get(), 5, 7, WHITE, c.flags);
    }
    const std::vector<RecordedBatch>& batches = finish();
    // The flags change only the vertices, never the batch, so the images share one batch and image
    // i starts at vertex 4 * i.
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].vertices.size(), 4u * (sizeof cases / sizeof cases[0]));
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Vertex* q = &batches[0].vertices[4 * i];
        const std::string what = "flags " + std::to_string(cases[i].flags);
        for (int k = 0; k < 4; ++k) {
            expectUv(q[k], cases[i].uv[k][0], cases[i].uv[k][1], what.c_str());
        }
        const bool turned = (cases[i].flags & 1) != 0;
        // A quarter turn fills a box as wide as the texture is high, from the top right.
        if (turned) {
            // The box is 20 wide and 30 high from (5, 7). Corner 0 sits at 5 + 20 = 25 and corner
            // 1 lies 30 below it, so the image's top edge runs down the right side: a clockwise
            // turn.
            expectAt(q[0], 25, 7, what.c_str());
            expectAt(q[1], 25, 37, what.c_str());
            expectAt(q[2], 5, 37, what.c_str());
            expectAt(q[3], 5, 7, what.c_str());
        } else {
            expectAt(q[0], 5, 7, what.c_str());
            // Unturned, opposite corners are enough to fix the box: 5 + 30 = 35 and 7 + 20 = 27.
            expectAt(q[2], 35, 27, what.c_str());
        }
    }
}

TEST_P(ImmediateModeTest, ImageRectanglesMapSourcePixelsToTextureCoordinates) {
    const TextureRef texture(new testing_support::TestTexture(64, 32));
    const TextureRef empty(new testing_support::TestTexture(0, 0));
    // Target position, then source position, then the size used for both: pixels (16, 8) to (48,
    // 24) drawn at (1, 2).
    ImmediateMode::drawImageRect(texture.get(), 1, 2, 16, 8, 32, 16, RED, 0);
    ImmediateMode::drawImageRectScaled(texture.get(), 0, 0, 0, 0, 64, 32, 100, 50, RED, 0);
    // Textures without pixels would divide by zero: nothing is drawn.
    ImmediateMode::drawImageRect(empty.get(), 0, 0, 0, 0, 1, 1, RED, 0);
    ImmediateMode::drawImage(nullptr, 0, 0, RED, 0);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<Vertex>& v = batches[0].vertices;
    // Two quads, so the texture without pixels and the null texture have added nothing.
    ASSERT_EQ(v.size(), 8u);
    expectAt(v[0], 1, 2, "source rectangle at its own size");
    expectAt(v[2], 33, 18, "source rectangle at its own size");
    expectUv(v[0], 0.25f, 0.25f, "source rectangle");
    // The far corner is (16 + 32) / 64 = 0.75 across and (8 + 16) / 32 = 0.75 down.
    expectUv(v[2], 0.75f, 0.75f, "source rectangle");
    // Vertex 6 is corner 2 of the second quad. The target size 100 by 50 sets its place, while its
    // texture coordinates still come from the source rectangle.
    expectAt(v[6], 100, 50, "scaled");
    expectUv(v[6], 1.0f, 1.0f, "scaled");
}

TEST_P(ImmediateModeTest, RoundedRectanglesAreFansOf36PointsOrTheBackEndsOwn) {
    ImmediateMode::fillRoundedRect(10, 20, 100, 50, 8.0f, RED);
    ImmediateMode::fillRoundedRectAntialiased(10, 20, 100, 50, 8.0f, GREEN);
    const bool own = backEnd->supportsAntialiasedRoundedRect();
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_GE(batches.size(), 1u);
    ASSERT_EQ(batches[0].call, "triangles");
    // A fan over the 36 outline points has 36 - 2 = 34 triangles of three vertices.
    ASSERT_EQ(batches[0].vertices.size(), 34u * 3u);
    for (const Vertex& v : batches[0].vertices) {
        // The corners are computed in floating point, so the bounds allow a thousandth of a pixel
        // beyond the rectangle's edges.
        EXPECT_GE(v.x, 10.0f - 1e-3f);
        EXPECT_LE(v.x, 110.0f + 1e-3f);
        EXPECT_GE(v.y, 20.0f - 1e-3f);
        EXPECT_LE(v.y, 70.0f + 1e-3f);
    }
    // The fan starts at the right edge, at the bottom right corner's start.
    expectAt(batches[0].vertices[0], 110, 62, "first outline point");
    if (own) {
        // A back end with its own rounded rectangles is given the rectangle's position, size,
        // radius and colour, and no second batch of triangles.
        ASSERT_EQ(backEnd->roundedRects.size(), 1u);
        EXPECT_FLOAT_EQ(backEnd->roundedRects[0].x, 10.0f);
        EXPECT_FLOAT_EQ(backEnd->roundedRects[0].height, 50.0f);
        EXPECT_FLOAT_EQ(backEnd->roundedRects[0].radius, 8.0f);
        EXPECT_EQ(backEnd->roundedRects[0].colour, GREEN);
        EXPECT_EQ(batches.size(), 1u);
    } else {
        ASSERT_EQ(batches.size(), 2u);
        EXPECT_EQ(batches[1].vertices.size(), 34u * 3u);
        EXPECT_EQ(batches[1].vertices[0].colour, GREEN);
    }
}

TEST_P(ImmediateModeTest, WithoutItsOwnRoundedRectanglesTheBackEndGetsTheSameFan) {
    if (!recordingOnly()) {
        GTEST_SKIP() << "the wrapped back end decides";
    }
    backEnd->supportsRoundedRects = false;
    ImmediateMode::fillRoundedRectAntialiased(0, 0, 40, 40, 5.0f, RED);
    ImmediateMode::fillRoundedRect(0, 0, 40, 40, 5.0f, RED);
    const std::vector<RecordedBatch>& batches = finish();
    // The fallback fan is of the same kind as the plain one, so the two calls merge into one batch
    // of 2 * 102 = 204 vertices.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices.size(), 2u * 34u * 3u);
    EXPECT_TRUE(backEnd->roundedRects.empty());
}

TEST_P(ImmediateModeTest, AFrameResetDropsABatchThatNoEndDrawFlushed) {
    ImmediateMode::fillRect(0, 0, 10, 10, RED);
    ImmediateMode::pushState();
    // Starts a frame over with both a pending rectangle and a pushed state left behind. The
    // rectangle is thrown away rather than drawn, and the stack returns to its base.
    ImmediateMode::resetState(320, 200);
    EXPECT_EQ(ImmediateMode::getStateDepth(), 1);
    EXPECT_EQ(ImmediateMode::getPendingCount(), 0);
    const ImmediateMode::State& state = ImmediateMode::getState();
    // The clip comes from the size passed to resetState, not from the 640 by 480 viewport of
    // before.
    EXPECT_EQ(std::vector<int>(state.clip, state.clip + 4), (std::vector<int>{0, 0, 320, 200}));
    EXPECT_FLOAT_EQ(state.lineWidth, 1.0f);
    EXPECT_EQ(state.blendMode, engine::BLEND_MODE_TRANSLUCENT);
    EXPECT_TRUE(finish().empty());
}

// A batch holds a count of its texture: an image or a font's atlas whose last other
// holder lets go of it before the batch is drawn is drawn all the same, whatever draws
// the batch, and goes once the batch is drawn or dropped.
TEST_P(ImmediateModeTest, ABatchKeepsItsTextureUntilItIsDrawnOrDropped) {
    // A reference to the list of live textures, so its size follows later creations and deletions,
    // whereas the count below is fixed at the start.
    const core::Array<engine::RenderableTexture*>& live = engine::RenderableTexture::getLiveTextures();
    const int before = live.size();
    // Four ways to get a pending batch drawn. The lambdas capture nothing, which is what lets them
    // be stored as plain function pointers.
    const struct {
        const char* what;
        void (*drawBatch)();
    } cases[] = {
        {"the next batch's kind", [] { ImmediateMode::fillRect(0, 0, 1, 1, RED); }},
        {"a state change", [] { ImmediateMode::setBlendMode(engine::BLEND_MODE_ADDITIVE); }},
        {"popState", [] {
             ImmediateMode::pushState();
             ImmediateMode::popState();
         }},
        {"endDraw", [] { ImmediateMode::endDraw(); }},
    };
    for (const auto& c : cases) {
        TextureRef texture(engine::RenderableTexture::create(core::Image(16, 8)));
        // Kept for comparing addresses only: once the batch is drawn the texture is gone and this
        // must not be dereferenced.
        engine::RenderableTexture* drawn = texture.get();
        ImmediateMode::drawImage(drawn, 0, 0, WHITE, 0);
        texture.release();
        // Our count is gone, so the batch alone keeps the texture alive.
        EXPECT_EQ(live.size(), before + 1) << c.what;
        // Has to come after drawImage, which may itself flush what the case before left pending,
        // such as the rectangle of the first one. Clearing the record here makes batches[0] the
        // image's batch.
        backEnd->forget();
        c.drawBatch();
        ASSERT_FALSE(backEnd->batches.empty()) << c.what;
        EXPECT_EQ(backEnd->batches[0].texture, drawn) << c.what;
        // Read from the record, since the texture can't be asked any more.
        EXPECT_EQ(backEnd->batches[0].textureWidth, 16) << c.what;
        EXPECT_EQ(live.size(), before) << c.what;
        // The endDraw case leaves the drawing ended, so it is begun again for what follows.
        if (!ImmediateMode::isDrawing()) {
            ImmediateMode::beginDraw();
        }
    }

    // A plain pointer, because the font has to be deleted while its text is still pending.
    engine::Font* font = makeFont();
    engine::RenderableTexture* atlas = font->getTexture();
    backEnd->forget();
    ImmediateMode::drawText("AB", 0, 0, font, RED, 10);
    delete font;
    // Deleting the font gave up its hold on the atlas, yet the pending text still counts it.
    EXPECT_EQ(live.size(), before + 1);
    const std::vector<RecordedBatch>& batches = finish();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texture, atlas);
    EXPECT_EQ(batches[0].textureWidth, int{engine::Font::ATLAS_WIDTH});
    EXPECT_EQ(live.size(), before);

    // A batch that a new frame drops lets go of its texture undrawn.
    ImmediateMode::beginDraw();
    backEnd->forget();
    TextureRef dropped(engine::RenderableTexture::create(core::Image(4, 4)));
    ImmediateMode::drawImage(dropped.get(), 0, 0, WHITE, 0);
    dropped.release();
    EXPECT_EQ(live.size(), before + 1);
    ImmediateMode::resetState(640, 480);
    // Dropping the batch must give up its count as drawing does, otherwise the texture would stay
    // in the list for good.
    EXPECT_EQ(live.size(), before);
    EXPECT_TRUE(finish().empty());
}
