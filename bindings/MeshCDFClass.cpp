/*
 * Lets a script build a MeshCDF from a mesh: create checks the mesh handle first, constructs the
 * object inside catchAndRaise and hands it over through pushCounted.
 */
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/Mesh.h"
#include "engine/MeshCDF.h"

namespace {

int meshCDFCreate(lua_State* L) {
    engine::Mesh* mesh = checkInstance<engine::Mesh>(L, 1);
    engine::MeshCDF* distribution = nullptr;
    catchAndRaise(L, [&] { distribution = new engine::MeshCDF(mesh); });
    pushCounted(L, distribution);
    return 1;
}

const luaL_Reg meshCDFMethods[] = {
    {"create", meshCDFCreate},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef MESH_CDF_CLASS = {"MeshCDF", ROOT_CLASS, meshCDFMethods, nullptr};
