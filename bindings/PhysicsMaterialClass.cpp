/*
 * Lets scripts make physics materials and set their restitution and friction. Only create is
 * written out here; the other methods are instances of shared accessor templates, each fixed to
 * one setter or getter of PhysicsMaterial.
 */
#include "Accessors.h"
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
    // The world makes the material, which is why create needs a DynamicsWorld at index 1 and does
    // not call new itself.
    catchAndRaise(L, [&] { material = world->createPhysicsMaterial(); });
    pushCounted(L, material);
    return 1;
}

const luaL_Reg physicsMaterialMethods[] = {
    {"create", physicsMaterialCreate},
    {"setRestitution", setFloatField<PhysicsMaterial, &PhysicsMaterial::setRestitution>},
    {"setStaticFriction", setFloatField<PhysicsMaterial, &PhysicsMaterial::setStaticFriction>},
    {"setDynamicFriction", setFloatField<PhysicsMaterial, &PhysicsMaterial::setDynamicFriction>},
    {"getRestitution", getBackEndFloat<PhysicsMaterial, &PhysicsMaterial::getRestitution>},
    {"getStaticFriction", getBackEndFloat<PhysicsMaterial, &PhysicsMaterial::getStaticFriction>},
    {"getDynamicFriction", getBackEndFloat<PhysicsMaterial, &PhysicsMaterial::getDynamicFriction>},
    {nullptr, nullptr},
};

// A name here relies on its set and get rows above, as "Restitution" does on setRestitution and
// getRestitution.
const char* const physicsMaterialProperties[] = {"Restitution", "StaticFriction", "DynamicFriction", nullptr};

} // namespace

const ScriptClassDef PHYSICS_MATERIAL_CLASS = {"PhysicsMaterial", ROOT_CLASS, physicsMaterialMethods,
                                               physicsMaterialProperties};
