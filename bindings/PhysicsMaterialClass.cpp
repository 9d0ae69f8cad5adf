#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/DynamicsWorld.h"
#include "engine/PhysicsMaterial.h"

namespace {

using engine::PhysicsMaterial;

int physicsMaterialCreate(lua_State* L) {
    engine::DynamicsWorld* world = checkInstance<engine::DynamicsWorld>(L, 1);
    PhysicsMaterial* material = nullptr;
    catchAndRaise(L, [&] { material = world->createPhysicsMaterial(); });
    pushCounted(L, material);
    return 1;
}

template <void (PhysicsMaterial::*Set)(float)> int setNumber(lua_State* L) {
    PhysicsMaterial* material = checkInstance<PhysicsMaterial>(L, 1);
    const float value = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { (material->*Set)(value); });
    return 0;
}

template <float (PhysicsMaterial::*Get)()> int getNumber(lua_State* L) {
    PhysicsMaterial* material = checkInstance<PhysicsMaterial>(L, 1);
    float value = 0.0f;
    catchAndRaise(L, [&] { value = (material->*Get)(); });
    lua_pushnumber(L, value);
    return 1;
}

const luaL_Reg physicsMaterialMethods[] = {
    {"create", physicsMaterialCreate},
    {"setRestitution", setNumber<&PhysicsMaterial::setRestitution>},
    {"setStaticFriction", setNumber<&PhysicsMaterial::setStaticFriction>},
    {"setDynamicFriction", setNumber<&PhysicsMaterial::setDynamicFriction>},
    {"getRestitution", getNumber<&PhysicsMaterial::getRestitution>},
    {"getStaticFriction", getNumber<&PhysicsMaterial::getStaticFriction>},
    {"getDynamicFriction", getNumber<&PhysicsMaterial::getDynamicFriction>},
    {nullptr, nullptr},
};

const char* const physicsMaterialProperties[] = {"Restitution", "StaticFriction", "DynamicFriction", nullptr};

} // namespace

const ScriptClassDef PHYSICS_MATERIAL_CLASS = {"PhysicsMaterial", ROOT_CLASS, physicsMaterialMethods,
                                               physicsMaterialProperties};
