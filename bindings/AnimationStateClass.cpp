#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/AnimationController.h"

namespace {

using engine::AnimationState;

int animationStateSetAnimation(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    engine::Animation* clip = checkInstance<engine::Animation>(L, 2);
    catchAndRaise(L, [&] { state->setAnimation(clip); });
    return 0;
}

int animationStateSetLayer(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    state->setLayer(checkInt32(L, 2));
    return 0;
}

int animationStateSetTime(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    state->setTime(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int animationStateSetWeight(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    state->setWeight(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int animationStateSetSpeed(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    state->setSpeed(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

// Returns the boolean at index 2 (the standard boolean error otherwise).
bool checkFlag(lua_State* L) {
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    return lua_toboolean(L, 2) != 0;
}

int animationStateSetLoop(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    state->setLoop(checkFlag(L));
    return 0;
}

int animationStateSetEnabled(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    state->setEnabled(checkFlag(L));
    return 0;
}

int animationStateGetAnimation(lua_State* L) {
    pushExistingOrNew(L, checkInstance<AnimationState>(L, 1)->getAnimation());
    return 1;
}

int animationStateGetName(lua_State* L) {
    lua_pushstring(L, checkInstance<AnimationState>(L, 1)->getName().c_str());
    return 1;
}

int animationStateGetLayer(lua_State* L) {
    lua_pushnumber(L, checkInstance<AnimationState>(L, 1)->getLayer());
    return 1;
}

int animationStateGetTime(lua_State* L) {
    lua_pushnumber(L, checkInstance<AnimationState>(L, 1)->getTime());
    return 1;
}

int animationStateGetWeight(lua_State* L) {
    lua_pushnumber(L, checkInstance<AnimationState>(L, 1)->getWeight());
    return 1;
}

int animationStateGetSpeed(lua_State* L) {
    lua_pushnumber(L, checkInstance<AnimationState>(L, 1)->getSpeed());
    return 1;
}

int animationStateGetLoop(lua_State* L) {
    lua_pushboolean(L, checkInstance<AnimationState>(L, 1)->getLoop());
    return 1;
}

int animationStateGetEnabled(lua_State* L) {
    lua_pushboolean(L, checkInstance<AnimationState>(L, 1)->getEnabled());
    return 1;
}

// Moves the state on and returns its new time.
int animationStateAdvance(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    state->advance(static_cast<float>(luaL_checknumber(L, 2)));
    lua_pushnumber(L, state->getTime());
    return 1;
}

const luaL_Reg animationStateMethods[] = {
    {"setAnimation", animationStateSetAnimation},
    {"setLayer", animationStateSetLayer},
    {"setTime", animationStateSetTime},
    {"setWeight", animationStateSetWeight},
    {"setSpeed", animationStateSetSpeed},
    {"setLoop", animationStateSetLoop},
    {"setEnabled", animationStateSetEnabled},
    {"getAnimation", animationStateGetAnimation},
    {"getName", animationStateGetName},
    {"getLayer", animationStateGetLayer},
    {"getTime", animationStateGetTime},
    {"getWeight", animationStateGetWeight},
    {"getSpeed", animationStateGetSpeed},
    {"getLoop", animationStateGetLoop},
    {"getEnabled", animationStateGetEnabled},
    {"advance", animationStateAdvance},
    {nullptr, nullptr},
};

const char* const animationStateProperties[] = {"Animation", "Name", "Layer", "Time", "Weight",
                                                "Speed",     "Loop", "Enabled", nullptr};
// A state is named by its controller's addClip.
const char* const animationStateReadOnly[] = {"Name", nullptr};

} // namespace

const ScriptClassDef ANIMATION_STATE_CLASS = {"AnimationState", ROOT_CLASS, animationStateMethods,
                                              animationStateProperties, animationStateReadOnly};
