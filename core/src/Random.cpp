/*
 * Fills 624 words of state by seeding and turns them into 32-bit outputs. Both seeding methods
 * leave the index at 624, so the next call after them regenerates the whole block before it reads
 * a word. Each output is one state word, tempered in a local copy, so the stored state keeps its
 * raw value for the following regeneration.
 */
#include "Random.h"

namespace core {

namespace {

const int SHIFT_SIZE = 397;
const uint32_t TWIST_MATRIX = 0x9908b0dfu;
const uint32_t UPPER_BIT = 0x80000000u;
const uint32_t LOWER_BITS = 0x7fffffffu;

// Returns the twist of the upper bit of a and the lower bits of b, xored into m.
inline uint32_t twist(uint32_t m, uint32_t a, uint32_t b) {
    const uint32_t y = (a & UPPER_BIT) | (b & LOWER_BITS);
    return m ^ (y >> 1) ^ ((y & 1u) ? TWIST_MATRIX : 0u);
}

} // namespace

Random::Random() : m_index(UNSEEDED) {
    static const uint32_t KEY[4] = {0x123, 0x234, 0x345, 0x456};
    seedArray(KEY, 4);
}

void Random::seed(uint32_t value) {
    m_state[0] = value;
    for (int i = 1; i < STATE_SIZE; ++i) {
        const uint32_t previous = m_state[i - 1];
        m_state[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
    }
    m_index = STATE_SIZE;
}

void Random::seedArray(const uint32_t* key, int count) {
    static const uint32_t ZERO_KEY = 0;
    if (!key || count < 1) {
        key = &ZERO_KEY;
        count = 1;
    }
    seed(19650218u);
    int i = 1;
    int j = 0;
    // Runs for the larger of 624 and count steps, so a long key is consumed whole and a short one
    // is repeated: 4 words are cycled 156 times.
    for (int k = STATE_SIZE > count ? STATE_SIZE : count; k > 0; --k) {
        const uint32_t previous = m_state[i - 1];
        m_state[i] = (m_state[i] ^ ((previous ^ (previous >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= STATE_SIZE) {
            // Word 0 takes the last word's value, so the step at i = 1 still mixes with its
            // predecessor in the cycle.
            m_state[0] = m_state[STATE_SIZE - 1];
            i = 1;
        }
        if (j >= count) {
            j = 0;
        }
    }
    for (int k = STATE_SIZE - 1; k > 0; --k) {
        const uint32_t previous = m_state[i - 1];
        m_state[i] = (m_state[i] ^ ((previous ^ (previous >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        ++i;
        if (i >= STATE_SIZE) {
            m_state[0] = m_state[STATE_SIZE - 1];
            i = 1;
        }
    }
    // The top bit alone guarantees a state that is not all zero.
    m_state[0] = UPPER_BIT;
}

void Random::regenerate() {
    int k = 0;
    for (; k < STATE_SIZE - SHIFT_SIZE; ++k) {
        m_state[k] = twist(m_state[k + SHIFT_SIZE], m_state[k], m_state[k + 1]);
    }
    // From k = 227 on, k + 397 would pass the end, so the index wraps to k - 227 and reads words
    // already regenerated in this call.
    for (; k < STATE_SIZE - 1; ++k) {
        m_state[k] = twist(m_state[k + SHIFT_SIZE - STATE_SIZE], m_state[k], m_state[k + 1]);
    }
    m_state[STATE_SIZE - 1] = twist(m_state[SHIFT_SIZE - 1], m_state[STATE_SIZE - 1], m_state[0]);
    m_index = 0;
}

uint32_t Random::next() {
    if (m_index >= STATE_SIZE) {
        if (m_index == UNSEEDED) {
            seed(5489u);
        }
        regenerate();
    }
    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

} // namespace core
