#include "LuaBoundary.h"

#include "ObjectLifetime.h"
#include "UnwindFrame.h"

#include "core/src/System.h"

namespace {

// Runs a native function inside the unwind frame; an exception it lets escape becomes a
// Lua error, raised after the catch block has been left.
int runNativeFunction(lua_State* L, lua_CFunction function) {
    char message[LUA_ERROR_CAPACITY];
    int results = 0;
    if (runCatching([&] { results = function(L); }, message)) {
        return results;
    }
    return luaL_error(L, "%s", message);
}

int wrapCFunction(lua_State* L, lua_CFunction function) {
    const int call = beginNativeCall(L);
    if (call < 0) {
        return luaL_error(L, "not enough memory");
    }
    const int results = zorva_call_in_unwind_frame(L, function, runNativeFunction, call);
    endNativeCall(L, call);
    return results;
}

} // namespace

void checkScriptStack(lua_State* L) {
    const core::StackSpace stack = core::getStackSpace();
    if (stack.left < stack.size / 4) {
        luaL_error(L, "C stack overflow");
    }
}

void installNativeCallWrapper(lua_State* L) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(wrapCFunction));
    luaJIT_setmode(L, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L, 1);
}
