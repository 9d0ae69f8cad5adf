#pragma once

#include <lua.hpp>

#include <cstdint>

// The body that callInUnwindFrame runs: a native function called with its state.
typedef int (*UnwindFrameBody)(lua_State* L, lua_CFunction function);

// Runs body(L, function) inside a stack frame of its own whose unwind handler tells
// nativeCallUnwound(depth) when a Lua error (or any exception) unwinds the frame, since
// on this toolchain an error runs no C++ destructor that could tell. Returns what body
// returns.
extern "C" int zorva_call_in_unwind_frame(lua_State* L, lua_CFunction function, UnwindFrameBody body,
                                          intptr_t depth);
