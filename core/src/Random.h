#pragma once

#include <cstdint>

namespace core {

// The Mersenne Twister MT19937: 624 words of state, 32-bit outputs. Its seeding and its
// outputs are those of the published reference generator, so sequences can be checked
// against the reference's test output and repeated on any machine.
class Random {
public:
    // Seeds with the key {0x123, 0x234, 0x345, 0x456} through seedArray.
    Random();
    // Seeds the state from one 32-bit value (the reference init_genrand).
    void seed(uint32_t value);
    // Seeds the state from a key of count words (the reference init_by_array); an empty
    // key is taken as the single word 0.
    void seedArray(const uint32_t* key, int count);
    // Returns the next 32-bit output, regenerating the state every 624 outputs.
    uint32_t next();

private:
    static const int STATE_SIZE = 624;
    // The index of a state that was never seeded: the first output then seeds with 5489.
    static const int UNSEEDED = STATE_SIZE + 1;

    // Replaces the 624 words with the next 624.
    void regenerate();

    uint32_t m_state[STATE_SIZE];
    int m_index;
};

} // namespace core
