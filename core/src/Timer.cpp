#include "Timer.h"

#include "Clock.h"

namespace core {

void Timer::reset(float seconds) {
    m_start = getPerformanceCounter();
    // Elapsed time counts from the given seconds, so the offset is taken off negated.
    m_offset = -seconds;
    m_last = seconds;
}

float Timer::elapsed() const {
    return static_cast<float>(ticksToSeconds(getPerformanceCounter() - m_start)) - m_offset;
}

float Timer::delta() {
    const float e = elapsed();
    const float d = e - m_last;
    m_last = e;
    return d;
}

} // namespace core
