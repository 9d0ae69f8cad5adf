/*
 * Checks that debug shapes are broken down into queued lines of the right number, position and
 * colour, and that rendering sends the queues to the immediate-mode back end and empties them. The
 * queues are static and shared by the whole program, so the fixtures clear them before and after
 * each test. Geometry tests read the queues directly and need no renderer. Render tests install a
 * recording back end and look at the batches it received, in the order they were drawn.
 */
#include "support/RecordingImmediateMode.h"
#include "support/RecordingRenderer.h"

#include "engine/DebugDraw.h"
#include "engine/Font.h"
#include "engine/ImmediateMode.h"

#include "core/src/Image.h"
#include "core/src/Mat3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using engine::Color;
using engine::DebugDraw;
using testing_support::RecordedBatch;
using testing_support::RecordingImmediateMode;

namespace {

const Color RED(255, 0, 0, 255);
const Color MAGENTA(255, 0, 255, 255);

float length(const DebugDraw::Line& line) {
    return (line.to - line.from).length();
}

// Returns the distance of a point from the segment between (0, 0, -c) and (0, 0, c).
float distanceFromAxis(const core::Vec3& p, float c) {
    // Clamping z to the segment makes points beyond an end measure from that end, as a capsule's
    // round caps need: with c = 1.5, a point at z = 2 is measured from z = 1.5. With c = 0 the
    // segment is the origin and the shape a sphere.
    const float z = p.z < -c ? -c : (p.z > c ? c : p.z);
    return (p - core::Vec3(0.0f, 0.0f, z)).length();
}

// Clearing on both sides keeps shapes queued by other tests out of this one, and leaves none
// behind when a fatal check ends a test early.
class DebugDrawTest : public testing::Test {
protected:
    void SetUp() override { DebugDraw::clear(); }
    void TearDown() override { DebugDraw::clear(); }
};

} // namespace

// A sphere of n segments takes 4 * n * n lines: 64 for 4, 144 for 6, and none for 0, which must
// not divide by zero or fail. A cone takes two lines for each segment.
TEST_F(DebugDrawTest, ShapesQueueTheirNumbersOfLines) {
    const struct {
        const char* shape;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*queue)();
        int lines;
    } cases[] = {
        {"box", [] { DebugDraw::drawBox(core::Vec3(0, 0, 0), core::Vec3(1, 2, 3), DebugDraw::WHITE); }, 12},
        {"sphere of 4", [] { DebugDraw::drawSphere(core::Vec3(), 1.0f, DebugDraw::WHITE, 4); }, 64},
        {"sphere of 6", [] { DebugDraw::drawSphere(core::Vec3(), 1.0f, DebugDraw::WHITE, 6); }, 144},
        {"sphere of 0", [] { DebugDraw::drawSphere(core::Vec3(), 1.0f, DebugDraw::WHITE, 0); }, 0},
        {"capsule", [] { DebugDraw::drawCapsule(2.0f, 0.5f, core::Mat4x3(), DebugDraw::WHITE); }, 136},
        {"cone of 5", [] { DebugDraw::drawCone(2.0f, 1.0f, core::Mat4x3(), DebugDraw::WHITE, 5); }, 10},
        {"frustum", [] { DebugDraw::drawFrustum(core::Mat4x3(), 1.0f, 0.75f, 0.1f, 10.0f, DebugDraw::WHITE); }, 12},
        {"base", [] { DebugDraw::drawBase(core::Mat4x3(), 1.0f); }, 3},
        {"cross", [] { DebugDraw::drawCross(core::Vec3(1, 2, 3), 1.0f, DebugDraw::WHITE); }, 6},
        {"camera", [] { DebugDraw::drawCamera(core::Mat4x3(), 1.0f, DebugDraw::WHITE); }, 33},
    };
    for (const auto& c : cases) {
        // Without this the counts would add up from one shape to the next.
        DebugDraw::clear();
        c.queue();
        EXPECT_EQ(DebugDraw::getLines().size(), c.lines) << c.shape;
    }
    DebugDraw::clear();
    // The four numbers are two corners, not a corner and a size. The second line starts at x = 3
    // and ends at y = 4, where a width and height would have given 4 and 6.
    const float rect[4] = {1, 2, 3, 4};
    DebugDraw::drawRect2D(rect, RED);
    ASSERT_EQ(DebugDraw::getLines2D().size(), 4);
    EXPECT_FLOAT_EQ(DebugDraw::getLines2D()[1].from.x, 3.0f);
    EXPECT_FLOAT_EQ(DebugDraw::getLines2D()[1].to.y, 4.0f);
    EXPECT_TRUE(DebugDraw::getLines().isEmpty());
}

