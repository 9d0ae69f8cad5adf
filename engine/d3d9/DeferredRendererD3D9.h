#pragma once

#include "engine/DeferredSettings.h"

#include "core/src/Array.h"
#include "core/src/Mat4.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {
class BaseTexture;
class DepthBuffer;
class Device;
class Texture2D;
class TextureCube;
} // namespace d3d

namespace engine {

class AmbientLightPassD3D9;
class BlurPassD3D9;
class CubeShadowRendererD3D9;
class LightEntity;
class LightPassD3D9;
class MeshEntity;
class RenderContextD3D9;
class RenderVisitor;
class RenderableTexture;
class Renderer;
class RenderableShaderD3D9;
class ShadowMapRendererD3D9;
struct TranslucentItem;

// The deferred pipeline of the Direct3D 9 renderer: the screen-sized geometry,
// glossiness, light and colour targets (half floats), the shadow maps of spot and
// directional lights and the cube shadow maps of point lights, the passes that fill
// them and the blur that softens spot shadow maps (from ShadowQuality 1 on). A frame
// runs the geometry pass (view-space normal and depth, specular colour and glossiness,
// into two targets at once), the light pass (every light added into the light
// buffer), the material pass (materials lit by the light buffer into the colour
// buffer, on the geometry pass's depth) and, after ambient occlusion and fog, the
// depth-sorted translucent pass. Every pass sets the states it needs, and binding a
// target first unbinds every sampler, so that no pass reads the texture it draws into.
class DeferredRendererD3D9 {
public:
    // The drawItem passes.
    enum Pass {
        PASS_GEOMETRY = 0,
        PASS_MATERIAL = 1,
        PASS_TRANSLUCENT = 2,
    };
    // The edge of the spot and cascade shadow maps and of the shadow depth buffer.
    static constexpr int SHADOW_MAP_SIZE = 1024;
    // The cube shadow size classes: powers of two from 1 to 512, cubes from 16 on.
    static constexpr int CUBE_CLASS_COUNT = 10;
    static constexpr int SMALLEST_CUBE = 16;

    // Builds the default surface shader, the light passes, the screen-sized targets of a
    // size (none while a side is 0) and the shadow resources; throws core::Exception or
    // d3d::Exception_D3DError when one cannot be made.
    DeferredRendererD3D9(RenderContextD3D9& context, RenderVisitor& visitor, int width, int height);
    // Releases everything it made.
    ~DeferredRendererD3D9();
    DeferredRendererD3D9(const DeferredRendererD3D9&) = delete;
    DeferredRendererD3D9& operator=(const DeferredRendererD3D9&) = delete;

    // Remakes the four screen-sized targets at a size, each made before the old one
    // goes; a size with a side of 0 or less (a minimised window) only deletes them, and
    // frames draw nothing until a real size comes.
    void resize(int width, int height);
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // Returns whether the screen-sized targets exist.
    bool hasTargets() const { return m_colourBuffer != nullptr; }
    // Sets the frame's depth-stencil buffer (not owned), of the targets' size.
    void setDepthBuffer(d3d::DepthBuffer* depthBuffer) { m_depthBuffer = depthBuffer; }
    // Copies the renderer's settings that the passes read (the viewport among them).
    void copySettings(const Renderer& renderer);
    // Returns the settings copied last.
    const DeferredSettings& getSettings() const { return m_settings; }

    // The passes of a frame over the visitor's lists, for the context's camera.
    void geometryPass();
    void lightPass();
    void materialPass();
    // Binds the colour buffer for the translucent pass and returns the frame's
    // translucent entities, farthest first.
    const core::Array<TranslucentItem>& beginTranslucent();
    // Draws a mesh entity's segments of a Pass: the opaque ones in the geometry and
    // material passes, the others in the translucent pass.
    void drawItem(MeshEntity& entity, int pass);

