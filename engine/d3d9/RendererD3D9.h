#pragma once

#include "engine/Renderer.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {
class DepthBuffer;
class Direct3D;
class SwapChain;
class Texture2D;
} // namespace d3d

namespace engine {

class GraphicsD3D9;
class ImmediateModeD3D9;
class ParticleRendererD3D9;
class RenderContextD3D9;
class RenderVisitor;
class RendererResourcesD3D9;

// The Direct3D 9 renderer (render engine "d3d9", the default): the device and its
// render context, the default resources, the particle renderer, the immediate-mode back
// end, the Graphics instance, the frame's depth buffer and, after the first resize, the
// swap chain that frames go to.
//
// Not built yet: drawing scenes (renderScene and renderStaticShadowMap throw, waiting
// for the deferred pipeline).
class RendererD3D9 : public Renderer {
public:
    // Makes the renderer the active one and creates Direct3D, whose failure passes on
    // (so that a machine without Direct3D 9 fails here).
    RendererD3D9();
    // Lets go of everything this renderer made while its device still exists, then
    // destroys the device and Direct3D.
    ~RendererD3D9() override;

    // Makes the device on the configured window, checks its capabilities (throwing
    // core::Exception with the first that fails), makes the default resources, the
    // particle renderer, the immediate-mode back end (registered with the front end)
    // and the frame's buffers, registers the "tga" texture converter and the "dds" mapping and
    // puts its Graphics in place.
    void init(const RendererConfig& config) override;
    // Leaves both strings empty.
    void getRendererInfo(RendererInfo& info) override;
    // Replaces the back-buffer-sized buffers and the swap chain by ones of the new size
    // (each made before the old one goes), keeping the bound render target (the new
    // swap chain's back buffer in place of the old one's) and the viewport.
    void resizeRenderBuffers(int width, int height) override;
    // Returns whether the device can draw now, resetting a lost device when it can be.
    bool isReadyToRender() override;
    void setRenderWindow(RenderWindow*) override {}
    // Begins the scene, binds the frame's target and depth buffer, sets the viewport's
    // size from the origin, clears the colour, zeroes the statistics and resets the
    // immediate-mode state to the frame's size.
    void beginRender() override;
    // Throws core::Exception: the Direct3D 9 scene pipeline is not built yet.
    void renderScene(Scene* scene, Camera* camera, RenderableTexture* target) override;
    // Throws core::Exception: the Direct3D 9 scene pipeline is not built yet.
    RenderableTexture* renderStaticShadowMap(LightEntity* light, int size, float blurAngle, int unused) override;
    // Queues the statistics when asked, ends the scene, returns the temporary render
    // textures and presents the frame.
    void endRender() override;
    // Writes what the window shows of the viewport to an image file (see
    // RenderContextD3D9::saveScreenShot).
    void saveScreenShot(const char* fileName) override;
    RenderableMesh* createRenderableMesh() override;
    RenderableTexture* createRenderableTexture() override;
    RenderableShader* createRenderableShader() override;
    RenderWindow* createRenderWindow(core::Window* window) override;
    // Returns a new texture of one level, four half floats a texel, that can be drawn into.
    RenderableTexture* createRenderTarget(int width, int height) override;
    void enumerateResolutions(core::Array<Resolution>& resolutions) override;
    uint32_t getAvailableTextureMemory() override;

    // Returns the configuration (its size follows resizeRenderBuffers).
    const RendererConfig& getConfig() const { return m_config; }
    // Return the parts, or null before init.
    RenderContextD3D9* getContext() const { return m_context; }
    GraphicsD3D9* getGraphics() const { return m_graphics; }
    RendererResourcesD3D9* getResources() const { return m_resources; }
    ParticleRendererD3D9* getParticleRenderer() const { return m_particles; }
    ImmediateModeD3D9* getImmediateMode() const { return m_immediateMode; }
    d3d::SwapChain* getSwapChain() const { return m_swapChain; }
    d3d::DepthBuffer* getDepthBuffer() const { return m_depthBuffer; }
    d3d::Texture2D* getFxaaSource() const { return m_fxaaSource; }

private:
    // Throws core::Exception before init.
    void requireInit() const;

    d3d::Direct3D* m_direct3D;
    RendererConfig m_config;
    RenderContextD3D9* m_context;
    RenderVisitor* m_visitor;
    RendererResourcesD3D9* m_resources;
    ParticleRendererD3D9* m_particles;
    ImmediateModeD3D9* m_immediateMode;
    GraphicsD3D9* m_graphics;
    d3d::Texture2D* m_fxaaSource;
    d3d::SwapChain* m_swapChain;
    d3d::DepthBuffer* m_depthBuffer;
};

// Returns the text of the first capability that a device lacks for this renderer, in
// the order they are checked, or null when it has them all. fp16Target tells whether
// the adapter renders into A16B16G16R16F textures.
const char* missingCapability(const D3DCAPS9& caps, bool fp16Target);

// Registers the Direct3D 9 renderer as the back end of render engine "d3d9".
void registerRendererD3D9();

} // namespace engine
