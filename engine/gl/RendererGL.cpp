/*
 * Runs the OpenGL back end: it sets up the context and passes, draws frames, follows window
 * resizes and creates the GL resources. After init, a frame is beginRender, then renderScene, then
 * endRender, which presents it. The configuration picks one of two pipelines at init, a notebook
 * renderer or a deferred one with occlusion, fog and tone mapping, and the pointers of the other
 * stay null, which later methods test. Methods that use GL make this renderer's context current
 * first, since another renderer may have taken over the thread. The size in m_config drives
 * viewports and targets; 0x0 stands for a minimised window.
 */
#include "RendererGL.h"

#include "DeferredRendererGL.h"
#include "DisplayModesGL.h"
#include "FogPassGL.h"
#include "GraphicsGL.h"
#include "ImmediateModeGL.h"
#include "NotebookRendererGL.h"
#include "RenderContextWGL.h"
#include "RenderableMeshGL.h"
#include "RenderableShaderGL.h"
#include "RenderableTextureGL.h"
#include "RendererResourcesGL.h"
#include "RenderWindowGL.h"
#include "ShaderProgramGL.h"
#include "SsaoPassGL.h"
#include "TextureGL.h"
#include "TonemapPassGL.h"

#include "engine/AssetProcessor.h"
#include "engine/Camera.h"
#include "engine/DebugDraw.h"
#include "engine/ImmediateMode.h"
#include "engine/RenderStats.h"
#include "engine/RenderableTexture.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Image.h"
#include "core/src/Window.h"

