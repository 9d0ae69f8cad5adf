#pragma once

#include "Vec3.h"

namespace core {

struct Mat4x3;

// An axis-aligned box from min to max (both included).
struct Aabb {
    Vec3 min;
    Vec3 max;

    // Makes the box holding only the origin.
    constexpr Aabb() : min(), max() {}
    // Makes the box from its two corners.
    constexpr Aabb(const Vec3& lo, const Vec3& hi) : min(lo), max(hi) {}

    // Returns the centre.
    Vec3 center() const { return (min + max) * 0.5f; }
    // Returns half the size on each axis.
    Vec3 halfExtent() const { return (max - min) * 0.5f; }
    // Widens the box to hold the point.
    void merge(const Vec3& p) {
        min = componentMin(min, p);
        max = componentMax(max, p);
    }
    // Widens the box to hold another box.
    void merge(const Aabb& box) {
        min = componentMin(min, box.min);
        max = componentMax(max, box.max);
    }
};

// Returns the box bounding the eight corners of box transformed by m (point rule).
Aabb transformAabb(const Aabb& box, const Mat4x3& m);

} // namespace core
