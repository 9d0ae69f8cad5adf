#include "LuaBoundary.h"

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

void installCFunctionSafetyNet(lua_State* L) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(wrapCFunction));
    luaJIT_setmode(L, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L, 1);
}