namespace engine {

namespace {

// The factory that registration hands to the base class; init must still be called on what it
// returns.
Renderer* makeRendererGL() { return new RendererGL; }

// Returns a GL string, or "" when GL has none.
const char* glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Copies the top left of a window's client area as it is on the screen into an image
// of that size. GL's front buffer cannot be read back under every driver, while what
// the window shows always can.
void readWindowPixels(HWND window, core::Image& image) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    // Takes a device context on the window and copies through a memory bitmap whose bytes can be
    // read directly. A failed step leaves the later handles null, so the clean-up below releases
    // just what was obtained.
    HDC windowDC = GetDC(window);
    if (!windowDC) {
        throw core::Exception("Screenshot failed: %s failed (error %lu)", "GetDC", GetLastError());
    }
    HDC memoryDC = CreateCompatibleDC(windowDC);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows, as images hold them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = memoryDC ? CreateDIBSection(memoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    HGDIOBJ previous = bitmap ? SelectObject(memoryDC, bitmap) : nullptr;
    const bool copied = bitmap && BitBlt(memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    if (copied) {
        // GDI may batch its drawing, so the copy has to be finished before the bitmap's memory is
        // read directly.
        GdiFlush();
        // The bitmap's bytes are blue, green, red and an unused byte: the image's order.
        const uint8_t* from = static_cast<const uint8_t*>(bits);
        uint8_t* to = image.getPixels();
        // Rows of 32-bit pixels have no padding, so one index runs through the whole picture.
        for (int i = 0; i < width * height; ++i) {
            to[4 * i] = from[4 * i];
            to[4 * i + 1] = from[4 * i + 1];
            to[4 * i + 2] = from[4 * i + 2];
            // The unused byte has no defined alpha, so the picture is made opaque.
            to[4 * i + 3] = 255;
        }
    }
    // Read before the clean-up, whose calls could replace the error code.
    const DWORD error = GetLastError();
    if (previous) {
        // A bitmap cannot be deleted while it is selected into a device context, so the earlier
        // one goes back first.
        SelectObject(memoryDC, previous);
    }
    if (bitmap) {
        DeleteObject(bitmap);
    }
    if (memoryDC) {
        DeleteDC(memoryDC);
    }
    ReleaseDC(window, windowDC);
    if (!copied) {
        throw core::Exception("Screenshot failed: %s failed (error %lu)", "BitBlt", error);
    }
}

} // namespace

// Has to run before the engine can create a renderer for RENDER_ENGINE_OPENGL.
void registerRendererGL() { Renderer::registerBackEnd(RENDER_ENGINE_OPENGL, makeRendererGL); }

RendererGL::RendererGL()
    : m_context(nullptr), m_graphics(nullptr), m_resources(nullptr), m_immediateMode(nullptr), m_notebook(nullptr),
      m_deferred(nullptr), m_ssao(nullptr), m_fog(nullptr), m_tonemap(nullptr) {}

RendererGL::~RendererGL() {
    // What this renderer made and others still hold goes while its context exists and
    // is current; another renderer's context, current before, is current again after.
    const HGLRC previous = wglGetCurrentContext();
    const HDC previousDC = wglGetCurrentDC();
    // True when there is nothing to switch back: no context was made, it could not be made
    // current, or it was current already. The middle test also makes the context current for the
    // deletions below.
    const bool wasOwn = !m_context || !m_context->makeCurrent() || previous == wglGetCurrentContext();
    // The pool belongs to the frames of the renderer in charge; another's stays.
    if (ownsSharedState()) {
        RenderableTexture::clearTemporaries();
    }
    // The passes and resources go before the context, because deleting GL objects needs it.
    // Without a successful init the pointers are null and the deletes do nothing.
    deletePipeline();
    releaseRendererResources(this);
    // Its base unregisters the back end only if it is the registered one.
    delete m_immediateMode;
    delete m_resources;
    delete m_graphics;
    delete m_context;
    if (previous && !wasOwn) {
        // Only reached after a real switch, so the other renderer finds its context as it left it.
        wglMakeCurrent(previousDC, previous);
    }
}

// Frees the later passes before the deferred renderer whose buffers they work on. Pointers of the
// pipeline that was not chosen are null, and each is nulled after its delete, so a second call
// does nothing.
void RendererGL::deletePipeline() {
    delete m_tonemap;
    m_tonemap = nullptr;
    delete m_fog;
    m_fog = nullptr;
    delete m_ssao;
    m_ssao = nullptr;
    delete m_deferred;
    m_deferred = nullptr;
    delete m_notebook;
    m_notebook = nullptr;
}

// Throws rather than returning a result, so callers can go straight on to GL calls.
void RendererGL::makeCurrent() {
    if (!m_context) {
        throw core::Exception("The OpenGL renderer is not initialised");
    }
    if (!m_context->makeCurrent()) {
        throw core::Exception("OpenGL set-up failed: %s failed (error %lu)", "wglMakeCurrent", GetLastError());
    }
}

void RendererGL::init(const RendererConfig& config) {
    if (m_context) {
        throw core::Exception("The OpenGL renderer is already initialised");
    }
    m_config = config;
    setViewport(0, 0, config.width, config.height);
    HWND window = config.window ? static_cast<HWND>(config.window->getHandle()) : nullptr;
    // Creating the context also makes it current, which the size query below and all GL objects
    // after it depend on.
    m_context = new RenderContextWGL(window, !config.windowed, config.verticalSync);
    // A size beyond the device's limits is refused before any targets are made; a window that
    // starts minimised has no size to check.
    if (!isMinimisedSize(config.width, config.height)) {
        const int largest = maxBufferSize();
        checkDeviceSize(MAKE_RENDER_BUFFERS, config.width, config.height, largest, largest);
    }
    m_context->resize(config.width, config.height);
    m_resources = new RendererResourcesGL;
    m_graphics = new GraphicsGL(*m_context, blitMaterialGL);
    m_immediateMode = new ImmediateModeGL(*this);
    // Texture files are DDS files of the same name; nothing is converted.
    registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", "dds");
    registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "dds", "dds");
    // Only one pipeline is made. The deferred renderer and its three passes exist together, so
    // testing m_deferred answers for m_ssao, m_fog and m_tonemap as well.
    if (config.notebookMode) {
        m_notebook = new NotebookRendererGL(*m_context);
    } else {
        m_deferred = new DeferredRendererGL(*m_context, config.width, config.height);
        m_ssao = new SsaoPassGL(*m_context, config.width, config.height);
        m_fog = new FogPassGL(*m_context);
        m_tonemap = new TonemapPassGL(*m_context);
    }
    setGraphics(m_graphics);
    glEnable(GL_TEXTURE_2D);
    // Triangles whose corners run clockwise on screen count as front faces, the reverse of GL's
    // default, so culling depends on this.
    glFrontFace(GL_CW);
    checkGLError("glFrontFace");
}

void RendererGL::getRendererInfo(RendererInfo& info) {
    // Before init there is no context to ask, so both texts are empty.
    info.vendor = m_context ? glText(GL_VENDOR) : "";
    info.renderer = m_context ? glText(GL_RENDERER) : "";
}

void RendererGL::resizeRenderBuffers(int width, int height) {
    // A minimised window has no pixels: its frames draw nothing, and its targets stay
    // until a real size replaces them.
    if (isMinimisedSize(width, height)) {
        width = 0;
        height = 0;
    } else if (m_context) {
        makeCurrent();
        // Refused before anything changes, so that frames go on at the old size.
        const int largest = maxBufferSize();
        checkDeviceSize(RESIZE_BUFFERS, width, height, largest, largest);
    }
    // Free targets of the old size go now, those in use when handed back or at the
    // frame's end.
    RenderableTexture::retireTemporaries();
    // Before init there are no targets; the size is only remembered.
    if (!m_context) {
        m_config.width = width;
        m_config.height = height;
        return;
    }
    // The minimised path skipped the call above, so the context is made current here for both.
    makeCurrent();
    // Skipped in notebook mode, which has no such targets, and for 0x0, where the old ones are
    // kept.
    if (m_deferred && width > 0 && height > 0) {
        m_deferred->resize(width, height);
        m_ssao->resize(width, height);
    }
    // Stored after the targets are resized, so an exception from them leaves the old size in
    // force.
    m_config.width = width;
    m_config.height = height;
    m_context->resize(width, height);
}

// Returns the largest side that suits each use, the smallest of four limits: textures and render
// buffers up to 16384 with a viewport limit of 32768x32768 give 16384. The context must be
// current.
int RendererGL::maxBufferSize() {
    // Targets are textures and render buffers, drawn through the viewport.
    GLint texture = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    GLint largest = texture;
    for (GLint limit : {renderbuffer, viewport[0], viewport[1]}) {
        largest = limit < largest ? limit : largest;
    }
    return static_cast<int>(largest);
}

void RendererGL::beginRender() {
    makeCurrent();
    m_context->bindDefaultFramebuffer();
    glViewport(0, 0, m_config.width, m_config.height);
    checkGLError("glViewport");
    // glClear obeys the write masks, and drawDebugTexture leaves depth writes off, so both masks
    // are opened before clearing.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const Color colour = getClearColor();
    // The colour comes as bytes and GL takes 0 to 1, so 128 becomes about 0.502.
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderStats::reset();
    ImmediateMode::resetState(m_config.width, m_config.height);
}

void RendererGL::renderScene(Scene* scene, Camera* camera, RenderableTexture* target) {
    makeCurrent();
    // Gathers once per call; the passes of either pipeline then draw from the same visitor.
    m_visitor.gather(scene, camera);
    const Viewport& viewport = getViewport();
    if (m_notebook) {
        // The engine counts y from the top and GL from the bottom: in a window 600 high, a
        // viewport at y 100 with height 200 starts at GL y 300.
        glViewport(viewport.x, m_config.height - viewport.y - viewport.height, viewport.width, viewport.height);
        checkGLError("glViewport");
        m_notebook->setMapping(getDiffuseMapping(), getNormalMapping());
        m_notebook->renderOpaque(*camera, m_visitor);
        m_notebook->renderTranslucent(*camera, m_visitor);
        // Back to the whole window, so the debug shapes below are not confined to the scene's
        // viewport.
        glViewport(0, 0, m_config.width, m_config.height);
        checkGLError("glViewport");
    } else if (m_config.width > 0 && m_config.height > 0) {
        renderDeferred(*camera, target);
    } else {
        // A minimised window shows nothing; what was queued for it is dropped, not kept.
        DebugDraw::clear();
        return;
    }
    // The queued debug shapes, and their texts in the default font.
    DebugDraw::render(camera->getViewProjectionMatrix(), defaultFontGL);
    checkGLError("renderScene");
}

void RendererGL::renderDeferred(Camera& camera, RenderableTexture* target) {
    // Targets follow the window's size before a frame uses them.
    if (m_deferred->getWidth() != m_config.width || m_deferred->getHeight() != m_config.height) {
        // Both are resized together because the occlusion pass reads the geometry and colour
        // buffers of the deferred renderer. This also catches up after a minimised start or a
        // resize that kept the old targets.
        m_deferred->resize(m_config.width, m_config.height);
        m_ssao->resize(m_config.width, m_config.height);
    }
    m_deferred->copySettings(*this);
    m_deferred->geometryPass(camera, m_visitor);
    m_deferred->lightPass(camera, m_visitor);
    m_deferred->materialPass(camera, m_visitor);
    // Fetched after the resize, which may have replaced the textures.
    const Texture2DGL& geometry = *m_deferred->getGeometryBuffer();
    const Texture2DGL& colour = *m_deferred->getColourBuffer();
    if (getAmbientOcclusion()) {
        m_ssao->render(camera, geometry, colour, getSSAOQuality());
    } else if (getDrawAmbientOcclusionBuffer()) {
        // Its view shows no occlusion then, not what an earlier frame left.
        m_ssao->clearOcclusion();
    }
    // Fog goes over the colour buffer after occlusion and before translucent surfaces, so this
    // pass does not touch the translucent ones.
    if (getFog()) {
        m_fog->setFog(getFogColor(), getFogRange().x, getFogRange().y);
        m_fog->render(geometry, colour);
    }
    m_deferred->renderTranslucent(camera, m_visitor);
    // Null for no target and for a texture of another back end.
    const RenderableTextureGL* own = dynamic_cast<RenderableTextureGL*>(target);
    m_deferred->applyPassViewport();
    m_tonemap->render(colour, own ? own->getTexture() : nullptr);

    // The passes worked in their own viewport; the debug view and what is drawn after it cover the
    // whole window.
    glViewport(0, 0, m_config.width, m_config.height);
    checkGLError("glViewport");
    glScissor(0, 0, m_config.width, m_config.height);
    checkGLError("glScissor");
    const TextureGL* view = nullptr;
    float brightness = 1.0f;
    // One buffer is shown at a time, and the first setting that is on wins, in the order normals,
    // glossiness, light, occlusion.
    if (getDrawNormalBuffer()) {
        view = &geometry;
    } else if (getDrawGlossinessBuffer()) {
        view = m_deferred->getGlossinessBuffer();
        // Scales large values into the visible range: a stored 50 shows as 0.5.
        brightness = 0.01f;
    } else if (getDrawLightBuffer()) {
        view = m_deferred->getLightBuffer();
    } else if (getDrawAmbientOcclusionBuffer()) {
        view = m_ssao->getSsaoBuffer();
    }
    if (view) {
        drawDebugTexture(*view, brightness);
    }
}

// Draws the texture over the whole viewport with fixed-function GL, multiplied by the brightness.
// Tests, culling, blending and programs left over from the passes are switched off first, since
// each could hide or alter the picture.
void RendererGL::drawDebugTexture(const TextureGL& texture, float brightness) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    m_context->setBlendMode(BLEND_GL_OFF);
    m_context->useProgram(nullptr);
    m_context->bindClientMemory();
    // Vertex arrays of the last mesh are not part of this drawing, which passes its vertices one
    // by one.
    for (int i = 0; i < ATTRIBUTE_COUNT; ++i) {
        glDisableVertexAttribArray(i);
    }
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.getName());
    // Modulate multiplies the texel by the current colour, which is how the brightness takes
    // effect.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_PROJECTION);
    // With both matrices at identity, corners from -1 to 1 are the viewport's edges. Texture row 0
    // is the bottom one in GL, so v is 1 at the top.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(brightness, brightness, brightness, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glEnd();
    // The current colour persists in GL and would tint later fixed-function drawing.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Gives null in notebook mode, even without a light, as there is no deferred renderer to draw the
