#pragma once

#include "RenderEntity.h"

#include "core/src/Ref.h"
#include "core/src/Vec3.h"

namespace engine {

class RenderableTexture;

// The light types.
enum LightType {
    LIGHT_AMBIENT = 0,
    LIGHT_DIRECTIONAL = 1,
    LIGHT_POINT = 2,
    LIGHT_SPOT = 3,
};

// A render entity that lights the scene. Ambient and directional lights reach
// everything and are unbounded; point and spot lights are bounded by their range (a
// spot light's cone opens along its node's +z axis).
class LightEntity : public RenderEntity {
public:
    // Makes a white light of a LightType with range 1, a right-angled spot cone and no shadow.
    explicit LightEntity(int lightType);
    // Releases the static shadow map.
    ~LightEntity() override;
    // Returns a new unowned entity with every setting, sharing the static shadow map.
    LightEntity* copy() const;

    // Returns the LightType.
    int getLightType() const { return m_lightType; }
    // Returns or sets the colour (three floats).
    const core::Vec3& getColor() const { return m_colour; }
    void setColor(const core::Vec3& colour) { m_colour = colour; }
    // Returns or sets the radius of a point light or the reach of a spot light; setting
    // queues the spatial entry, since the bounds follow it.
    float getLightRange() const { return m_range; }
    void setLightRange(float range);
    // Returns or sets the spot light's full cone angle in radians (queues the entry too).
    float getSpotAngle() const { return m_spotAngle; }
    void setSpotAngle(float angle);
    // Returns or sets how sharply the spot light's edge falls off.
    float getSpotSharpness() const { return m_spotSharpness; }
    void setSpotSharpness(float sharpness) { m_spotSharpness = sharpness; }
    // Returns or sets whether the light casts a shadow.
    bool getCastShadow() const { return m_castShadow; }
    void setCastShadow(bool on) { m_castShadow = on; }
    // Returns or sets the distance beyond which no shadow is drawn.
    float getMaxShadowDistance() const { return m_maxShadowDistance; }
    void setMaxShadowDistance(float distance) { m_maxShadowDistance = distance; }
    // Returns or sets the shadow map's side in pixels (not validated).
    int getShadowMapSize() const { return m_shadowMapSize; }
    void setShadowMapSize(int size) { m_shadowMapSize = size; }
    // Returns or sets the shadow map rendered once for static casters (or none).
    RenderableTexture* getStaticShadowMap() const { return m_staticShadowMap.get(); }
    void setStaticShadowMap(RenderableTexture* texture);
    // Returns or sets whether the light is the scene's main light.
    bool getPrimaryLight() const { return m_primary; }
    void setPrimaryLight(bool on) { m_primary = on; }

    // Asks the active renderer to render the light's static shadow map and returns it
    // (null when the renderer makes none); throws core::Exception "no active renderer".
    RenderableTexture* renderStaticShadowMap(int size, float blurAngle, int unused);

    // Returns a point light's cube of its range around the node, a spot light's cone
    // box under the node's world matrix, and the zero box for the other types.
    core::Aabb getWorldBounds() const override;
    // Queues a cross at the light and its sphere (point) or cone outline (spot).
    void debugDraw(DebugDrawSink& sink) const override;

private:
    int m_lightType;
    core::Vec3 m_colour;
    float m_range;
    float m_spotAngle;
    float m_spotSharpness;
    bool m_castShadow;
    float m_maxShadowDistance;
    int m_shadowMapSize;
    core::Ref<RenderableTexture> m_staticShadowMap;
    bool m_primary;
};

} // namespace engine
