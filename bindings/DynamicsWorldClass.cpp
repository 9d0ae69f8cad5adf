/*
 * Gives Lua scripts a physics world: they create it, set its gravity, switch collisions and
 * contact reports between two groups, cast rays and read contacts. The functions defined here read
 * their arguments from the Lua stack first, call the engine inside catchAndRaise, and push results
 * once that call has returned. Creation needs a current physics engine; the other functions take
 * the world's handle at index 1. The method table pairs the functions with their script names, and
 * the class record hands it to the registrar.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/DynamicsWorld.h"
#include "engine/PhysicsEngine.h"

namespace {

using engine::DynamicsWorld;

int dynamicsWorldCreate(lua_State* L) {
    engine::PhysicsEngine* physics = engine::PhysicsEngine::getCurrent();
    if (!physics) {
        return luaL_error(L, "%s", ENGINE_NOT_INITIALIZED);
    }
    DynamicsWorld* world = nullptr;
    catchAndRaise(L, [&] { world = physics->createDynamicsWorld(); });
    pushCounted(L, world);
    return 1;
}

// The arguments of a switch between two groups: every one is read before the groups are
// compared.
struct GroupSwitch {
    int group1;
    int group2;
    bool enable;
};

// Index 1 holds the world, so the groups start at 2. luaL_error does not return: a call with
// groups 3 and 3 raises whether enable is true or false, and the world never sees it.
GroupSwitch checkGroupSwitch(lua_State* L) {
    GroupSwitch groups;
    groups.group1 = checkInt32(L, 2);
    groups.group2 = checkInt32(L, 3);
    groups.enable = checkBoolean(L, 4);
    if (groups.group1 == groups.group2) {
        luaL_error(L, "group1 must not be same as group2");
    }
    return groups;
}

int dynamicsWorldEnableCollisions(lua_State* L) {
    DynamicsWorld* world = checkInstance<DynamicsWorld>(L, 1);
    const GroupSwitch groups = checkGroupSwitch(L);
    catchAndRaise(L, [&] { world->enableCollisions(groups.group1, groups.group2, groups.enable); });
    return 0;
}

int dynamicsWorldEnableContactReporting(lua_State* L) {
    DynamicsWorld* world = checkInstance<DynamicsWorld>(L, 1);
    const GroupSwitch groups = checkGroupSwitch(L);
    catchAndRaise(L, [&] { world->enableContactReporting(groups.group1, groups.group2, groups.enable); });
    return 0;
}

// The world is checked last, so a bad ray or distance is reported before a bad world handle.
int dynamicsWorldRaycastAnyShape(lua_State* L) {
    const core::Ray ray = checkRay(L, 2);
    const float distance = static_cast<float>(luaL_checknumber(L, 3));
    // An omitted fourth argument reaches the world as -1.
    const int param = optInt32(L, 4, -1);
    DynamicsWorld* world = checkInstance<DynamicsWorld>(L, 1);
    bool hit = false;
    catchAndRaise(L, [&] { hit = world->raycastAnyShape(ray, distance, param); });
    lua_pushboolean(L, hit);
    return 1;
}

// Returns nil when there is no report to read, otherwise a new table with three fields.
int dynamicsWorldGetContactReport(lua_State* L) {
    DynamicsWorld* world = checkInstance<DynamicsWorld>(L, 1);
    engine::ContactReport* report = nullptr;
    catchAndRaise(L, [&] { report = world->getContactReport(); });
    if (!report) {
        lua_pushnil(L);
        return 1;
    }
    // Copied first: the report is the back end's.
    const engine::ContactReport contact = *report;
    // Room for three named fields and no array part. Each value is pushed above the table, so
    // lua_setfield finds the table at -2 and pops the value. A null node is pushed as nil, which
    // leaves its field absent.
    lua_createtable(L, 0, 3);
    findOrPushNode(L, contact.node1);
    lua_setfield(L, -2, "node1");
    findOrPushNode(L, contact.node2);
    lua_setfield(L, -2, "node2");
    pushVec3(L, contact.sumNormalForce);
    lua_setfield(L, -2, "sumNormalForce");
    return 1;
}

const luaL_Reg dynamicsWorldMethods[] = {
    {"create", dynamicsWorldCreate},
    {"setGravity", setVec3Field<DynamicsWorld, &DynamicsWorld::setGravity>},
    {"enableCollisions", dynamicsWorldEnableCollisions},
    {"enableContactReporting", dynamicsWorldEnableContactReporting},
    {"raycastAnyShape", dynamicsWorldRaycastAnyShape},
    {"getContactReport", dynamicsWorldGetContactReport},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef DYNAMICS_WORLD_CLASS = {"DynamicsWorld", ROOT_CLASS, dynamicsWorldMethods, nullptr};