// map. Otherwise the caller gets a new texture that owns the map. The last two parameters are not
// used.
RenderableTexture* RendererGL::renderStaticShadowMap(LightEntity* light, int size, float, int) {
    makeCurrent();
    if (!m_deferred) {
        return nullptr;
    }
    if (!light) {
        throw core::Exception("No light for the static shadow map");
    }
    return new RenderableTextureGL(m_deferred->renderStaticShadowMap(*light, size));
}

void RendererGL::endRender() {
    makeCurrent();
    // Temporaries stay in use until scripts release them, but those in use at a resize
    // go with the frame: their size is most likely the old frame's.
    RenderableTexture::dropRetiredTemporaries();
    m_context->swapBuffers();
}

// Saves what the window shows on the screen, so a frame that endRender has not yet presented is
// not in the picture.
void RendererGL::saveScreenShot(const char* fileName) {
    makeCurrent();
    if (!fileName || !*fileName) {
        throw core::Exception("No file name for the screenshot");
    }
    RECT client = {0, 0, 0, 0};
    GetClientRect(m_context->getWindow(), &client);
    const int windowWidth = static_cast<int>(client.right - client.left);
    const int windowHeight = static_cast<int>(client.bottom - client.top);
    // Takes the part that is both rendered and visible: 1280x720 frames in a 1024x768 client area
    // give a 1024x720 picture.
    const int width = m_config.width < windowWidth ? m_config.width : windowWidth;
    const int height = m_config.height < windowHeight ? m_config.height : windowHeight;
    if (width <= 0 || height <= 0) {
        throw core::Exception("Cannot take a screenshot of a %dx%d window", windowWidth, windowHeight);
    }
    // The name is made unique so that an earlier screenshot is not overwritten; an empty result
    // means that no name was free.
    const core::String path = core::makeUniqueFileName(fileName);
    if (path.isEmpty()) {
        throw core::Exception("No free file name for the screenshot %s", fileName);
    }
    core::Image image(width, height);
    readWindowPixels(m_context->getWindow(), image);
    image.save(path.c_str(), false);
}

