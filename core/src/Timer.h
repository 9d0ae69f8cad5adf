#pragma once

#include <cstdint>

namespace core {

// A stopwatch on the high-resolution counter.
class Timer {
public:
    // Starts the stopwatch at zero.
    Timer() { restart(); }
    // Starts again at zero.
    void restart() { reset(0.0f); }
    // Starts again so that elapsed() reads the given seconds now.
    void reset(float seconds);
    // Returns the seconds since the start, plus the seconds given to reset.
    float elapsed() const;
    // Returns the seconds since the previous call (since the start for the first call).
    float delta();

private:
    int64_t m_start;
    float m_offset;
    float m_last;
};

} // namespace core
