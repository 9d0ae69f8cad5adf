#pragma once

#include "FileSystem.h"
#include "OutputStream.h"
#include "String.h"

#include <memory>

namespace core {

// An output stream into a file that it creates through the virtual file system and owns.
// Failed writes and seeks throw the file's own exceptions.
class FileOutputStream final : public OutputStream {
public:
    // Creates path through core::createFile (throwing "Failed to open file %s" when no
    // file system can).
    FileOutputStream(const char* path, int byteOrder);
    // Closes the file.
    ~FileOutputStream();

    int tell() override;
    void seek(int position) override;
    // Returns the path the stream was made with.
    const char* getFilename() override { return m_path.c_str(); }
    // Writes count bytes; a negative count fails as a failed write does.
    void writeBytes(const void* buffer, int count) override;

private:
    std::unique_ptr<File> m_file;
    String m_path;
};

} // namespace core
