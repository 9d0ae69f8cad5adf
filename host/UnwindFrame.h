#pragma once

#include <cstdint>

// The interpreter's two types that the frame passes on, declared as its header declares
// them: the 32-bit build compiles the frame without the interpreter's headers.
extern "C" {
struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);
}

// The body that zorva_call_in_unwind_frame runs: a native function called with its state.
typedef int (*UnwindFrameBody)(lua_State* L, lua_CFunction function);

// Runs body(L, function) inside a stack frame of its own whose unwind handler tells
// nativeCallUnwound(depth) when a Lua error (or any exception the system unwinds) unwinds
// the frame, since on this toolchain an error runs no C++ destructor that could tell.
// Returns what body returns. body must let no C++ exception out.
extern "C" int zorva_call_in_unwind_frame(lua_State* L, lua_CFunction function, UnwindFrameBody body,
                                          intptr_t depth);
