#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/AnimationController.h"
#include "engine/Node.h"

namespace {

using engine::AnimationController;

int animationControllerCreate(lua_State* L) {
    engine::Node* root = checkInstance<engine::Node>(L, 1);
    AnimationController* controller = nullptr;
    catchAndRaise(L, [&] { controller = new AnimationController(root); });
    pushCounted(L, controller);
    return 1;
}

int animationControllerAddClip(lua_State* L) {
    AnimationController* controller = checkInstance<AnimationController>(L, 1);
    engine::Animation* clip = checkInstance<engine::Animation>(L, 2);
    const char* name = luaL_checkstring(L, 3);
    catchAndRaise(L, [&] { controller->addClip(clip, name); });
    return 0;
}

int animationControllerPlay(lua_State* L) {
    AnimationController* controller = checkInstance<AnimationController>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const bool loop = optBoolean(L, 3, false);
    const int layer = optInt32(L, 4, 0);
    if (!controller->play(name, loop, layer)) {
        return luaL_error(L, "invalid animation state %s", name);
    }
    return 0;
}

int animationControllerStop(lua_State* L) {
    checkInstance<AnimationController>(L, 1)->stop();
    return 0;
}

int animationControllerIsPlaying(lua_State* L) {
    AnimationController* controller = checkInstance<AnimationController>(L, 1);
    lua_pushboolean(L, controller->isPlaying(luaL_checkstring(L, 2)));
    return 1;
}

int animationControllerGetAnimationState(lua_State* L) {
    AnimationController* controller = checkInstance<AnimationController>(L, 1);
    engine::AnimationState* state = nullptr;
    if (lua_isnumber(L, 2)) {
        // Compared before any conversion, so that no number, however large, wraps round
        // into the range.
        const lua_Number index = lua_tonumber(L, 2);
        if (!(index >= 1.0 && index < controller->getAnimationStateCount() + 1.0)) {
            return luaL_error(L, "invalid animation state index");
        }
        state = controller->getAnimationStateAt(static_cast<int>(index) - 1);
    } else {
        const char* name = luaL_checkstring(L, 2);
        state = controller->getAnimationState(name);
        if (!state) {
            return luaL_error(L, "no animation state with name: %s", name);
        }
    }
    pushExistingOrNew(L, state);
    return 1;
}

int animationControllerGetAnimationStateCount(lua_State* L) {
    lua_pushnumber(L, checkInstance<AnimationController>(L, 1)->getAnimationStateCount());
    return 1;
}

// Returns the controller at index 1 for a call that writes its nodes; raises once its
// root is gone, since the nodes it was made for went with the root's scene or model.
AnimationController* checkAnimatingController(lua_State* L) {
    AnimationController* controller = checkInstance<AnimationController>(L, 1);
    if (!controller->getRoot()) {
        luaL_error(L, "animation controller root node was destroyed");
    }
    return controller;
}

int animationControllerSample(lua_State* L) {
    AnimationController* controller = checkAnimatingController(L);
    // Moved nodes queue their entities for the spatial structure, which can grow.
    catchAndRaise(L, [&] { controller->sample(); });
    return 0;
}

int animationControllerAdvance(lua_State* L) {
    AnimationController* controller = checkInstance<AnimationController>(L, 1);
    const float dt = static_cast<float>(luaL_checknumber(L, 2));
    // The fired list can grow.
    catchAndRaise(L, [&] { controller->advance(dt); });
    return 0;
}

int animationControllerUpdate(lua_State* L) {
    AnimationController* controller = checkAnimatingController(L);
    const float dt = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { controller->update(dt); });
    return 0;
}

int animationControllerGetEvents(lua_State* L) {
    const core::Array<engine::AnimationEvent>& fired = checkInstance<AnimationController>(L, 1)->getFiredEvents();
    if (fired.isEmpty()) {
        lua_pushnil(L);
        return 1;
    }
    // A finalizer run by a push can advance the controller, which fills the list anew:
    // each name is read from the list as it is then, and the copy ends with the list.
    lua_createtable(L, fired.size(), 0);
    for (int i = 0; i < fired.size(); ++i) {
        pushCopyOf(L, [&] {
            if (i >= fired.size()) {
                return OwnedBytes{"", 0};
            }
            return OwnedBytes{fired[i].name.c_str(), static_cast<size_t>(fired[i].name.length())};
        });
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

const luaL_Reg animationControllerMethods[] = {
    {"create", animationControllerCreate},
    {"addClip", animationControllerAddClip},
    {"play", animationControllerPlay},
    {"stop", animationControllerStop},
    {"isPlaying", animationControllerIsPlaying},
    {"getAnimationState", animationControllerGetAnimationState},
    {"getAnimationStateCount", animationControllerGetAnimationStateCount},
    {"sample", animationControllerSample},
    {"advance", animationControllerAdvance},
    {"update", animationControllerUpdate},
    {"getEvents", animationControllerGetEvents},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef ANIMATION_CONTROLLER_CLASS = {"AnimationController", ROOT_CLASS, animationControllerMethods,
                                                   nullptr};
