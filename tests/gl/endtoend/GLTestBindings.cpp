// The test program zorva_gl_e2e.exe: zorva.exe itself with one more global, glTest,
// through which a script drives the OpenGL renderer until the engine's own script
// classes reach it.

#include "host/Application.h"
#include "host/Frame.h"
#include "host/LuaBoundary.h"
#include "host/ScriptRun.h"

#include "engine/Font.h"
#include "engine/Graphics.h"
#include "engine/ImmediateMode.h"
#include "engine/Material.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"
#include "engine/gl/GLFunctions.h"
#include "engine/gl/RendererResourcesGL.h"

#include "core/src/Exception.h"
#include "core/src/Ref.h"

#include <memory>

namespace {

// Makes the OpenGL renderer on a window, clears a frame to a colour, copies a texture
// into its left half, draws a rectangle and text in immediate mode into its right half,
// presents it and saves a screenshot; the renderer goes again.
void drawAndCapture(core::Window& window, const char* textureName, const char* screenshot) {
    std::unique_ptr<engine::Renderer> renderer(engine::Renderer::create(engine::RENDER_ENGINE_OPENGL));
    if (!renderer) {
        throw core::Exception("no OpenGL renderer");
    }
    engine::RendererConfig config;
    config.renderEngine = engine::RENDER_ENGINE_OPENGL;
    config.window = &window;
    config.width = window.getWidth();
    config.height = window.getHeight();
    config.verticalSync = engine::VERTICAL_SYNC_OFF;
    renderer->init(config);
    const core::Ref<engine::RenderableTexture> texture(engine::RenderableTexture::load(textureName, 0, false));
    renderer->setClearColor(engine::Color(0, 0, 80, 255));
    renderer->beginRender();
    engine::Graphics* graphics = engine::Graphics::getInstance();
    graphics->setRenderTarget(nullptr);
    glViewport(0, 0, config.width / 2, config.height);
    engine::blitMaterialGL->setTextureFilter("sourceTex", engine::TEXTURE_FILTER_NEAREST);
    engine::blitMaterialGL->setTexture("sourceTex", texture.get());
    graphics->setMaterial(engine::blitMaterialGL);
    graphics->drawRect();
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
    // Immediate-mode text in the default font and a rectangle over the right half.
    engine::ImmediateMode::beginDraw();
    engine::ImmediateMode::fillRect(config.width / 2 + 4, 4, 8, 8, engine::Color(255, 200, 0, 255));
    engine::ImmediateMode::drawText("ok", config.width / 2 + 4, 20, engine::defaultFontGL,
                                    engine::Color(255, 255, 255, 255), 100);
    engine::ImmediateMode::endDraw();
    renderer->endRender();
    renderer->saveScreenShot(screenshot);
}

// glTest.drawFrame(texture file, screenshot file): draws one frame on the main Frame's
// window and captures it (stack: raises on failure, pushes nothing).
int drawFrame(lua_State* L) {
    const char* textureName = luaL_checkstring(L, 1);
    const char* screenshot = luaL_checkstring(L, 2);
    if (!theMainFrame) {
        return luaL_error(L, "glTest.drawFrame needs a Frame");
    }
    core::Window& window = theMainFrame->window;
    catchAndRaise(L, [&] { drawAndCapture(window, textureName, screenshot); });
    return 0;
}

void registerGLTest(lua_State* L) {
    lua_newtable(L);
    lua_pushcfunction(L, drawFrame);
    lua_setfield(L, -2, "drawFrame");
    lua_setglobal(L, "glTest");
}

[[maybe_unused]] const bool registered = (addScriptRegistrar(registerGLTest), true);

} // namespace
