#pragma once

#include "host/LuaBoundary.h"
#include "host/LuaObject.h"

#include <lua.hpp>

#include <string>

namespace testing_support {

// Loads and runs code in a protected call as the host runs scripts, telling the object
// model afterwards that no native call is under way any more; returns the status.
inline int runProtected(lua_State* L, const std::string& code, int results) {
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) {
        status = lua_pcall(L, 0, results, 0);
        endNativeCalls(L);
    }
    return status;
}

// Runs code in a protected call; returns "ok" or the error text (the chunk is "test").
inline std::string runChunk(lua_State* L, const std::string& code) {
    if (runProtected(L, code, 0) != 0) {
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
        lua_pop(L, 1);
        return error;
    }
    return "ok";
}

// Runs an expression and returns its value as text (tostring), or "error: " and the error.
inline std::string evalExpression(lua_State* L, const std::string& expression) {
    if (runProtected(L, "return tostring(" + expression + ")", 1) != 0) {
        std::string error = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
        return error;
    }
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
}

// A Lua state with the standard libraries and the object model, for tests of the
// bindings: run() executes a chunk in a protected call and returns "ok" or the error.
class LuaTestState {
public:
    LuaTestState() : L(luaL_newstate()) {
        luaL_openlibs(L);
        registerRootClass(L);
        // The scripts' vector constructor, which the bindings call.
        run("function vec(x, y, z, w) return {x, y, z, w} end");
    }
    ~LuaTestState() {
        if (L) {
            lua_close(L);
        }
    }
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    // Runs code; returns "ok" or the error text.
    std::string run(const std::string& code) { return runChunk(L, code); }
    // Runs an expression and returns its value as text (tostring), or the error text.
    std::string eval(const std::string& expression) { return evalExpression(L, expression); }
    // Runs a full collection cycle.
    void collect() { lua_gc(L, LUA_GCCOLLECT, 0); }
    // Closes the state early.
    void close() {
        lua_close(L);
        L = nullptr;
    }

    lua_State* L;
};

} // namespace testing_support
