#pragma once

#include "ObjectLifetime.h"

#include <lua.hpp>

#include <new>

// A C++ object kept inside a Lua userdata and destroyed by that userdata's finalizer: the
// way a binding holds something with a destructor (a result's text while it is pushed, a
// buffer being filled) across Lua calls that can raise. A Lua error then leaves the
// object to the collector instead of leaking it. While the native call that made the box
// is under way, the box cannot be destroyed: a script can find it on that call's stack
// (debug.getlocal in a finalizer) and call its __gc, and the call still uses the object.

namespace lua_box_detail {

// Returns an address unique to T, the registry key of T's box metatable and the mark
// that a live box of T carries.
template <typename T> const void* boxKey() {
    static const char key = 0;
    return &key;
}

// The mark of a box whose object is gone.
inline const void* emptyBoxMark() {
    static const char mark = 0;
    return &mark;
}

// The userdata of a box: the object, its mark, and the native call that made it.
template <typename T> struct Box {
    T object;
    const void* mark;
    NativeCallMark madeBy;
};

// The finalizer of T's boxes. Scripts can reach it through the registry and call it on
// anything, or twice: only a live box of T, told by its size and mark, is destroyed, an
// emptied one is left alone, and anything else is refused, a box whose call is still
// under way too. (The collector never finalizes a box before its call ends: the box is on
// that call's stack.)
template <typename T> int destroy(lua_State* L) {
    Box<T>* box = static_cast<Box<T>*>(lua_touserdata(L, 1));
    const bool sized = lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) == sizeof(Box<T>);
    if (sized && box->mark == boxKey<T>() && nativeCallUnderWay(box->madeBy)) {
        return luaL_argerror(L, 1, "the native box is in use");
    }
    if (sized && box->mark == boxKey<T>()) {
        box->mark = emptyBoxMark();
        box->object.~T();
    } else if (!sized || box->mark != emptyBoxMark()) {
        return luaL_argerror(L, 1, "not a native box");
    }
    return 0;
}

} // namespace lua_box_detail

// Pushes a new box holding a default-constructed T (whose default constructor must not
// throw) and returns the object (stack: +1; raises a memory error before anything is made).
template <typename T> T* pushNativeBox(lua_State* L) {
    using lua_box_detail::Box;
    void* memory = lua_newuserdata(L, sizeof(Box<T>));
    lua_pushlightuserdata(L, const_cast<void*>(lua_box_detail::boxKey<T>()));
    lua_rawget(L, LUA_REGISTRYINDEX);
    // Made again when missing or replaced by a script: the mark, not the metatable, tells
    // the finalizer that a box is its own.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, lua_box_detail::destroy<T>);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, const_cast<void*>(lua_box_detail::boxKey<T>()));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // Made only now that nothing below can raise, so that the finalizer always finds it.
    Box<T>* box = static_cast<Box<T>*>(memory);
    new (&box->object) T();
    box->mark = lua_box_detail::boxKey<T>();
    box->madeBy = innermostNativeCall();
    lua_setmetatable(L, -2);
    return &box->object;
}
