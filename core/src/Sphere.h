#pragma once

#include "Vec3.h"

namespace core {

// A ball given by its centre and radius.
struct Sphere {
    Vec3 center;
    float radius;

    // Makes the sphere of radius 0 at the origin.
    constexpr Sphere() : center(), radius(0.0f) {}
    // Makes the sphere from its centre and radius.
    constexpr Sphere(const Vec3& c, float r) : center(c), radius(r) {}
};

} // namespace core
