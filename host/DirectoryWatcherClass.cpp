/*
 * Lets scripts create a watcher for a path and poll it for changed files; the watcher is a counted
 * handle, and the core calls run inside catchAndRaise.
 */
#include "CoreClasses.h"
#include "LuaBoundary.h"
#include "LuaBox.h"

#include "bindings/Conversions.h"
#include "bindings/EngineClasses.h"

namespace {

int directoryWatcherCreate(lua_State* L) {
    const char* path = checkFileName(L, 1);
    core::DirectoryWatcher* watcher = nullptr;
    catchAndRaise(L, [&] { watcher = new core::DirectoryWatcher(path); });
    pushCounted(L, watcher);
    return 1;
}

// Returns the newest changed path, or nothing when no change came since the last call.
int directoryWatcherGetChangedFile(lua_State* L) {
    core::DirectoryWatcher* watcher = checkInstance<core::DirectoryWatcher>(L, 1);
    // Held in a box on the Lua stack rather than in a local, as an error raised by lua_pushlstring
    // could skip a local's destructor.
    core::String* path = pushNativeBox<core::String>(L);
    bool changed = false;
    catchAndRaise(L, [&] { changed = watcher->getChangedFile(*path); });
    if (!changed) {
        // The box left on the stack is not a result: Lua takes only as many values as the function
        // returns.
        return 0;
    }
    lua_pushlstring(L, path->c_str(), static_cast<size_t>(path->length()));
    return 1;
}

const luaL_Reg directoryWatcherMethods[] = {
    {"create", directoryWatcherCreate},
    {"getChangedFile", directoryWatcherGetChangedFile},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef DIRECTORY_WATCHER_CLASS = {"DirectoryWatcher", ROOT_CLASS, directoryWatcherMethods, nullptr};
