#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/CollisionShape.h"
#include "engine/DynamicsWorld.h"
#include "engine/PhysicsMaterial.h"
#include "engine/RigidBody.h"

#include <cstring>

namespace {

using engine::RigidBody;

int rigidBodyCreate(lua_State* L) {
    engine::DynamicsWorld* world = checkInstance<engine::DynamicsWorld>(L, 1);
    const engine::CollisionShape* shape = checkInstance<engine::CollisionShape>(L, 2);
    engine::RigidBodyDescription description;
    const char* type = luaL_checkstring(L, 3);
    if (strcmp(type, "static") == 0) {
        description.bodyType = engine::RigidBodyDescription::BODY_STATIC;
    } else if (strcmp(type, "dynamic") == 0) {
        description.bodyType = engine::RigidBodyDescription::BODY_DYNAMIC;
    } else {
        return luaL_argerror(L, 3, "invalid body type");
    }
    description.mass = static_cast<float>(luaL_checknumber(L, 4));
    if (description.bodyType == engine::RigidBodyDescription::BODY_DYNAMIC && !(description.mass > 0.0f)) {
        return luaL_argerror(L, 4, "invalid mass");
    }
    description.extra = checkInt32(L, 5);
    RigidBody* body = nullptr;
    catchAndRaise(L, [&] { body = world->createRigidBody(*shape, description); });
    pushCounted(L, body);
    return 1;
}

// Runs a call on the body at index 1 (back ends may throw).
template <typename F> void onBody(lua_State* L, RigidBody* body, F&& f) {
    catchAndRaise(L, [&] { f(body); });
}

int rigidBodySetMaterial(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    engine::PhysicsMaterial* material = checkInstance<engine::PhysicsMaterial>(L, 2);
    onBody(L, body, [&](RigidBody* b) { b->setMaterial(material); });
    return 0;
}

// The setters of one number and of one vector, and the matching getters, as instances
// for the body's virtual functions.
template <void (RigidBody::*Set)(float)> int setNumber(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    const float value = static_cast<float>(luaL_checknumber(L, 2));
    onBody(L, body, [&](RigidBody* b) { (b->*Set)(value); });
    return 0;
}

template <void (RigidBody::*Set)(const core::Vec3&)> int setVector(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    const core::Vec3 value = checkVec3Args(L, 2);
    onBody(L, body, [&](RigidBody* b) { (b->*Set)(value); });
    return 0;
}

template <float (RigidBody::*Get)()> int getNumber(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    float value = 0.0f;
    onBody(L, body, [&](RigidBody* b) { value = (b->*Get)(); });
    lua_pushnumber(L, value);
    return 1;
}

template <core::Vec3 (RigidBody::*Get)()> int getVector(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    core::Vec3 value;
    onBody(L, body, [&](RigidBody* b) { value = (b->*Get)(); });
    pushVec3(L, value);
    return 1;
}

int rigidBodySetBodyFlag(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    const int flag = checkEnum(BODY_FLAG_OPTIONS, 2, L);
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    const bool on = lua_toboolean(L, 3) != 0;
    onBody(L, body, [&](RigidBody* b) { b->setBodyFlag(flag, on); });
    return 0;
}

int rigidBodyGetMaterial(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    engine::PhysicsMaterial* material = nullptr;
    onBody(L, body, [&](RigidBody* b) { material = b->getMaterial(); });
    pushExistingOrNew(L, material);
    return 1;
}

const luaL_Reg rigidBodyMethods[] = {
    {"create", rigidBodyCreate},
    {"setMaterial", rigidBodySetMaterial},
    {"setMass", setNumber<&RigidBody::setMass>},
    {"setCenterOfMassOffset", setVector<&RigidBody::setCenterOfMassOffset>},
    {"setBodyFlag", rigidBodySetBodyFlag},
    {"setPosition", setVector<&RigidBody::setPosition>},
    {"setLinearVelocity", setVector<&RigidBody::setLinearVelocity>},
    {"setAngularVelocity", setVector<&RigidBody::setAngularVelocity>},
    {"setLinearDamping", setNumber<&RigidBody::setLinearDamping>},
    {"setAngularDamping", setNumber<&RigidBody::setAngularDamping>},
    {"getMaterial", rigidBodyGetMaterial},
    {"getMass", getNumber<&RigidBody::getMass>},
    {"getPosition", getVector<&RigidBody::getPosition>},
    {"getLinearVelocity", getVector<&RigidBody::getLinearVelocity>},
    {"getAngularVelocity", getVector<&RigidBody::getAngularVelocity>},
    {"getLinearDamping", getNumber<&RigidBody::getLinearDamping>},
    {"getAngularDamping", getNumber<&RigidBody::getAngularDamping>},
    {"addForce", setVector<&RigidBody::addForce>},
    {"addVelocity", setVector<&RigidBody::addVelocity>},
    {nullptr, nullptr},
};

const char* const rigidBodyProperties[] = {"Material",        "Mass",          "Position",       "LinearVelocity",
                                           "AngularVelocity", "LinearDamping", "AngularDamping", nullptr};

} // namespace

const ScriptClassDef RIGID_BODY_CLASS = {"RigidBody", ROOT_CLASS, rigidBodyMethods, rigidBodyProperties};
