/*
 * Creates rigid bodies in a physics world and lets scripts set, push and read them. Creation,
 * materials and body flags are handled by functions written out here, while the float and vector
 * methods are instances of shared accessor templates. A body is made from a world, a shape and a
 * description filled from the script's arguments, and is then handed to Lua as a counted handle.
 */
#include "Accessors.h"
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
    // Only this local description is filled while the arguments are checked, so a wrong one raises
    // before the world has been given a new body.
    engine::RigidBodyDescription description;
    const char* type = luaL_checkstring(L, 3);
    // The comparison is exact and case-sensitive: "dynamic" is accepted, "Dynamic" is refused as
    // an invalid body type.
    if (strcmp(type, "static") == 0) {
        description.bodyType = engine::RigidBodyDescription::BODY_STATIC;
    } else if (strcmp(type, "dynamic") == 0) {
        description.bodyType = engine::RigidBodyDescription::BODY_DYNAMIC;
    } else {
        return luaL_argerror(L, 3, "invalid body type");
    }
    description.mass = static_cast<float>(luaL_checknumber(L, 4));
    // Written as a negated comparison so that NaN is refused along with zero and negative masses;
    // mass <= 0 would let NaN pass. The test sees the float, so 1e-60, which is positive in Lua
    // but becomes 0 here, is refused too. A static body skips the test and may have mass 0.
    if (description.bodyType == engine::RigidBodyDescription::BODY_DYNAMIC && !(description.mass > 0.0f)) {
        return luaL_argerror(L, 4, "invalid mass");
    }
    description.extra = checkInt32(L, 5);
    RigidBody* body = nullptr;
    catchAndRaise(L, [&] { body = world->createRigidBody(*shape, description); });
    pushCounted(L, body);
    return 1;
}

int rigidBodySetMaterial(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    engine::PhysicsMaterial* material = checkInstance<engine::PhysicsMaterial>(L, 2);
    catchAndRaise(L, [&] { body->setMaterial(material); });
    return 0;
}

int rigidBodySetBodyFlag(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    const int flag = checkEnum(BODY_FLAG_OPTIONS, 2, L);
    // Read before the engine is called, so a wrong third argument leaves the body's flags as they
    // were.
    const bool on = checkBoolean(L, 3);
    catchAndRaise(L, [&] { body->setBodyFlag(flag, on); });
    return 0;
}

int rigidBodyGetMaterial(lua_State* L) {
    RigidBody* body = checkInstance<RigidBody>(L, 1);
    engine::PhysicsMaterial* material = nullptr;
    catchAndRaise(L, [&] { material = body->getMaterial(); });
    pushExistingOrNew(L, material);
    return 1;
}

// addForce and addVelocity can share setVec3Field with the true setters, because the template only
// needs a member function that takes a vector. The getters for mass, motion and damping use the
// getBackEnd templates instead.
const luaL_Reg rigidBodyMethods[] = {
    {"create", rigidBodyCreate},
    {"setMaterial", rigidBodySetMaterial},
    {"setMass", setFloatField<RigidBody, &RigidBody::setMass>},
    {"setCenterOfMassOffset", setVec3Field<RigidBody, &RigidBody::setCenterOfMassOffset>},
    {"setBodyFlag", rigidBodySetBodyFlag},
    {"setPosition", setVec3Field<RigidBody, &RigidBody::setPosition>},
    {"setLinearVelocity", setVec3Field<RigidBody, &RigidBody::setLinearVelocity>},
    {"setAngularVelocity", setVec3Field<RigidBody, &RigidBody::setAngularVelocity>},
    {"setLinearDamping", setFloatField<RigidBody, &RigidBody::setLinearDamping>},
    {"setAngularDamping", setFloatField<RigidBody, &RigidBody::setAngularDamping>},
    {"getMaterial", rigidBodyGetMaterial},
    {"getMass", getBackEndFloat<RigidBody, &RigidBody::getMass>},
    {"getPosition", getBackEndVec3<RigidBody, &RigidBody::getPosition>},
    {"getLinearVelocity", getBackEndVec3<RigidBody, &RigidBody::getLinearVelocity>},
    {"getAngularVelocity", getBackEndVec3<RigidBody, &RigidBody::getAngularVelocity>},
    {"getLinearDamping", getBackEndFloat<RigidBody, &RigidBody::getLinearDamping>},
    {"getAngularDamping", getBackEndFloat<RigidBody, &RigidBody::getAngularDamping>},
    {"addForce", setVec3Field<RigidBody, &RigidBody::addForce>},
    {"addVelocity", setVec3Field<RigidBody, &RigidBody::addVelocity>},
    {nullptr, nullptr},
};

// Lists the names that have both a setter and a getter above. CenterOfMassOffset and BodyFlag can
// only be set, so they are not properties.
const char* const rigidBodyProperties[] = {"Material",        "Mass",          "Position",       "LinearVelocity",
                                           "AngularVelocity", "LinearDamping", "AngularDamping", nullptr};

} // namespace

const ScriptClassDef RIGID_BODY_CLASS = {"RigidBody", ROOT_CLASS, rigidBodyMethods, rigidBodyProperties};
