/*
 * Lets Lua scripts create mesh entities and set or read their mesh, skeleton, materials, color,
 * bounds and drawing flags. Handles are checked and turned into engine pointers first, and most
 * changes then run inside catchAndRaise. Lists of materials pass through a box that Lua owns, so
 * their counts are released even when an error leaves the function early. The plain boolean flags
 * need no functions of their own here: templates instantiated in the method table serve them.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/RenderableMesh.h"
#include "engine/Skeleton.h"

namespace {

using engine::MeshEntity;

typedef core::Array<core::Ref<engine::Material>> MaterialList;

// Creates an entity from nothing, a Mesh or a RenderableMesh. Without an argument, or with nil,
// the entity gets a null renderable. A Mesh must have indices and needs a usable renderer, since a
// renderable is made from it; a RenderableMesh is used as it is.
int meshEntityCreate(lua_State* L) {
    engine::Mesh* mesh = nullptr;
    engine::RenderableMesh* renderable = nullptr;
    if (!lua_isnoneornil(L, 1)) {
        // toObject gives null for a handle of another class instead of raising, which lets the
        // second class be tried before the type error names both.
        mesh = toObject<engine::Mesh>(L, 1);
        if (!mesh) {
            renderable = toObject<engine::RenderableMesh>(L, 1);
            if (!renderable) {
                return luaL_typerror(L, 1, "Mesh or RenderableMesh");
            }
        } else if (mesh->getNumIndices() == 0) {
            return luaL_error(L, "mesh does not have indices");
        } else {
            checkUsableRenderer(L);
        }
    }
    MeshEntity* entity = nullptr;
    catchAndRaise(L, [&] {
        // The reference holds a renderable made here until the entity is built. It lets go at the
        // end of the block, also when the constructor throws.
        core::Ref<engine::RenderableMesh> drawn(mesh ? engine::RenderableMesh::create(mesh, false) : renderable);
        entity = new MeshEntity(drawn.get());
    });
    pushCounted(L, entity);
    return 1;
}

int meshEntitySetMesh(lua_State* L) {
    MeshEntity* entity = checkInstance<MeshEntity>(L, 1);
    // Unlike create, this takes no plain Mesh, only a RenderableMesh or nil.
    engine::RenderableMesh* mesh = checkInstanceOrNil<engine::RenderableMesh>(L, 2);
    catchAndRaise(L, [&] { entity->setMesh(mesh); });
    return 0;
}

int meshEntitySetSkeleton(lua_State* L) {
    MeshEntity* entity = checkInstance<MeshEntity>(L, 1);
    engine::Skeleton* skeleton = checkInstanceOrNil<engine::Skeleton>(L, 2);
    catchAndRaise(L, [&] { entity->setSkeleton(skeleton); });
    return 0;
}

int meshEntitySetMaterial(lua_State* L) {
    MeshEntity* entity = checkInstance<MeshEntity>(L, 1);
    // A material is required here; nil is accepted for the mesh and the skeleton but not for this.
    engine::Material* material = checkInstance<engine::Material>(L, 2);
    catchAndRaise(L, [&] { entity->setMaterial(material); });
    return 0;
}

// Replaces the entity's materials with those of a table, in order. One element that is not a
// material raises an error and leaves the entity as it was.
int meshEntitySetMaterials(lua_State* L) {
    MeshEntity* entity = checkInstance<MeshEntity>(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    // Every element is checked before the entity changes; the list that Lua owns holds
    // their counts meanwhile.
    MaterialList* materials = pushNativeBox<MaterialList>(L);
    const int count = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, i);
        // The element was just pushed, so the stack top is its absolute index.
        engine::Material* material = checkInstance<engine::Material>(L, lua_gettop(L));
        // The handle can be popped before the append because the table at index 2 still refers to
        // it.
        lua_pop(L, 1);
        catchAndRaise(L, [&] { materials->append(core::Ref<engine::Material>(material)); });
    }
    catchAndRaise(L, [&] {
        entity->setMaterials(*materials);
        // Clearing drops the list's counts now; otherwise they would last until Lua collects the
        // box.
        materials->clear();
    });
    return 0;
}

int meshEntitySetEmissiveColor(lua_State* L) {
    MeshEntity* entity = checkInstance<MeshEntity>(L, 1);
    entity->setEmissiveColor(checkVec3Args(L, 2));
    return 0;
}

int meshEntitySetManualBounds(lua_State* L) {
    const core::Aabb bounds = checkBox(L, 2);
    MeshEntity* entity = checkInstance<MeshEntity>(L, 1);
    catchAndRaise(L, [&] { entity->setManualBounds(bounds); });
    return 0;
}

int meshEntityGetMesh(lua_State* L) {
    pushExistingOrNew(L, checkInstance<MeshEntity>(L, 1)->getMesh());
    return 1;
}

int meshEntityGetSkeleton(lua_State* L) {
    pushExistingOrNew(L, checkInstance<MeshEntity>(L, 1)->getSkeleton());
    return 1;
}

int meshEntityGetMaterials(lua_State* L) {
    MeshEntity* entity = checkInstance<MeshEntity>(L, 1);
    // A copy of the list keeps the materials while their handles are made.
    MaterialList* materials = pushNativeBox<MaterialList>(L);
    // Copying the list may allocate and throw, so it runs inside the catch, into a box that
    // already exists.
    catchAndRaise(L, [&] { *materials = entity->getMaterials(); });
    pushMaterialHandles(L, *materials);
    // Only the top value is returned. The box lies below it and keeps the materials until the call
    // ends.
    return 1;
}

int meshEntityGetEmissiveColor(lua_State* L) {
    pushVec3(L, checkInstance<MeshEntity>(L, 1)->getEmissiveColor());
    return 1;
}

const luaL_Reg meshEntityMethods[] = {
    {"create", meshEntityCreate},
    {"setMesh", meshEntitySetMesh},
    {"setSkeleton", meshEntitySetSkeleton},
    {"setMaterial", meshEntitySetMaterial},
    {"setMaterials", meshEntitySetMaterials},
    {"setEmissiveColor", meshEntitySetEmissiveColor},
    {"setCastShadow", setBooleanField<MeshEntity, &MeshEntity::setCastShadow>},
    {"setStaticShadow", setBooleanField<MeshEntity, &MeshEntity::setStaticShadow>},
    {"setDrawNormals", setBooleanField<MeshEntity, &MeshEntity::setDrawNormals>},
    {"setDrawTangents", setBooleanField<MeshEntity, &MeshEntity::setDrawTangents>},
    {"setManualBounds", meshEntitySetManualBounds},
    {"getMesh", meshEntityGetMesh},
    {"getSkeleton", meshEntityGetSkeleton},
    {"getMaterials", meshEntityGetMaterials},
    {"getEmissiveColor", meshEntityGetEmissiveColor},
    {"getCastShadow", getBooleanField<MeshEntity, &MeshEntity::getCastShadow>},
    {"getStaticShadow", getBooleanField<MeshEntity, &MeshEntity::getStaticShadow>},
    {"getDrawNormals", getBooleanField<MeshEntity, &MeshEntity::getDrawNormals>},
    {"getDrawTangents", getBooleanField<MeshEntity, &MeshEntity::getDrawTangents>},
    {nullptr, nullptr},
};

// Each name matches a set and a get method in the table above, as CastShadow does setCastShadow
// and getCastShadow. Rename all three together.
const char* const meshEntityProperties[] = {"EmissiveColor", "CastShadow", "StaticShadow", "DrawNormals",
                                            "DrawTangents", nullptr};

} // namespace

// The base is RenderEntity, not the root class, so the class has to be renamed here if that one
// is.
const ScriptClassDef MESH_ENTITY_CLASS = {"MeshEntity", "RenderEntity", meshEntityMethods, meshEntityProperties};
