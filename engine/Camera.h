#pragma once

#include "Node.h"

#include "core/src/Mat4.h"
#include "core/src/Plane.h"
#include "core/src/Ray.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"

namespace engine {

// A node with a projection: its view transform is the node's world-to-local matrix.
// The view-projection with its inverse, and the frustum planes with the near and far
// distances, are cached and refreshed when read after the node moved or the projection
// changed.
class Camera : public Node {
public:
    // Makes a camera with a left-handed perspective (fov across x in radians, aspect
    // height over width, near and far distances), placed at the origin.
    Camera(float fov, float aspect, float nearDistance, float farDistance);
    // Releases the camera from every camera controller that steers it.
    ~Camera() override;

    // Replaces the projection (and its inverse).
    void setProjectionMatrix(const core::Mat4& projection);
    // Returns the projection or its inverse.
    const core::Mat4& getProjectionMatrix() const { return m_projection; }
    const core::Mat4& getInverseProjectionMatrix() const { return m_inverseProjection; }
    // Returns the view-projection (world to clip space) or its inverse.
    const core::Mat4& getViewProjectionMatrix();
    const core::Mat4& getInverseViewProjectionMatrix();

    // Returns frustum plane i (0 to 5: left, right, bottom, top, near, far) as (normal,
    // d), inward: a point p is inside when dot(normal, p) - d >= 0 for all six.
    core::Vec4 getPlane(int i);
    // Returns the six planes in that order, for frustum queries.
    const core::Plane* getPlanes();
    // Returns the near and far distances of the projection.
    float getNear();
    float getFar();

    // Returns the view-space ray through a viewport point (x 0 to 1 left to right, y 0 to
    // 1 top to bottom), from the eye with a unit direction.
    core::Ray getViewRay(const core::Vec2& point);
    // Returns the same ray in world space (the direction is not renormalized).
    core::Ray getWorldRay(const core::Vec2& point);
    // Returns a world point's viewport x and y (0 to 1, y downward) and depth (0 to 1),
    // or (0, 0, -1) for a point behind or at the eye.
    core::Vec3 projectWorldPoint(const core::Vec3& point);

protected:
    // Flags both caches stale.
    void onTransformChanged() override;

private:
    void refreshViewProjection();
    void refreshPlanes();

    core::Mat4 m_projection;
    core::Mat4 m_inverseProjection;
    core::Mat4 m_viewProjection;
    core::Mat4 m_inverseViewProjection;
    bool m_viewProjectionStale;
    core::Plane m_planes[6];
    float m_near;
    float m_far;
    bool m_planesStale;
};

} // namespace engine
