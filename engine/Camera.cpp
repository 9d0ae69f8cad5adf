/*
 * Keeps a projection with its inverse and derives the view-projection and the frustum planes from
 * it on demand. Moving the node or replacing the projection only raises two stale flags; the
 * getters recompute when they find theirs raised. Vectors are rows multiplied from the left, so a
 * world point passes through the view matrix first, then the projection.
 */
#include "Camera.h"

#include "CameraControls.h"

#include "core/src/Assert.h"
#include "core/src/Frustum.h"

#include <cmath>

namespace engine {

namespace {

// Returns column j of a matrix as a vector.
core::Vec4 column(const core::Mat4& m, int j) { return core::Vec4(m.row[0][j], m.row[1][j], m.row[2][j], m.row[3][j]); }

} // namespace

Camera::Camera(float fov, float aspect, float nearDistance, float farDistance)
    : m_projection(core::Mat4::perspective(fov, aspect, nearDistance, farDistance)), m_viewProjectionStale(true),
      m_near(0.0f), m_far(0.0f), m_planesStale(true) {
    // inverse() works in place, so the projection is copied first.
    m_inverseProjection = m_projection;
    m_inverseProjection.inverse();
}

Camera::~Camera() {
    // A controller holds its camera by a plain pointer; it must not steer a freed one.
    for (CameraControls* controls : cameraControlsList) {
        if (controls->getCamera() == this) {
            controls->setCamera(nullptr);
        }
    }
}

void Camera::setProjectionMatrix(const core::Mat4& projection) {
    m_projection = projection;
    m_inverseProjection = projection;
    m_inverseProjection.inverse();
    m_viewProjectionStale = true;
    m_planesStale = true;
}

void Camera::onTransformChanged() {
    m_viewProjectionStale = true;
    m_planesStale = true;
}

void Camera::refreshViewProjection() {
    m_viewProjection = core::Mat4(getWorldToLocalMatrix()) * m_projection;
    m_inverseViewProjection = m_viewProjection;
    m_inverseViewProjection.inverse();
    m_viewProjectionStale = false;
}

const core::Mat4& Camera::getViewProjectionMatrix() {
    if (m_viewProjectionStale) {
        refreshViewProjection();
    }
    return m_viewProjection;
}

const core::Mat4& Camera::getInverseViewProjectionMatrix() {
    if (m_viewProjectionStale) {
        refreshViewProjection();
    }
    return m_inverseViewProjection;
}

void Camera::refreshPlanes() {
    const core::Frustum frustum = core::Frustum::fromViewProjection(getViewProjectionMatrix());
    for (int i = 0; i < 6; ++i) {
        m_planes[i] = frustum.planes[i];
    }
    // With row vectors, clip z comes from column 2 and clip w from column 3; z = 0 is the near
    // plane and z = w the far one, each offset divided by its normal's length. Columns (0, 0, 1.5,
    // -1.5) and (0, 0, 1, 0) give near 1.5 / 1.5 = 1 and far 1.5 / 0.5 = 3.
    const core::Vec4 c2 = column(m_projection, 2);
    const core::Vec4 c3 = column(m_projection, 3);
    m_near = -(c2.w / c2.xyz().length());
    m_far = (c3.w - c2.w) / (c3.xyz() - c2.xyz()).length();
    m_planesStale = false;
}

core::Vec4 Camera::getPlane(int i) {
    CORE_ASSERT(i >= 0 && i < 6);
    const core::Plane& plane = getPlanes()[i];
    return core::Vec4(plane.normal, plane.d);
}

const core::Plane* Camera::getPlanes() {
    if (m_planesStale) {
        refreshPlanes();
    }
    return m_planes;
}

float Camera::getNear() {
    // Called for its side effect: refreshPlanes is what computes m_near.
    getPlanes();
    return m_near;
}

float Camera::getFar() {
    getPlanes();
    return m_far;
}

core::Ray Camera::getViewRay(const core::Vec2& point) {
    // Maps the viewport to clip space with y flipped, so (0, 0) becomes (-1, 1); z = 0 picks the
    // point on the near plane.
    core::Vec4 v(2.0f * point.x - 1.0f, -(2.0f * point.y - 1.0f), 0.0f, 1.0f);
    v *= m_inverseProjection;
    core::Vec3 direction = v.xyz() / v.w;
    direction.normalize();
    return core::Ray(core::Vec3(), direction);
}

core::Ray Camera::getWorldRay(const core::Vec2& point) {
    const core::Ray view = getViewRay(point);
    const core::Mat4x3& world = getLocalToWorldMatrix();
    return core::Ray(world.translation, view.direction * world.basis);
}

core::Vec3 Camera::projectWorldPoint(const core::Vec3& point) {
    const core::Vec4 v = core::Vec4(point, 1.0f) * getViewProjectionMatrix();
    // A point behind the eye has a negative w, and the threshold also keeps the divisions away
    // from zero.
    if (v.w > 1e-6f) {
        return core::Vec3(v.x / v.w * 0.5f + 0.5f, 0.5f - v.y / v.w * 0.5f, v.z / v.w);
    }
    return core::Vec3(0.0f, 0.0f, -1.0f);
}

} // namespace engine
