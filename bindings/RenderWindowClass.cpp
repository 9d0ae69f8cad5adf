/*
 * Lets scripts create a render window for a host frame by way of the active renderer.
 */
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/Frame.h"
#include "host/HostClasses.h"
#include "host/LuaBoundary.h"

#include "engine/RenderWindow.h"
#include "engine/Renderer.h"

#include "core/src/Exception.h"

namespace {

int renderWindowCreate(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    checkUsableRenderer(L);
    engine::RenderWindow* window = nullptr;
    catchAndRaise(L, [&] {
        // The renderer receives the address of the frame's own window member, not a copy of it.
        window = activeRendererFor("a render window")->createRenderWindow(&frame->window);
        // A null result is turned into an exception, so pushCounted is not reached without a
        // window.
        if (!window) {
            throw core::Exception("The renderer made no render window");
        }
    });
    pushCounted(L, window);
    return 1;
}

const luaL_Reg renderWindowMethods[] = {
    {"create", renderWindowCreate},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef RENDER_WINDOW_CLASS = {"RenderWindow", ROOT_CLASS, renderWindowMethods, nullptr};
