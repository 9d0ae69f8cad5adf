/*
 * Lets scripts create audio listeners through the current audio engine and set or read their
 * volume; creating one needs a running audio engine, so create tests for it first.
 */
#include "Accessors.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/AudioEngine.h"
#include "engine/AudioListener.h"

namespace {

using engine::AudioListener;

int audioListenerCreate(lua_State* L) {
    engine::AudioEngine* audio = engine::AudioEngine::getCurrent();
    // Without this test createListener would be called through a null pointer.
    if (!audio) {
        return luaL_error(L, "%s", ENGINE_NOT_INITIALIZED);
    }
    AudioListener* listener = nullptr;
    catchAndRaise(L, [&] { listener = audio->createListener(); });
    // Unlike the nodes of scenes, a listener belongs to its handles.
    pushCounted(L, listener);
    return 1;
}

const luaL_Reg audioListenerMethods[] = {
    {"create", audioListenerCreate},
    {"setVolume", setFloatField<AudioListener, &AudioListener::setVolume>},
    {"getVolume", getBackEndFloat<AudioListener, &AudioListener::getVolume>},
    {nullptr, nullptr},
};

} // namespace

// Based on Node, so a listener's handle also passes where a Node is checked.
const ScriptClassDef AUDIO_LISTENER_CLASS = {"AudioListener", "Node", audioListenerMethods, nullptr};
