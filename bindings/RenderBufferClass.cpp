// Render buffers are render-target textures: the class holds only functions, and its
// results are RenderableTexture handles.
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"

#include "core/src/Exception.h"

namespace {

using engine::RenderableTexture;

int renderBufferCreate(lua_State* L) {
    const int width = checkInt32(L, 1);
    const int height = checkInt32(L, 2);
    checkUsableRenderer(L);
    RenderableTexture* target = nullptr;
    catchAndRaise(L, [&] {
        target = activeRendererFor("a render buffer")->createRenderTarget(width, height);
        if (!target) {
            throw core::Exception("The renderer made no render target of %d by %d", width, height);
        }
    });
    pushCounted(L, target);
    return 1;
}

int renderBufferGetTemporary(lua_State* L) {
    const int width = checkInt32(L, 1);
    const int height = checkInt32(L, 2);
    checkUsableRenderer(L);
    RenderableTexture* texture = nullptr;
    catchAndRaise(L, [&] { texture = RenderableTexture::getTemporary(width, height); });
    // The pool owns it: the handle holds no count.
    findOrPushTemporaryTexture(L, texture);
    return 1;
}

int renderBufferRelease(lua_State* L) {
    RenderableTexture* texture = checkInstance<RenderableTexture>(L, 1);
    // Moving it to the free list may grow that list.
    catchAndRaise(L, [&] { RenderableTexture::releaseTemporary(texture); });
    // The texture may be handed to another caller now: the script's handle goes.
    disposeHandle(L, checkObject(L, 1));
    return 0;
}

const luaL_Reg renderBufferMethods[] = {
    {"create", renderBufferCreate},
    {"getTemporary", renderBufferGetTemporary},
    {"release", renderBufferRelease},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef RENDER_BUFFER_CLASS = {"RenderBuffer", ROOT_CLASS, renderBufferMethods, nullptr};
