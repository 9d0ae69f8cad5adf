/*
 * Lets scripts make textures from images or files, save and reload them, ask their size and look
 * them up by file name. Arguments are read before the engine is called, and the calls that make,
 * save or reload a texture run inside catchAndRaise, so that a C++ exception reaches the script as
 * a Lua error. Both ways of making a texture also check the renderer first.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/RenderableTexture.h"

#include "core/src/Image.h"

namespace {

using engine::RenderableTexture;

// The class of the core runtime's image handles, whose objects are core::Image.
const char IMAGE_CLASS[] = "Image";

int renderableTextureCreate(lua_State* L) {
    const core::Image* image = static_cast<const core::Image*>(checkHandleObject(L, 1, IMAGE_CLASS));
    checkUsableRenderer(L);
    RenderableTexture* texture = nullptr;
    catchAndRaise(L, [&] { texture = RenderableTexture::create(*image); });
    pushCounted(L, texture);
    return 1;
}

// The second and third arguments count as absent only when the argument list ends before them.
// load("a") uses 0 and false, and load("a", 1) has a top of 2, so one level is passed on and srgb
// stays false. An explicit nil in third place raises a type error.
int renderableTextureLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    const int arguments = lua_gettop(L);
    const int skipLevels = arguments >= 2 ? checkInt32(L, 2) : 0;
    bool srgb = false;
    if (arguments >= 3) {
        luaL_checktype(L, 3, LUA_TBOOLEAN);
        srgb = lua_toboolean(L, 3) != 0;
    }
    checkUsableRenderer(L);
    RenderableTexture* texture = nullptr;
    catchAndRaise(L, [&] { texture = RenderableTexture::load(name, skipLevels, srgb); });
    // A texture loaded before gets another handle, with a count of its own.
    pushCounted(L, texture);
    return 1;
}

int renderableTextureSave(lua_State* L) {
    RenderableTexture* texture = checkInstance<RenderableTexture>(L, 1);
    const char* name = checkFileName(L, 2);
    catchAndRaise(L, [&] { texture->save(name); });
    return 0;
}

int renderableTextureReload(lua_State* L) {
    RenderableTexture* texture = checkInstance<RenderableTexture>(L, 1);
    catchAndRaise(L, [&] { texture->reload(); });
    return 0;
}

int renderableTextureGetWidth(lua_State* L) {
    lua_pushinteger(L, checkInstance<RenderableTexture>(L, 1)->getWidth());
    return 1;
}

int renderableTextureGetHeight(lua_State* L) {
    lua_pushinteger(L, checkInstance<RenderableTexture>(L, 1)->getHeight());
    return 1;
}

// Makes no texture, so there is no renderer check, and the result goes through pushExistingOrNew
// where create and load use pushCounted.
int renderableTextureGetTextureByFilename(lua_State* L) {
    pushExistingOrNew(L, RenderableTexture::getTextureByFilename(checkFileName(L, 1)));
    return 1;
}

const luaL_Reg renderableTextureMethods[] = {
    {"create", renderableTextureCreate},
    {"load", renderableTextureLoad},
    {"save", renderableTextureSave},
    {"reload", renderableTextureReload},
    {"getWidth", renderableTextureGetWidth},
    {"getHeight", renderableTextureGetHeight},
    {"getTextureByFilename", renderableTextureGetTextureByFilename},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef RENDERABLE_TEXTURE_CLASS = {"RenderableTexture", ROOT_CLASS, renderableTextureMethods, nullptr};