TEST_F(DebugDrawTest, SpheresLieOnTheirSurfaceAndStartWithAPointRing) {
    const core::Vec3 centre(1.0f, 2.0f, 3.0f);
    DebugDraw::drawSphere(centre, 2.0f, RED, 4);
    const core::Array<DebugDraw::Line>& lines = DebugDraw::getLines();
    ASSERT_EQ(lines.size(), 64);
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR((lines[i].from - centre).length(), 2.0f, 1e-4f) << i;
        EXPECT_NEAR((lines[i].to - centre).length(), 2.0f, 1e-4f) << i;
        EXPECT_EQ(lines[i].colour, RED);
        // The first ring is the bottom point; every other line has a length.
        if (i < 8) {
            // Two lines for each of the 4 segments shrink to the lowest point of the sphere. The
            // centre's y of 2 less the radius of 2 puts it at y = 0.
            EXPECT_NEAR(length(lines[i]), 0.0f, 1e-5f) << i;
            EXPECT_NEAR(lines[i].from.y, 0.0f, 1e-5f) << i;
        } else {
            EXPECT_GT(length(lines[i]), 0.1f) << i;
        }
    }
}

TEST_F(DebugDrawTest, CapsulesLieOnTheirSurfaceWhateverTheirHeight) {
    // At height 0 the capsule is a sphere, but it still queues all 136 lines, with side lines of
    // no length.
    for (float height : {0.0f, 3.0f}) {
        DebugDraw::clear();
        DebugDraw::drawCapsule(height, 0.5f, core::Mat4x3(), RED);
        const core::Array<DebugDraw::Line>& lines = DebugDraw::getLines();
        ASSERT_EQ(lines.size(), 136);
        for (int i = 0; i < lines.size(); ++i) {
            // The height is that of the straight part alone. The caps add a radius at each end, so
            // a height of 3 with radius 0.5 is 4 long in all.
            EXPECT_NEAR(distanceFromAxis(lines[i].from, height / 2), 0.5f, 1e-4f) << height << " " << i;
            EXPECT_NEAR(distanceFromAxis(lines[i].to, height / 2), 0.5f, 1e-4f) << height << " " << i;
        }
        // The eight side lines come first: as long as the straight part.
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(length(lines[i]), height, 1e-5f) << i;
        }
    }
}

TEST_F(DebugDrawTest, ABaseIsThreeColouredAxesFromTheTranslation) {
    DebugDraw::drawBase(core::Mat4x3(), 1.0f);
    core::Mat4x3 moved(core::Mat3(), core::Vec3(5, 6, 7));
    // The rows of the basis are the local axes. The x axis now points along y with length 2, so at
    // a scale of 0.5 it ends at (5, 6, 7) + (0, 1, 0) = (5, 7, 7). An axis is scaled and not
    // normalised first.
    moved.basis.row[0] = core::Vec3(0, 2, 0);
    DebugDraw::drawBase(moved, 0.5f);
    const core::Array<DebugDraw::Line>& lines = DebugDraw::getLines();
    ASSERT_EQ(lines.size(), 6);
    const Color colours[3] = {DebugDraw::RED, DebugDraw::GREEN, DebugDraw::BLUE};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].colour, colours[i]);
        EXPECT_FLOAT_EQ(lines[i].from.length(), 0.0f);
        // Relies on a default Vec3 being zero, so that setting one component makes the unit axis.
        core::Vec3 unit;
        unit[i] = 1.0f;
        EXPECT_FLOAT_EQ((lines[i].to - unit).length(), 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(lines[3].from.x, 5.0f);
    EXPECT_FLOAT_EQ(lines[3].to.y, 7.0f);
    EXPECT_FLOAT_EQ(lines[3].to.z, 7.0f);
}

