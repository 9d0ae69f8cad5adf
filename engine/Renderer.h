#pragma once

#include "Color.h"

#include "core/src/Array.h"
#include "core/src/String.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

#include <cstdint>

namespace core {
class Window;
}

namespace engine {

class Camera;
class Graphics;
class LightEntity;
class RenderWindow;
class RenderableMesh;
class RenderableShader;
class RenderableTexture;
class Scene;

// The render engines by number (script names "d3d9", "gles2", "opengl"); "gles2" names
// no renderer of its own.
enum RenderEngine {
    RENDER_ENGINE_D3D9 = 0,
    RENDER_ENGINE_GLES2 = 1,
    RENDER_ENGINE_OPENGL = 2,
};

// The vertical-sync modes.
enum VerticalSync {
    VERTICAL_SYNC_OFF = 0,
    VERTICAL_SYNC_ON = 1,
    VERTICAL_SYNC_TRIPLE_BUFFER = 2,
};

// The settings a renderer is created with; each back end keeps its own copy.
struct RendererConfig {
    int renderEngine = RENDER_ENGINE_D3D9;
    core::Window* window = nullptr;  // the window to draw into
    int width = 1280;
    int height = 720;
    int multisamples = 0;
    bool windowed = true;
    int verticalSync = VERTICAL_SYNC_ON;
    core::String altShaderPath;  // an extra file search path
    bool notebookMode = false;   // the reduced forward-lit path (OpenGL)
};

// What a back end tells about the device it draws with.
struct RendererInfo {
    core::String vendor;
    core::String renderer;
};

// One display resolution.
struct Resolution {
    int width;
    int height;
};

// The rectangle that the passes draw into, in pixels from the top left.
struct Viewport {
    int x;
    int y;
    int width;
    int height;
};

// The renderer that the Direct3D 9 and OpenGL back ends implement, and the render
// settings they read while drawing. A frame is isReadyToRender (optional), beginRender,
// any number of renderScene calls and immediate-mode drawing, then endRender; init is
// called once, right after construction.
//
// Process-wide state: the active renderer, through which resources are made, is the
// latest renderer made; the renderer whose init ran last is in charge of the shared
// frame state (the Graphics instance, the immediate-mode back end, the pool of temporary
// render textures). A renderer's destruction gives up only what is its own: when it was
// active, the renderer in charge (if another) becomes active again; when it was in
// charge, the Graphics instance goes, and its back end's destructor must unregister its
// immediate-mode back end and empty the temporary pool only when ownsSharedState() says so.
class Renderer {
public:
    // Makes a back end.
    typedef Renderer* (*BackEndFactory)();

    // Gives up what is this renderer's of the process-wide state (see above) and makes
    // materials, the live textures and texture converters let go of what it made
    // (releaseRendererResources, which a back end calls first while its device exists).
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Keeps a copy of config, sets the viewport, makes the device and the frame state
    // (Graphics instance, immediate mode, visitor); throws core::Exception on failure.
    virtual void init(const RendererConfig& config) = 0;
    // Fills the device's vendor and renderer names.
    virtual void getRendererInfo(RendererInfo& info) = 0;
    // Resizes the back buffer and the intermediate buffers.
    virtual void resizeRenderBuffers(int width, int height) = 0;
    // Returns whether a frame can be drawn now (may recover a lost device, may throw).
    virtual bool isReadyToRender() = 0;
    // Accepts a window to draw into, or null.
    virtual void setRenderWindow(RenderWindow* window) = 0;
    // Binds and clears the back buffer to the clear colour, zeroes the frame statistics
    // and resets the immediate-mode state to the render size.
    virtual void beginRender() = 0;
    // Draws a scene from a camera into a texture, or the back buffer for null.
    virtual void renderScene(Scene* scene, Camera* camera, RenderableTexture* target) = 0;
    // Renders a light's static shadow map of size pixels (a power of two up to 2048);
    // returns a new texture, or null.
    virtual RenderableTexture* renderStaticShadowMap(LightEntity* light, int size, float blurAngle, int unused) = 0;
    // Finishes and presents the frame (may throw).
    virtual void endRender() = 0;
    // Writes the current frame to a file.
    virtual void saveScreenShot(const char* fileName) = 0;
    // Return new, empty resources of the back end.
    virtual RenderableMesh* createRenderableMesh() = 0;
    virtual RenderableTexture* createRenderableTexture() = 0;
    virtual RenderableShader* createRenderableShader() = 0;
    // Returns a new render window for a system window.
    virtual RenderWindow* createRenderWindow(core::Window* window) = 0;
    // Returns a new texture of the given size that can be drawn into.
    virtual RenderableTexture* createRenderTarget(int width, int height) = 0;
    // Fills the display resolutions.
    virtual void enumerateResolutions(core::Array<Resolution>& resolutions) = 0;
    // Returns the texture memory still available, in bytes.
    virtual uint32_t getAvailableTextureMemory() = 0;

    // Queues the frame statistics (RenderStats) as four white debug texts from 50, 120
    // down, drawn with the next scene's debug drawing.
    void drawStats();

