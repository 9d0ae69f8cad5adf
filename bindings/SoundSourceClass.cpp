/*
 * Exposes engine sound sources to Lua as a script class, whose definition at the end joins the
 * method table to the property names. The hand-written functions check their arguments on the Lua
 * stack, run the engine call inside catchAndRaise (the node lookup does without) and return the
 * number of results pushed. Plain getters and setters are template instances over the engine's
 * member functions.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/AudioWorld.h"
#include "engine/Node.h"
#include "engine/SoundSource.h"

namespace {

using engine::SoundSource;

int soundSourceCreate(lua_State* L) {
    // Argument 1 is the audio world here, not a source as in the other functions, since the source
    // does not exist yet.
    engine::AudioWorld* world = checkInstance<engine::AudioWorld>(L, 1);
    SoundSource* source = nullptr;
    // The lambda captures by reference, so the pointer it sets is still there to push after the
    // guarded call.
    catchAndRaise(L, [&] { source = world->createSoundSource(); });
    pushCounted(L, source);
    return 1;
}

int soundSourcePlay(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    engine::Sample* sample = checkInstance<engine::Sample>(L, 2);
    const bool is3D = checkBoolean(L, 3);
    catchAndRaise(L, [&] { source->play(sample, is3D); });
    return 0;
}

int soundSourcePlayStream(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    const char* path = checkFileName(L, 2);
    catchAndRaise(L, [&] { source->playStream(path); });
    return 0;
}

int soundSourceStop(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    catchAndRaise(L, [&] { source->stop(); });
    return 0;
}

int soundSourceGetSamplePosition(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    int position = 0;
    catchAndRaise(L, [&] { position = source->getSamplePosition(); });
    lua_pushnumber(L, position);
    return 1;
}

int soundSourceGetNode(lua_State* L) {
    // Only a handle that scripts hold: a source makes no handle for its node.
    engine::Node* node = checkInstance<SoundSource>(L, 1)->getOwner();
    // Nil has two meanings for scripts: the source has no owner, or its owner has no handle.
    // Testing node first keeps a null from reaching pushExistingHandle.
    if (!node || !pushExistingHandle(L, node)) {
        lua_pushnil(L);
    }
    return 1;
}

const luaL_Reg soundSourceMethods[] = {
    {"create", soundSourceCreate},
    {"play", soundSourcePlay},
    {"playStream", soundSourcePlayStream},
    {"stop", soundSourceStop},
    {"isPlaying", getBackEndBoolean<SoundSource, &SoundSource::isPlaying>},
    {"setVolume", setFloatField<SoundSource, &SoundSource::setVolume>},
    {"setMute", setBooleanField<SoundSource, &SoundSource::setMute>},
    {"setMinDistance", setFloatField<SoundSource, &SoundSource::setMinDistance>},
    {"setMaxDistance", setFloatField<SoundSource, &SoundSource::setMaxDistance>},
    {"setLoop", setBooleanField<SoundSource, &SoundSource::setLoop>},
    {"getVolume", getBackEndFloat<SoundSource, &SoundSource::getVolume>},
    {"getMute", getBackEndBoolean<SoundSource, &SoundSource::getMute>},
    {"getMinDistance", getBackEndFloat<SoundSource, &SoundSource::getMinDistance>},
    {"getMaxDistance", getBackEndFloat<SoundSource, &SoundSource::getMaxDistance>},
    {"getLoop", getBackEndBoolean<SoundSource, &SoundSource::getLoop>},
    {"getSamplePosition", soundSourceGetSamplePosition},
    {"getNode", soundSourceGetNode},
    {nullptr, nullptr},
};

// Each name has a get and a set entry in the method table, as Volume has getVolume and setVolume;
// the null ends the list.
const char* const soundSourceProperties[] = {"Volume", "MinDistance", "MaxDistance", "Loop", nullptr};

} // namespace

const ScriptClassDef SOUND_SOURCE_CLASS = {"SoundSource", ROOT_CLASS, soundSourceMethods, soundSourceProperties};
