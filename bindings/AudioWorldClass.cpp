/*
 * Lets scripts create audio worlds, which AudioEngine.render takes together with a listener, and
 * set or read their volume.
 */
#include "Accessors.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/AudioEngine.h"
#include "engine/AudioWorld.h"

namespace {

using engine::AudioWorld;

int audioWorldCreate(lua_State* L) {
    engine::AudioEngine* audio = engine::AudioEngine::getCurrent();
    // A world can only come from the current audio engine, so its absence becomes a script error
    // here, before the pointer is used.
    if (!audio) {
        return luaL_error(L, "%s", ENGINE_NOT_INITIALIZED);
    }
    AudioWorld* world = nullptr;
    catchAndRaise(L, [&] { world = audio->createWorld(); });
    pushCounted(L, world);
    return 1;
}

const luaL_Reg audioWorldMethods[] = {
    {"create", audioWorldCreate},
    {"setVolume", setFloatField<AudioWorld, &AudioWorld::setVolume>},
    {"getVolume", getBackEndFloat<AudioWorld, &AudioWorld::getVolume>},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef AUDIO_WORLD_CLASS = {"AudioWorld", ROOT_CLASS, audioWorldMethods, nullptr};
