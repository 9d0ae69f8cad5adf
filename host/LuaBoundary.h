#pragma once

#include "core/src/Exception.h"

#include <lua.hpp>

#include <cstring>
#include <exception>

// On this platform C++ exceptions and Lua errors do not mix: a Lua error unwinding
// through C++ frames runs no destructors and no catch, and a C++ exception reaching
// lua_pcall hangs. So every function that Lua calls checks its arguments first, runs
// engine code through catchAndRaise, which turns an exception into a Lua error only
// after the catch block has been left, and holds no object with a destructor while it
// calls a Lua function that can raise.

// The longest error text carried from an exception into a Lua error.
const int LUA_ERROR_CAPACITY = core::Exception::MESSAGE_CAPACITY;

// Runs f; returns false with the exception's text in message when it throws.
template <typename F> bool runCatching(F&& f, char (&message)[LUA_ERROR_CAPACITY]) noexcept {
    const char* text = nullptr;
    try {
        f();
        return true;
    } catch (const core::Exception&) {
        text = core::Exception::getMessage();
    } catch (const std::bad_alloc&) {
        text = "out of memory";
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown native error";
    }
    strncpy(message, text, LUA_ERROR_CAPACITY - 1);
    message[LUA_ERROR_CAPACITY - 1] = 0;
    return false;
}

// Runs f and raises its exception's text as a Lua error (stack: raises on failure,
// otherwise leaves what f left). f must capture by reference only.
template <typename F> void catchAndRaise(lua_State* L, F&& f) {
    char message[LUA_ERROR_CAPACITY];
    if (!runCatching(f, message)) {
        luaL_error(L, "%s", message);
    }
}

// Bytes that an object owns, as pushCopyOf reads them.
struct OwnedBytes {
    const char* data;
    size_t size;
};

// Bytes up to this size are copied onto the C stack before they are pushed.
const size_t SHORT_COPY = 512;

// Pushes a copy of bytes that an object owns (stack: +1 string; raises only when out of
// memory). read() returns them as they are now, and neither raises nor allocates from
// Lua. A push runs a collector step before it copies, and a finalizer run there may
// change the object through its handle: a rename frees the old name, a write moves a
// stream's buffer. So the bytes are first copied where no script reaches them, onto the
// stack when short, else into a scratch userdata made before they are read.
template <typename Read> void pushCopyOf(lua_State* L, Read read) {
    OwnedBytes bytes = read();
    if (bytes.size <= SHORT_COPY) {
        char copy[SHORT_COPY];
        if (bytes.size > 0) {
            memcpy(copy, bytes.data, bytes.size);
        }
        lua_pushlstring(L, copy, bytes.size);
        return;
    }
    for (;;) {
        char* scratch = static_cast<char*>(lua_newuserdata(L, bytes.size));
        const OwnedBytes now = read();
        if (now.size <= bytes.size) {
            if (now.size > 0) {
                memcpy(scratch, now.data, now.size);
            }
            lua_pushlstring(L, scratch, now.size);
            lua_remove(L, -2);
            return;
        }
        // A finalizer made them longer meanwhile: make room for what they are now.
        lua_pop(L, 1);
        bytes = now;
    }
}

// Script code that calls native code that calls script code again nests native frames
// on the stack it runs on (in the executable, the scripts' fiber's), which the
// interpreter does not count (it limits only its own stack of values). So every native
// function that runs script code (calls a function, or reads or writes a script's
// table, whose metamethods are script code) first checks that stack, as the thread's
// information block gives it, and refuses while less than a quarter of it is left:
// room for the deepest work of one native call (engine code, the system's window and
// dialog code), the message handler's traceback where the error is raised, and the
// interpreter's own library functions that run script code (table.sort, string.gsub,
// require), which stop only at the interpreter's limit.

// Raises the Lua error "C stack overflow" when less than a quarter of the running stack
// is left (stack: raises, or unchanged). Called before the first step of a native
// function that can run script code; the steps after it need no check of their own.
void checkScriptStack(lua_State* L);

// Every native function that Lua calls runs through one wrapper of ours (LuaJIT's
// C-function wrapper). It turns an exception that escapes a binding by mistake into a
// Lua error instead of letting it reach the interpreter, and it records the native calls
// under way for the lifetime rule of script objects (ObjectLifetime.h), through a frame
// that notes when a Lua error unwinds the call.

// Installs the wrapper in a state (stack: unchanged).
void installNativeCallWrapper(lua_State* L);
