/*
 * Writes through the OutputStream interface to a file that holds the only position.
 */
#include "FileOutputStream.h"

#include "Exception.h"
#include "Stream.h"

namespace core {

// Unlike openFile, createFile ignores the search paths: the first mounted file system that accepts
// the path gets the file.
FileOutputStream::FileOutputStream(const char* path, int byteOrder)
    : OutputStream(swapsBytes(byteOrder)), m_file(createFile(path)), m_path(path) {}

FileOutputStream::~FileOutputStream() = default;

int FileOutputStream::tell() {
    return m_file->tell();
}

void FileOutputStream::seek(int position) {
    m_file->seek(position);
}

void FileOutputStream::writeBytes(const void* buffer, int count) {
    if (count < 0) {
        throw FileWriteFailedException(m_path.c_str());
    }
    if (count > 0) {
        m_file->write(buffer, count);
    }
}

} // namespace core
