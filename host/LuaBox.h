#pragma once

#include <lua.hpp>

#include <new>

// A C++ object kept inside a Lua userdata and destroyed by that userdata's finalizer: the
// way a binding holds something with a destructor (a result's text while it is pushed, a
// buffer being filled) across Lua calls that can raise. A Lua error then leaves the
// object to the collector instead of leaking it.

namespace lua_box_detail {

// Returns an address unique to T, the registry key of T's box metatable.
template <typename T> const void* metatableKey() {
    static const char key = 0;
    return &key;
}

// The finalizer of T's boxes.
template <typename T> int destroy(lua_State* L) {
    static_cast<T*>(lua_touserdata(L, 1))->~T();
    return 0;
}

} // namespace lua_box_detail

// Pushes a new box holding a default-constructed T (whose default constructor must not
// throw) and returns the object (stack: +1; raises a memory error before anything is made).
template <typename T> T* pushNativeBox(lua_State* L) {
    void* memory = lua_newuserdata(L, sizeof(T));
    lua_pushlightuserdata(L, const_cast<void*>(lua_box_detail::metatableKey<T>()));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, lua_box_detail::destroy<T>);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, const_cast<void*>(lua_box_detail::metatableKey<T>()));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // Made only now that nothing below can raise, so that the finalizer always finds it.
    T* object = new (memory) T();
    lua_setmetatable(L, -2);
    return object;
}