// The new mesh is empty and belongs to the caller; its GL buffers come with its own init.
RenderableMesh* RendererGL::createRenderableMesh() { return new RenderableMeshGL; }

RenderableTexture* RendererGL::createRenderableTexture() { return new RenderableTextureGL; }

RenderableShader* RendererGL::createRenderableShader() { return new RenderableShaderGL; }

RenderWindow* RendererGL::createRenderWindow(core::Window*) { return new RenderWindowGL; }

RenderableTexture* RendererGL::createRenderTarget(int width, int height) {
    // Both the limits query and the creation of the texture need this renderer's context.
    makeCurrent();
    const int largest = maxBufferSize();
    checkDeviceSize(MAKE_RENDER_BUFFER, width, height, largest, largest);
    // Half-float channels keep values above 1. With a single level and nearest filtering no
    // mipmaps are needed, and clamping stops samples at the edge from wrapping round.
    return new RenderableTextureGL(
        new Texture2DGL(width, height, 1, GL_RGBA16F, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE));
}

void RendererGL::enumerateResolutions(core::Array<Resolution>& resolutions) {
    core::Array<DisplayModeGL> modes;
    DEVMODEA mode = {};
    // Windows requires the structure's size to be set before the call.
    mode.dmSize = sizeof mode;
    // Walks the modes of the current display from 0 until the call reports that there are no more.
    // Refresh rates are not kept, so one size can enter the list several times.
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        modes.append(DisplayModeGL{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                                   static_cast<int>(mode.dmBitsPerPel)});
    }
    collectResolutions(modes, resolutions);
}

} // namespace engine
