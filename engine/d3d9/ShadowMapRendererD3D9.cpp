/*
 * Draws a light's shadow casters into a 2-D map, sharing one depth buffer and one caster visitor
 * between all maps. Both render methods first call beginMap, then have m_casters gather the meshes
 * inside a set of culling planes, and pass that list to drawShadowCasters with the light's
 * matrices. A spot light uses a perspective view from its node; a cascade fits an orthographic box
 * around a slice of the camera's view. Each gather is drawn before the next one, so a method must
 * not use the visitor's list from an earlier map.
 */
#include "ShadowMapRendererD3D9.h"

#include "CubeShadowRendererD3D9.h"
#include "DeferredRendererD3D9.h"
#include "RenderContextD3D9.h"

#include "d3d/DepthBuffer.h"
#include "d3d/Texture.h"

#include "engine/Camera.h"
#include "engine/LightEntity.h"
#include "engine/Node.h"
#include "engine/ShadowMapVisitor.h"

#include "core/src/Frustum.h"

#include <cmath>

namespace engine {

namespace {

// A perspective projection needs a near distance above zero. The spot light's culling volume
// starts at 0 instead, so it is slightly larger than what is drawn.
const float SPOT_NEAR = 0.1f;
// How far toward the light a cascade's box reaches beyond the slice, so that casters
// between the light and the slice still throw their shadow into it.
const float CASTER_REACH = 20.0f;
const float FLT_MAXIMUM = 3.4028235e38f;

// Gives the light's local z axis in world space, which is the way its light travels: in light
// space the casters nearer the light have the lower z. A light without an owner gets the world's z
// axis.
core::Vec3 axisOf(const LightEntity& light) {
    Node* owner = light.getOwner();
    return owner ? owner->getLocalToWorldMatrix().basis.row[2] : core::Vec3(0.0f, 0.0f, 1.0f);
}

} // namespace

void cascadeSliceCorners(Camera& camera, float start, float end, core::Vec3 corners[8]) {
    const float ndc[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    const float nearDistance = camera.getNear();
    const core::Mat4x3& toWorld = camera.getLocalToWorldMatrix();
    for (int i = 0; i < 4; ++i) {
        // Unprojects a corner of the near plane (depth 0). The result is homogeneous and must be
        // divided by w before it is a view-space point.
        const core::Vec4 p = core::Vec4(ndc[i][0], ndc[i][1], 0.0f, 1.0f) * camera.getInverseProjectionMatrix();
        const core::Vec3 onNear(p.x / p.w, p.y / p.w, p.z / p.w);
        // In a perspective view the corner lies on a ray through the eye, so scaling slides it to
        // another distance: with near 0.5 and start 5 the factor is 10. The near distance must not
        // be zero.
        corners[i] = (onNear * (start / nearDistance)) * toWorld;
        corners[i + 4] = (onNear * (end / nearDistance)) * toWorld;
    }
}

ShadowMapRendererD3D9::ShadowMapRendererD3D9(RenderContextD3D9& context, d3d::DepthBuffer& depthBuffer,
                                             RenderableShaderD3D9& defaultShader)
    : m_context(context), m_depthBuffer(depthBuffer), m_defaultShader(defaultShader),
      m_casters(new ShadowMapVisitor) {}

ShadowMapRendererD3D9::~ShadowMapRendererD3D9() {}

void ShadowMapRendererD3D9::beginMap(d3d::Texture2D& target) {
    d3d::Device& device = m_context.getDevice();
    // Direct3D 9 does not allow a texture to be sampled while it is the render target, and the map
    // may still be bound from an earlier lighting draw.
    unbindSamplers(device);
    setShadowRenderStates(m_context);
    device.setTextureRenderTarget(0, &target, 0);
    device.setRenderTarget(1, nullptr);
    device.setDepthBuffer(&m_depthBuffer);
    // Setting render target 0 resets the viewport, so this follows it. It precedes the clear
    // because a clear only reaches the viewport.
    m_context.setViewport(0, 0, target.getWidth(), target.getHeight());
    device.clear(Color(255, 255, 255, 255), d3d::Device::CLEAR_TARGET | d3d::Device::CLEAR_DEPTH);
}

void ShadowMapRendererD3D9::renderSpotShadowMap(LightEntity& light, d3d::Texture2D& target) {
    // Clearing comes before the checks, so a light that cannot be rendered still leaves an empty
    // map instead of the previous contents.
    beginMap(target);
    Node* owner = light.getOwner();
    const float range = light.getLightRange();
    // Written as a negation so that a NaN range is rejected too; the division by range below
    // depends on this.
    if (!owner || !owner->getScene() || !(range > 0.0f)) {
        return;
    }
    core::Plane planes[6];
    core::computeSpotLightFrustum(planes, light.getSpotAngle(), 0.0f, range, owner->getLocalToWorldMatrix());
    m_casters->gather(owner->getScene(), planes, 6);
    const core::Mat4 view(owner->getWorldToLocalMatrix());
    const core::Mat4 viewProjection = view * core::Mat4::perspective(light.getSpotAngle(), 1.0f, SPOT_NEAR, range);
    // The inverse range scales distances into 0..1: with a range of 20, a caster 5 away gives 5 *
    // 0.05 = 0.25.
    drawShadowCasters(m_context, m_defaultShader, m_casters->getMeshEntities(), view, viewProjection,
                      owner->getLocalToWorldMatrix().translation, 1.0f / range, false, false);
}

void ShadowMapRendererD3D9::renderCascadeShadowMap(LightEntity& light, d3d::Texture2D& target,
                                                   core::Mat4& lightViewProjection, float start, float end) {
    beginMap(target);
    Node* owner = light.getOwner();
    Camera* camera = m_context.camera;
    // On this return lightViewProjection keeps the caller's value; only the map has been cleared.
    if (!owner || !owner->getScene() || !camera) {
        return;
    }
    core::Vec3 corners[8];
    cascadeSliceCorners(*camera, start, end, corners);
    const core::Mat4x3& toLight = owner->getWorldToLocalMatrix();
    // The box starts inside out, so the first corner sets both bounds on every axis.
    core::Vec3 low(FLT_MAXIMUM, FLT_MAXIMUM, FLT_MAXIMUM);
    core::Vec3 high(-FLT_MAXIMUM, -FLT_MAXIMUM, -FLT_MAXIMUM);
    for (const core::Vec3& corner : corners) {
        const core::Vec3 p = corner * toLight;
        low = core::Vec3(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
        high = core::Vec3(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
    }
    // Only the side facing the light grows: a slice from z 5 to 40 gives a box from -15 to 40.
    low.z -= CASTER_REACH;
    lightViewProjection = core::Mat4(toLight) * core::Mat4::orthographic(low, high);
    core::Plane planes[MAX_CASCADE_PLANES];
    const int count = computeCascadeCullingPlanes(light, *camera, start, end, planes);
    m_casters->gather(owner->getScene(), planes, count);
    // A cascade's view matrix is its whole view-projection: the depth is read in clip space.
    drawShadowCasters(m_context, m_defaultShader, m_casters->getMeshEntities(), lightViewProjection,
                      lightViewProjection, owner->getLocalToWorldMatrix().translation, 0.0f, true, false);
}

// Works in two steps: it keeps camera planes that no shadow can cross inward, then closes the open
// sides with planes extruded from the slice's outline along the light. Normals point inward.
int ShadowMapRendererD3D9::computeCascadeCullingPlanes(LightEntity& light, Camera& camera, float start, float end,
                                                      core::Plane planes[MAX_CASCADE_PLANES]) {
    int count = 0;
    const core::Vec3 toward = axisOf(light);
    const core::Plane* cameraPlanes = camera.getPlanes();
    for (int i = 0; i < 6; ++i) {
        // A caster outside such a plane throws its shadow further outside, so it can be culled. A
        // plane the light crosses inward is dropped, since casters beyond it can still shade the
        // slice.
        if (core::dot(cameraPlanes[i].normal, toward) < 0.0f) {
            planes[count++] = cameraPlanes[i];
        }
    }
    core::Vec3 c[8];
    cascadeSliceCorners(camera, start, end, c);
    // Faces in the order near, far, top, bottom, left, right, all wound the same way so that their
    // normals are comparable.
    static const int FACES[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}, {1, 5, 6, 2}};
    // Each edge lists its two corners, then the two faces that meet there: {0, 1, 0, 2} is the top
    // edge of the near ring, between the near and top faces.
    static const int EDGES[12][4] = {{0, 1, 0, 2}, {1, 2, 0, 5}, {2, 3, 0, 3}, {3, 0, 0, 4},
                                     {4, 5, 1, 2}, {5, 6, 1, 5}, {6, 7, 1, 3}, {7, 4, 1, 4},
                                     {0, 4, 2, 4}, {1, 5, 2, 5}, {2, 6, 3, 5}, {3, 7, 3, 4}};
    bool facing[6];
    for (int f = 0; f < 6; ++f) {
        const core::Vec3& c1 = c[FACES[f][1]];
        const core::Vec3& c2 = c[FACES[f][2]];
        const core::Vec3& c3 = c[FACES[f][3]];
        core::Vec3 normal = core::cross(c3 - c2, c1 - c2);
        normal.normalize();
        facing[f] = core::dot(normal, toward) > 0.0f;
    }
    // The midpoint of two diagonally opposite corners lies inside the slice, which makes it the
    // reference for turning planes inward.
    const core::Vec3 centre = (c[0] + c[6]) * 0.5f;
    for (const int* edge : EDGES) {
        // An edge is on the silhouette only when one of its faces looks along the light and the
        // other against it. The count test keeps writes within the array.
        if (facing[edge[2]] == facing[edge[3]] || count >= MAX_CASCADE_PLANES) {
            continue;
        }
        const core::Vec3& a = c[edge[0]];
        const core::Vec3& b = c[edge[1]];
        // An edge parallel to the light puts all three points on one line, which defines no plane.
        if (core::cross(b - a, toward).lengthSquared() == 0.0f) {
            continue;
        }
        core::Plane plane = core::Plane::fromPoints(a, b, a + toward);
        // Negating both the normal and d describes the same plane from its other side.
        if (plane.distance(centre) < 0.0f) {
            plane.normal = plane.normal * -1.0f;
            plane.d = -plane.d;
        }
        planes[count++] = plane;
    }
    return count;
}

} // namespace engine
