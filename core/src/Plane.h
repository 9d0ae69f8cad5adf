#pragma once

#include "Vec3.h"
#include "Vec4.h"

namespace core {

// A plane whose signed distance of a point p is dot(normal, p) - d; the positive side
// is the inside or front.
struct Plane {
    Vec3 normal;
    float d;

    // Makes the degenerate plane with a zero normal (every point lies on it).
    constexpr Plane() : normal(), d(0.0f) {}
    // Makes the plane from a normal and an offset.
    constexpr Plane(const Vec3& n, float offset) : normal(n), d(offset) {}
    // Makes the plane from (normal, d), dividing all four by |normal| unless normalized.
    Plane(const Vec4& v, bool normalized) : normal(v.x, v.y, v.z), d(v.w) {
        if (!normalized) {
            const float s = 1.0f / normal.length();
            normal *= s;
            d *= s;
        }
    }

    // Returns the plane through three points with the unit normal (p1 - p0) x (p2 - p0).
    static Plane fromPoints(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
        const Vec3 n = normalize(cross(p1 - p0, p2 - p0));
        return Plane(n, dot(n, p0));
    }

    // Returns the signed distance of p (in units of the normal's length).
    float distance(const Vec3& p) const { return dot(normal, p) - d; }
};

} // namespace core
