#include "support/ExceptionMessage.h"
#include "support/ImmediateModeSuite.h"
#include "support/RecordingImmediateMode.h"

#include "engine/ImmediateMode.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The front end's cases (ImmediateModeCases.cpp) with the recording back end alone, and
// the front end before any back end or frame.

using engine::Color;
using engine::ImmediateMode;
using testing_support::ImmediateModeBackEnd;
using testing_support::ImmediateModeTest;
using testing_support::RecordingImmediateMode;

namespace {

const Color RED(255, 0, 0, 255);

} // namespace

INSTANTIATE_TEST_SUITE_P(Recording, ImmediateModeTest,
                         testing::Values(ImmediateModeBackEnd{"recording", nullptr, nullptr, nullptr}));

// Before any back end or frame: calls build batches that flushing drops, and beginDraw
// refuses.
TEST(ImmediateModeWithoutBackEnd, DrawingIsSafeAndBeginDrawRefuses) {
    ASSERT_EQ(ImmediateMode::getBackEnd(), nullptr);
    ImmediateMode::fillRect(0, 0, 10, 10, RED);
    ImmediateMode::setBlendMode(engine::BLEND_MODE_ADDITIVE);
    ImmediateMode::clipTo(0, 0, 5, 5);
    ImmediateMode::resetClip();
    ImmediateMode::fillRoundedRectAntialiased(0, 0, 10, 10, 2.0f, RED);
    EXPECT_FALSE(ImmediateMode::popState());
    ImmediateMode::endDraw();
    EXPECT_EQ(ImmediateMode::getPendingCount(), 0);
    EXPECT_EQ(testing_support::messageOf([] { ImmediateMode::beginDraw(); }),
              "Cannot draw in immediate mode: there is no renderer");
    EXPECT_FALSE(ImmediateMode::isDrawing());
}

// A fresh process, where no frame has begun: the stack already holds a default state.
TEST(ImmediateModeBeforeTheFirstFrame, TheStateStackHoldsADefaultState) {
    EXPECT_EXIT(
        {
            const ImmediateMode::State& state = ImmediateMode::getState();
            const bool defaults = ImmediateMode::getStateDepth() == 1 && state.lineWidth == 1.0f &&
                                  state.blendMode == engine::BLEND_MODE_TRANSLUCENT && state.transform.row[0].x == 1.0f &&
                                  state.transform.row[3].x == 0.0f;
            RecordingImmediateMode backEnd;
            ImmediateMode::pushState();
            ImmediateMode::setLineWidth(2.0f);
            ImmediateMode::drawLineAntialiased(0, 0, 1, 1, RED);
            const bool popped = ImmediateMode::popState();
            const bool drawn = backEnd.batches.size() == 1 && backEnd.batches[0].lineWidth == 2.0f;
            std::exit(defaults && popped && drawn ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
