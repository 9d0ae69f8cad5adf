#pragma once

#include "core/src/String.h"

#include <lua.hpp>

class Application;

// Registry key of the display function that the frame loop calls.
extern const char* const DISPLAY_FUNCTION_KEY;
// Registry key of the function that sys.resume installs.
extern const char* const RESUME_FUNCTION_KEY;

// The interpreter's status for a file that cannot be read.
const int SCRIPT_FILE_ERROR = LUA_ERRFILE;

// Registers further globals in a run's state (called protected; it may raise).
typedef void (*ScriptRegistrar)(lua_State* L);
// Adds a registrar that every later run calls after the host's own classes, for the
// programs built around the host (test programs of the engine's back ends).
void addScriptRegistrar(ScriptRegistrar registrar);

// Starts a run: clears the quit and restart flags, enters the root directory, creates
// a Lua state (the interpreter's own, with its allocator) with the standard libraries
// and every registrar's classes, sets package.path, makes require and the stock loaders
// that look for files refuse a module name with a NUL byte and appends the
// archive-aware module loader. Leaves debug and debug.traceback on the stack; the
// traceback (on top) is the run's message handler.
lua_State* startRun(Application& application);
// Runs the project script, when there is one: read by its path from the root directory,
// run in its folder; any failure takes the fatal path.
void runProjectScript(Application& application, lua_State* L, int messageHandler);
// Ends a run: closes the state (every script object is released, and the state's
// memory goes back to the system), then destroys the run's engine and forgets it and
// the main Frame.
void endRun(lua_State* L);

// Loads a script through the virtual file system as a chunk named "@path" (stack: +1,
// the chunk or the error text). Returns 0, the interpreter's load status, or
// SCRIPT_FILE_ERROR when the file cannot be read.
int loadScript(const char* path, lua_State* L);
// The module loader after the interpreter's own: finds "a/b.lua" (or "lib/a/b.lua")
// for module "a.b" in the virtual file system (stack: +1, the chunk, or nil when there
// is no such file). A file that cannot be read or loaded raises "error loading module
// '%s' from file '%s':\n\t" and the reason; a name that checkFileName refuses raises its
// error. The interpreter's own file loaders before it refuse such names too, and pass
// over the file names that the host must not open (a device's, or one too long for a
// path), with "not opened: " and why among the reasons require gives: so a module named
// after a device is found here, in the archive.
int packageSearcher(lua_State* L);
// Returns "lib/" followed by the name.
core::String getLibModuleName(const char* name);
// Returns the text of an error value: strings and numbers as they are.
core::String luaErrorText(lua_State* L, int index);
