/*
 * Keeps a light's settings and derives its world bounds and debug outline from its type, range and
 * cone angle. The type is fixed at construction and decides whether the light is unbounded. Bounds
 * are worked out afresh from the owner's world matrix on request, so the setters that change the
 * shape only mark the spatial entry dirty. Shadow map rendering is handed to the active renderer.
 */
#include "LightEntity.h"

#include "RenderableTexture.h"
#include "Renderer.h"

#include "core/src/Exception.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"

#include <cmath>

namespace engine {

namespace {

const Color LIGHT_OUTLINE = Color::fromWord(0xFF00FFFFu);

} // namespace

LightEntity::LightEntity(int lightType)
    : RenderEntity(RENDER_ENTITY_LIGHT), m_lightType(lightType), m_colour(1.0f, 1.0f, 1.0f), m_range(1.0f),
      m_spotAngle(1.5707963f), m_spotSharpness(0.0f), m_castShadow(false), m_maxShadowDistance(100000.0f),
      m_shadowMapSize(256), m_primary(false) {
    // These two types get only the zero box from getWorldBounds, so the two type tests must stay
    // in step.
    setUnbounded(lightType == LIGHT_AMBIENT || lightType == LIGHT_DIRECTIONAL);
}

LightEntity::~LightEntity() { m_staticShadowMap.release(); }

LightEntity* LightEntity::copy() const {
    // The scoped pointer frees the half-filled copy if a later step throws; release then hands it
    // to the caller.
    core::ScopedPtr<LightEntity> light(new LightEntity(m_lightType));
    light->m_colour = m_colour;
    light->m_range = m_range;
    light->m_spotAngle = m_spotAngle;
    light->m_spotSharpness = m_spotSharpness;
    light->m_castShadow = m_castShadow;
    light->m_maxShadowDistance = m_maxShadowDistance;
    light->m_shadowMapSize = m_shadowMapSize;
    light->m_staticShadowMap = m_staticShadowMap;
    light->m_primary = m_primary;
    light->copyDrawSettings(*this);
    return light.release();
}

void LightEntity::setLightRange(float range) {
    m_range = range;
    markSpatialDirty();
}

void LightEntity::setSpotAngle(float angle) {
    m_spotAngle = angle;
    markSpatialDirty();
}

void LightEntity::setStaticShadowMap(RenderableTexture* texture) { m_staticShadowMap = texture; }

RenderableTexture* LightEntity::renderStaticShadowMap(int size, float blurAngle, int unused) {
    Renderer* renderer = Renderer::getActive();
    if (!renderer) {
        throw core::Exception("no active renderer");
    }
    // The returned map is not assigned to m_staticShadowMap here; setStaticShadowMap does that.
    return renderer->renderStaticShadowMap(this, size, blurAngle, unused);
}

core::Aabb LightEntity::getWorldBounds() const {
    switch (m_lightType) {
    case LIGHT_POINT: {
        // Only the translation is used, so the node's rotation and scale leave the cube unchanged.
        const core::Vec3& centre = ownerWorldMatrix().translation;
        const core::Vec3 reach(m_range, m_range, m_range);
        return core::Aabb(centre - reach, centre + reach);
    }
    case LIGHT_SPOT: {
        // Half the cone's width at full range: the default right angle with range 10 gives
        // tan(45°) * 10 = 10, so the local box runs from (-10, -10, 0) to (10, 10, 10).
        const float c = std::tan(m_spotAngle * 0.5f) * m_range;
        return core::transformAabb(core::Aabb(core::Vec3(-c, -c, 0.0f), core::Vec3(c, c, m_range)),
                                   ownerWorldMatrix());
    }
    default: return core::Aabb();
    }
}

void LightEntity::debugDraw(DebugDrawSink& sink) const {
    if (m_lightType != LIGHT_POINT && m_lightType != LIGHT_SPOT) {
        return;
    }
    const core::Mat4x3& world = ownerWorldMatrix();
    const core::Vec3& p = world.translation;
    sink.drawLine(p - core::Vec3(0.5f, 0.0f, 0.0f), p + core::Vec3(0.5f, 0.0f, 0.0f), LIGHT_OUTLINE);
    sink.drawLine(p - core::Vec3(0.0f, 0.5f, 0.0f), p + core::Vec3(0.0f, 0.5f, 0.0f), LIGHT_OUTLINE);
    sink.drawLine(p - core::Vec3(0.0f, 0.0f, 0.5f), p + core::Vec3(0.0f, 0.0f, 0.5f), LIGHT_OUTLINE);
    if (m_lightType == LIGHT_POINT) {
        sink.drawSphere(p, m_range, LIGHT_OUTLINE, 6);
    } else {
        sink.drawFrustum(world, m_spotAngle, 1.0f, 0.1f, m_range, LIGHT_OUTLINE);
    }
}

} // namespace engine
