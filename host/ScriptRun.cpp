#include "ScriptRun.h"

#include "Application.h"
#include "CoreClasses.h"
#include "FatalError.h"
#include "Frame.h"
#include "LuaBoundary.h"
#include "LuaObject.h"
#include "ObjectLifetime.h"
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

// The stock loaders that look for files (those after the preload table, which only
// looks the name up): the field of package holding the templates each searches, and
// whether it searches for the root of the module's name (up to its first '.').
struct StockLoader {
    int index;
    const char* pathField;
    bool root;
};
const StockLoader STOCK_LOADERS[] = {{2, "path", false}, {3, "cpath", false}, {4, "cpath", true}};

// Pushes, when the host must not open the file name at index, why: the host takes it
// for a device, whose reads can wait for ever, or it is too long for a path (stack: +1
// then, else unchanged).
bool pushUnopenedReason(lua_State* L, int index) {
    if (pushFileNameError(L, index)) {
        return true;
    }
    if (!core::isDeviceName(lua_tostring(L, index))) {
        return false;
    }
    lua_pushfstring(L, "file name \"%s\" names a device", lua_tostring(L, index));
    return true;
}

// Pushes each template of the path at index in turn, split as the interpreter's loaders
// split them, and calls visit() with it on top; stops when visit returns true. Returns
// whether visit stopped it.
template <typename Visit> bool forEachTemplate(lua_State* L, int index, Visit visit) {
    const char* path = lua_tostring(L, index);
    while (*path) {
        if (*path == *LUA_PATHSEP) {
            ++path;
            continue;
        }
        const char* end = strchr(path, *LUA_PATHSEP);
        const size_t length = end ? static_cast<size_t>(end - path) : strlen(path);
        lua_pushlstring(L, path, length);
        const bool stop = visit();
        path += length;
        if (stop) {
            return true;
        }
    }
    return false;
}

// Replaces the template on top with the file name it makes for the name at index, as
// the interpreter's loaders make it (stack: unchanged).
void makeCandidate(lua_State* L, int name) {
    luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, lua_tostring(L, name));
    lua_replace(L, -2);
}