    // Return the targets (null while there are none).
    d3d::Texture2D* getGeometryBuffer() const { return m_geometryBuffer; }
    d3d::Texture2D* getGlossinessBuffer() const { return m_glossinessBuffer; }
    d3d::Texture2D* getLightBuffer() const { return m_lightBuffer; }
    d3d::Texture2D* getColourBuffer() const { return m_colourBuffer; }
    // Returns the format of the shadow cubes.
    D3DFORMAT getShadowFormat() const { return m_shadowFormat; }
    // Returns the spot and cascade shadow map and its blur partner.
    d3d::Texture2D* getShadowMap() const { return m_shadowMap; }
    d3d::Texture2D* getShadowMapTemp() const { return m_shadowMapTemp; }
    // Returns the cascade splits of a directional light for the context's camera: five
    // distances along its axis from its near distance to the light's shadow distance
    // (or the camera's far one when nearer), each cascade from split i to split i + 1.
    void computeCascadeSplits(LightEntity& light, float splits[5]) const;
    // Returns the cube of a size class, or null for the small classes.
    d3d::TextureCube* getShadowCube(int sizeClass) const { return m_cubeShadowMaps[sizeClass]; }
    CubeShadowRendererD3D9& getCubeShadows() { return *m_cubeShadows; }

    // Unbinds every texture sampler, then binds render target 0 (and 1, or none) with
    // the frame's depth buffer.
    void bindTargets(d3d::Texture2D* first, d3d::Texture2D* second);
    // Sets the context's viewport to the renderer's.
    void applyViewport();

private:
    // Binds the light buffer with the frame's depth buffer and the viewport.
    void restoreLightTarget();
    // Binds the colour buffer with the frame's depth buffer and the viewport, for depth
    // tests with a function and no depth writes.
    void beginColourPass(DWORD depthFunction);
    // Returns the shadow cube of a point light, rendering it first unless it is the
    // light's static map; null when the light casts no shadow.
    d3d::BaseTexture* preparePointShadow(LightEntity& light);
    // Adds a directional light, in four shadowed cascades when it casts shadows.
    void renderDirectionalLight(LightEntity& light);
    void deleteTargets();
    void release();

    RenderContextD3D9& m_context;
    RenderVisitor& m_visitor;
    int m_width;
    int m_height;
    DeferredSettings m_settings;
    D3DFORMAT m_shadowFormat;
    d3d::DepthBuffer* m_depthBuffer;
    d3d::Texture2D* m_colourBuffer;
    d3d::Texture2D* m_geometryBuffer;
    d3d::Texture2D* m_glossinessBuffer;
    d3d::Texture2D* m_lightBuffer;
    d3d::Texture2D* m_shadowMap;
    d3d::Texture2D* m_shadowMapTemp;
    d3d::DepthBuffer* m_shadowDepthBuffer;
    core::Array<d3d::TextureCube*> m_cubeShadowMaps;
    core::Array<d3d::TextureCube*> m_cubeShadowTemps;
    RenderableShaderD3D9* m_defaultShader;
    AmbientLightPassD3D9* m_ambientLight;
    LightPassD3D9* m_pointLight;
    LightPassD3D9* m_spotLight;
    LightPassD3D9* m_directionalLight;
    CubeShadowRendererD3D9* m_cubeShadows;
    ShadowMapRendererD3D9* m_spotShadows;
    ShadowMapRendererD3D9* m_cascadeShadows;
    BlurPassD3D9* m_blur;
};

// The states that every pass of the pipeline sets before it draws: the depth test
// (less or equal) and depth writes, additive blending (ONE plus ONE) or none, the
// stencil test on or off (its function and operations are the pass's own), the colour
// channels written and the cull mode. Alpha testing goes off and the fill is solid;
// the scissor test stays as it is.
struct PassStates {
    bool depthTest;
    bool depthWrite;
    bool additive;
    bool stencil;
    DWORD colourWrite;
    DWORD cull;
};
void applyPassStates(d3d::Device& device, const PassStates& states);

// Returns the Direct3D texture of a texture of this back end, or null (none, or another's).
d3d::BaseTexture* d3dTextureOf(RenderableTexture* texture);
// Writes a 4 by 4 matrix constant of that name into the bound vertex and pixel shaders,
// where each has it.
void setMatrixConstant(RenderContextD3D9& context, const char* name, const core::Mat4& m);
// Unbinds the texture of every pixel-shader sampler, so that a target bound next is
// never read while it is drawn into.
void unbindSamplers(d3d::Device& device);

} // namespace engine
