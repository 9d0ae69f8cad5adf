/*
 * Turns a view-projection matrix, or a spot light's angle, distances and transform, into planes
 * and corner points for culling. Points are row vectors multiplied from the left, so each clip
 * coordinate comes from a matrix column. The spot-light functions build points in local space,
 * with z along the view direction, and carry them to world space through m.
 */
#include "Frustum.h"

#include "Mat4.h"
#include "Mat4x3.h"
#include "Vec4.h"

#include <cmath>

namespace core {

Frustum Frustum::fromViewProjection(const Mat4& m) {
    Vec4 column[4];
    for (int j = 0; j < 4; ++j) {
        column[j] = Vec4(m.row[0][j], m.row[1][j], m.row[2][j], m.row[3][j]);
    }
    // A clip-space point (x, y, z, w) is inside when -w <= x <= w, -w <= y <= w and
    // 0 <= z <= w; each bound is a dot product of the world point with a column sum.
    const Vec4 clipPlanes[FRUSTUM_PLANE_COUNT] = {
        column[3] + column[0], column[3] - column[0], column[3] + column[1],
        column[3] - column[1], column[2],             column[3] - column[2],
    };
    Frustum frustum;
    for (int i = 0; i < FRUSTUM_PLANE_COUNT; ++i) {
        frustum.planes[i] = Plane(clipPlanes[i], false);
        // The clip vectors add their w to the dot product, whereas a Plane subtracts d, so the
        // sign flips.
        frustum.planes[i].d = -frustum.planes[i].d;
    }
    return frustum;
}

void computeSpotLightFrustum(Plane planes[6], float fov, float nearDistance, float farDistance, const Mat4x3& m) {
    // The fov is the full angle: 90 degrees at distance 10 gives h = 10. At distance 0 the corners
    // collapse into the apex and span no side planes.
    const float h = std::tan(fov * 0.5f) * farDistance;
    const Vec3 topLeft = Vec3(-h, h, farDistance) * m;
    const Vec3 topRight = Vec3(h, h, farDistance) * m;
    const Vec3 bottomRight = Vec3(h, -h, farDistance) * m;
    const Vec3 bottomLeft = Vec3(-h, -h, farDistance) * m;
    const Vec3& apex = m.translation;
    const Vec3& forward = m.basis.row[2];
    // The point order sets which way the normal faces; swapping two points would turn the plane
    // outward.
    planes[0] = Plane::fromPoints(apex, topRight, topLeft);
    planes[1] = Plane::fromPoints(apex, bottomRight, topRight);
    planes[2] = Plane::fromPoints(apex, bottomLeft, bottomRight);
    planes[3] = Plane::fromPoints(apex, topLeft, bottomLeft);
    planes[4] = Plane(forward, dot(forward, apex + forward * nearDistance));
    planes[5] = Plane(-forward, dot(-forward, apex + forward * farDistance));
}

void computeFrustumCorners(Vec3 corners[8], float fov, float nearDistance, float farDistance, const Mat4x3& m) {
    const float t = std::tan(fov * 0.5f);
    const float distances[2] = {nearDistance, farDistance};
    for (int k = 0; k < 2; ++k) {
        const float z = distances[k];
        const float h = t * z;
        corners[4 * k + 0] = Vec3(-h, h, z) * m;
        corners[4 * k + 1] = Vec3(h, h, z) * m;
        corners[4 * k + 2] = Vec3(h, -h, z) * m;
        corners[4 * k + 3] = Vec3(-h, -h, z) * m;
    }
}

} // namespace core
