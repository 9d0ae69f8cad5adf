/*
 * Lets scripts build a particle system out of emitters or load one from a file. A system from
 * create is filled through addParticleEmitter, while load and the lookup by file name start from a
 * name. The engine calls that change or make a system run inside catchAndRaise, after the
 * arguments have been checked.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/ParticleEmitter.h"
#include "engine/ParticleSystem.h"

namespace {

using engine::ParticleSystem;

int particleSystemCreate(lua_State* L) {
    ParticleSystem* system = nullptr;
    catchAndRaise(L, [&] { system = new ParticleSystem; });
    pushCounted(L, system);
    return 1;
}

int particleSystemLoad(lua_State* L) {
    // Checked ahead of the guarded call, so that an argument error is raised outside the lambda.
    const char* name = checkFileName(L, 1);
    ParticleSystem* system = nullptr;
    catchAndRaise(L, [&] { system = ParticleSystem::load(name); });
    pushCounted(L, system);
    return 1;
}

int particleSystemReload(lua_State* L) {
    ParticleSystem* system = checkInstance<ParticleSystem>(L, 1);
    catchAndRaise(L, [&] { system->reload(system->getFileName().c_str()); });
    return 0;
}

int particleSystemGetParticleSystemByFilename(lua_State* L) {
    const char* name = checkFileName(L, 1);
    // Uses pushExistingOrNew and not pushCounted as load does, because the system found may have a
    // handle already.
    pushExistingOrNew(L, ParticleSystem::getParticleSystemByFilename(name));
    return 1;
}

int particleSystemAddParticleEmitter(lua_State* L) {
    ParticleSystem* system = checkInstance<ParticleSystem>(L, 1);
    engine::ParticleEmitter* emitter = checkInstance<engine::ParticleEmitter>(L, 2);
    catchAndRaise(L, [&] { system->addParticleEmitter(emitter); });
    return 0;
}

int particleSystemRemoveParticleEmitter(lua_State* L) {
    ParticleSystem* system = checkInstance<ParticleSystem>(L, 1);
    engine::ParticleEmitter* emitter = checkInstance<engine::ParticleEmitter>(L, 2);
    // Removal goes by the emitter object itself, not by an index or a name, so the script needs
    // that emitter's handle.
    catchAndRaise(L, [&] { system->removeParticleEmitter(emitter); });
    return 0;
}

const luaL_Reg particleSystemMethods[] = {
    {"create", particleSystemCreate},
    {"load", particleSystemLoad},
    {"reload", particleSystemReload},
    {"getParticleSystemByFilename", particleSystemGetParticleSystemByFilename},
    {"addParticleEmitter", particleSystemAddParticleEmitter},
    {"removeParticleEmitter", particleSystemRemoveParticleEmitter},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef PARTICLE_SYSTEM_CLASS = {"ParticleSystem", ROOT_CLASS, particleSystemMethods, nullptr};
