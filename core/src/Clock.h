#pragma once

#include <cstdint>

namespace core {

// Returns the system's high-resolution performance counter.
int64_t getPerformanceCounter();
// Returns ticks of the performance counter in seconds; the first call asks the system
// for the counter's frequency (throws Exception "QueryPerformanceFrequency failed").
double ticksToSeconds(int64_t ticks);
// Suspends the calling thread for the given milliseconds.
void sleep(int milliseconds);

} // namespace core