TEST_F(DebugDrawTest, ConesAndFrustaOpenAlongLocalZ) {
    DebugDraw::drawCone(3.0f, 1.0f, core::Mat4x3(), RED, 4);
    const core::Array<DebugDraw::Line>& cone = DebugDraw::getLines();
    // Lines come in pairs, one pair for each segment: the even one starts a radius away from the
    // origin, and the odd one ends at the full height of 3.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(cone[2 * k].from.length(), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(cone[2 * k + 1].to.z, 3.0f);
    }
    DebugDraw::clear();
    // A right angle across x: the far rectangle is as wide as it is far.
    DebugDraw::drawFrustum(core::Mat4x3(), 1.5707964f, 0.5f, 1.0f, 4.0f, RED);
    const core::Array<DebugDraw::Line>& frustum = DebugDraw::getLines();
    ASSERT_EQ(frustum.size(), 12);
    EXPECT_NEAR(frustum[0].from.x, -1.0f, 1e-5f);
    EXPECT_NEAR(frustum[0].from.y, 0.5f, 1e-5f);
    EXPECT_NEAR(frustum[0].from.z, 1.0f, 1e-5f);
    EXPECT_NEAR(frustum[4].from.x, -4.0f, 1e-5f);
    EXPECT_NEAR(frustum[4].from.y, 2.0f, 1e-5f);
    // The joining edges run from (-1, 0.5, 1) to (-4, 2, 4).
    EXPECT_NEAR(length(frustum[8]), 4.5f, 1e-4f);
}

TEST_F(DebugDrawTest, TheSinksQueueForEntitiesAndTheProfiler) {
    DebugDraw::sink().drawBounds(core::Aabb(core::Vec3(0, 0, 0), core::Vec3(1, 1, 1)), MAGENTA);
    DebugDraw::sink().drawSphere(core::Vec3(), 1.0f, MAGENTA, 6);
    // All bits set means white in whatever order the packed colour keeps its channels.
    DebugDraw::textSink().drawText("line", 40.0f, 144.0f, 0xFFFFFFFFu);
    EXPECT_EQ(DebugDraw::getLines().size(), 12 + 144);
    ASSERT_EQ(DebugDraw::getTexts().size(), 1);
    EXPECT_STREQ(DebugDraw::getTexts()[0].text.c_str(), "line");
    EXPECT_EQ(DebugDraw::getTexts()[0].colour, DebugDraw::WHITE);
    EXPECT_FLOAT_EQ(DebugDraw::getTexts()[0].position.y, 144.0f);
}

namespace {

// Debug drawing through a recording back end, with a font for the texts.
class DebugRenderTest : public DebugDrawTest {
protected:
    void SetUp() override {
        DebugDrawTest::SetUp();
        renderer.reset(new testing_support::RecordingRenderer);
        // One row of character cells, each 8 wide and 10 high. The width of 8 is also the step
        // from one letter to the next that the text test measures.
        font.reset(new engine::Font(core::Image(8 * engine::Font::CHARACTER_COUNT, 10), 8, 0));
        backEnd.reset(new RecordingImmediateMode(nullptr, 640, 480));
        // The immediate-mode state is static as well, so a transform left by an earlier test has
        // to be replaced.
        engine::ImmediateMode::resetState(640, 480);
    }
    void TearDown() override {
        // Released by hand in the reverse of the order they were made, while the fixture is still
        // whole.
        backEnd.reset();
        font.reset();
        renderer.reset();
        DebugDrawTest::TearDown();
    }

    std::unique_ptr<testing_support::RecordingRenderer> renderer;
    std::unique_ptr<engine::Font> font;
    std::unique_ptr<RecordingImmediateMode> backEnd;
};

} // namespace

TEST_F(DebugRenderTest, EmptyQueuesStillBracketTwoPassesAndLeaveTheIdentity) {
    core::Mat4 viewProjection;
    // A translation of 1 in x, so that a view projection left in place after rendering would show
    // as 1 instead of 0.
    viewProjection.row[3] = core::Vec4(1, 2, 3, 1);
    DebugDraw::render(viewProjection, font.get());
    EXPECT_EQ(backEnd->log, (std::vector<std::string>{"onBeginDraw", "onEndDraw", "onBeginDraw", "onEndDraw"}));
    EXPECT_FLOAT_EQ(engine::ImmediateMode::getState().transform.row[3].x, 0.0f);
    EXPECT_FALSE(engine::ImmediateMode::isDrawing());
}

