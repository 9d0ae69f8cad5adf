/*
 * Wraps the Win32 ANSI file calls for copying, moving, deleting, dating and listing files and for
 * making directories. Copying and moving first make the target's folder through createPath, so a
 * failure there throws before the file itself is touched. Listing walks a directory tree depth
 * first and adds to the caller's array.
 */
#include "HostFiles.h"

#include "Exception.h"

#include <windows.h>

namespace core {

namespace {

// A failed query returns a value with all bits set, which would pass the directory test, so it is
// ruled out first.
bool isDirectory(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A bare file name has no folder part and needs no directory made.
void createTargetPath(const char* target) {
    const String folder = getPath(target);
    if (!folder.isEmpty()) {
        createPath(folder.c_str());
    }
}

// An empty directory means the current one; putting "/" before the name would point at the root of
// the drive instead.
String joinPath(const char* directory, const char* name) {
    if (!*directory) {
        return String(name);
    }
    return String(directory) + "/" + name;
}

bool isDotEntry(const char* name) {
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

} // namespace

void copyFile(const char* source, const char* target) {
    createTargetPath(target);
    if (!CopyFileA(source, target, FALSE)) {
        throw Exception("Could not copy file from \"%s\" to \"%s\"", source, target);
    }
}

void moveFile(const char* source, const char* target) {
    createTargetPath(target);
    // Moving to another volume is done as a copy and a delete, which MOVEFILE_COPY_ALLOWED
    // permits; write-through makes the call wait until the data is on disk.
    if (!MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        throw Exception("Could not move file from \"%s\" to \"%s\"", source, target);
    }
}

void deleteFile(const char* path) {
    if (!DeleteFileA(path)) {
        throw Exception("Could not delete file %s", path);
    }
}

void createPath(const char* path) {
    String native(path);
    // The loop below splits at backslashes only.
    native.replace("/", "\\");
    if (native.isEmpty() || GetFileAttributesA(native.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // Create level by level, so relative paths work too; levels that exist already,
    // such as a drive or a share, are passed over.
    for (int i = 1; i <= native.length(); ++i) {
        if (i < native.length() && native[i] != '\\') {
            continue;
        }
        // The end index is inclusive: "C:\a\b" yields "C:", which is skipped, then "C:\a" and
        // "C:\a\b".
        const String level = native.substring(0, i - 1);
        if (level.isEmpty() || level[level.length() - 1] == ':' || isDirectory(level.c_str())) {
            continue;
        }
        // Another process may create the level between the test and this call, which is no
        // failure.
        if (!CreateDirectoryA(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (!isDirectory(native.c_str())) {
        throw Exception("Could not create path: %s", path);
    }
}

bool setFileDate(const char* path, FileTime date) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILETIME time;
    // FILETIME holds the 64-bit count as two 32-bit halves; the null arguments below leave the
    // creation and access times as they are.
    time.dwLowDateTime = static_cast<DWORD>(date);
    time.dwHighDateTime = static_cast<DWORD>(date >> 32);
    const BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return ok != FALSE;
}

void findFiles(const char* directory, const char* pattern, Array<String>& files, bool recursive) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(joinPath(directory, pattern).c_str(), &entry);
    // A directory without a match still goes on to its subdirectories, which may have some.
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) &&
                !isDotEntry(entry.cFileName)) {
                files.append(joinPath(directory, entry.cFileName));
            }
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    if (!recursive) {
        return;
    }
    // A second pass is needed because a pattern such as "*.txt" would miss most folder names.
    find = FindFirstFileA(joinPath(directory, "*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    Array<String> subdirectories;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) &&
            !isDotEntry(entry.cFileName)) {
            // Names are collected first so that the search handle is closed before the recursion,
            // and no handles pile up with depth. Without the dot-entry test the walk would
            // re-enter the same directory and its parent.
            subdirectories.append(joinPath(directory, entry.cFileName));
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    for (const String& subdirectory : subdirectories) {
        findFiles(subdirectory.c_str(), pattern, files, true);
    }
}

} // namespace core
