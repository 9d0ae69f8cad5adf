/*
 * Lets scripts make collision meshes, either from a mesh they hold or from a named file, and hands
 * each one back through pushCounted.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/CollisionMesh.h"
#include "engine/Mesh.h"

namespace {

using engine::CollisionMesh;

int collisionMeshCreate(lua_State* L) {
    engine::Mesh* mesh = checkInstance<engine::Mesh>(L, 1);
    CollisionMesh* collisionMesh = nullptr;
    // Throws without a physics engine, and when the back end cannot build the shape.
    catchAndRaise(L, [&] { collisionMesh = CollisionMesh::create(mesh, 0); });
    pushCounted(L, collisionMesh);
    return 1;
}

int collisionMeshLoad(lua_State* L) {
    // The name is checked before anything is loaded, so one that is too long or holds a NUL byte
    // raises its error without reaching the engine.
    const char* name = checkFileName(L, 1);
    CollisionMesh* collisionMesh = nullptr;
    catchAndRaise(L, [&] { collisionMesh = CollisionMesh::load(name); });
    pushCounted(L, collisionMesh);
    return 1;
}

const luaL_Reg collisionMeshMethods[] = {
    {"create", collisionMeshCreate},
    {"load", collisionMeshLoad},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef COLLISION_MESH_CLASS = {"CollisionMesh", ROOT_CLASS, collisionMeshMethods, nullptr};
