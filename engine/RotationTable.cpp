#include "RotationTable.h"

#include <cmath>

namespace engine {

namespace {

struct Table {
    uint8_t bytes[ROTATION_TABLE_SIZE];

    // A fixed xorshift sequence: no structure that the eye could see in the sampling
    // pattern, and the same bytes every run.
    Table() : bytes() {
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<uint8_t>(state >> 24);
        }
    }
};

} // namespace

const uint8_t* rotationTable() {
    static const Table table;
    return table.bytes;
}

void rotationTexel(uint8_t angle, uint8_t rgba[4]) {
    const float a = angle * 2.0f * 3.1415927f / 255.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    rgba[0] = static_cast<uint8_t>((c * 0.5f + 0.5f) * 255.0f);
    rgba[1] = static_cast<uint8_t>((0.5f - s * 0.5f) * 255.0f);
    rgba[2] = static_cast<uint8_t>((s * 0.5f + 0.5f) * 255.0f);
    rgba[3] = rgba[0];
}

} // namespace engine
