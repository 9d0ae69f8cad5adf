/*
 * Lets scripts place a particle system in the scene and drive it by hand. An entity is created
 * with or without a system, can be given another later, and is then started, updated, stopped or
 * reset by separate calls. Only update insists that the entity has an owner.
 */
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/ParticleEntity.h"
#include "engine/ParticleSystem.h"

namespace {

using engine::ParticleEntity;
using engine::ParticleSystem;

int particleEntityCreate(lua_State* L) {
    // The system is read only when an argument is given, so nil is refused.
    ParticleSystem* system = lua_gettop(L) >= 1 ? checkInstance<ParticleSystem>(L, 1) : nullptr;
    ParticleEntity* entity = nullptr;
    // With no arguments the constructor gets a null system, and setParticleSystem can supply one
    // later.
    catchAndRaise(L, [&] { entity = new ParticleEntity(system); });
    pushCounted(L, entity);
    return 1;
}

int particleEntitySetParticleSystem(lua_State* L) {
    ParticleEntity* entity = checkInstance<ParticleEntity>(L, 1);
    // Nil is refused here, so a script can replace the system but not clear it.
    ParticleSystem* system = checkInstance<ParticleSystem>(L, 2);
    catchAndRaise(L, [&] { entity->setParticleSystem(system); });
    return 0;
}

int particleEntityIsAlive(lua_State* L) {
    lua_pushboolean(L, checkInstance<ParticleEntity>(L, 1)->isAlive());
    return 1;
}

int particleEntityReset(lua_State* L) {
    checkInstance<ParticleEntity>(L, 1)->reset();
    return 0;
}

int particleEntityStart(lua_State* L) {
    checkInstance<ParticleEntity>(L, 1)->start();
    return 0;
}

int particleEntityStop(lua_State* L) {
    checkInstance<ParticleEntity>(L, 1)->stop();
    return 0;
}

int particleEntityUpdate(lua_State* L) {
    ParticleEntity* entity = checkInstance<ParticleEntity>(L, 1);
    // Read before the owner test, so a bad time step is reported first, even for an unattached
    // entity.
    const float dt = static_cast<float>(luaL_checknumber(L, 2));
    if (!entity->getOwner()) {
        return luaL_error(L, "particle system is not attached to a node");
    }
    // Emission grows the particle blocks, which can fail for a huge MaxParticles.
    catchAndRaise(L, [&] { entity->update(dt); });
    return 0;
}

const luaL_Reg particleEntityMethods[] = {
    {"create", particleEntityCreate},
    {"setParticleSystem", particleEntitySetParticleSystem},
    {"isAlive", particleEntityIsAlive},
    {"reset", particleEntityReset},
    {"start", particleEntityStart},
    {"stop", particleEntityStop},
    {"update", particleEntityUpdate},
    {nullptr, nullptr},
};

} // namespace

// Being based on "RenderEntity", these handles also answer functions such as setHidden and
// getNode.
const ScriptClassDef PARTICLE_ENTITY_CLASS = {"ParticleEntity", "RenderEntity", particleEntityMethods, nullptr};
