#pragma once

#include <lua.hpp>

// Takes the run's start time, replaces print, dofile and loadfile, adds
// raw_bytes_to_float and registers the sys table (stack: unchanged).
void registerSysLibrary(lua_State* L);
