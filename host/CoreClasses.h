#pragma once

#include "LuaObject.h"

#include "core/src/ArchiveFileSystem.h"
#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/DirectoryWatcher.h"
#include "core/src/FileInputStream.h"
#include "core/src/FileOutputStream.h"
#include "core/src/FileSystem.h"
#include "core/src/Image.h"

#include <lua.hpp>

struct ScriptClassDef;

// The script classes over the core runtime: files and the virtual file system, streams,
// file dates, images, directory watchers and the profiler, with the engine's random
// generator behind math.random.

// A file time held by a script handle (FileSystem.fileDate, FileDate.createFromUnixTime).
struct FileDate {
    core::FileTime time;
};

// The stream bases have no handles of their own: only the concrete streams are made.
ZORVA_SCRIPT_CLASS(core::FileSystem, "FileSystem", nullptr)
ZORVA_SCRIPT_CLASS(core::ArchiveFileSystem, "ArchiveFileSystem", releaseCounted<core::ArchiveFileSystem>)
ZORVA_SCRIPT_CLASS(core::InputStream, "InputStream", nullptr)
ZORVA_SCRIPT_CLASS(core::OutputStream, "OutputStream", nullptr)
ZORVA_SCRIPT_CLASS(core::FileInputStream, "FileInputStream", releaseCounted<core::FileInputStream>)
ZORVA_SCRIPT_CLASS(core::FileOutputStream, "FileOutputStream", releaseCounted<core::FileOutputStream>)
ZORVA_SCRIPT_CLASS(core::ByteArrayInputStream, "ByteArrayInputStream", releaseCounted<core::ByteArrayInputStream>)
ZORVA_SCRIPT_CLASS(core::ByteArrayOutputStream, "ByteArrayOutputStream", releaseCounted<core::ByteArrayOutputStream>)
ZORVA_SCRIPT_CLASS(FileDate, "FileDate", releaseOwned<FileDate>)
ZORVA_SCRIPT_CLASS(core::DirectoryWatcher, "DirectoryWatcher", releaseCounted<core::DirectoryWatcher>)
ZORVA_SCRIPT_CLASS(core::Image, "Image", releaseOwned<core::Image>)

// The classes, in registration order.
extern const ScriptClassDef* const CORE_CLASSES[];
// The number of classes in CORE_CLASSES.
extern const int CORE_CLASS_COUNT;

// The records of the classes, one in each class's file.
extern const ScriptClassDef FILE_SYSTEM_CLASS;
extern const ScriptClassDef ARCHIVE_FILE_SYSTEM_CLASS;
extern const ScriptClassDef INPUT_STREAM_CLASS;
extern const ScriptClassDef OUTPUT_STREAM_CLASS;
extern const ScriptClassDef FILE_INPUT_STREAM_CLASS;
extern const ScriptClassDef FILE_OUTPUT_STREAM_CLASS;
extern const ScriptClassDef BYTE_ARRAY_INPUT_STREAM_CLASS;
extern const ScriptClassDef BYTE_ARRAY_OUTPUT_STREAM_CLASS;
extern const ScriptClassDef FILE_DATE_CLASS;
extern const ScriptClassDef DIRECTORY_WATCHER_CLASS;
extern const ScriptClassDef IMAGE_CLASS;
extern const ScriptClassDef PROFILER_CLASS;

// Registers the classes in the order of CORE_CLASSES and replaces math.random and
// math.randomseed (stack: unchanged).
void registerCoreClasses(lua_State* L);
// Replaces math.random and math.randomseed with functions over the process's one
// generator, which keeps its sequence from run to run (stack: unchanged).
void registerRandomFunctions(lua_State* L);

// Pushes a new FileDate handle of a time (stack: +1).
void pushFileDate(lua_State* L, core::FileTime time);
