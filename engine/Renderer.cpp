#include "Renderer.h"

#include "Graphics.h"
#include "RenderableTexture.h"

#include "core/src/Assert.h"
#include "core/src/Exception.h"

namespace engine {

namespace {

// The back-end factories by render engine number; the back ends live in their own
// libraries (Windows only), so they register here rather than being named.
Renderer::BackEndFactory backEndFactories[3] = {nullptr, nullptr, nullptr};

// Returns whether a RenderEngine number has a back-end slot (Direct3D 9 or OpenGL).
bool hasSlot(int renderEngine) { return renderEngine == RENDER_ENGINE_D3D9 || renderEngine == RENDER_ENGINE_OPENGL; }

const char* engineName(int renderEngine) { return renderEngine == RENDER_ENGINE_D3D9 ? "d3d9" : "opengl"; }

} // namespace

Renderer* Renderer::s_active = nullptr;
Renderer* Renderer::s_inCharge = nullptr;

Renderer::Renderer()
    : m_clearColor(50, 50, 50, 255), m_wireframe(false), m_ambientOcclusion(false), m_ssaoQuality(1), m_fog(false),
      m_fogColor(0.0f, 0.0f, 0.0f), m_fogRange(0.0f, 0.0f), m_diffuseMapping(true), m_normalMapping(true),
      m_textureFilter(2), m_fxaa(false), m_renderMeshes(true), m_renderShadows(true), m_shadowQuality(1),
      m_drawNormalBuffer(false), m_drawGlossinessBuffer(false), m_drawLightBuffer(false),
      m_drawAmbientOcclusionBuffer(false), m_drawStats(false), m_viewport{0, 0, 0, 0}, m_graphics(nullptr) {
    s_active = this;
}

Renderer::~Renderer() {
    // Nothing that this renderer made may outlive it where later code would find it:
    // materials (the default one above all), the live textures, texture converters.
    releaseRendererResources(this);
    // A second renderer that a script made and dropped (or whose construction failed)
    // must leave the renderer that runs the frames as it was.
    if (s_inCharge == this) {
        s_inCharge = nullptr;
        if (Graphics::s_instance == m_graphics) {
            Graphics::s_instance = nullptr;
        }
    }
    if (s_active == this) {
        s_active = s_inCharge;
    }
}

void Renderer::setGraphics(Graphics* graphics) {
    m_graphics = graphics;
    Graphics::s_instance = graphics;
    s_inCharge = this;
}

Renderer* Renderer::create(int renderEngine) {
    if (!hasSlot(renderEngine)) {
        return nullptr;
    }
    const BackEndFactory factory = backEndFactories[renderEngine];
    if (!factory) {
        throw core::Exception("render engine \"%s\" is not available", engineName(renderEngine));
    }
    Renderer* renderer = factory();
    if (renderer) {
        s_active = renderer;
    }
    return renderer;
}

void Renderer::registerBackEnd(int renderEngine, BackEndFactory factory) {
    CORE_ASSERT(hasSlot(renderEngine));
    backEndFactories[renderEngine] = factory;
}

bool Renderer::hasBackEnd(int renderEngine) {
    return hasSlot(renderEngine) && backEndFactories[renderEngine] != nullptr;
}

void Renderer::checkDeviceSize(const char* action, int width, int height, int maxWidth, int maxHeight) {
    if (width > maxWidth || height > maxHeight) {
        throw core::Exception("Cannot %s %d by %d: the device makes them at most %d by %d", action, width, height,
                              maxWidth, maxHeight);
    }
}

} // namespace engine
