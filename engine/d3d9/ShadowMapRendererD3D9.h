#pragma once

#include "core/src/Mat4.h"
#include "core/src/Plane.h"
#include "core/src/Ref.h"

namespace d3d {
class DepthBuffer;
class Texture2D;
} // namespace d3d

namespace engine {

class Camera;
class LightEntity;
class RenderContextD3D9;
class RenderableShaderD3D9;
class ShadowMapVisitor;

// The 2-D shadow maps: a spot light's casters' distance from the light (over its range,
// with its square), and a directional light's cascade (the casters' depth in an
// orthographic projection that holds one slice of the camera's view).
class ShadowMapRendererD3D9 {
public:
    // The most planes a cascade's caster culling takes: six of the camera, and two for
    // each of at most six silhouette edges of the slice.
    static constexpr int MAX_CASCADE_PLANES = 18;

    // The depth buffer (at least as large as the maps) and the default surface shader
    // (for casters whose material has none) are not owned.
    ShadowMapRendererD3D9(RenderContextD3D9& context, d3d::DepthBuffer& depthBuffer,
                          RenderableShaderD3D9& defaultShader);
    ~ShadowMapRendererD3D9();
    ShadowMapRendererD3D9(const ShadowMapRendererD3D9&) = delete;
    ShadowMapRendererD3D9& operator=(const ShadowMapRendererD3D9&) = delete;

    // Renders a spot light's opaque casters within its cone into a map.
    void renderSpotShadowMap(LightEntity& light, d3d::Texture2D& target);
    // Renders the casters of the slice of the context camera's view from start to end
    // (distances along its axis) into a map, through the light's view and an
    // orthographic box around the slice; writes that view-projection.
    void renderCascadeShadowMap(LightEntity& light, d3d::Texture2D& target, core::Mat4& lightViewProjection,
                                float start, float end);
    // Fills the planes that bound where a caster can throw a shadow into the slice of a
    // camera's view from start to end, for a directional light: the camera's planes that
    // face away from the light, and the planes along the light through the slice's
    // silhouette edges. Returns their count.
    static int computeCascadeCullingPlanes(LightEntity& light, Camera& camera, float start, float end,
                                           core::Plane planes[MAX_CASCADE_PLANES]);

private:
    // Binds a map with the depth buffer and clears both to the farthest value.
    void beginMap(d3d::Texture2D& target);

    RenderContextD3D9& m_context;
    d3d::DepthBuffer& m_depthBuffer;
    RenderableShaderD3D9& m_defaultShader;
    core::ScopedPtr<ShadowMapVisitor> m_casters;
};

// Returns the corners of the slice of a camera's view from start to end in world
// space: the near ring (0 to 3), then the far ring (4 to 7), each top-left, top-right,
// bottom-right, bottom-left.
void cascadeSliceCorners(Camera& camera, float start, float end, core::Vec3 corners[8]);

} // namespace engine
