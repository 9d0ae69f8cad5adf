#include "ScriptRun.h"

#include "Application.h"
#include "CoreClasses.h"
#include "FatalError.h"
#include "Frame.h"
#include "LuaBoundary.h"
#include "LuaObject.h"
#include "StateAllocator.h"
#include "SysLibrary.h"

#include "bindings/Conversions.h"
#include "bindings/EngineClasses.h"

#include "core/src/Array.h"
#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Profiler.h"
#include "core/src/System.h"
#include "core/src/Window.h"

#include "engine/EngineSystems.h"

#include <cstdio>
#include <cstring>

const char* const DISPLAY_FUNCTION_KEY = "zorva.display_func";
const char* const RESUME_FUNCTION_KEY = "zorva.resume_func";

namespace {

// A file read into memory, or the text of why it could not be read. Plain storage, so
// it can live across Lua calls that may raise.
struct ScriptText {
    char* bytes;
    int size;
    char error[LUA_ERROR_CAPACITY];
};

// Reads a whole file through the virtual file system; returns false with the
// exception's text in out.error.
bool readScript(const char* path, ScriptText& out) {
    out.bytes = nullptr;
    out.size = 0;
    return runCatching([&] { out.bytes = core::readFile(path, out.size); }, out.error);
}

struct BufferReader {
    const char* bytes;
    size_t size;
};

const char* readWhole(lua_State*, void* data, size_t* size) {
    BufferReader* reader = static_cast<BufferReader*>(data);
    *size = reader->size;
    reader->size = 0;
    return *size ? reader->bytes : nullptr;
}

// The registrars added by addScriptRegistrar, in order; made on first use, so that
// registrars added during static initialisation find it.
core::Array<ScriptRegistrar>& scriptRegistrars() {
    static core::Array<ScriptRegistrar> registrars;
    return registrars;
}

// The stock loader in upvalue 1, for a module name without a NUL byte: the stock
// loaders make file names of it, which would end there (stack: the loader's result).
int checkedStockLoader(lua_State* L) {
    checkFileName(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Raises, at the line of the script that called require, the argument error of a
// module name with a NUL byte; nothing for any other value.
int checkModuleName(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING && pushFileNameError(L, 1)) {
        luaL_where(L, 2);
        lua_pushfstring(L, "bad argument #1 to 'require' (%s)", lua_tostring(L, -2));
        lua_concat(L, 2);
        return lua_error(L);
    }
    return 0;
}

// The require of a run, given the stock one and checkModuleName. The stock require
// passes the name on to the loaders as a C string, cut at a NUL byte, so the name is
// checked first; in Lua, so that the stock require is reached by a tail call and its
// own errors still name the script's line.
const char* const CHECKED_REQUIRE = "local require, check = ...\n"
                                    "return function(...) check(...) return require(...) end";

// Reports an error raised outside any protected call, as the interpreter's stock state
// does; the interpreter then ends the process.
int reportPanic(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", text ? text : "?");
    fflush(stderr);
    return 0;
}

// Closes a run's state, then frees its allocator.
void closeState(lua_State* L) {
    void* allocator = nullptr;
    lua_getallocf(L, &allocator);
    lua_close(L);
    delete static_cast<StateAllocator*>(allocator);
}

// Registers everything a run's scripts can use, in its fixed order, then sets the
// module search (protected: called through lua_cpcall).
int prepareState(lua_State* L) {
    Application& application = *static_cast<Application*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    installCFunctionSafetyNet(L);
    registerRootClass(L);
    registerSysLibrary(L);
    registerCoreClasses(L);
    registerWindowClasses(L);
    registerEngineClasses(L);
    for (ScriptRegistrar registrar : scriptRegistrars()) {
        registrar(L);
    }

    lua_getglobal(L, "package");
    lua_pushfstring(L, "./?.lua;%s/?.lua", application.libDirectory.c_str());
    lua_setfield(L, -2, "path");
    lua_getfield(L, -1, "loaders");
    // Those after the preload table, which only looks the name up.
    for (int i = 2; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        lua_pushcclosure(L, checkedStockLoader, 1);
        lua_rawseti(L, -2, i);
    }
    lua_pushcfunction(L, packageSearcher);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 2);

    if (luaL_loadbuffer(L, CHECKED_REQUIRE, strlen(CHECKED_REQUIRE), "=require") != 0) {
        return lua_error(L);
    }
    lua_getglobal(L, "require");
    lua_pushcfunction(L, checkModuleName);
    lua_call(L, 2, 1);
    lua_setglobal(L, "require");
    return 0;
}

} // namespace

