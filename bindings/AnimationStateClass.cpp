/*
 * Lets scripts read and change one engine::AnimationState, the playing state of a clip in a
 * controller. There is no create here: a script reaches a state through the controller's
 * getAnimationState. Floats and flags go through the templates of Accessors.h, while the clip, the
 * name and the layer have functions of their own because they need other conversions.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/AnimationController.h"

namespace {

using engine::AnimationState;

int animationStateSetAnimation(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    // Both handles are checked before the state is touched, so a wrong clip raises an error and
    // leaves the old one in place.
    engine::Animation* clip = checkInstance<engine::Animation>(L, 2);
    catchAndRaise(L, [&] { state->setAnimation(clip); });
    return 0;
}

int animationStateSetLayer(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    // The layer has to fit a 32-bit integer, which checkInt32 sees to before setLayer runs. The
    // setter is called bare, so it must not throw.
    state->setLayer(checkInt32(L, 2));
    return 0;
}

int animationStateGetAnimation(lua_State* L) {
    // The state already refers to this clip, so it is pushed with pushExistingOrNew, not with the
    // pushCounted that Animation.load uses for its result.
    pushExistingOrNew(L, checkInstance<AnimationState>(L, 1)->getAnimation());
    return 1;
}

int animationStateGetName(lua_State* L) {
    pushString(L, checkInstance<AnimationState>(L, 1)->getName());
    return 1;
}

int animationStateGetLayer(lua_State* L) {
    lua_pushnumber(L, checkInstance<AnimationState>(L, 1)->getLayer());
    return 1;
}

// Moves the state on and returns its new time.
int animationStateAdvance(lua_State* L) {
    AnimationState* state = checkInstance<AnimationState>(L, 1);
    // The step is checked as a number first, so a bad argument raises before the time moves.
    state->advance(static_cast<float>(luaL_checknumber(L, 2)));
    // Read back from the state instead of being computed from the step, so the script gets the
    // time as advance left it.
    lua_pushnumber(L, state->getTime());
    return 1;
}

const luaL_Reg animationStateMethods[] = {
    {"setAnimation", animationStateSetAnimation},
    {"setLayer", animationStateSetLayer},
    {"setTime", setFloatField<AnimationState, &AnimationState::setTime>},
    {"setWeight", setFloatField<AnimationState, &AnimationState::setWeight>},
    {"setSpeed", setFloatField<AnimationState, &AnimationState::setSpeed>},
    {"setLoop", setBooleanField<AnimationState, &AnimationState::setLoop>},
    {"setEnabled", setBooleanField<AnimationState, &AnimationState::setEnabled>},
    {"getAnimation", animationStateGetAnimation},
    {"getName", animationStateGetName},
    {"getLayer", animationStateGetLayer},
    {"getTime", getFloatField<AnimationState, &AnimationState::getTime>},
    {"getWeight", getFloatField<AnimationState, &AnimationState::getWeight>},
    {"getSpeed", getFloatField<AnimationState, &AnimationState::getSpeed>},
    {"getLoop", getBooleanField<AnimationState, &AnimationState::getLoop>},
    {"getEnabled", getBooleanField<AnimationState, &AnimationState::getEnabled>},
    {"advance", animationStateAdvance},
    {nullptr, nullptr},
};

// Each name has a getter above, and all but Name a setter. The method advance stays out of the
// list, since it takes a step and is no get and set pair.
const char* const animationStateProperties[] = {"Animation", "Name", "Layer", "Time", "Weight",
                                                "Speed",     "Loop", "Enabled", nullptr};
// A state is named by its controller's addClip.
const char* const animationStateReadOnly[] = {"Name", nullptr};

} // namespace

const ScriptClassDef ANIMATION_STATE_CLASS = {"AnimationState", ROOT_CLASS, animationStateMethods,
                                              animationStateProperties, animationStateReadOnly};
