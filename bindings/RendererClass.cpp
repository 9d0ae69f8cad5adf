/*
 * Lets scripts create a renderer, change and read its settings, and drive frames, scene drawing
 * and screenshots through it. Settings pass straight between Lua and the renderer, mostly through
 * four small templates that take the member function as a parameter. Device calls first obtain the
 * renderer from checkInitializedRenderer, then run inside catchAndRaise, and their results are
 * pushed to Lua only afterwards. Resizing and ending a frame share one more duty: script handles
 * of pooled textures are disposed before the engine drops those textures.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/Application.h"
#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/DynamicsWorld.h"
#include "engine/EngineSystems.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"

#include "core/src/Ref.h"

namespace {

using engine::Renderer;

// The settings are plain fields of the renderer: any renderer's may be read and
// written. Everything that reaches the back end's device needs the engine's own,
// initialised renderer (checkInitializedRenderer).

template <bool (Renderer::*Get)() const> int getFlag(lua_State* L) {
    // The member pointer is a template argument, so each setting gets a plain function of its own
    // with no captured state, which is what a luaL_Reg entry needs.
    lua_pushboolean(L, (checkInstance<Renderer>(L, 1)->*Get)());
    return 1;
}

template <void (Renderer::*Set)(bool)> int setFlag(lua_State* L) {
    Renderer* renderer = checkInstance<Renderer>(L, 1);
    // The type check keeps the flag strict. lua_toboolean alone would read the number 0 as true
    // and a missing argument as false.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    (renderer->*Set)(lua_toboolean(L, 2) != 0);
    return 0;
}

template <int (Renderer::*Get)() const> int getInteger(lua_State* L) {
    lua_pushinteger(L, (checkInstance<Renderer>(L, 1)->*Get)());
    return 1;
}

template <void (Renderer::*Set)(int)> int setInteger(lua_State* L) {
    Renderer* renderer = checkInstance<Renderer>(L, 1);
    (renderer->*Set)(checkInt32(L, 2));
    return 0;
}

// Has three ways to end without a renderer: an error when the engine's systems already exist, nil
// and a message when creation throws, and nil alone when creation returns null. A script can
// therefore test the result and try another option without pcall.
int rendererCreate(lua_State* L) {
    if (theEngineSystems) {
        return luaL_error(L, "renderer already created");
    }
    const int renderEngine = checkEnum(RENDER_ENGINE_OPTIONS, 1, L);
    // A plain array needs no destructor, so nothing is lost if lua_pushstring raises for lack of
    // memory. Lua takes its own copy of the text, so the buffer may end with this call.
    char message[LUA_ERROR_CAPACITY];
    Renderer* renderer = nullptr;
    if (!runCatching([&] { renderer = Renderer::create(renderEngine); }, message)) {
        lua_pushnil(L);
        lua_pushstring(L, message);
        return 2;
    }
    if (!renderer) {
        lua_pushnil(L);
        return 1;
    }
    // Never initialised: the handle deletes it outright, and it has no device.
    pushHandle(L, ScriptClass<Renderer>::NAME, renderer, deleteRendererCallback);
    return 1;
}

int rendererActive(lua_State* L) {
    checkEngine(L);
    pushExistingOrNew(L, Renderer::getActive());
    return 1;
}

int rendererGetRendererInfo(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    // Copied out of the strings inside the catch block, so that no string lives while
    // the table is made.
    char vendor[256] = "";
    char name[256] = "";
    catchAndRaise(L, [&] {
        engine::RendererInfo info;
        renderer->getRendererInfo(info);
        // A text longer than 255 characters is cut there, because snprintf keeps the last of the
        // 256 bytes for the terminator.
        snprintf(vendor, sizeof vendor, "%s", info.vendor.c_str());
        snprintf(name, sizeof name, "%s", info.renderer.c_str());
    });
    // Two named fields and no array part are reserved. lua_setfield pops the value it stores, so
    // the table is back on top after each field and is what the function returns.
    lua_createtable(L, 0, 2);
    lua_pushstring(L, vendor);
    lua_setfield(L, -2, "vendor");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "renderer");
    return 1;
}

int rendererEnumerateResolutions(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    // Counted first, then copied into a buffer that Lua owns.
    int count = 0;
    catchAndRaise(L, [&] {
        core::Array<engine::Resolution> resolutions;
        renderer->enumerateResolutions(resolutions);
        count = resolutions.size();
    });
    // The extra byte keeps the request above zero when no resolution is reported. The userdata
    // stays on the stack below the result table, so the collector cannot take it while it is read,
    // and it needs no freeing if a later step raises.
    engine::Resolution* copy =
        static_cast<engine::Resolution*>(lua_newuserdata(L, static_cast<size_t>(count) * sizeof(engine::Resolution) + 1));
    // The list is asked for a second time because the first one had to be destroyed before
    // lua_newuserdata, which may raise and could then skip its destructor.
    catchAndRaise(L, [&] {
        core::Array<engine::Resolution> resolutions;
        renderer->enumerateResolutions(resolutions);
        // The two answers may differ in length, so the smaller one wins. With 10 counted and 12
        // now, 10 are copied and the buffer is not overrun; with 10 counted and 8 now, 8 are
        // copied and no absent entry is read.
        count = resolutions.size() < count ? resolutions.size() : count;
        for (int i = 0; i < count; ++i) {
            copy[i] = resolutions[i];
        }
    });
    // Lua arrays start at 1, so resolution 0 goes to slot 1. lua_rawseti pops the vector and
    // leaves the table on top for the next round.
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        pushVec2(L, static_cast<float>(copy[i].width), static_cast<float>(copy[i].height));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int rendererSetClearColor(lua_State* L) {
    Renderer* renderer = checkInstance<Renderer>(L, 1);
    renderer->setClearColor(checkColor(L, 2));
    return 0;
}

int rendererGetClearColor(lua_State* L) {
    pushColor(L, checkInstance<Renderer>(L, 1)->getClearColor());
    return 1;
}

int rendererSetFogColor(lua_State* L) {
    Renderer* renderer = checkInstance<Renderer>(L, 1);
    renderer->setFogColor(checkVec3Args(L, 2));
    return 0;
}

int rendererGetFogColor(lua_State* L) {
    pushVec3(L, checkInstance<Renderer>(L, 1)->getFogColor());
    return 1;
}

int rendererSetFogRange(lua_State* L) {
    Renderer* renderer = checkInstance<Renderer>(L, 1);
    renderer->setFogRange(checkRange(L, 2));
    return 0;
}

int rendererGetFogRange(lua_State* L) {
    pushRange(L, checkInstance<Renderer>(L, 1)->getFogRange());
    return 1;
}

int rendererSetViewport(lua_State* L) {
    Renderer* renderer = checkInstance<Renderer>(L, 1);
    // The numbers are read into locals because C++ leaves the evaluation order of call arguments
    // open. This way the first wrong argument is the one reported, and the viewport stays as it
    // was if any is wrong.
    const int x = checkInt32(L, 2);
    const int y = checkInt32(L, 3);
    const int width = checkInt32(L, 4);
    const int height = checkInt32(L, 5);
    renderer->setViewport(x, y, width, height);
    return 0;
}

// Keeps a pooled texture that is about to leave the pool alive, with a count of its own,
// while a native call under way holds it (a finalizer that resizes or ends the frame runs
// inside calls that took one); the count goes when no call does. Raises only when out of
// memory.
void keepWhileHeld(lua_State* L, engine::RenderableTexture* texture) {
    // The count is added before its release is scheduled, so that the later release takes back
    // exactly this count and not one that another owner relies on. A texture that no native call
    // holds keeps its count unchanged. The last argument of the scheduling call names a second
    // object to wait for, and there is none here.
    if (heldByNativeCall(texture)) {
        catchAndRaise(L, [&] { core::addRef(texture); });
        releaseObjectWhenUnheld(L, releaseRenderableTexture, texture, nullptr);
    }
}

int rendererResizeRenderBuffers(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    // Not wrapped: 2^32 + 32 must not pass as 32.
    const int width = checkInt32(L, 2);
    const int height = checkInt32(L, 3);
    // The resize lets go of the pool's free render targets (those of the old frame size
    // would stay for good otherwise). Handles that scripts kept to them past their frame
    // are disposed before the textures go.
    for (const core::Ref<engine::RenderableTexture>& texture : engine::RenderableTexture::getFreeTemporaries()) {
        disposeHandleOf(L, texture.get());
        keepWhileHeld(L, texture.get());
    }
    // Nothing restores the handles disposed above if the resize throws. A script that catches the
    // error can no longer use those it had kept.
    catchAndRaise(L, [&] { renderer->resizeRenderBuffers(width, height); });
    return 0;
}

int rendererIsReadyToRender(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    // The answer leaves the lambda in a plain bool, so Lua is touched only once the engine call
    // and its exception handling are over.
    bool ready = false;
    catchAndRaise(L, [&] { ready = renderer->isReadyToRender(); });
    lua_pushboolean(L, ready);
    return 1;
}

int rendererSetRenderWindow(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    // An explicit nil passes a null window to the renderer. An omitted argument is not nil to
    // lua_isnil, so it goes to checkInstance like any other value.
    engine::RenderWindow* window = lua_isnil(L, 2) ? nullptr : checkInstance<engine::RenderWindow>(L, 2);
    catchAndRaise(L, [&] { renderer->setRenderWindow(window); });
    return 0;
}

int rendererBeginRender(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    catchAndRaise(L, [&] { renderer->beginRender(); });
    return 0;
}

int rendererEndRender(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    // The frame's end lets go of the temporaries in use at a resize; the handles go first.
    const core::Array<core::Ref<engine::RenderableTexture>>& inUse = engine::RenderableTexture::getTemporariesInUse();
    // The retired temporaries are the first entries of the list. With five in use and a retired
    // count of 2, entries 0 and 1 lose their handles, while 2 to 4 stay usable by scripts.
    for (int i = 0; i < engine::RenderableTexture::getRetiredTemporaryCount(); ++i) {
        disposeHandleOf(L, inUse[i].get());
        keepWhileHeld(L, inUse[i].get());
    }
    catchAndRaise(L, [&] { renderer->endRender(); });
    return 0;
}

int rendererRenderScene(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    engine::Scene* scene = checkInstance<engine::Scene>(L, 2);
    engine::Camera* camera = checkInstance<engine::Camera>(L, 3);
    // Anything but a texture handle at 4 means the back buffer.
    engine::RenderableTexture* target = toObject<engine::RenderableTexture>(L, 4);
    catchAndRaise(L, [&] { renderer->renderScene(scene, camera, target); });
    return 0;
}

// Draws the scene between the start and the end of one simulation step. The fourth argument is the
// world, not a target as in renderScene, so the drawing always goes to the back buffer.
int rendererRenderSceneAndSimulatePhysics(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    engine::Scene* scene = checkInstance<engine::Scene>(L, 2);
    engine::Camera* camera = checkInstance<engine::Camera>(L, 3);
    engine::DynamicsWorld* world = checkInstance<engine::DynamicsWorld>(L, 4);
    // The simulation step is ended even when drawing fails, then the failure is raised.
    catchAndRaise(L, [&] {
        // Stands outside the try block: if the step cannot begin, the exception leaves at once and
        // endSimulation is not called for a step that never started.
        world->beginSimulation();
        try {
            renderer->renderScene(scene, camera, nullptr);
        } catch (...) {
            // The step is ended on both paths, here and after the try block, since C++ has no
            // finally. The bare throw then passes on the original drawing error for catchAndRaise
            // to report.
            world->endSimulation();
            throw;
        }
        world->endSimulation();
    });
    return 0;
}

int rendererSaveScreenShot(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    const char* fileName = checkFileName(L, 2);
    catchAndRaise(L, [&] { renderer->saveScreenShot(fileName); });
    return 0;
}

int rendererGetAvailableTextureMemory(lua_State* L) {
    Renderer* renderer = checkInitializedRenderer(L, 1);
    uint32_t bytes = 0;
    catchAndRaise(L, [&] { bytes = renderer->getAvailableTextureMemory(); });
    // Pushed as a number because a count above 2147483647 would not fit a signed 32-bit integer.
    // The double of a standard Lua build holds every uint32_t exactly, for example 3221225472 for
    // 3 GiB.
    lua_pushnumber(L, static_cast<lua_Number>(bytes));
    return 1;
}

// create and active are called without a renderer; the other entries expect one as their first
// argument. Plain bool and int settings are template instances, so a new one needs only its two
// lines here, whereas colours, ranges and the viewport have functions of their own. The null pair
// ends the list.
const luaL_Reg rendererMethods[] = {
    {"create", rendererCreate},
    {"active", rendererActive},
    {"getRendererInfo", rendererGetRendererInfo},
    {"enumerateResolutions", rendererEnumerateResolutions},
    {"setClearColor", rendererSetClearColor},
    {"setWireframe", setFlag<&Renderer::setWireframe>},
    {"setAmbientOcclusion", setFlag<&Renderer::setAmbientOcclusion>},
    {"setSSAOQuality", setInteger<&Renderer::setSSAOQuality>},
    {"setFog", setFlag<&Renderer::setFog>},
    {"setFogColor", rendererSetFogColor},
    {"setFogRange", rendererSetFogRange},
    {"setDiffuseMapping", setFlag<&Renderer::setDiffuseMapping>},
    {"setNormalMapping", setFlag<&Renderer::setNormalMapping>},
    {"setTextureFilter", setInteger<&Renderer::setTextureFilter>},
    {"setFXAA", setFlag<&Renderer::setFXAA>},
    {"setRenderMeshes", setFlag<&Renderer::setRenderMeshes>},
    {"setRenderShadows", setFlag<&Renderer::setRenderShadows>},
    {"setShadowQuality", setInteger<&Renderer::setShadowQuality>},
    {"setDrawNormalBuffer", setFlag<&Renderer::setDrawNormalBuffer>},
    {"setDrawGlossinessBuffer", setFlag<&Renderer::setDrawGlossinessBuffer>},
    {"setDrawLightBuffer", setFlag<&Renderer::setDrawLightBuffer>},
    {"setDrawAmbientOcclusionBuffer", setFlag<&Renderer::setDrawAmbientOcclusionBuffer>},
    {"setDrawStats", setFlag<&Renderer::setDrawStats>},
    {"setViewport", rendererSetViewport},
    {"getClearColor", rendererGetClearColor},
    {"getWireframe", getFlag<&Renderer::getWireframe>},
    {"getAmbientOcclusion", getFlag<&Renderer::getAmbientOcclusion>},
    {"getSSAOQuality", getInteger<&Renderer::getSSAOQuality>},
    {"getFog", getFlag<&Renderer::getFog>},
    {"getFogColor", rendererGetFogColor},
    {"getFogRange", rendererGetFogRange},
    {"getDiffuseMapping", getFlag<&Renderer::getDiffuseMapping>},
    {"getNormalMapping", getFlag<&Renderer::getNormalMapping>},
    {"getTextureFilter", getInteger<&Renderer::getTextureFilter>},
    {"getFXAA", getFlag<&Renderer::getFXAA>},
    {"getRenderMeshes", getFlag<&Renderer::getRenderMeshes>},
    {"getRenderShadows", getFlag<&Renderer::getRenderShadows>},
    {"getShadowQuality", getInteger<&Renderer::getShadowQuality>},
    {"getDrawNormalBuffer", getFlag<&Renderer::getDrawNormalBuffer>},
    {"getDrawGlossinessBuffer", getFlag<&Renderer::getDrawGlossinessBuffer>},
    {"getDrawLightBuffer", getFlag<&Renderer::getDrawLightBuffer>},
    {"getDrawAmbientOcclusionBuffer", getFlag<&Renderer::getDrawAmbientOcclusionBuffer>},
    {"getDrawStats", getFlag<&Renderer::getDrawStats>},
    {"resizeRenderBuffers", rendererResizeRenderBuffers},
    {"isReadyToRender", rendererIsReadyToRender},
    {"setRenderWindow", rendererSetRenderWindow},
    {"beginRender", rendererBeginRender},
    {"endRender", rendererEndRender},
    {"renderScene", rendererRenderScene},
    {"renderSceneAndSimulatePhysics", rendererRenderSceneAndSimulatePhysics},
    {"saveScreenShot", rendererSaveScreenShot},
    {"getAvailableTextureMemory", rendererGetAvailableTextureMemory},
    {nullptr, nullptr},
};

// Each name here has both a set and a get method of that name in the table above, as Fog has
// setFog and getFog. Keep the two in step when adding or renaming a setting. The null pointer ends
// the list.
const char* const rendererProperties[] = {
    "ClearColor", "Wireframe", "AmbientOcclusion", "SSAOQuality", "Fog", "DiffuseMapping",
    "NormalMapping", "TextureFilter", "FXAA", "RenderMeshes", "RenderShadows", "ShadowQuality",
    "DrawNormalBuffer", "DrawGlossinessBuffer", "DrawLightBuffer", "DrawAmbientOcclusionBuffer", "DrawStats",
    nullptr,
};

} // namespace

const ScriptClassDef RENDERER_CLASS = {"Renderer", ROOT_CLASS, rendererMethods, rendererProperties};
