/*
 * Reads a virtual file through the InputStream interface, leaving the position to the file itself,
 * so reads, skips and seeks move one cursor.
 */
#include "FileInputStream.h"

#include "Exception.h"
#include "Stream.h"

namespace core {

// The stored path stays as passed, even when openFile finds the file under a search path.
FileInputStream::FileInputStream(const char* path, int byteOrder)
    : InputStream(swapsBytes(byteOrder)), m_file(openFile(path)), m_path(path) {}

FileInputStream::~FileInputStream() = default;

int FileInputStream::availableBytes() {
    // A seek past the end leaves nothing to read rather than a negative amount.
    const int left = m_file->length() - m_file->tell();
    return left > 0 ? left : 0;
}

void FileInputStream::readBytes(void* buffer, int count) {
    if (count < 0) {
        throw FileReadFailedException(m_path.c_str());
    }
    // A zero count never reaches the file.
    if (count > 0) {
        m_file->read(buffer, count);
    }
}

void FileInputStream::skip(int count) {
    m_file->skip(count);
}

int FileInputStream::tell() {
    return m_file->tell();
}

void FileInputStream::seek(int position) {
    m_file->seek(position);
}

} // namespace core