TEST_F(DebugRenderTest, WorldShapesAreDepthTestedUnderTheViewProjectionAndTextsAreInPixels) {
    core::Mat4 viewProjection;
    viewProjection.row[0].x = 2.0f;
    DebugDraw::drawPoint(core::Vec3(1, 1, 1), RED);
    DebugDraw::drawLine(core::Vec3(0, 0, 0), core::Vec3(1, 2, 3), RED);
    DebugDraw::drawLine2D(core::Vec2(5, 5), core::Vec2(6, 6), RED);
    DebugDraw::drawText("AB", core::Vec2(100, 50), RED);
    DebugDraw::render(viewProjection, font.get());
    const std::vector<RecordedBatch>& batches = backEnd->batches;
    // One batch for each queue, in the order points, world lines, 2-D lines, texts. The first two
    // carry the view projection with its 2 in x, the 2-D lines an unscaled transform.
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].call, "points");
    EXPECT_TRUE(batches[0].threeD);
    EXPECT_FLOAT_EQ(batches[0].state.transform.row[0].x, 2.0f);
    EXPECT_EQ(batches[1].call, "lines");
    EXPECT_TRUE(batches[1].threeD);
    EXPECT_FLOAT_EQ(batches[1].vertices[1].z, 3.0f);
    EXPECT_EQ(batches[2].call, "lines");
    EXPECT_FALSE(batches[2].threeD);
    EXPECT_FLOAT_EQ(batches[2].state.transform.row[0].x, 1.0f);
    EXPECT_EQ(batches[3].call, "quads");
    EXPECT_EQ(batches[3].texture, font->getTexture());
    ASSERT_EQ(batches[3].vertices.size(), 8u);
    // Each letter is a quad of four vertices, so vertex 4 begins the "B": 100 plus one letter of
    // 8.
    EXPECT_FLOAT_EQ(batches[3].vertices[4].x, 108.0f);
    // Everything was drawn once: the queues are empty.
    EXPECT_TRUE(DebugDraw::getPoints().isEmpty());
    EXPECT_TRUE(DebugDraw::getLines().isEmpty());
    EXPECT_TRUE(DebugDraw::getLines2D().isEmpty());
    EXPECT_TRUE(DebugDraw::getTexts().isEmpty());
    DebugDraw::render(viewProjection, font.get());
    EXPECT_EQ(backEnd->batches.size(), 4u);
}

// 3-D texts are placed in the viewport being drawn: its size is read once onBeginDraw
// has taken it, not the size of the previous frame's drawing.
TEST_F(DebugRenderTest, WorldTextsAreProjectedIntoTheCurrentViewportAndDroppedBehindTheCamera) {
    const core::Mat4 identity;
    // An earlier drawing of 640 by 480, then the viewport changes to 200 by 100.
    engine::ImmediateMode::beginDraw();
    engine::ImmediateMode::endDraw();
    backEnd->setViewport(200, 100);
    // w = 1 in front; a w row of -1 puts the second text behind.
    DebugDraw::drawText3D("A", core::Vec3(0.5f, 0.5f, 0.0f), RED);
    core::Mat4 behind;
    behind.row[3] = core::Vec4(0, 0, 0, -1);
    DebugDraw::render(identity, font.get());
    ASSERT_EQ(backEnd->batches.size(), 1u);
    // x = (0.5 * 0.5 + 0.5) * 200, y = (0.5 - 0.5 * 0.5) * 100.
    EXPECT_FLOAT_EQ(backEnd->batches[0].vertices[0].x, 150.0f);
    // Clip space has y pointing up and pixels have it pointing down, so a point above the middle
    // lands at 25 of 100. The old viewport of 480 would have given 120.
    EXPECT_FLOAT_EQ(backEnd->batches[0].vertices[0].y, 25.0f);

    // Drops the recorded batch, so that the next check sees only what the second render draws.
    backEnd->forget();
    DebugDraw::drawText3D("A", core::Vec3(0.5f, 0.5f, 0.0f), RED);
    DebugDraw::render(behind, font.get());
    EXPECT_TRUE(backEnd->batches.empty());
    EXPECT_TRUE(DebugDraw::getTexts3D().isEmpty());
}

TEST(DebugDrawWithoutBackEnd, RenderEmptiesTheQueuesAndDrawsNothing) {
    // With a back end left over from another test this would check ordinary drawing instead, so it
    // stops here. No font is passed either, and the text must still leave its queue.
    ASSERT_EQ(engine::ImmediateMode::getBackEnd(), nullptr);
    DebugDraw::drawLine(core::Vec3(), core::Vec3(1, 1, 1), RED);
    DebugDraw::drawText("x", core::Vec2(), RED);
    DebugDraw::render(core::Mat4(), nullptr);
    EXPECT_TRUE(DebugDraw::getLines().isEmpty());
    EXPECT_TRUE(DebugDraw::getTexts().isEmpty());
}
