/*
 * Lets scripts fetch the current audio engine with active and drive its frames through beginFrame,
 * render and endFrame. No frame state is kept here, so the order of those calls is up to the
 * script and the engine.
 */
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/AudioEngine.h"
#include "engine/AudioListener.h"
#include "engine/AudioWorld.h"

namespace {

using engine::AudioEngine;

int audioEngineActive(lua_State* L) {
    // Comes first, so that getCurrent is asked only once the engine check has passed.
    checkEngine(L);
    pushExistingOrNew(L, AudioEngine::getCurrent());
    return 1;
}

int audioEngineBeginFrame(lua_State* L) {
    AudioEngine* audio = checkInstance<AudioEngine>(L, 1);
    catchAndRaise(L, [&] { audio->beginFrame(); });
    return 0;
}

int audioEngineRender(lua_State* L) {
    AudioEngine* audio = checkInstance<AudioEngine>(L, 1);
    // The world and the listener are checked outside the lambda, so a wrong handle raises its Lua
    // error before any rendering starts.
    engine::AudioWorld* world = checkInstance<engine::AudioWorld>(L, 2);
    engine::AudioListener* listener = checkInstance<engine::AudioListener>(L, 3);
    catchAndRaise(L, [&] { audio->render(world, listener); });
    return 0;
}

int audioEngineEndFrame(lua_State* L) {
    AudioEngine* audio = checkInstance<AudioEngine>(L, 1);
    catchAndRaise(L, [&] { audio->endFrame(); });
    return 0;
}

const luaL_Reg audioEngineMethods[] = {
    {"active", audioEngineActive},
    {"beginFrame", audioEngineBeginFrame},
    {"render", audioEngineRender},
    {"endFrame", audioEngineEndFrame},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef AUDIO_ENGINE_CLASS = {"AudioEngine", ROOT_CLASS, audioEngineMethods, nullptr};
