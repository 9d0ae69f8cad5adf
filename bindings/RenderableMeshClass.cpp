#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RenderableMesh.h"

#include <cstdio>

namespace {

using engine::Mesh;
using engine::RenderableMesh;

typedef core::Array<core::Ref<engine::Material>> MaterialList;

// Raises "Mesh cannot be drawn: ..." for a mesh that would make a back end read past its
// data: init builds buffers from every slot, index and segment as they stand.
void checkDrawable(lua_State* L, Mesh* mesh) {
    char fault[LUA_ERROR_CAPACITY] = "";
    catchAndRaise(L, [&] { snprintf(fault, sizeof fault, "%s", mesh->findDrawFault(true).c_str()); });
    if (fault[0]) {
        luaL_error(L, "Mesh cannot be drawn: %s", fault);
    }
}

int renderableMeshCreate(lua_State* L) {
    Mesh* mesh = checkInstance<Mesh>(L, 1);
    const bool keepSource = optBoolean(L, 2, false);
    checkUsableRenderer(L);
    RenderableMesh* renderable = nullptr;
    catchAndRaise(L, [&] { renderable = RenderableMesh::create(mesh, keepSource); });
    pushCounted(L, renderable);
    return 1;
}

int renderableMeshLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    const bool keepSource = optBoolean(L, 2, false);
    checkUsableRenderer(L);
    RenderableMesh* renderable = nullptr;
    catchAndRaise(L, [&] { renderable = RenderableMesh::load(name, keepSource); });
    pushCounted(L, renderable);
    return 1;
}

int renderableMeshInit(lua_State* L) {
    RenderableMesh* renderable = checkInstance<RenderableMesh>(L, 1);
    Mesh* mesh = checkInstance<Mesh>(L, 2);
    const bool keepSource = optBoolean(L, 3, false);
    checkUsableRenderer(L);
    checkDrawable(L, mesh);
    catchAndRaise(L, [&] { renderable->init(mesh, keepSource); });
    return 0;
}

// The kept mesh belongs to the renderable alone, which frees it with itself; a handle
// of it would outlive it or free it twice. Scripts get a copy of their own instead.
int renderableMeshGetSourceData(lua_State* L) {
    RenderableMesh* renderable = checkInstance<RenderableMesh>(L, 1);
    Mesh* copy = nullptr;
    catchAndRaise(L, [&] {
        if (const Mesh* source = renderable->getSourceData()) {
            copy = new Mesh(*source);
        }
    });
    if (!copy) {
        lua_pushnil(L);
        return 1;
    }
    pushCounted(L, copy);
    return 1;
}

int renderableMeshGetBoundingBox(lua_State* L) {
    pushBox(L, checkInstance<RenderableMesh>(L, 1)->getBoundingBox());
    return 1;
}

int renderableMeshGetMaterials(lua_State* L) {
    RenderableMesh* renderable = checkInstance<RenderableMesh>(L, 1);
    // The list's counts keep every material while the handles are made.
    MaterialList* materials = pushNativeBox<MaterialList>(L);
    catchAndRaise(L, [&] { *materials = renderable->getMaterials(); });
    pushMaterialHandles(L, *materials);
    return 1;
}

const luaL_Reg renderableMeshMethods[] = {
    {"create", renderableMeshCreate},
    {"load", renderableMeshLoad},
    {"init", renderableMeshInit},
    {"getSourceData", renderableMeshGetSourceData},
    {"getBoundingBox", renderableMeshGetBoundingBox},
    {"getMaterials", renderableMeshGetMaterials},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef RENDERABLE_MESH_CLASS = {"RenderableMesh", ROOT_CLASS, renderableMeshMethods, nullptr};
