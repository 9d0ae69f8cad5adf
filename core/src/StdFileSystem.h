#pragma once

#include "FileSystem.h"
#include "String.h"

#include <cstdio>

namespace core {

// A host file opened through stdio.
class StdFile : public File {
public:
    // Opens the named host file with a stdio mode; throws FileOpenFailedException.
    StdFile(const char* name, const char* mode);
    // Closes the file.
    ~StdFile() override;
    void read(void* buffer, int count) override;
    void write(const void* buffer, int count) override;
    void seek(int position) override;
    int skip(int delta) override;
    const char* getFilename() override { return m_name.c_str(); }
    int tell() override;
    // Returns the length measured on the first call; later writes do not change it.
    int length() override;

private:
    FILE* m_file;
    String m_name;
    int m_length;
};

// The host's files, relative to the current directory. It reports no file for a name
// that the host takes for a device (isDeviceName), so such names are never read.
class StdFileSystem : public FileSystem {
public:
    File* openFile(const char* name) override;
    File* createFile(const char* name) override;
    bool fileExists(const char* name) override;
    int fileLength(const char* name) override;
    FileTime fileDate(const char* name) override;
    // Creates the file's folder and its missing parents on the host; throws Exception
    // "Could not create path: %s" when one cannot be made (a file is in the way).
    bool createFoldersFor(const char* name) override;
};

} // namespace core
