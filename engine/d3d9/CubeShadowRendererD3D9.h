#pragma once

#include "core/src/Array.h"
#include "core/src/Mat4.h"
#include "core/src/Ref.h"
#include "core/src/Vec3.h"

#include <cstdint>

namespace d3d {
class DepthBuffer;
class PixelShader;
class TextureCube;
class VertexShader;
} // namespace d3d

namespace engine {

class LightEntity;
class MeshEntity;
class RenderContextD3D9;
class RenderableShaderD3D9;
class ShadowMapVisitor;

// The cube shadow maps of point lights: the casters' distance from the light (over its
// range, with its square) rendered into the six faces of a cube, and the cone blur that
// softens a cube into another of the same size.
class CubeShadowRendererD3D9 {
public:
    // Compiles "blur_vs" and "blur_ps" of "shaders/d3d9/blur_cube_map.hlsl". The depth
    // buffer (at least as large as every cube drawn with it) and the default surface
    // shader (for casters whose material has none) are not owned.
    CubeShadowRendererD3D9(RenderContextD3D9& context, d3d::DepthBuffer& depthBuffer,
                           RenderableShaderD3D9& defaultShader);
    ~CubeShadowRendererD3D9();
    CubeShadowRendererD3D9(const CubeShadowRendererD3D9&) = delete;
    CubeShadowRendererD3D9& operator=(const CubeShadowRendererD3D9&) = delete;

    // Renders a light's opaque casters (only those marked for static shadows when asked)
    // into the faces of a cube; a face without casters holds 1 (nothing within range).
    // A depth buffer given replaces the shared one for this cube.
    void renderCubeShadowMap(LightEntity& light, d3d::TextureCube& cube, bool staticOnly,
                             d3d::DepthBuffer* depthBuffer = nullptr);
    // Blurs one cube into another of the same size, each texel averaging sixteen
    // directions within a cone of a full angle (radians) around its own.
    void blurCubeMap(d3d::TextureCube& source, d3d::TextureCube& target, float coneAngle);

private:
    RenderContextD3D9& m_context;
    d3d::DepthBuffer& m_depthBuffer;
    RenderableShaderD3D9& m_defaultShader;
    d3d::VertexShader* m_blurVertex;
    d3d::PixelShader* m_blurPixel;
    // The casters of one face, kept so that their room is not made again every frame.
    core::ScopedPtr<ShadowMapVisitor> m_casters;
};

// Draws the opaque segments of shadow casters (only those marked for static shadows
// when asked) through a light's view-projection, with their surface shader's caster
// programs (the default shader's when a material has none): the distance from the
// light's world position over its range, or with depthOnly the depth in the light's
// clip space (cascades). A caster program's view matrix takes the object into the
// light's view (its clip space for cascades), so that it can work out either without
// the world matrix and light position that the stock programs read.
void drawShadowCasters(RenderContextD3D9& context, RenderableShaderD3D9& fallback,
                       const core::Array<MeshEntity*>& casters, const core::Mat4& lightView,
                       const core::Mat4& lightViewProjection, const core::Vec3& lightPosition, float invRange,
                       bool depthOnly, bool staticOnly);

// Writes a square face of shadow texels (channels of 16 bits each, half floats or
// unsigned fractions) into a face of a smaller power-of-two edge, each texel the mean of
// the block of texels it covers. The mean of the stored moments over a block is what
// the shadow lookup filters toward anyway, so a coarse face keeps the block's mean
// distance and its spread rather than one direction's distance.
void averageShadowFace(const uint8_t* from, int fromPitch, int fromEdge, uint8_t* to, int toPitch, int toEdge,
                       int channels, bool halfFloats);

// Sets the states of shadow-map rendering: depth test and writes on (less or equal),
// no blending or alpha test, every colour channel, no stencil or scissor, solid fill.
void setShadowRenderStates(RenderContextD3D9& context);

} // namespace engine