// The stock loader in upvalue 1, which searches the templates in the package field
// named by upvalue 2 for the module's name, or for its root when upvalue 3 is true. The
// name must pass checkFileName: the loader makes file names of it. A template that
// makes a file name the host must not open (pushUnopenedReason) is passed over with
// that reason; when there is one, the loader searches the others one at a time, in
// order, with the field holding just that template, so that it finds what it would have
// found and its reasons keep their order (stack: the loader's result).
int checkedStockLoader(lua_State* L) {
    const char* module = checkFileName(L, 1);
    lua_settop(L, 1);
    luaL_checkstack(L, 12, "loading a module");
    lua_pushvalue(L, lua_upvalueindex(1));  // 2: the stock loader
    const char* dot = strchr(module, '.');
    lua_getfenv(L, 2);  // 3: its package table
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_rawget(L, 3);  // 4: the templates
    const bool root = lua_toboolean(L, lua_upvalueindex(3)) != 0;
    // Anything else the loader deals with as it does (it refuses templates that are no
    // string, and a name without a root has none to look for).
    bool passedOver = false;
    if (lua_type(L, 4) == LUA_TSTRING && (!root || dot)) {
        // 5: what the templates' marks stand for, each '.' a directory separator.
        lua_pushlstring(L, module, root ? static_cast<size_t>(dot - module) : strlen(module));
        luaL_gsub(L, lua_tostring(L, 5), ".", LUA_DIRSEP);
        lua_replace(L, 5);
        passedOver = forEachTemplate(L, 4, [&] {
            makeCandidate(L, 5);
            const bool unopened = pushUnopenedReason(L, -1);
            lua_pop(L, unopened ? 2 : 1);
            return unopened;
        });
    }
    if (!passedOver) {
        lua_settop(L, 2);
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pushliteral(L, "");  // 6: the reasons so far
    const bool found = forEachTemplate(L, 4, [&] {
        lua_pushvalue(L, -1);
        makeCandidate(L, 5);  // 7: the template, 8: its file name
        if (pushUnopenedReason(L, 8)) {
            lua_pushfstring(L, "\n\tnot opened: %s", lua_tostring(L, -1));
            lua_replace(L, -2);
        } else {
            lua_pushvalue(L, lua_upvalueindex(2));
            lua_pushvalue(L, 7);
            lua_rawset(L, 3);
            lua_pushvalue(L, 2);
            lua_pushvalue(L, 1);
            const int status = lua_pcall(L, 1, 1, 0);  // 9: the result or the error
            lua_pushvalue(L, lua_upvalueindex(2));
            lua_pushvalue(L, 4);
            lua_rawset(L, 3);
            if (status != 0) {
                lua_error(L);
            }
            // The loader's reason when it finds no file, as it words it; any other result
            // (a chunk, or the reason a file it found gave no module) ends the search.
            lua_pushfstring(L, "\n\tno file " LUA_QS, lua_tostring(L, 8));
            if (!lua_rawequal(L, -1, -2)) {
                lua_pop(L, 1);
                return true;
            }
            lua_pop(L, 1);
        }
        lua_pushvalue(L, 6);
        lua_insert(L, -2);
        lua_concat(L, 2);
        lua_replace(L, 6);
        lua_settop(L, 6);
        return false;
    });
    if (!found) {
        return 1;
    }
    // A string ends the search too: the reasons before it come first.
    if (lua_type(L, -1) == LUA_TSTRING) {
        lua_pushvalue(L, 6);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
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

// Closes a run's state. Objects that waited for a native call which an error ended are
// released before the close, any that waited during it after.
void closeState(lua_State* L) {
    endNativeCalls(L);
    lua_close(L);
    endNativeCalls(nullptr);
}

// Registers everything a run's scripts can use, in its fixed order, then sets the
// module search (protected: called through lua_cpcall).
int prepareState(lua_State* L) {
    Application& application = *static_cast<Application*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    installNativeCallWrapper(L);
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
    for (const StockLoader& loader : STOCK_LOADERS) {
        lua_rawgeti(L, -1, loader.index);
        lua_pushstring(L, loader.pathField);
        lua_pushboolean(L, loader.root);
        lua_pushcclosure(L, checkedStockLoader, 3);
        lua_rawseti(L, -2, loader.index);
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

    lua_State* L = luaL_newstate();
    if (!L) {
        throw core::Exception("Could not create a Lua state");
    }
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
        endNativeCalls(L);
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
    // The run ended with a restart or a quit, and that stands: finalizers of the closing
    // state may ask for the other, or make a Frame that becomes the main one and quits
    // the program as the same close frees it.
    const bool quitting = theApplication && theApplication->quit;
    const bool restarting = theApplication && theApplication->restart;
    // Every script object is released while the engine still exists, then the engine goes,
    // then the window it drew into.
    closeState(L);
    theMainFrame = nullptr;
    if (theApplication) {
        theApplication->quit = quitting;
        theApplication->restart = restarting;
    }
    delete theEngineSystems;
    releaseFrameForEngine();
    core::discardQuitMessages();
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
    lua_settop(L, 1);
    // "a.b" is looked for as "a/b.lua" (2), whole however long the name.
    luaL_gsub(L, module, ".", "/");
    lua_pushliteral(L, ".lua");
    lua_concat(L, 2);
    size_t nameLength = 0;
    const char* name = lua_tolstring(L, 2, &nameLength);
    const size_t libLength = static_cast<size_t>(getLibModuleName("").length());
    // 3: room for the file name read, held by the state, so nothing is left to free
    // when a call below raises.
    char* fileName = static_cast<char*>(lua_newuserdata(L, libLength + nameLength + 1));

    ScriptText text;
    bool found = false;
    const bool read = runCatching(
        [&] {
            const core::String path = core::fileExists(name) ? core::String(name) : getLibModuleName(name);
            memcpy(fileName, path.c_str(), static_cast<size_t>(path.length()) + 1);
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
