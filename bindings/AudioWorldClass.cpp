#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/AudioEngine.h"
#include "engine/AudioWorld.h"

namespace {

using engine::AudioWorld;

int audioWorldCreate(lua_State* L) {
    engine::AudioEngine* audio = engine::AudioEngine::getCurrent();
    if (!audio) {
        return luaL_error(L, "%s", ENGINE_NOT_INITIALIZED);
    }
    AudioWorld* world = nullptr;
    catchAndRaise(L, [&] { world = audio->createWorld(); });
    pushCounted(L, world);
    return 1;
}

int audioWorldSetVolume(lua_State* L) {
    AudioWorld* world = checkInstance<AudioWorld>(L, 1);
    const float volume = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { world->setVolume(volume); });
    return 0;
}

int audioWorldGetVolume(lua_State* L) {
    AudioWorld* world = checkInstance<AudioWorld>(L, 1);
    float volume = 0.0f;
    catchAndRaise(L, [&] { volume = world->getVolume(); });
    lua_pushnumber(L, volume);
    return 1;
}

const luaL_Reg audioWorldMethods[] = {
    {"create", audioWorldCreate},
    {"setVolume", audioWorldSetVolume},
    {"getVolume", audioWorldGetVolume},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef AUDIO_WORLD_CLASS = {"AudioWorld", ROOT_CLASS, audioWorldMethods, nullptr};
