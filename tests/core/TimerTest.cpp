#include "core/src/Clock.h"
#include "core/src/Timer.h"

#include <gtest/gtest.h>

// These check that the clock measures time in seconds; the bounds are wide so that a
// busy machine cannot fail them.
TEST(Timer, DeltaMeasuresTheTimeBetweenCalls) {
    core::Timer timer;
    const float first = timer.delta();
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 0.5f);
    core::sleep(200);
    const float second = timer.delta();
    EXPECT_GE(second, 0.15f);
    EXPECT_LT(second, 5.0f);
    EXPECT_GE(timer.elapsed(), first + second);
}

TEST(Timer, ResetStartsFromTheGivenSeconds) {
    core::Timer timer;
    timer.reset(10.0f);
    EXPECT_GE(timer.elapsed(), 10.0f);
    EXPECT_LT(timer.elapsed(), 11.0f);
    EXPECT_LT(timer.delta(), 1.0f);
    timer.restart();
    EXPECT_LT(timer.elapsed(), 1.0f);
}

TEST(Clock, CounterConvertsToSeconds) {
    const int64_t before = core::getPerformanceCounter();
    core::sleep(50);
    const double seconds = core::ticksToSeconds(core::getPerformanceCounter() - before);
    EXPECT_GE(seconds, 0.04);
    EXPECT_LT(seconds, 5.0);
}