void addScriptRegistrar(ScriptRegistrar registrar) {
    if (registrar) {
        scriptRegistrars().append(registrar);
    }
}

lua_State* startRun(Application& application) {
    application.quit = false;
    application.restart = false;
    core::setCurrentDirectory(application.rootDirectory.c_str());

    // The interpreter's own allocator gives freed segments back to the system and maps
    // them again as a script allocates, which costs page faults in scripts that make
    // many short-lived values; this one keeps them for the state's next blocks.
    StateAllocator* allocator = new StateAllocator;
    lua_State* L = lua_newstate(StateAllocator::allocate, allocator);
    if (!L) {
        delete allocator;
        throw core::Exception("Could not create a Lua state");
    }
    lua_atpanic(L, reportPanic);
    if (lua_cpcall(L, prepareState, &application) != 0) {
        const core::String text = luaErrorText(L, -1);
        closeState(L);
        throw core::Exception("%s", text.c_str());
    }
    // The handler is fixed for the whole run: scripts that replace debug.traceback
    // later do not change it.
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    return L;
}

void runProjectScript(Application& application, lua_State* L, int messageHandler) {
    if (application.projectFile.isEmpty()) {
        return;
    }
    // The script is read by its whole path from the root directory: after entering its
    // folder, the bare file name would find a file of that name at the archive's root.
    int status = loadScript(application.projectPath.c_str(), L);
    if (!application.projectFolder.isEmpty()) {
        core::setCurrentDirectory(application.projectFolder.c_str());
    }
    if (status == 0) {
        status = lua_pcall(L, 0, LUA_MULTRET, messageHandler);
    }
    if (status != 0) {
        fatalError(application, luaErrorText(L, -1).c_str());
    }
    lua_settop(L, messageHandler);
}

void endRun(lua_State* L) {
    // Forgotten first, so that destroying it while the state closes does not end the
    // program; the quit message its window posts is of no use to the next run either.
    theMainFrame = nullptr;
    // Every script object is released while the engine still exists, then the engine goes.
    closeState(L);
    core::discardQuitMessages();
    delete theEngineSystems;
    // The blocks of this run were named by its strings; the next run starts afresh.
    core::Profiler::reset();
    theEngineSystems = nullptr;
}

int loadScript(const char* path, lua_State* L) {
    ScriptText text;
    if (!readScript(path, text)) {
        lua_pushstring(L, text.error);
        return SCRIPT_FILE_ERROR;
    }
    char chunkName[1024];
    snprintf(chunkName, sizeof chunkName, "@%s", path);
    BufferReader reader = {text.bytes, static_cast<size_t>(text.size)};
    const int status = lua_load(L, readWhole, &reader, chunkName);
    delete[] text.bytes;
    return status;
}

int packageSearcher(lua_State* L) {
    const char* module = checkFileName(L, 1);
    // require runs the module it finds, which may require again: every level passes here.
    checkScriptStack(L);
    // "a.b" is looked for as "a/b.lua".
    char name[1024];
    size_t n = 0;
    for (const char* c = module; *c && n < sizeof name - 5; ++c) {
        name[n++] = *c == '.' ? '/' : *c;
    }
    memcpy(name + n, ".lua", 5);

    ScriptText text;
    char fileName[1024];
    bool found = false;
    const bool read = runCatching(
        [&] {
            const core::String path = core::fileExists(name) ? core::String(name) : getLibModuleName(name);
            snprintf(fileName, sizeof fileName, "%s", path.c_str());
            found = core::fileExists(fileName);
            text.bytes = nullptr;
            text.bytes = core::readFile(fileName, text.size);
        },
        text.error);
    if (!read && !found) {
        debugPrint("ERROR: %s\n", text.error);
        lua_pushnil(L);
        return 1;
    }
    // A module that is there but cannot be loaded ends the search, as the interpreter's
    // own loaders do, with the reason on a line of its own: glued to the list of paths
    // searched, it would read as one more place where nothing was found.
    if (!read) {
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", module, fileName, text.error);
    }
    const int status = luaL_loadbuffer(L, text.bytes, static_cast<size_t>(text.size), fileName);
    delete[] text.bytes;
    if (status != 0) {
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", module, fileName,
                          lua_tostring(L, -1));
    }
    return 1;
}

core::String getLibModuleName(const char* name) {
    return core::String("lib/") + name;
}

core::String luaErrorText(lua_State* L, int index) {
    if (const char* text = lua_tostring(L, index)) {
        return core::String(text);
    }
    return core::String::format("(error object is a %s value)", luaL_typename(L, index));
}
