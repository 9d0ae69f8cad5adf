#pragma once

#include "core/src/Clock.h"

#include <cstdint>

namespace bench {

// Runs step over and over until the budget of seconds is spent (at least once) and
// returns the seconds that one run took on average.
template <typename Step> double secondsPerStep(Step step, double budgetSeconds = 0.5) {
    int steps = 0;
    const int64_t start = core::getPerformanceCounter();
    do {
        step();
        ++steps;
    } while (core::ticksToSeconds(core::getPerformanceCounter() - start) < budgetSeconds);
    return core::ticksToSeconds(core::getPerformanceCounter() - start) / steps;
}

} // namespace bench
