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

class DeferredRendererD3D9;
class FogPassD3D9;
class FxaaPassD3D9;
class GraphicsD3D9;
class ImmediateModeD3D9;
class ParticleRendererD3D9;
class RenderContextD3D9;
class RenderVisitor;
class RendererResourcesD3D9;
class SsaoPassD3D9;
class TonemapPassD3D9;

// The Direct3D 9 renderer (render engine "d3d9", the default): the device and its
// render context, the default resources, the deferred pipeline that draws scenes with
// its ambient-occlusion, fog, tone-mapping and FXAA passes, the particle renderer, the
// immediate-mode back end, the Graphics instance, the frame's depth buffer, the FXAA
// source texture and, after the first resize, the swap chain that frames go to.
class RendererD3D9 : public Renderer {
public:
    // Makes the renderer the active one and creates Direct3D, whose failure passes on
    // (so that a machine without Direct3D 9 fails here).
    RendererD3D9();
    // Lets go of everything this renderer made while its device still exists, then
    // destroys the device and Direct3D.
    ~RendererD3D9() override;

    // Makes the device on the configured window, checks its capabilities (throwing
    // core::Exception with the first that fails), makes the FXAA source, the default
    // resources, the deferred pipeline, the particle renderer, the post passes, the
    // immediate-mode back end (registered with the front end) and the frame's depth
    // buffer, registers the "tga" texture converter and the "dds" mapping and puts its
    // Graphics in place. When anything fails, everything made so far goes again and the
    // renderer is as before init (which may then be tried again).
    void init(const RendererConfig& config) override;
    // Leaves both strings empty.
    void getRendererInfo(RendererInfo& info) override;
    // Replaces the back-buffer-sized buffers (the pipeline's and the ambient-occlusion
    // targets, the FXAA source, the depth buffer) and the swap chain by ones of the new
    // size (each made before the old one goes), keeping the bound render target (the new
    // swap chain's back buffer in place of the old one's) and the viewport. A size with
    // a side of 0 or less (a minimised window) only drops the pipeline's and the
    // occlusion's screen-sized targets: scenes draw nothing until a real size comes, and
    // nothing of no size is made. A size past the device's largest textures is refused
    // (core::Exception) with nothing changed.
    void resizeRenderBuffers(int width, int height) override;
    // Returns whether the device can draw now, resetting a lost device when it can be.
    bool isReadyToRender() override;
    void setRenderWindow(RenderWindow*) override {}
    // Begins the scene, binds the frame's target and depth buffer, sets the viewport's
    // size from the origin, clears the colour, zeroes the statistics and resets the
    // immediate-mode state to the frame's size.
    void beginRender() override;
    // Draws a scene seen by a camera through the deferred pipeline (then ambient
    // occlusion and fog when they are on, the translucent meshes and particles, tone
    // mapping and, when on, FXAA) into a target texture of this back end, or into the
    // frame's target without one, then the chosen debug view and the queued debug
    // shapes. Draws nothing while the window has no size. Throws core::Exception
    // without a scene or camera.
    void renderScene(Scene* scene, Camera* camera, RenderableTexture* target) override;
    // The translucent pass of a frame: translucent mesh segments and particle entities
    // over the colour buffer, farthest first.
    void renderTranslucent();
    // Returns a new cube texture of an edge (a power of two, 16 or more) holding a
    // point light's static casters' distances, blurred within a cone of an angle in
    // degrees; null when the device was lost meanwhile. Throws core::Exception for a
    // missing light or a size the cubes cannot have.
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
    DeferredRendererD3D9* getDeferredRenderer() const { return m_deferred; }
    SsaoPassD3D9* getSsaoPass() const { return m_ssao; }
    FogPassD3D9* getFogPass() const { return m_fog; }

private:
    // Throws core::Exception before init.
    void requireInit() const;
    // Deletes everything that init and resizes made, in the reverse order of their
    // making, leaving the renderer as before init.
    void release();
    // Tone-maps the colour buffer into the frame's final target (the caller's target
    // texture when one of this back end was given, else the frame's own target), through
    // the FXAA source and FXAA when that is on; leaves the final target bound with the
    // frame's depth buffer.
    void renderPostPasses(RenderableTexture* target);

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
    DeferredRendererD3D9* m_deferred;
    SsaoPassD3D9* m_ssao;
    FogPassD3D9* m_fog;
    TonemapPassD3D9* m_toneMapping;
    FxaaPassD3D9* m_fxaa;
};

// Returns the text of the first capability that a device lacks for this renderer, in
// the order they are checked, or null when it has them all. fp16Target tells whether
// the adapter renders into A16B16G16R16F textures.
const char* missingCapability(const D3DCAPS9& caps, bool fp16Target);

// Refuses a texture or render buffer past the current device's largest textures before
// the device is asked for it: throws Renderer::checkDeviceSize's core::Exception, naming
// the action (one of the Renderer's action texts).
void checkTextureSize(const char* action, int width, int height);

// Registers the Direct3D 9 renderer as the back end of render engine "d3d9".
void registerRendererD3D9();

} // namespace engine
