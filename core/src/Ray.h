#pragma once

#include "Vec3.h"

namespace core {

// A half-line from an origin along a direction; the tests that report a distance
// expect a unit direction and measure along it.
struct Ray {
    Vec3 origin;
    Vec3 direction;

    // Makes the ray from the origin along +z.
    constexpr Ray() : origin(), direction(0.0f, 0.0f, 1.0f) {}
    // Makes the ray from its origin and direction.
    constexpr Ray(const Vec3& from, const Vec3& along) : origin(from), direction(along) {}

    // Returns the point at distance t along the ray.
    Vec3 pointAt(float t) const { return origin + direction * t; }
};

} // namespace core
