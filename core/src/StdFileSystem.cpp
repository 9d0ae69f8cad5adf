/*
 * Gives access to host files, through stdio for their contents and through Win32 calls for
 * existence, size and date. StdFileSystem hands out new StdFile objects, each holding its FILE
 * open until destruction. Failed reads, writes and seeks throw with the stored name, while queries
 * about an absent file return false or 0.
 */
#include "StdFileSystem.h"

#include "Exception.h"
#include "HostFiles.h"

#include <windows.h>

namespace core {

StdFile::StdFile(const char* name, const char* mode) : m_file(nullptr), m_name(name), m_length(-1) {
    m_file = fopen(name, mode);
    // Throwing from the constructor skips the destructor, so fclose never receives the null
    // handle.
    if (!m_file) {
        throw FileOpenFailedException(name);
    }
}

StdFile::~StdFile() {
    fclose(m_file);
}

void StdFile::read(void* buffer, int count) {
    // Asks for one item of count bytes, so a short read returns 0 and throws. A count of 0 has to
    // be skipped because fread would return 0 for it too.
    if (count > 0 && fread(buffer, static_cast<size_t>(count), 1, m_file) != 1) {
        throw FileReadFailedException(m_name.c_str());
    }
}

void StdFile::write(const void* buffer, int count) {
    if (count > 0 && fwrite(buffer, static_cast<size_t>(count), 1, m_file) != 1) {
        throw FileWriteFailedException(m_name.c_str());
    }
}

void StdFile::seek(int position) {
    if (fseek(m_file, position, SEEK_SET) != 0) {
        throw FileSeekFailedException(m_name.c_str());
    }
}

int StdFile::skip(int delta) {
    if (fseek(m_file, delta, SEEK_CUR) != 0) {
        throw FileSeekFailedException(m_name.c_str());
    }
    return tell();
}

int StdFile::tell() {
    return static_cast<int>(ftell(m_file));
}

int StdFile::length() {
    if (m_length < 0) {
        // Remembers the position, because measuring moves it to the end and the caller's next read
        // must continue where it was.
        const long position = ftell(m_file);
        if (fseek(m_file, 0, SEEK_END) != 0) {
            throw FileSeekFailedException(m_name.c_str());
        }
        m_length = static_cast<int>(ftell(m_file));
        fseek(m_file, position, SEEK_SET);
    }
    return m_length;
}

File* StdFileSystem::openFile(const char* name) {
    // A missing file gives null, but one that exists and cannot be opened throws from the StdFile
    // constructor.
    if (!fileExists(name)) {
        return nullptr;
    }
    return new StdFile(name, "rb");
}

File* StdFileSystem::createFile(const char* name) {
    return new StdFile(name, "wb");
}

bool StdFileSystem::fileExists(const char* name) {
    // A device answers for a name of its own in every folder, and reading one can wait
    // for input that never comes (AUX, COM1) or read nothing (NUL): the host has no file
    // of such a name, so nothing is read from a device in place of a script or asset.
    return !isDeviceName(name) && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

int StdFileSystem::fileLength(const char* name) {
    if (isDeviceName(name)) {
        return 0;
    }
    HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE ? 0 : static_cast<int>(size);
}

FileTime StdFileSystem::fileDate(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (isDeviceName(name) || !GetFileAttributesExA(name, GetFileExInfoStandard, &data)) {
        return 0;
    }
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<FileTime>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool StdFileSystem::createFoldersFor(const char* name) {
    const String folder = getPath(name);
    if (!folder.isEmpty()) {
        createPath(folder.c_str());
    }
    return true;
}

} // namespace core
