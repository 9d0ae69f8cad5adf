#pragma once

#include "Array.h"
#include "String.h"

#include <cstdint>

namespace core {

// A file time: 100-nanosecond intervals since 1601-01-01 UTC.
typedef uint64_t FileTime;

// An open file, owned by whoever opened it and closed by destroying it.
class File {
public:
    // Closes the file.
    virtual ~File() {}
    // Reads exactly count bytes or throws FileReadFailedException.
    virtual void read(void* buffer, int count) = 0;
    // Writes count bytes or throws FileWriteFailedException.
    virtual void write(const void* buffer, int count) = 0;
    // Moves to an absolute position or throws FileSeekFailedException.
    virtual void seek(int position) = 0;
    // Moves relative to the current position or throws FileSeekFailedException.
    virtual int skip(int delta) = 0;
    // Returns the name the file was opened with.
    virtual const char* getFilename() = 0;
    // Returns the current position.
    virtual int tell() = 0;
    // Returns the file's size in bytes.
    virtual int length() = 0;
};

// A mountable source of files. Destroying a file system unmounts it.
class FileSystem {
public:
    // Unmounts the file system.
    virtual ~FileSystem();
    // Returns a new file open for reading, or null when this file system lacks the name.
    virtual File* openFile(const char* name) = 0;
    // Returns a new file open for writing, or null when this file system cannot create files.
    virtual File* createFile(const char* name) = 0;
    // Returns whether this file system has the name.
    virtual bool fileExists(const char* name) = 0;
    // Returns the size of the named file.
    virtual int fileLength(const char* name) = 0;
    // Returns the named file's last-write time.
    virtual FileTime fileDate(const char* name) = 0;
    // Makes the folders that a file of the name goes in where they are missing, so that
    // createFile can make it; returns false when this file system creates no files (the
    // default). Throws Exception when a folder cannot be made.
    virtual bool createFoldersFor(const char* name);
};

// Mounts a file system at a position (negative appends); nothing when already mounted
// or when the position lies beyond the list.
void mount(FileSystem* fileSystem, int position = -1);
// Unmounts a file system; nothing when it is not mounted.
void unmount(FileSystem* fileSystem);
// Returns the mount list, in lookup order.
const Array<FileSystem*>& mountedFileSystems();
// Adds a search path unless an equal one is present.
void addSearchPath(const char* path);
// Removes a search path; nothing when absent.
void removeSearchPath(const char* path);
// Returns the search paths in the order added.
const Array<String>& searchPaths();

// Opens a file for reading from the first file system that has it, trying the name as
// given and then under each search path; throws FileNotFoundException otherwise.
File* openFile(const char* name);
// Creates a file on the first mounted file system that can; throws FileOpenFailedException otherwise.
File* createFile(const char* name);
// Makes the missing folders of a file's path on the first mounted file system that
// creates files, the one createFile would make it on; nothing when none does. Throws
// that file system's Exception when a folder cannot be made.
void createFoldersFor(const char* name);
// Returns whether any file system has the name, directly or under a search path.
bool fileExists(const char* name);
// Returns the named file's size, or 0 when no file system has it.
int fileLength(const char* name);
// Returns the named file's last-write time, or 0 when no file system has it.
FileTime fileDate(const char* name);
// Returns the name, or the search-path candidate that a file system has, or "".
String resolvePath(const char* name);
// Reads a whole file into a new buffer of size + 1 bytes (NUL after the last byte),
// which the caller frees with delete[].
char* readFile(const char* name, int& size);
// Destroys a file (null is allowed).
void closeFile(File* file);

// Returns the text after the last '.', or "".
String getFileExtension(const char* path);
// Returns the text before the last '/' or '\', or "".
String getPath(const char* path);
// Returns the text after the last '/' or '\', or the whole path.
String stripPath(const char* path);
// Returns the text before the last '.', or the whole path.
String stripExtension(const char* path);
// Returns whether the host takes the path for a device instead of a file: its last part,
// up to any '.' or ':' and without trailing spaces, is CON, PRN, AUX, NUL, COM0 to COM9,
// LPT0 to LPT9 (or COM and LPT with a superscript 1, 2 or 3), CONIN$ or CONOUT$, in any
// case. Such a name stands for the device in every folder and with every extension.
bool isDeviceName(const char* path);
// Replaces the run of '#' in a template by the first counter from 1 up whose name no
// file system has, zero-padded to the run's length; "" when every counter is taken.
String makeUniqueFileName(const char* pattern);

} // namespace core
