#pragma once

#include "Array.h"
#include "FileSystem.h"
#include "String.h"

namespace core {

// These work on the host's files directly, not through the mount list. Each failure
// throws Exception with a text naming the paths.

// Copies a file, creating the target's directory and overwriting an existing target.
void copyFile(const char* source, const char* target);
// Moves a file, creating the target's directory and replacing an existing target.
void moveFile(const char* source, const char* target);
// Deletes a file.
void deleteFile(const char* path);
// Creates a directory and every missing parent; relative paths are allowed.
void createPath(const char* path);
// Sets an existing file's last-write time; returns false when it cannot be opened.
bool setFileDate(const char* path, FileTime date);
// Appends the files of directory that match pattern (and, when recursive, those of its
// subdirectories after them), skipping hidden entries and directories.
void findFiles(const char* directory, const char* pattern, Array<String>& files, bool recursive);

} // namespace core
