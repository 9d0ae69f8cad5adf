#pragma once

#include "Conversions.h"

#include "host/LuaBoundary.h"
#include "host/LuaObject.h"

#include <lua.hpp>

// Script functions made from a class's plain accessors: each checks the handle in
// argument 1 as a T (a handle of a class derived from T passes), then reads the value
// in argument 2 or pushes the value read. Setters run inside catchAndRaise: some tell
// the scene, which queues the change and may allocate.

// Sets a flag from the boolean in argument 2 (stack: unchanged; raises the type errors).
template <typename T, void (T::*Set)(bool)> int setBooleanField(lua_State* L) {
    T* object = checkInstance<T>(L, 1);
    const bool value = checkBoolean(L, 2);
    catchAndRaise(L, [&] { (object->*Set)(value); });
    return 0;
}

// Pushes a flag (stack: +1).
template <typename T, bool (T::*Get)() const> int getBooleanField(lua_State* L) {
    lua_pushboolean(L, (checkInstance<T>(L, 1)->*Get)());
    return 1;
}

// Sets a float from the number in argument 2 (stack: unchanged; raises the type errors).
template <typename T, void (T::*Set)(float)> int setFloatField(lua_State* L) {
    T* object = checkInstance<T>(L, 1);
    const float value = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { (object->*Set)(value); });
    return 0;
}

// Pushes a float (stack: +1).
template <typename T, float (T::*Get)() const> int getFloatField(lua_State* L) {
    lua_pushnumber(L, (checkInstance<T>(L, 1)->*Get)());
    return 1;
}

// Sets a vector from three numbers or a vec at argument 2 (checkVec3Args; stack:
// unchanged; raises the type errors).
template <typename T, void (T::*Set)(const core::Vec3&)> int setVec3Field(lua_State* L) {
    T* object = checkInstance<T>(L, 1);
    const core::Vec3 value = checkVec3Args(L, 2);
    catchAndRaise(L, [&] { (object->*Set)(value); });
    return 0;
}

// The getters of back-end interfaces (physics, audio) are virtual, not const, and may
// throw: these read through them inside catchAndRaise.

// Pushes a float (stack: +1; raises the getter's error).
template <typename T, float (T::*Get)()> int getBackEndFloat(lua_State* L) {
    T* object = checkInstance<T>(L, 1);
    float value = 0.0f;
    catchAndRaise(L, [&] { value = (object->*Get)(); });
    lua_pushnumber(L, value);
    return 1;
}

// Pushes a flag (stack: +1; raises the getter's error).
template <typename T, bool (T::*Get)()> int getBackEndBoolean(lua_State* L) {
    T* object = checkInstance<T>(L, 1);
    bool value = false;
    catchAndRaise(L, [&] { value = (object->*Get)(); });
    lua_pushboolean(L, value);
    return 1;
}

// Pushes vec(x, y, z, 0) (stack: +1; raises the getter's error and what vec raises).
template <typename T, core::Vec3 (T::*Get)()> int getBackEndVec3(lua_State* L) {
    T* object = checkInstance<T>(L, 1);
    core::Vec3 value;
    catchAndRaise(L, [&] { value = (object->*Get)(); });
    pushVec3(L, value);
    return 1;
}
