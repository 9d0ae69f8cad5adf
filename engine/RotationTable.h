#pragma once

#include <cstdint>

namespace engine {

// The random rotations that shadow and ambient-occlusion sampling turn their sample
// discs by, one per pixel of a 32 by 32 texture that both renderers make: each byte is
// an angle in steps of 1/255 of a full turn.
constexpr int ROTATION_TABLE_SIZE = 1024;

// Returns the 1,024 angle bytes (a fixed sequence, the same in every run).
const uint8_t* rotationTable();
// Returns the texel of an angle byte a (as red, green, blue, alpha): cos a, -sin a,
// sin a and cos a again, each mapped from -1..1 to 0..255 and truncated.
void rotationTexel(uint8_t angle, uint8_t rgba[4]);

} // namespace engine
