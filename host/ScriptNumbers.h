#pragma once

#include <lua.hpp>

#include <cstdint>

// Whole numbers from scripts. Lua numbers are doubles, and converting one outside the
// target type's range is undefined: a count of 2^32 + 1 must not quietly read as 1. These
// readers take the number through the standard number check and then refuse, or wrap on
// purpose, instead of leaving it to the conversion.

// Returns the value on top of the stack, option name of the options table at argument 1
// (a number, as the caller has checked in its own words), truncated toward zero; raises
// the argument error "option <name>: number out of range" for argument 1 unless it is
// finite and fits in 32 signed bits (stack: unchanged).
int32_t checkOptionInt32(lua_State* L, const char* name);
// Returns the number at index truncated toward zero; raises the argument error "number
// out of range" unless it is finite and the truncated value fits in 32 signed bits.
int32_t checkInt32(lua_State* L, int index);
// Returns checkInt32 of the argument at index, or fallback when it is none or nil.
int32_t optInt32(lua_State* L, int index, int32_t fallback);
// Returns the low 32 bits of a number truncated toward zero, as two's complement (so -1
// gives 0xFFFFFFFF and 2^32 + 5 gives 5); 0 for a value that is not finite.
uint32_t toLow32Bits(lua_Number value);
// Returns the number at index truncated toward zero; raises "number out of range"
// unless it is finite and within plus or minus 2^53, where doubles count in steps of one.
int64_t checkWholeNumber(lua_State* L, int index);
// Returns the number at index truncated toward zero and clamped into plus or minus 2^53,
// for a caller that checks its own range (an index, a button, a cap) and keeps its own
// message for whatever lies beyond it, infinities included; raises "number out of range"
// for NaN, which lies in no range.
int64_t checkClampedInteger(lua_State* L, int index);
