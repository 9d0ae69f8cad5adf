#pragma once

#include "host/Application.h"
#include "host/ScriptRun.h"
#include "support/LuaTestState.h"

#include <lua.hpp>

#include <string>

namespace testing_support {

// A Lua state set up as a script run sets it up (every registrar's classes, the module
// search), with the scripts' vector and matrix constructors defined as a game defines
// them. run() executes a chunk and returns "ok" or the error; eval() returns an
// expression's value as text. The run ends with the object, which closes the state and
// destroys the run's engine, as the host does.
class ScriptRunState {
public:
    ScriptRunState() : L(startRun(application)) {
        lua_settop(L, 0);
        run("function vec(x, y, z, w) return {x or 0, y or 0, z or 0, w or 0} end\n"
            "mat = {create = function(x, y, z, w) return {x = x, y = y, z = z, w = w} end}");
    }
    ~ScriptRunState() { end(); }
    ScriptRunState(const ScriptRunState&) = delete;
    ScriptRunState& operator=(const ScriptRunState&) = delete;

    // Runs code; returns "ok" or the error text.
    std::string run(const std::string& code) { return runChunk(L, code); }
    // Runs an expression and returns its value as text (tostring), or "error: " and the
    // error text.
    std::string eval(const std::string& expression) { return evalExpression(L, expression); }
    // Runs a full collection cycle.
    void collect() { lua_gc(L, LUA_GCCOLLECT, 0); }
    // Ends the run early: the state closes, then the engine goes.
    void end() {
        if (L) {
            endRun(L);
            L = nullptr;
        }
    }

    Application application;
    lua_State* L;
};

} // namespace testing_support
