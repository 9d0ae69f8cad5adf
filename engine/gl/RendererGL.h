#pragma once

#include "engine/RenderVisitor.h"
#include "engine/Renderer.h"

#include "core/src/Ref.h"

namespace engine {

class GraphicsGL;
class ImmediateModeGL;
class RenderContextWGL;
class RendererResourcesGL;

// The OpenGL renderer (render engine "opengl"): a WGL context on the configured window,
// the Graphics instance, the render visitor, the default resources, the immediate-mode
// back end and the GL resources it makes.
//
// Not built yet: drawing scenes (renderScene and renderStaticShadowMap throw).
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
    // Records the new size of the window's framebuffer.
    void resizeRenderBuffers(int width, int height) override;
    // Always true: a GL context is not lost.
    bool isReadyToRender() override { return true; }
    void setRenderWindow(RenderWindow*) override {}
    // Binds the window's framebuffer, sets the viewport to the render size, clears
    // colour (the clear colour, alpha 0) and depth, zeroes the frame statistics and
    // resets the immediate-mode state to the render size.
    void beginRender() override;
    // Throws core::Exception: the GL scene pipeline is not built yet.
    void renderScene(Scene* scene, Camera* camera, RenderableTexture* target) override;
    // Throws core::Exception: the GL scene pipeline is not built yet.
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

private:
    // Makes the renderer's context current (two renderers may live at once); throws
    // core::Exception before init.
    void makeCurrent();

    RendererConfig m_config;
    RenderContextWGL* m_context;
    GraphicsGL* m_graphics;
    RendererResourcesGL* m_resources;
    RenderVisitor m_visitor;
    ImmediateModeGL* m_immediateMode;
};

// Registers the OpenGL renderer as the back end of render engine "opengl".
void registerRendererGL();

} // namespace engine
