#pragma once

#include "Aabb.h"
#include "Intersection.h"
#include "Plane.h"
#include "Sphere.h"
#include "Vec3.h"

namespace core {

struct Mat4;
struct Mat4x3;

// The indices of a frustum's planes.
enum FrustumPlane {
    FRUSTUM_LEFT = 0,
    FRUSTUM_RIGHT = 1,
    FRUSTUM_BOTTOM = 2,
    FRUSTUM_TOP = 3,
    FRUSTUM_NEAR = 4,
    FRUSTUM_FAR = 5,
    FRUSTUM_PLANE_COUNT = 6,
};

// A culling volume of six inward-facing planes (left, right, bottom, top, near, far);
// a point is inside when its signed distance to every plane is >= 0. The box and sphere
// tests are conservative near the frustum's corners and edges.
struct Frustum {
    Plane planes[FRUSTUM_PLANE_COUNT];

    // Returns the normalized planes of a view-projection's clip volume (depth 0 to 1).
    static Frustum fromViewProjection(const Mat4& viewProjection);

    // Returns whether the point lies inside or on the boundary.
    bool contains(const Vec3& p) const {
        for (const Plane& plane : planes) {
            if (plane.distance(p) < 0.0f) {
                return false;
            }
        }
        return true;
    }
    // Returns whether the box may be inside (no plane has it wholly behind).
    bool intersects(const Aabb& box) const { return intersectAabbPlanes(box, planes, FRUSTUM_PLANE_COUNT); }
    // Returns whether the sphere may be inside (no plane has it wholly behind).
    bool intersects(const Sphere& sphere) const {
        for (const Plane& plane : planes) {
            if (plane.distance(sphere.center) < -sphere.radius) {
                return false;
            }
        }
        return true;
    }
};

// The spot-light volume is a square pyramid with its apex at m's translation looking
// along m's row 2. Its planes come in the order: the sides toward local +y, +x, -y and
// -x (unit normals), then near and far (normals of row 2's length). The corners are
// the near rectangle's (-,+), (+,+), (+,-), (-,-) in local (x, y), then the far one's.

// Computes the six inward planes of a spot light's pyramid cut at the two distances.
void computeSpotLightFrustum(Plane planes[6], float fov, float nearDistance, float farDistance, const Mat4x3& m);

// Computes the eight corners of the same pyramid cut at the two distances.
void computeFrustumCorners(Vec3 corners[8], float fov, float nearDistance, float farDistance, const Mat4x3& m);

} // namespace core
