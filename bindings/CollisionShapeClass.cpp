#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/CollisionMesh.h"
#include "engine/CollisionShape.h"

namespace {

using engine::CollisionShape;

// The script classes of the shape types, by CollisionShape::Type. Each handle is made
// as the class of its type; all of them pass the CollisionShape check.
const char PLANE_SHAPE[] = "PlaneShape";
const char BOX_SHAPE[] = "BoxShape";
const char SPHERE_SHAPE[] = "SphereShape";
const char MESH_SHAPE[] = "MeshShape";

// Pushes a new owning handle of a copy of the shape, as the class of its type. A mesh
// shape holds a count of its collision mesh, given back with the shape's last count, so
// the mesh cannot go while a shape points to it.
void pushShape(lua_State* L, const CollisionShape& shape, const char* className) {
    CollisionShape* record = nullptr;
    catchAndRaise(L, [&] {
        core::ScopedPtr<CollisionShape> made(new CollisionShape(shape));
        core::addRef(made.get());
        if (made->type == CollisionShape::SHAPE_MESH) {
            try {
                core::addRef(made->mesh.collisionMesh);
            } catch (...) {
                core::releaseRef(made.get());
                throw;
            }
        }
        record = made.release();
    });
    pushHandle(L, className, record, ScriptClass<CollisionShape>::RELEASE);
}

int collisionShapeCreatePlane(lua_State* L) {
    const core::Vec3 normal = checkVec3(L, 1);
    const float distance = static_cast<float>(luaL_checknumber(L, 2));
    pushShape(L, CollisionShape::makePlane(normal, distance), PLANE_SHAPE);
    return 1;
}

int collisionShapeCreateBox(lua_State* L) {
    pushShape(L, CollisionShape::makeBox(checkVec3(L, 1)), BOX_SHAPE);
    return 1;
}

int collisionShapeCreateSphere(lua_State* L) {
    pushShape(L, CollisionShape::makeSphere(static_cast<float>(luaL_checknumber(L, 1))), SPHERE_SHAPE);
    return 1;
}

int collisionShapeCreateMesh(lua_State* L) {
    pushShape(L, CollisionShape::makeMesh(checkInstance<engine::CollisionMesh>(L, 1)), MESH_SHAPE);
    return 1;
}

const luaL_Reg collisionShapeMethods[] = {
    {"createPlane", collisionShapeCreatePlane},
    {"createBox", collisionShapeCreateBox},
    {"createSphere", collisionShapeCreateSphere},
    {"createMesh", collisionShapeCreateMesh},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef COLLISION_SHAPE_CLASS = {"CollisionShape", ROOT_CLASS, collisionShapeMethods, nullptr};
// The shape classes add nothing to CollisionShape's functions.
const ScriptClassDef PLANE_SHAPE_CLASS = {PLANE_SHAPE, "CollisionShape", nullptr, nullptr};
const ScriptClassDef BOX_SHAPE_CLASS = {BOX_SHAPE, "CollisionShape", nullptr, nullptr};
const ScriptClassDef SPHERE_SHAPE_CLASS = {SPHERE_SHAPE, "CollisionShape", nullptr, nullptr};
const ScriptClassDef MESH_SHAPE_CLASS = {MESH_SHAPE, "CollisionShape", nullptr, nullptr};
