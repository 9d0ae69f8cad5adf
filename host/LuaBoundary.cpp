#include "LuaBoundary.h"

#include "LuaObject.h"

#include "core/src/System.h"

#include <cstdint>

namespace {

// Where on the stack the outermost native call from Lua under way runs, or 0. Scripts
// run on one thread and coroutines share its stack, so every call under way lies
// between this frame and the top of the stack: a call that starts further down is
// inside it, one that starts here or further up finds it ended (in a Lua error, which
// did not come back through this wrapper).
uintptr_t outermostCall = 0;

int wrapCFunction(lua_State* L, lua_CFunction function) {
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const bool outermost = outermostCall == 0 || here >= outermostCall;
    if (outermost) {
        if (outermostCall != 0) {
            outermostCall = 0;
            releaseWaitingObjects(L);
        }
        outermostCall = here;
    }
    char message[LUA_ERROR_CAPACITY];
    int results = 0;
    const bool returned = runCatching([&] { results = function(L); }, message);
    if (outermost) {
        outermostCall = 0;
        releaseWaitingObjects(L);
    }
    if (returned) {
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

void installNativeCallWrapper(lua_State* L) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(wrapCFunction));
    luaJIT_setmode(L, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L, 1);
}

bool nativeCallUnderWay() { return outermostCall != 0; }

void endNativeCalls(lua_State* L) {
    outermostCall = 0;
    releaseWaitingObjects(L);
}
