#include "LuaBoundary.h"

#include "core/src/System.h"

namespace {

int wrapCFunction(lua_State* L, lua_CFunction function) {
    char message[LUA_ERROR_CAPACITY];
    int results = 0;
    if (runCatching([&] { results = function(L); }, message)) {
        return results;
    }
    return luaL_error(L, "%s", message);
}

} // namespace

void checkScriptStack(lua_State* L) {
    const core::StackSpace stack = core::getStackSpace();
    if (stack.left < stack.size / 4) {
        luaL_error(L, "C stack overflow");
    }
}

void installCFunctionSafetyNet(lua_State* L) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(wrapCFunction));
    luaJIT_setmode(L, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L, 1);
}
