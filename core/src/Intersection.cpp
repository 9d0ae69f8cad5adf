#include "Intersection.h"

#include <cfloat>
#include <cmath>

namespace core {

namespace {

// Below this size a direction component counts as parallel to its slab.
const float PARALLEL_EPSILON = 0.000001f;
// Rays whose incidence cosine on a triangle is below this count as edge-on.
const float EDGE_ON_EPSILON = 0.00001f;

// Returns twice the signed area of the 2-D triangle (p, q, r).
float signedArea2(float px, float py, float qx, float qy, float rx, float ry) {
    return (qx - px) * (ry - py) - (rx - px) * (qy - py);
}

} // namespace

bool intersectRayAabbDistance(const Ray& ray, const Aabb& box, float& distance, float limit) {
    float tmin = limit;
    float tmax = FLT_MAX;
    for (int i = 0; i < 3; ++i) {
        const float origin = ray.origin[i];
        const float direction = ray.direction[i];
        if (std::fabs(direction) < PARALLEL_EPSILON) {
            if (origin < box.min[i] || origin > box.max[i]) {
                return false;
            }
            continue;
        }
        const float inverse = 1.0f / direction;
        float t1 = (box.min[i] - origin) * inverse;
        float t2 = (box.max[i] - origin) * inverse;
        if (t1 > t2) {
            const float t = t1;
            t1 = t2;
            t2 = t;
        }
        tmin = t1 > tmin ? t1 : tmin;
        tmax = t2 < tmax ? t2 : tmax;
        if (tmax < tmin) {
            return false;
        }
    }
    distance = tmin;
    return true;
}

bool intersectRayTriangleUV(const Ray& ray, const Vec3& a, const Vec3& b, const Vec3& c, float& distance, float& u,
                            float& v, float limit) {
    const Vec3 e1 = b - a;
    const Vec3 e2 = c - a;
    const Vec3 p = cross(ray.direction, e2);
    const float det = dot(e1, p);
    // det is the incidence cosine times |e1 x e2| for a unit direction. The edge-on band
    // scales with the triangle so that small triangles seen head-on are not missed; for a
    // triangle with |e1 x e2| = 1 it is the plain band of +-1e-5.
    const float band = EDGE_ON_EPSILON * cross(e1, e2).length();
    if ((det > -band && det < band) || det == 0.0f) {
        return false;
    }
    const float invDet = 1.0f / det;
    const Vec3 s = ray.origin - a;
    u = dot(s, p) * invDet;
    if (u < 0.0f || u > 1.0f) {
        return false;
    }
    const Vec3 q = cross(s, e1);
    v = dot(ray.direction, q) * invDet;
    if (v < 0.0f || u + v > 1.0f) {
        return false;
    }
    distance = dot(e2, q) * invDet;
    return distance >= limit;
}

bool intersectRayTriangle(const Ray& ray, const Vec3& a, const Vec3& b, const Vec3& c, float& distance, float limit) {
    float u;
    float v;
    return intersectRayTriangleUV(ray, a, b, c, distance, u, v, limit);
}

bool intersectRaySphere(const Ray& ray, const Sphere& sphere, float& distance, float limit) {
    const Vec3 m = ray.origin - sphere.center;
    const float c = dot(m, m) - sphere.radius * sphere.radius;
    const float b = dot(ray.direction, m);
    if (c > 0.0f && b > 0.0f) {
        return false;  // outside and pointing away
    }
    const float disc = b * b - c;
    if (disc < 0.0f) {
        return false;
    }
    distance = -b - std::sqrt(disc);
    return distance >= limit;
}

bool intersectRayPlane(const Ray& ray, const Plane& plane, float& distance) {
    const float denom = dot(plane.normal, ray.direction);
    if (denom == 0.0f) {
        return false;
    }
    distance = -plane.distance(ray.origin) / denom;
    return true;
}

void computeBarycentric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, float& wa, float& wb, float& wc) {
    const Vec3 n = cross(b - a, c - a);
    const float nx = std::fabs(n.x);
    const float ny = std::fabs(n.y);
    const float nz = std::fabs(n.z);
    // Keep the two axes other than the normal's dominant one; ties drop x, then y.
    int i = 0;
    int j = 1;
    if (nx >= ny && nx >= nz) {
        i = 1;
        j = 2;
    } else if (ny >= nz) {
        i = 0;
        j = 2;
    }
    const float whole = signedArea2(a[i], a[j], b[i], b[j], c[i], c[j]);
    wa = signedArea2(p[i], p[j], b[i], b[j], c[i], c[j]) / whole;
    wb = signedArea2(a[i], a[j], p[i], p[j], c[i], c[j]) / whole;
    wc = 1.0f - wa - wb;
}

bool isPointInTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p) {
    float wa;
    float wb;
    float wc;
    computeBarycentric(a, b, c, p, wa, wb, wc);
    return wb >= 0.0f && wc >= 0.0f && wb + wc <= 1.0f;
}

} // namespace core
