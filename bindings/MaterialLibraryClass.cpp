/*
 * Lets Lua scripts load a material library and fetch its materials by number or by name. Loading
 * checks its arguments and the renderer before it enters the engine, and the new library goes to
 * the script through pushCounted. The two lookups start from a library handle and return materials
 * through pushExistingOrNew.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Material.h"
#include "engine/MaterialLibrary.h"

namespace {

using engine::MaterialLibrary;

int materialLibraryLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    const int skipLevels = lua_gettop(L) >= 2 ? checkInt32(L, 2) : 0;
    // The textures it names are loaded through the engine's renderer.
    checkUsableRenderer(L);
    MaterialLibrary* library = nullptr;
    catchAndRaise(L, [&] { library = MaterialLibrary::load(name, skipLevels); });
    pushCounted(L, library);
    return 1;
}

int materialLibraryGetMaterialCount(lua_State* L) {
    lua_pushinteger(L, checkInstance<MaterialLibrary>(L, 1)->getMaterialCount());
    return 1;
}

int materialLibraryGetMaterial(lua_State* L) {
    MaterialLibrary* library = checkInstance<MaterialLibrary>(L, 1);
    const int64_t index = checkClampedInteger(L, 2);
    // Scripts count from 1 and the library from 0: with 3 materials, 1 to 3 pass and become 0 to
    // 2, while 0 and 4 raise an error. The test is on the 64-bit value, so the cast to int loses
    // nothing.
    if (index < 1 || index > library->getMaterialCount()) {
        return luaL_argerror(L, 2, "invalid material index");
    }
    pushExistingOrNew(L, library->getMaterial(static_cast<int>(index) - 1));
    return 1;
}

int materialLibraryFindMaterial(lua_State* L) {
    MaterialLibrary* library = checkInstance<MaterialLibrary>(L, 1);
    pushExistingOrNew(L, library->findMaterial(luaL_checkstring(L, 2)));
    return 1;
}

const luaL_Reg materialLibraryMethods[] = {
    {"load", materialLibraryLoad},
    {"getMaterialCount", materialLibraryGetMaterialCount},
    {"getMaterial", materialLibraryGetMaterial},
    {"findMaterial", materialLibraryFindMaterial},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef MATERIAL_LIBRARY_CLASS = {"MaterialLibrary", ROOT_CLASS, materialLibraryMethods, nullptr};
