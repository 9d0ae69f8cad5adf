#pragma once

#include "Aabb.h"
#include "Plane.h"
#include "Ray.h"
#include "Sphere.h"
#include "Vec2.h"
#include "Vec3.h"
#include "Vec4.h"

#include <cmath>

// Stateless tests between the bounding and query shapes. Touching counts as
// intersecting, and a test with a limit distance accepts a hit only at a distance
// greater than or equal to the limit. The 2-D tests take a circle as a Vec3
// (x, y, radius) and a rectangle as a Vec4 (min x, min y, max x, max y).
// The box-against-planes test is conservative: a box just outside a frustum's corner or
// edge can pass. Ray tests that report a distance expect a unit direction. The triangle
// test misses rays within an incidence cosine of 1e-5 of edge-on, whatever the
// triangle's size, and writes its out-arguments as it computes them, so a rejection can
// leave some set.

namespace core {

// Returns whether two boxes overlap: on no axis does one's min exceed the other's max.
inline bool intersectAabbAabb(const Aabb& a, const Aabb& b) {
    return !(a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y ||
             a.min.z > b.max.z || b.min.z > a.max.z);
}

// Returns whether two rectangles overlap.
inline bool intersectRectRect(const Vec4& a, const Vec4& b) {
    return !(a.x > b.z || b.x > a.z || a.y > b.w || b.y > a.w);
}

// Returns the squared distance from a point to a box (0 inside).
inline float distanceSquaredPointAabb(const Vec3& p, const Aabb& box) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float below = box.min[i] - p[i];
        const float above = p[i] - box.max[i];
        if (below > 0.0f) {
            sum += below * below;
        } else if (above > 0.0f) {
            sum += above * above;
        }
    }
    return sum;
}

// Returns the squared distance from a point to a rectangle (0 inside).
inline float distanceSquaredPointRect(const Vec2& p, const Vec4& rect) {
    const float dx = p.x < rect.x ? rect.x - p.x : (p.x > rect.z ? p.x - rect.z : 0.0f);
    const float dy = p.y < rect.y ? rect.y - p.y : (p.y > rect.w ? p.y - rect.w : 0.0f);
    return dx * dx + dy * dy;
}

// Returns whether a sphere and a box overlap.
inline bool intersectSphereAabb(const Sphere& sphere, const Aabb& box) {
    return distanceSquaredPointAabb(sphere.center, box) <= sphere.radius * sphere.radius;
}

// Returns whether a circle (x, y, radius) and a rectangle overlap.
inline bool intersectCircleRect(const Vec3& circle, const Vec4& rect) {
    return distanceSquaredPointRect(Vec2(circle.x, circle.y), rect) <= circle.z * circle.z;
}

// Returns whether two spheres overlap.
inline bool intersectSphereSphere(const Sphere& a, const Sphere& b) {
    const float r = a.radius + b.radius;
    return r * r >= (a.center - b.center).lengthSquared();
}

// Returns whether two circles (x, y, radius) overlap.
inline bool intersectCircleCircle(const Vec3& a, const Vec3& b) {
    const float r = a.z + b.z;
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return r * r >= dx * dx + dy * dy;
}

// Returns false only when the box lies wholly behind the plane.
inline bool intersectAabbPlane(const Aabb& box, const Plane& plane) {
    const Vec3 c = box.center();
    const Vec3 e = box.max - c;
    const Vec3& n = plane.normal;
    const float r = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    return plane.distance(c) >= -r;
}

// Returns whether the box passes every plane, tried in order (true for a count <= 0).
inline bool intersectAabbPlanes(const Aabb& box, const Plane* planes, int count) {
    for (int i = 0; i < count; ++i) {
        if (!intersectAabbPlane(box, planes[i])) {
            return false;
        }
    }
    return true;
}

// Returns whether the ray meets the box at or past limit, storing the entry distance on a hit.
bool intersectRayAabbDistance(const Ray& ray, const Aabb& box, float& distance, float limit = 0.0f);

// Returns whether the ray meets the box ahead of its origin (or starts inside it).
inline bool intersectRayAabb(const Ray& ray, const Aabb& box) {
    float distance;
    return intersectRayAabbDistance(ray, box, distance, 0.0f);
}

// Returns whether the ray meets either side of (a, b, c) at or past limit; u, v weigh b and c.
bool intersectRayTriangleUV(const Ray& ray, const Vec3& a, const Vec3& b, const Vec3& c, float& distance, float& u,
                            float& v, float limit = 0.0f);

// Returns whether the ray meets either side of (a, b, c) at or past limit, storing the distance.
bool intersectRayTriangle(const Ray& ray, const Vec3& a, const Vec3& b, const Vec3& c, float& distance,
                          float limit = 0.0f);

// Returns whether the nearer surface crossing lies at or past limit (negative from inside).
bool intersectRaySphere(const Ray& ray, const Sphere& sphere, float& distance, float limit = 0.0f);

// Returns false for a ray parallel to the plane, else stores the signed distance (may be < 0).
bool intersectRayPlane(const Ray& ray, const Plane& plane, float& distance);

// Computes p's weights for a, b and c in the coordinate plane of the largest projection.
void computeBarycentric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, float& wa, float& wb, float& wc);

// Returns whether p's projection lies in the triangle (a, b, c), edges included.
bool isPointInTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p);

} // namespace core
