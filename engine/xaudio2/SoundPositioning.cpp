#include "SoundPositioning.h"

#include <cmath>

namespace engine {

namespace {

// Lengths below this are taken as no direction at all.
const float MIN_DIRECTION_LENGTH = 1e-6f;

// Returns the part of v orthogonal to the unit vector n, normalised, or false when
// nothing of v is left.
bool orthogonalUnit(const core::Vec3& v, const core::Vec3& n, core::Vec3* result) {
    const core::Vec3 rest = v - n * core::dot(v, n);
    const float length = rest.length();
    if (!(length > MIN_DIRECTION_LENGTH) || !std::isfinite(length)) {
        return false;
    }
    *result = rest / length;
    return true;
}

} // namespace

float soundDistanceGain(float distance, float minDistance, float maxDistance) {
    const float range = maxDistance - minDistance;
    float t;
    if (range > 0.0f) {
        t = (distance - minDistance) / range;
    } else {
        // No range to fall off over: a step at the minimum distance.
        t = distance <= minDistance ? 0.0f : 1.0f;
    }
    // Written so that a t that is not a number ends at 0.
    if (!(t > 0.0f)) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    float gain = (1.0f / (1.0f + 16.0f * t) - 0.0588f) * 1.0588f;
    if (gain < 0.0f) {
        gain = 0.0f;
    } else if (gain > 1.0f) {
        gain = 1.0f;
    }
    return gain;
}

SoundOrientation soundOrientation(const core::Vec3& front, const core::Vec3& top) {
    SoundOrientation result{core::Vec3(0.0f, 0.0f, 1.0f), core::Vec3(0.0f, 1.0f, 0.0f)};
    const float frontLength = front.length();
    if (!(frontLength > MIN_DIRECTION_LENGTH) || !std::isfinite(frontLength)) {
        return result;
    }
    result.front = front / frontLength;
    if (!orthogonalUnit(top, result.front, &result.top) &&
        !orthogonalUnit(core::Vec3(0.0f, 1.0f, 0.0f), result.front, &result.top)) {
        orthogonalUnit(core::Vec3(0.0f, 0.0f, -1.0f), result.front, &result.top);
    }
    return result;
}

} // namespace engine
