/*
 * Lets Lua scripts mount file systems, read, move, date and search files, and take paths apart. A
 * typical binding checks its arguments first, makes the core call inside catchAndRaise, and pushes
 * the result last, after that call has returned. Results that own memory wait in a native box on
 * the Lua stack, because a push can itself raise a Lua error that leaves the function early. The
 * method tables near the end tie these functions to the names scripts call.
 */
#include "CoreClasses.h"
#include "LuaBoundary.h"
#include "LuaBox.h"

#include "bindings/Conversions.h"
#include "bindings/EngineClasses.h"

#include "core/src/HostFiles.h"
#include "core/src/System.h"

#include <cstring>

namespace {

// A file read whole, owned by its box until its bytes are on the Lua stack.
struct FileBytes {
    // Null until the read succeeds, so a box left behind by a failed read has nothing to free.
    char* bytes = nullptr;
    int size = 0;
    ~FileBytes() { delete[] bytes; }
};

// Pushes the text of a path routine's result, made in a box (stack: +2, the result on
// top).
template <typename F> void pushPathText(lua_State* L, F&& make) {
    // The box is pushed before make runs and stays below the result; a caller that returns 1 hands
    // back the string alone.
    core::String* text = pushNativeBox<core::String>(L);
    catchAndRaise(L, [&] { *text = make(); });
    lua_pushlstring(L, text->c_str(), static_cast<size_t>(text->length()));
}

int fileSystemMount(lua_State* L) {
    core::FileSystem* fileSystem = checkInstance<core::FileSystem>(L, 1);
    catchAndRaise(L, [&] { core::mount(fileSystem); });
    return 0;
}

int fileSystemUnmount(lua_State* L) {
    core::unmount(checkInstance<core::FileSystem>(L, 1));
    return 0;
}

int fileSystemAddSearchPath(lua_State* L) {
    const char* path = checkFileName(L, 1);
    catchAndRaise(L, [&] { core::addSearchPath(path); });
    return 0;
}

int fileSystemRemoveSearchPath(lua_State* L) {
    const char* path = checkFileName(L, 1);
    catchAndRaise(L, [&] { core::removeSearchPath(path); });
    return 0;
}

int fileSystemFileExists(lua_State* L) {
    const char* name = checkFileName(L, 1);
    // The answer leaves the lambda through a local, so no Lua call is made inside the guarded
    // part.
    bool exists = false;
    catchAndRaise(L, [&] { exists = core::fileExists(name); });
    lua_pushboolean(L, exists);
    return 1;
}

int fileSystemFileLength(lua_State* L) {
    const char* name = checkFileName(L, 1);
    int length = 0;
    catchAndRaise(L, [&] { length = core::fileLength(name); });
    lua_pushnumber(L, length);
    return 1;
}

int fileSystemFileDate(lua_State* L) {
    const char* name = checkFileName(L, 1);
    core::FileTime date = 0;
    catchAndRaise(L, [&] { date = core::fileDate(name); });
    // The script gets a new FileDate object, the same type setFileDate takes, so one file's date
    // can be given to another.
    pushFileDate(L, date);
    return 1;
}

int fileSystemReadFile(lua_State* L) {
    const char* name = checkFileName(L, 1);
    // The box must exist before the read: if copying the bytes into a Lua string fails for lack of
    // memory, the box still owns them. Until it is collected, the contents are held twice.
    FileBytes* file = pushNativeBox<FileBytes>(L);
    catchAndRaise(L, [&] { file->bytes = core::readFile(name, file->size); });
    lua_pushlstring(L, file->bytes, static_cast<size_t>(file->size));
    return 1;
}

int fileSystemSetCurrentDirectory(lua_State* L) {
    const char* path = checkFileName(L, 1);
    catchAndRaise(L, [&] { core::setCurrentDirectory(path); });
    return 0;
}

int fileSystemGetCurrentDirectory(lua_State* L) {
    pushPathText(L, [] { return core::getCurrentDirectory(); });
    return 1;
}

int fileSystemCopyFile(lua_State* L) {
    const char* source = checkFileName(L, 1);
    // Both names are checked before anything is copied, so a bad second argument leaves the files
    // untouched.
    const char* target = checkFileName(L, 2);
    catchAndRaise(L, [&] { core::copyFile(source, target); });
    return 0;
}

int fileSystemMoveFile(lua_State* L) {
    const char* source = checkFileName(L, 1);
    const char* target = checkFileName(L, 2);
    catchAndRaise(L, [&] { core::moveFile(source, target); });
    return 0;
}

int fileSystemDeleteFile(lua_State* L) {
    const char* path = checkFileName(L, 1);
    catchAndRaise(L, [&] { core::deleteFile(path); });
    return 0;
}

int fileSystemCreatePath(lua_State* L) {
    const char* path = checkFileName(L, 1);
    catchAndRaise(L, [&] { core::createPath(path); });
    return 0;
}

// Returns true, or false and the reason: a file whose date cannot be set is reported,
// never passed over as if it had been set.
int fileSystemSetFileDate(lua_State* L) {
    const char* path = checkFileName(L, 1);
    const FileDate* date = checkInstance<FileDate>(L, 2);
    // Failure has two forms: an exception from the core call becomes a Lua error, while a plain
    // false becomes the pair of results below.
    bool set = false;
    catchAndRaise(L, [&] { set = core::setFileDate(path, date->time); });
    if (set) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    lua_pushfstring(L, "Could not set the date of file %s", path);
    return 2;
}

int fileSystemFindFiles(lua_State* L) {
    const char* directory = checkFileName(L, 1);
    const char* pattern = checkFileName(L, 2);
    // Only a missing flag takes the default; nil is refused like any other non-boolean.
    const bool recursive = !lua_isnone(L, 3) && checkBoolean(L, 3);
    core::Array<core::String>* files = pushNativeBox<core::Array<core::String>>(L);
    catchAndRaise(L, [&] { core::findFiles(directory, pattern, *files, recursive); });
    // No match gives an empty table, not nil.
    lua_createtable(L, files->size(), 0);
    for (int i = 0; i < files->size(); ++i) {
        const core::String& file = (*files)[i];
        lua_pushlstring(L, file.c_str(), static_cast<size_t>(file.length()));
        // Lua arrays count from 1, so files[0] goes to index 1; the call also pops the string,
        // leaving the table on top for the next round.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int fileSystemGetFileExtension(lua_State* L) {
    const char* path = checkFileName(L, 1);
    pushPathText(L, [&] { return core::getFileExtension(path); });
    return 1;
}

int fileSystemGetPath(lua_State* L) {
    const char* path = checkFileName(L, 1);
    pushPathText(L, [&] { return core::getPath(path); });
    return 1;
}

int fileSystemStripPath(lua_State* L) {
    const char* path = checkFileName(L, 1);
    pushPathText(L, [&] { return core::stripPath(path); });
    return 1;
}

int fileSystemStripExtension(lua_State* L) {
    const char* path = checkFileName(L, 1);
    pushPathText(L, [&] { return core::stripExtension(path); });
    return 1;
}

// Returns the directory, the base name and the extension: split at the last separator,
// then at the last '.' after it, so that a '.' in a directory's name does not count.
int fileSystemSplitPath(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    size_t nameStart = 0;
    // Here i is one past the character looked at, so the unsigned counter stops at 0 without
    // wrapping. For "data/maps/a.b.txt" (17 bytes) nameStart becomes 10 and dot 13, which gives
    // "data/maps", "a.b" and "txt".
    for (size_t i = length; i > 0; --i) {
        if (path[i - 1] == '/' || path[i - 1] == '\\') {
            nameStart = i;
            break;
        }
    }
    // Stays at length when the name has no '.', so the base name then runs to the end. A name such
    // as ".cfg" has an empty base and the extension "cfg".
    size_t dot = length;
    for (size_t i = length; i > nameStart; --i) {
        if (path[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    }
    // The separator itself is dropped, so "/a" and "a" both give an empty directory.
    lua_pushlstring(L, path, nameStart > 0 ? nameStart - 1 : 0);
    lua_pushlstring(L, path + nameStart, dot - nameStart);
    // Without a '.', path + dot + 1 would point beyond the terminating zero, hence the separate
    // empty string.
    lua_pushlstring(L, dot < length ? path + dot + 1 : "", dot < length ? length - dot - 1 : 0);
    return 3;
}

const luaL_Reg fileSystemMethods[] = {
    {"mount", fileSystemMount},
    {"unmount", fileSystemUnmount},
    {"addSearchPath", fileSystemAddSearchPath},
    {"removeSearchPath", fileSystemRemoveSearchPath},
    {"fileExists", fileSystemFileExists},
    {"fileLength", fileSystemFileLength},
    {"fileDate", fileSystemFileDate},
    {"readFile", fileSystemReadFile},
    {"setCurrentDirectory", fileSystemSetCurrentDirectory},
    {"getCurrentDirectory", fileSystemGetCurrentDirectory},
    {"copyFile", fileSystemCopyFile},
    {"moveFile", fileSystemMoveFile},
    {"deleteFile", fileSystemDeleteFile},
    {"createPath", fileSystemCreatePath},
    {"setFileDate", fileSystemSetFileDate},
    {"findFiles", fileSystemFindFiles},
    {"getFileExtension", fileSystemGetFileExtension},
    {"getPath", fileSystemGetPath},
    {"stripPath", fileSystemStripPath},
    {"stripExtension", fileSystemStripExtension},
    {"splitPath", fileSystemSplitPath},
    {nullptr, nullptr},
};

int archiveFileSystemCreate(lua_State* L) {
    const char* path = checkFileName(L, 1);
    // Stays null if the constructor throws; the error is then raised before pushCounted is
    // reached.
    core::ArchiveFileSystem* archive = nullptr;
    // Without a key: enciphered entries of such an archive cannot be read.
    catchAndRaise(L, [&] { archive = new core::ArchiveFileSystem(path); });
    pushCounted(L, archive);
    return 1;
}

const luaL_Reg archiveFileSystemMethods[] = {
    {"create", archiveFileSystemCreate},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef FILE_SYSTEM_CLASS = {"FileSystem", ROOT_CLASS, fileSystemMethods, nullptr};
// The parent is given by name, so this text has to match the name in FILE_SYSTEM_CLASS.
const ScriptClassDef ARCHIVE_FILE_SYSTEM_CLASS = {"ArchiveFileSystem", "FileSystem", archiveFileSystemMethods,
                                                  nullptr};
