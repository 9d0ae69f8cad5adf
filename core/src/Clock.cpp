/*
 * Wraps the system's tick counter and sleep, with one version for Windows and one for POSIX hosts.
 * The tick unit depends on the platform, so differences between two readings should go through
 * ticksToSeconds.
 */
#include "Clock.h"

#include "Exception.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace core {

namespace {

// Zero means not asked yet; a query that throws leaves it so, and the next call asks again.
int64_t counterFrequency = 0;

} // namespace

#ifdef _WIN32

int64_t getPerformanceCounter() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

static int64_t queryFrequency() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
        throw Exception("QueryPerformanceFrequency failed");
    }
    return frequency.QuadPart;
}

void sleep(int milliseconds) {
    // A negative value would convert to a huge DWORD, hence the 0.
    Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds));
}

#else

// Builds for other hosts run only tests and tools; they count nanoseconds.
int64_t getPerformanceCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

static int64_t queryFrequency() {
    return 1000000000;
}

void sleep(int milliseconds) {
    if (milliseconds > 0) {
        // 1500 ms becomes 1 s and 500000000 ns, as nanosleep requires the nanoseconds to stay
        // below one second.
        timespec duration{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        nanosleep(&duration, nullptr);
    }
}

#endif

double ticksToSeconds(int64_t ticks) {
    if (counterFrequency == 0) {
        counterFrequency = queryFrequency();
    }
    return static_cast<double>(ticks) / static_cast<double>(counterFrequency);
}

} // namespace core
