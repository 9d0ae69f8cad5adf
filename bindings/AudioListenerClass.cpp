#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/AudioEngine.h"
#include "engine/AudioListener.h"

namespace {

using engine::AudioListener;

int audioListenerCreate(lua_State* L) {
    engine::AudioEngine* audio = engine::AudioEngine::getCurrent();
    if (!audio) {
        return luaL_error(L, "%s", ENGINE_NOT_INITIALIZED);
    }
    AudioListener* listener = nullptr;
    catchAndRaise(L, [&] { listener = audio->createListener(); });
    // Unlike the nodes of scenes, a listener belongs to its handles.
    pushCounted(L, listener);
    return 1;
}

int audioListenerSetVolume(lua_State* L) {
    AudioListener* listener = checkInstance<AudioListener>(L, 1);
    const float volume = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { listener->setVolume(volume); });
    return 0;
}

int audioListenerGetVolume(lua_State* L) {
    AudioListener* listener = checkInstance<AudioListener>(L, 1);
    float volume = 0.0f;
    catchAndRaise(L, [&] { volume = listener->getVolume(); });
    lua_pushnumber(L, volume);
    return 1;
}

const luaL_Reg audioListenerMethods[] = {
    {"create", audioListenerCreate},
    {"setVolume", audioListenerSetVolume},
    {"getVolume", audioListenerGetVolume},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef AUDIO_LISTENER_CLASS = {"AudioListener", "Node", audioListenerMethods, nullptr};
