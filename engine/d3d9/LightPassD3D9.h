#pragma once

#include "core/src/Mat4.h"
#include "core/src/Vec3.h"

namespace d3d {
class BaseTexture;
class PixelShader;
class Texture2D;
class VertexShader;
} // namespace d3d

namespace engine {

class Camera;
class LightEntity;
class RenderContextD3D9;
class RenderableMeshD3D9;

// Ambient light: its colour added into the light buffer wherever there is a surface.
class AmbientLightPassD3D9 {
public:
    // Compiles "ambientlight_vs" and "ambientlight_ps" of "shaders/d3d9/lights.hlsl".
    explicit AmbientLightPassD3D9(RenderContextD3D9& context);
    ~AmbientLightPassD3D9();
    AmbientLightPassD3D9(const AmbientLightPassD3D9&) = delete;
    AmbientLightPassD3D9& operator=(const AmbientLightPassD3D9&) = delete;

    // Adds the light over the bound light buffer (additive, no depth or stencil test).
    void render(LightEntity& light, d3d::Texture2D& geometryBuffer);

private:
    RenderContextD3D9& m_context;
    d3d::VertexShader* m_vertex;
    d3d::PixelShader* m_pixel;
};

// The screen-space pass of one kind of light ("pointlight", "spotlight" or "dirlight" programs of
// "shaders/d3d9/lights.hlsl", with and without a shadow) and the stencil volume
// programs that limit it. Draws into the bound light buffer, additively.
class LightPassD3D9 {
public:
    // Compiles "<kind>_vs", "<kind>_ps", "<kind>_shadow_ps", "stencil_vs" and "stencil_ps".
    LightPassD3D9(RenderContextD3D9& context, const char* kind);
    ~LightPassD3D9();
    LightPassD3D9(const LightPassD3D9&) = delete;
    LightPassD3D9& operator=(const LightPassD3D9&) = delete;

    // Adds a point light, shadowed by a cube or not, limited to the pixels its sphere
    // reaches: by the scissor rectangle, and by the stencil flags of its sphere when
    // the sphere lies before the far plane. Nothing is drawn when it reaches no pixel.
    void renderPointLight(LightEntity& light, d3d::Texture2D& geometryBuffer, d3d::Texture2D& glossinessBuffer,
                          d3d::BaseTexture* shadowCube, int x, int y, int width, int height);
    // Adds a spot light, shadowed by a map or not, limited to the pixels inside its
    // cone by the stencil flags of the cone.
    void renderSpotLight(LightEntity& light, d3d::Texture2D& geometryBuffer, d3d::Texture2D& glossinessBuffer,
                         d3d::Texture2D* shadowMap);
    // Adds a directional light: without a map over the whole viewport, with one to the
    // surfaces of one cascade, from start to end along the camera's axis, shadowed by
    // the map that the light's view-projection drew. Clears the stencil afterwards.
    void renderDirectionalLight(LightEntity& light, d3d::Texture2D& geometryBuffer, d3d::Texture2D& glossinessBuffer,
                                d3d::Texture2D* shadowMap, const core::Mat4& lightViewProjection, float start,
                                float end);
    // Flag in the stencil (1) the pixels whose surface lies inside a point light's
    // sphere or a spot light's cone.
    void drawPointStencil(LightEntity& light);
    void drawSpotStencil(LightEntity& light);
    // Limits drawing to the pixels that a sphere of a radius around a view-space
    // position reaches in a viewport (no scissor when that is all of it); returns their
    // area, 0 when it reaches none.
    int setLightScissor(Camera& camera, const core::Vec3& viewPosition, float radius, int x, int y, int width,
                        int height);

private:
    void release();
    // Draws a light volume (a default mesh through a transform) into the stencil.
    void drawVolumeStencil(RenderableMeshD3D9& volume, const core::Mat4& transform);
    // Sets the stencil test that lights only the flagged pixels and resets their flags.
    void useVolumeStencil();
    // Makes a light program current with the constants every screen-space light reads.
    void beginScreenLight(d3d::PixelShader* pixel, LightEntity& light, d3d::Texture2D& geometryBuffer,
                          d3d::Texture2D& glossinessBuffer);

    RenderContextD3D9& m_context;
    d3d::VertexShader* m_lightVertex;
    d3d::PixelShader* m_lightPixel;
    d3d::PixelShader* m_shadowPixel;
    d3d::VertexShader* m_stencilVertex;
    d3d::PixelShader* m_stencilPixel;
};

// Returns the texture-space bias of a shadow map of a size: clip x and y to texture
// coordinates, moved by half a texel.
core::Mat4 shadowTextureBias(int width, int height);

// Sets the states of additive full-screen light drawing: no depth writes, blending ONE
// plus ONE, no alpha test, every colour channel, solid fill, no culling; the depth
// test on or off, stencil off.
void setAdditiveLightStates(RenderContextD3D9& context, bool depthTest);

} // namespace engine
