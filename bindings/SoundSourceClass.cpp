#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/AudioWorld.h"
#include "engine/Node.h"
#include "engine/SoundSource.h"

namespace {

using engine::SoundSource;

int soundSourceCreate(lua_State* L) {
    engine::AudioWorld* world = checkInstance<engine::AudioWorld>(L, 1);
    SoundSource* source = nullptr;
    catchAndRaise(L, [&] { source = world->createSoundSource(); });
    pushCounted(L, source);
    return 1;
}

int soundSourcePlay(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    engine::Sample* sample = checkInstance<engine::Sample>(L, 2);
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    const bool is3D = lua_toboolean(L, 3) != 0;
    catchAndRaise(L, [&] { source->play(sample, is3D); });
    return 0;
}

int soundSourcePlayStream(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    const char* path = luaL_checkstring(L, 2);
    catchAndRaise(L, [&] { source->playStream(path); });
    return 0;
}

// Runs a call on the source (a back end may throw).
template <typename F> void onSource(lua_State* L, SoundSource* source, F&& f) {
    catchAndRaise(L, [&] { f(source); });
}

int soundSourceStop(lua_State* L) {
    onSource(L, checkInstance<SoundSource>(L, 1), [](SoundSource* s) { s->stop(); });
    return 0;
}

template <void (SoundSource::*Set)(float)> int setNumber(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    const float value = static_cast<float>(luaL_checknumber(L, 2));
    onSource(L, source, [&](SoundSource* s) { (s->*Set)(value); });
    return 0;
}

template <void (SoundSource::*Set)(bool)> int setFlag(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    const bool value = lua_toboolean(L, 2) != 0;
    onSource(L, source, [&](SoundSource* s) { (s->*Set)(value); });
    return 0;
}

template <float (SoundSource::*Get)()> int getNumber(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    float value = 0.0f;
    onSource(L, source, [&](SoundSource* s) { value = (s->*Get)(); });
    lua_pushnumber(L, value);
    return 1;
}

template <bool (SoundSource::*Get)()> int getFlag(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    bool value = false;
    onSource(L, source, [&](SoundSource* s) { value = (s->*Get)(); });
    lua_pushboolean(L, value);
    return 1;
}

int soundSourceGetSamplePosition(lua_State* L) {
    SoundSource* source = checkInstance<SoundSource>(L, 1);
    int position = 0;
    onSource(L, source, [&](SoundSource* s) { position = s->getSamplePosition(); });
    lua_pushnumber(L, position);
    return 1;
}

int soundSourceGetNode(lua_State* L) {
    // Only a handle that scripts hold: a source makes no handle for its node.
    engine::Node* node = checkInstance<SoundSource>(L, 1)->getOwner();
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
    {"isPlaying", getFlag<&SoundSource::isPlaying>},
    {"setVolume", setNumber<&SoundSource::setVolume>},
    {"setMute", setFlag<&SoundSource::setMute>},
    {"setMinDistance", setNumber<&SoundSource::setMinDistance>},
    {"setMaxDistance", setNumber<&SoundSource::setMaxDistance>},
    {"setLoop", setFlag<&SoundSource::setLoop>},
    {"getVolume", getNumber<&SoundSource::getVolume>},
    {"getMute", getFlag<&SoundSource::getMute>},
    {"getMinDistance", getNumber<&SoundSource::getMinDistance>},
    {"getMaxDistance", getNumber<&SoundSource::getMaxDistance>},
    {"getLoop", getFlag<&SoundSource::getLoop>},
    {"getSamplePosition", soundSourceGetSamplePosition},
    {"getNode", soundSourceGetNode},
    {nullptr, nullptr},
};

const char* const soundSourceProperties[] = {"Volume", "MinDistance", "MaxDistance", "Loop", nullptr};

} // namespace

const ScriptClassDef SOUND_SOURCE_CLASS = {"SoundSource", ROOT_CLASS, soundSourceMethods, soundSourceProperties};
