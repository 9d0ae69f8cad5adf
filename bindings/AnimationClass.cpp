/*
 * Gives scripts the Animation class over engine::Animation. A function first checks its arguments,
 * then calls the clip and pushes what came back. Calls that can throw run inside catchAndRaise, so
 * a C++ error reaches the script as a Lua error. The plain float fields use the templates of
 * Accessors.h, and ANIMATION_CLASS ties the method table and the property lists together.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Animation.h"

namespace {

using engine::Animation;

int animationLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    // The result leaves the lambda through this local, so that pushCounted, which can itself raise
    // a Lua error, runs outside catchAndRaise.
    Animation* clip = nullptr;
    catchAndRaise(L, [&] { clip = Animation::load(name); });
    pushCounted(L, clip);
    return 1;
}

int animationSetName(lua_State* L) {
    Animation* clip = checkInstance<Animation>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    catchAndRaise(L, [&] { clip->setName(name); });
    return 0;
}

int animationSetFrameCount(lua_State* L) {
    Animation* clip = checkInstance<Animation>(L, 1);
    // Called without catchAndRaise, so setFrameCount must not throw.
    clip->setFrameCount(checkInt32(L, 2));
    return 0;
}

int animationGetName(lua_State* L) {
    pushString(L, checkInstance<Animation>(L, 1)->getName());
    return 1;
}

int animationGetFrameCount(lua_State* L) {
    lua_pushnumber(L, checkInstance<Animation>(L, 1)->getFrameCount());
    return 1;
}

int animationAddEvent(lua_State* L) {
    Animation* clip = checkInstance<Animation>(L, 1);
    const float time = static_cast<float>(luaL_checknumber(L, 2));
    // The characters belong to the Lua string at index 3 and stay valid while it is on the stack,
    // which covers the call below.
    const char* name = luaL_checkstring(L, 3);
    catchAndRaise(L, [&] { clip->addEvent(time, name); });
    return 0;
}

const luaL_Reg animationMethods[] = {
    {"load", animationLoad},
    {"setName", animationSetName},
    {"setFramesPerSecond", setFloatField<Animation, &Animation::setFramesPerSecond>},
    {"setFrameCount", animationSetFrameCount},
    {"getName", animationGetName},
    {"getFramesPerSecond", getFloatField<Animation, &Animation::getFramesPerSecond>},
    {"getFrameCount", animationGetFrameCount},
    {"getLength", getFloatField<Animation, &Animation::getLength>},
    {"addEvent", animationAddEvent},
    {nullptr, nullptr},
};

// Each name has a getter in the table above, and all but Length a setter: FrameCount goes with
// getFrameCount and setFrameCount.
const char* const animationProperties[] = {"Name", "FramesPerSecond", "FrameCount", "Length", nullptr};
// The length follows from the frame count and rate.
const char* const animationReadOnly[] = {"Length", nullptr};

} // namespace

const ScriptClassDef ANIMATION_CLASS = {"Animation", ROOT_CLASS, animationMethods, animationProperties,
                                        animationReadOnly};