    // Makes a RenderEngine's back end the active renderer; null (active unchanged) for
    // "gles2", unknown numbers and failed allocations. Throws core::Exception "render
    // engine \"%s\" is not available" for a back end that was never registered.
    static Renderer* create(int renderEngine);
    // Registers the factory of the Direct3D 9 or the OpenGL back end (null unregisters).
    static void registerBackEnd(int renderEngine, BackEndFactory factory);
    // Returns whether a back end is registered for a RenderEngine (false for others).
    static bool hasBackEnd(int renderEngine);
    // Returns the active renderer, or null.
    static Renderer* getActive() { return s_active; }
    // Checks a size that a back end is about to give the device against the largest it
    // makes: throws core::Exception "Cannot <action> W by H: the device makes them at most
    // MW by MH" (action as "make a texture of") past either, before anything is made or
    // changed, since some drivers abort the process on such sizes instead of failing.
    static void checkDeviceSize(const char* action, int width, int height, int maxWidth, int maxHeight);
    // The actions that checkDeviceSize names.
    static constexpr const char* RESIZE_BUFFERS = "resize the render buffers to";
    static constexpr const char* MAKE_RENDER_BUFFERS = "make the render buffers of";
    static constexpr const char* MAKE_RENDER_BUFFER = "make a render buffer of";
    static constexpr const char* MAKE_TEXTURE = "make a texture of";

    // The render settings, which the back ends read while drawing; setting one changes
    // nothing else at that moment.
    Color getClearColor() const { return m_clearColor; }
    void setClearColor(Color colour) { m_clearColor = colour; }
    bool getWireframe() const { return m_wireframe; }
    void setWireframe(bool on) { m_wireframe = on; }
    bool getAmbientOcclusion() const { return m_ambientOcclusion; }
    void setAmbientOcclusion(bool on) { m_ambientOcclusion = on; }
    int getSSAOQuality() const { return m_ssaoQuality; }
    void setSSAOQuality(int quality) { m_ssaoQuality = quality; }
    bool getFog() const { return m_fog; }
    void setFog(bool on) { m_fog = on; }
    // The fog colour: red, green and blue.
    const core::Vec3& getFogColor() const { return m_fogColor; }
    void setFogColor(const core::Vec3& colour) { m_fogColor = colour; }
    // The fog range: x where the fog starts, y where it is complete.
    const core::Vec2& getFogRange() const { return m_fogRange; }
    void setFogRange(const core::Vec2& range) { m_fogRange = range; }
    bool getDiffuseMapping() const { return m_diffuseMapping; }
    void setDiffuseMapping(bool on) { m_diffuseMapping = on; }
    bool getNormalMapping() const { return m_normalMapping; }
    void setNormalMapping(bool on) { m_normalMapping = on; }
    int getTextureFilter() const { return m_textureFilter; }
    void setTextureFilter(int filter) { m_textureFilter = filter; }
    bool getFXAA() const { return m_fxaa; }
    void setFXAA(bool on) { m_fxaa = on; }
    bool getRenderMeshes() const { return m_renderMeshes; }
    void setRenderMeshes(bool on) { m_renderMeshes = on; }
    bool getRenderShadows() const { return m_renderShadows; }
    void setRenderShadows(bool on) { m_renderShadows = on; }
    int getShadowQuality() const { return m_shadowQuality; }
    void setShadowQuality(int quality) { m_shadowQuality = quality; }
    bool getDrawNormalBuffer() const { return m_drawNormalBuffer; }
    void setDrawNormalBuffer(bool on) { m_drawNormalBuffer = on; }
    bool getDrawGlossinessBuffer() const { return m_drawGlossinessBuffer; }
    void setDrawGlossinessBuffer(bool on) { m_drawGlossinessBuffer = on; }
    bool getDrawLightBuffer() const { return m_drawLightBuffer; }
    void setDrawLightBuffer(bool on) { m_drawLightBuffer = on; }
    bool getDrawAmbientOcclusionBuffer() const { return m_drawAmbientOcclusionBuffer; }
    void setDrawAmbientOcclusionBuffer(bool on) { m_drawAmbientOcclusionBuffer = on; }
    bool getDrawStats() const { return m_drawStats; }
    void setDrawStats(bool on) { m_drawStats = on; }
    // The viewport, set by init to the configured size.
    const Viewport& getViewport() const { return m_viewport; }
    void setViewport(int x, int y, int width, int height) { m_viewport = Viewport{x, y, width, height}; }

protected:
    // Sets every setting to its default and makes the new renderer the active one.
    Renderer();

    // Puts a Graphics instance in place on behalf of this renderer, which takes charge
    // of the shared frame state (called by init; the back end keeps ownership of it).
    void setGraphics(Graphics* graphics);
    // Returns whether this renderer is in charge of the shared frame state: its init put
    // the Graphics instance in place and no later init has taken over.
    bool ownsSharedState() const { return s_inCharge == this; }
    // Returns whether a size for the back ends' resizes is a minimised window (no pixels
    // one way or both), which keeps the old buffers.
    static bool isMinimisedSize(int width, int height) { return width <= 0 || height <= 0; }

private:
    static Renderer* s_active;
    static Renderer* s_inCharge;

    Color m_clearColor;
    bool m_wireframe;
    bool m_ambientOcclusion;
    int m_ssaoQuality;
    bool m_fog;
    core::Vec3 m_fogColor;
    core::Vec2 m_fogRange;
    bool m_diffuseMapping;
    bool m_normalMapping;
    int m_textureFilter;
    bool m_fxaa;
    bool m_renderMeshes;
    bool m_renderShadows;
    int m_shadowQuality;
    bool m_drawNormalBuffer;
    bool m_drawGlossinessBuffer;
    bool m_drawLightBuffer;
    bool m_drawAmbientOcclusionBuffer;
    bool m_drawStats;
    Viewport m_viewport;
    Graphics* m_graphics;
};

} // namespace engine
