#pragma once

#include <lua.hpp>

namespace testing_support {

// Sets the global soak of a soak game to a table of its probe's two functions:
// soak.sample and soak.fail (stack: unchanged).
inline void setSoakTable(lua_State* L, lua_CFunction sample, lua_CFunction fail) {
    lua_newtable(L);
    lua_pushcfunction(L, sample);
    lua_setfield(L, -2, "sample");
    lua_pushcfunction(L, fail);
    lua_setfield(L, -2, "fail");
    lua_setglobal(L, "soak");
}

// Lua that a soak game's script starts with: guarded(f) returns a function that runs f
// and, when f raises, reports the error with its traceback to soak.fail and ends the
// run, since an error that reached the host would wait on its message box.
const char* const SOAK_GUARD_LUA = R"lua(
local function guarded(f)
    return function()
        local ok, message = xpcall(f, debug.traceback)
        if not ok then
            soak.fail(message)
            sys.exit()
        end
    end
end
)lua";

} // namespace testing_support
