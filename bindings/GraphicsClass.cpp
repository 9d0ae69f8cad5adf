// Static functions over the engine renderer's full-screen drawing.
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/Graphics.h"
#include "engine/Material.h"
#include "engine/RenderableTexture.h"

namespace {

using engine::Graphics;
using engine::RenderableTexture;

int graphicsSetRenderTarget(lua_State* L) {
    // Anything but a texture handle means the back buffer.
    RenderableTexture* target = toObject<RenderableTexture>(L, 1);
    Graphics* graphics = checkGraphics(L);
    // A nil passed by mistake therefore selects the back buffer and raises no error.
    catchAndRaise(L, [&] { graphics->setRenderTarget(target); });
    return 0;
}

int graphicsClear(lua_State* L) {
    Graphics* graphics = checkGraphics(L);
    // The script has no say in the colour: all four components, alpha included, are cleared to
    // zero.
    catchAndRaise(L, [&] { graphics->clear(engine::Color(0, 0, 0, 0)); });
    return 0;
}

int graphicsDrawRect(lua_State* L) {
    Graphics* graphics = checkGraphics(L);
    catchAndRaise(L, [&] { graphics->drawRect(); });
    return 0;
}

int graphicsBlit(lua_State* L) {
    RenderableTexture* source = checkInstance<RenderableTexture>(L, 1);
    // Only the source is required. A destination or material of another type becomes a null
    // pointer and is passed on as such, so blit(source, nil, material) is a valid call.
    RenderableTexture* destination = toObject<RenderableTexture>(L, 2);
    engine::Material* material = toObject<engine::Material>(L, 3);
    Graphics* graphics = checkGraphics(L);
    catchAndRaise(L, [&] { graphics->blit(source, destination, material); });
    return 0;
}

// These take no object: argument 1 is already the first real argument, so scripts call them with a
// dot, not a colon.
const luaL_Reg graphicsFunctions[] = {
    {"setRenderTarget", graphicsSetRenderTarget},
    {"clear", graphicsClear},
    {"drawRect", graphicsDrawRect},
    {"blit", graphicsBlit},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef GRAPHICS_CLASS = {"Graphics", ROOT_CLASS, graphicsFunctions, nullptr};
