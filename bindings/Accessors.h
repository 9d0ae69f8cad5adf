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
