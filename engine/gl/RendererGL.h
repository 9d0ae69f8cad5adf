#pragma once

#include "engine/RenderVisitor.h"
#include "engine/Renderer.h"

#include "core/src/Ref.h"

namespace engine {

class DeferredRendererGL;
class FogPassGL;
class GraphicsGL;
class ImmediateModeGL;
class NotebookRendererGL;
class RenderContextWGL;
class RendererResourcesGL;
class SsaoPassGL;
class TextureGL;
class TonemapPassGL;

// The OpenGL renderer (render engine "opengl"): a WGL context on the configured window,
// the Graphics instance, the render visitor, the default resources, the immediate-mode
// back end, the GL resources it makes, and the scene pipeline: the deferred one with its
// post passes (SSAO, fog, tone mapping), or in notebook mode the forward notebook renderer.
class RendererGL : public Renderer {
public:
    // Makes the renderer the active one; nothing is set up before init.
    RendererGL();
    // Lets go of everything this renderer made while its context still exists (and, when
    // it is in charge of the frame state, of the pool of temporary render textures), then
    // deletes the context.
    ~RendererGL() override;

    // Sets up GL on the configured window with the default resources and the
    // immediate-mode back end, which it registers; throws core::Exception naming what
    // failed. Registers the "tga" and "dds" texture mappings (both read the ".dds" file
    // of the same name).
    void init(const RendererConfig& config) override;
    // Fills the GL vendor and renderer strings.
    void getRendererInfo(RendererInfo& info) override;
    // Records the new size of the window's framebuffer and remakes the pipeline's
    // screen-sized targets at it; a size with a side of 0 or less (a minimised window)
    // counts as 0 by 0 and makes no targets, and frames draw no scene until a real size
    // comes. A size past the device's largest buffers is refused (core::Exception) with
    // nothing changed.
    void resizeRenderBuffers(int width, int height) override;
    // Always true: a GL context is not lost.
    bool isReadyToRender() override { return true; }
    void setRenderWindow(RenderWindow*) override {}
    // Binds the window's framebuffer, sets the viewport to the render size, clears
    // colour (the clear colour, alpha 0) and depth, zeroes the frame statistics and
    // resets the immediate-mode state to the render size.
    void beginRender() override;
    // Draws a scene from a camera, tone-mapped into a target texture or the window for
    // null (in notebook mode always into the bound framebuffer), with the debug view
    // that the settings ask for; throws core::Exception for a null scene or camera and
    // for GL failures.
    void renderScene(Scene* scene, Camera* camera, RenderableTexture* target) override;
    // Returns a new cube texture with the shadow of a point light's static casters (the
    // blur angle and last argument are not used), or null in notebook mode; throws
    // core::Exception "No depth buffer for static shadow map" unless the size is a
    // power of two from 16 to 256.
    RenderableTexture* renderStaticShadowMap(LightEntity* light, int size, float blurAngle, int unused) override;
    // Presents the frame.
    void endRender() override;
    // Writes what the window shows of the frame (the render size, clipped to the window) to an
    // image file whose name's "#" run becomes the first free counter; throws
    // core::Exception when it cannot.
    void saveScreenShot(const char* fileName) override;
    RenderableMesh* createRenderableMesh() override;
    RenderableTexture* createRenderableTexture() override;
    RenderableShader* createRenderableShader() override;
    RenderWindow* createRenderWindow(core::Window* window) override;
    // Returns a new texture of one level, half floats per channel, that can be drawn into.
    RenderableTexture* createRenderTarget(int width, int height) override;
    // Fills the display's resolutions of 15 bits per pixel or more, each once, sorted.
    void enumerateResolutions(core::Array<Resolution>& resolutions) override;
    uint32_t getAvailableTextureMemory() override { return 268435456u; }

    // Returns the configuration (its size follows resizeRenderBuffers).
    const RendererConfig& getConfig() const { return m_config; }
    // Returns the render context, or null before init.
    RenderContextWGL* getContext() const { return m_context; }
    // Returns the Graphics instance, or null before init.
    GraphicsGL* getGraphics() const { return m_graphics; }
    // Returns the immediate-mode back end, or null before init.
    ImmediateModeGL* getImmediateMode() const { return m_immediateMode; }
    // Returns the render visitor that gathers the frames' entities.
    RenderVisitor& getVisitor() { return m_visitor; }
    // Return the deferred pipeline and its passes (null in notebook mode or before init).
    DeferredRendererGL* getDeferredRenderer() const { return m_deferred; }
    SsaoPassGL* getSsaoPass() const { return m_ssao; }
    // Returns the notebook renderer (null outside notebook mode or before init).
    NotebookRendererGL* getNotebookRenderer() const { return m_notebook; }
    // Draws a texture over the whole bound framebuffer with the fixed-function
    // pipeline, its colour scaled by brightness (the debug views of the buffers).
    void drawDebugTexture(const TextureGL& texture, float brightness);

private:
    // Makes the renderer's context current (two renderers may live at once); throws
    // core::Exception before init.
    void makeCurrent();
    // Returns the largest side of the screen-sized buffers that the current context
    // makes and draws into.
    static int maxBufferSize();
    // Runs the deferred pipeline for a gathered frame.
    void renderDeferred(Camera& camera, RenderableTexture* target);
    // Deletes the scene pipeline's objects.
    void deletePipeline();

    RendererConfig m_config;
    RenderContextWGL* m_context;
    GraphicsGL* m_graphics;
    RendererResourcesGL* m_resources;
    RenderVisitor m_visitor;
    ImmediateModeGL* m_immediateMode;
    NotebookRendererGL* m_notebook;
    DeferredRendererGL* m_deferred;
    SsaoPassGL* m_ssao;
    FogPassGL* m_fog;
    TonemapPassGL* m_tonemap;
};

// Registers the OpenGL renderer as the back end of render engine "opengl".
void registerRendererGL();

} // namespace engine
