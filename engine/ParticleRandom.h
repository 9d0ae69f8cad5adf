#pragma once

#include <cstdint>

namespace engine {

// The one generator behind all particle randomness: the linear congruential generator
// of the Windows C runtime's rand() (state times 214013 plus 2531011, the result bits
// 16 to 30 of the state), starting from state 1 and never seeded by the engine. It is
// ours rather than the runtime's so that every build, the native sanitizer build too,
// draws the same numbers, and so that nothing else that calls rand() disturbs them.
class ParticleRandom {
public:
    // The largest number next returns.
    static const int MAX = 32767;

    // Returns the next number in 0..MAX.
    static int next() {
        s_state = s_state * 214013u + 2531011u;
        return static_cast<int>((s_state >> 16) & 0x7FFFu);
    }
    // Returns the next number over MAX, a float in 0..1.
    static float unit() { return static_cast<float>(next() / 32767.0); }

    // Returns or sets the state (1 at start), so that tests can start from known draws.
    static uint32_t getState() { return s_state; }
    static void setState(uint32_t state) { s_state = state; }

private:
    static inline uint32_t s_state = 1;
};

} // namespace engine
