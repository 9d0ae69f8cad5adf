#pragma once

#include "FileSystem.h"
#include "InputStream.h"
#include "String.h"

#include <memory>

namespace core {

// An input stream over a file of the virtual file system, which it opens and owns.
// Reads past the end and failed seeks throw the file's own exceptions.
class FileInputStream final : public InputStream {
public:
    // Opens path through core::openFile (throwing "File not found: %s" when no file
    // system has it).
    FileInputStream(const char* path, int byteOrder);
    // Closes the file.
    ~FileInputStream();

    int availableBytes() override;
    // Reads count bytes; a negative count fails as a read past the end does.
    void readBytes(void* buffer, int count) override;
    void skip(int count) override;
    int tell() override;
    void seek(int position) override;
    // Returns the path the stream was made with.
    const char* getFilename() override { return m_path.c_str(); }

private:
    std::unique_ptr<File> m_file;
    String m_path;
};

} // namespace core
