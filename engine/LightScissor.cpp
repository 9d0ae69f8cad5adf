#include "LightScissor.h"

#include "core/src/Vec4.h"

#include <cmath>

namespace engine {

namespace {

// Narrows [low, high) of one screen axis to the sphere's tangent planes through the
// other camera axis. a is the light's coordinate on this axis, zPrime its negated view
// depth (the tangent maths is worked in a camera looking down -z), focal the
// projection's focal length on this axis and size the viewport's pixels on it.
void narrowAxis(float a, float zPrime, float radius, float focal, int size, int& low, int& high) {
    const float s2 = a * a + zPrime * zPrime;
    const float r2 = radius * radius;
    const float d = r2 * a * a - s2 * (r2 - zPrime * zPrime);
    if (d < 0.0f || s2 <= 0.0f) {
        return;
    }
    const float root = std::sqrt(d);
    for (int k = 0; k < 2; ++k) {
        const float n = (radius * a + (k == 0 ? root : -root)) / s2;
        const float nz = (radius - n * a) / zPrime;
        const float pz = (s2 - r2) / (zPrime - (nz / n) * a);
        if (!(pz < 0.0f)) {
            continue;  // the tangent point is behind the camera (or the maths degenerated)
        }
        float edge = ((nz * focal / n) + 1.0f) * static_cast<float>(size) * 0.5f;
        if (edge != edge) {
            continue;
        }
        // Pixels beyond the viewport mean the same as its edge plus one; clamping first
        // keeps the conversion to int defined for planes that project near infinity.
        const float limit = static_cast<float>(size) + 1.0f;
        edge = edge < -1.0f ? -1.0f : (edge > limit ? limit : edge);
        const int pixel = static_cast<int>(edge);
        const float pa = -pz * nz / n;
        if (pa < a) {
            low = pixel > low ? pixel : low;
        } else {
            high = pixel < high ? pixel : high;
        }
    }
}

} // namespace

LightScissor computeLightScissor(const core::Mat4& inverseProjection, const core::Vec3& viewPosition, float radius,
                                 int viewportWidth, int viewportHeight) {
    core::Vec4 corner = core::Vec4(1.0f, 1.0f, 0.0f, 1.0f) * inverseProjection;
    const float w = corner.w;
    const float focalX = (corner.z / w) / (corner.x / w);
    const float focalY = (corner.z / w) / (corner.y / w);

    LightScissor r = {0, viewportWidth, 0, viewportHeight, 0};
    const float zPrime = -viewPosition.z;
    if (zPrime != 0.0f) {
        narrowAxis(viewPosition.x, zPrime, radius, focalX, viewportWidth, r.left, r.right);
        narrowAxis(viewPosition.y, zPrime, radius, focalY, viewportHeight, r.low, r.high);
    }
    const int width = r.right - r.left > 0 ? r.right - r.left : 0;
    const int height = r.high - r.low > 0 ? r.high - r.low : 0;
    r.area = width * height;
    if (r.area <= 0 || r.left >= viewportWidth || r.low >= viewportHeight) {
        r.area = 0;
    }
    return r;
}

} // namespace engine
