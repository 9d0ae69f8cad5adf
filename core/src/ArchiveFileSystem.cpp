#include "ArchiveFileSystem.h"

#include "Cipher.h"
#include "Compression.h"
#include "DebugPrint.h"
#include "Exception.h"
#include "HashMap.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace core {

namespace {

const uint32_t ARCHIVE_MAGIC = 0x32414B56;  // "VKA2" read as a little-endian word
const int HEADER_SIZE = 8;
const int ENTRY_SIZE = 20;

uint32_t readWord(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct StdioCloser {
    void operator()(FILE* file) const { fclose(file); }
};

} // namespace

ArchiveFileSystem::ArchiveFileSystem(const char* path)
    : m_path(path), m_file(INVALID_HANDLE_VALUE), m_mapping(nullptr), m_granularity(0) {
    std::unique_ptr<FILE, StdioCloser> file(fopen(path, "rb"));
    if (!file) {
        throw FileOpenFailedException(path);
    }
    unsigned char header[HEADER_SIZE];
    if (fread(header, 1, 4, file.get()) != 4) {
        throw FileReadFailedException(path);
    }
    if (readWord(header) != ARCHIVE_MAGIC) {
        throw BrokenArchiveException(path);
    }
    if (fread(header + 4, 1, 4, file.get()) != 4) {
        throw FileReadFailedException(path);
    }
    const int count = static_cast<int>(readWord(header + 4));
    // 64-bit: archives may reach 4 GB (the entries' offsets are 32-bit unsigned).
    if (_fseeki64(file.get(), 0, SEEK_END) != 0) {
        throw FileReadFailedException(path);
    }
    const int64_t fileSize = _ftelli64(file.get());
    // The table must fit in the file before anything is allocated for it.
    if (count > 0 && (fileSize < HEADER_SIZE ||
                      static_cast<uint64_t>(count) * ENTRY_SIZE > static_cast<uint64_t>(fileSize - HEADER_SIZE))) {
        throw FileReadFailedException(path);
    }
    if (count > 0) {
        std::unique_ptr<unsigned char[]> table(new unsigned char[static_cast<size_t>(count) * ENTRY_SIZE]);
        if (fseek(file.get(), HEADER_SIZE, SEEK_SET) != 0 ||
            fread(table.get(), ENTRY_SIZE, static_cast<size_t>(count), file.get()) != static_cast<size_t>(count)) {
            throw FileReadFailedException(path);
        }
        m_entries.reserve(count);
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = table.get() + i * ENTRY_SIZE;
            const Entry entry = {readWord(p), readWord(p + 4), readWord(p + 8), readWord(p + 12), readWord(p + 16)};
            // Every entry's bytes must lie inside the file, and sizes must fit the
            // 32-bit signed positions of files; otherwise the archive is corrupt.
            const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.storedLength();
            const bool compressedTooShort = (entry.flags & FLAG_COMPRESSED) && entry.packedSize < 4;
            if (end > static_cast<uint64_t>(fileSize) || entry.size > 0x7FFFFFFFu ||
                entry.packedSize > 0x7FFFFFFFu || compressedTooShort) {
                throw BrokenArchiveException(path);
            }
            m_entries.append(entry);
        }
    }
    file.reset();

    m_byHash.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i) {
        m_byHash.append(static_cast<uint32_t>(i));
    }
    std::stable_sort(m_byHash.begin(), m_byHash.end(),
                     [this](uint32_t a, uint32_t b) { return m_entries[a].hash < m_entries[b].hash; });

    SYSTEM_INFO info;
    GetSystemInfo(&info);
    m_granularity = info.dwAllocationGranularity;
    m_file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        throw FileOpenFailedException(path);
    }
    if (fileSize > 0) {
        m_mapping = CreateFileMappingA(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!m_mapping) {
            CloseHandle(m_file);
            throw Exception("MapViewOfFile failed");
        }
    }
}

ArchiveFileSystem::~ArchiveFileSystem() {
    // Open entries keep their views: the system holds the mapping for them.
    if (m_mapping) {
        CloseHandle(m_mapping);
    }
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
    }
}

void ArchiveFileSystem::setKey(const void* bytes, int length) {
    m_key = String(static_cast<const char*>(bytes), length);
}

const ArchiveFileSystem::Entry* ArchiveFileSystem::find(const char* path) const {
    const uint32_t hash = fnv1a(path, strlen(path));
    const uint32_t* at = std::lower_bound(m_byHash.begin(), m_byHash.end(), hash,
                                          [this](uint32_t index, uint32_t h) { return m_entries[index].hash < h; });
    if (at == m_byHash.end() || m_entries[*at].hash != hash) {
        return nullptr;
    }
    return &m_entries[*at];
}

File* ArchiveFileSystem::openFile(const char* name) {
    const Entry* entry = find(name);
    return entry ? new ArchiveFile(name, *this, *entry) : nullptr;
}

File* ArchiveFileSystem::createFile(const char* name) {
    return nullptr;
}

bool ArchiveFileSystem::fileExists(const char* name) {
    return find(name) != nullptr;
}

int ArchiveFileSystem::fileLength(const char* name) {
    const Entry* entry = find(name);
    return entry ? static_cast<int>(entry->size) : 0;
}

FileTime ArchiveFileSystem::fileDate(const char* name) {
    return 0;
}

ArchiveFile::ArchiveFile(const char* name, ArchiveFileSystem& archive, const ArchiveFileSystem::Entry& entry)
    : m_name(name), m_view(nullptr), m_bytes(nullptr), m_buffer(nullptr), m_position(0),
      m_length(static_cast<int>(entry.storedLength())) {
    const bool enciphered = entry.flags & ArchiveFileSystem::FLAG_ENCIPHERED;
    const bool compressed = entry.flags & ArchiveFileSystem::FLAG_COMPRESSED;
    if (!enciphered && !compressed) {
        // Stored entries are read straight from a view mapped at the allocation
        // granularity below them: no copy is made.
        if (m_length > 0) {
            const uint32_t start = entry.offset - entry.offset % archive.m_granularity;
            m_view = MapViewOfFile(archive.m_mapping, FILE_MAP_READ, 0, start, entry.offset - start + m_length);
            if (!m_view) {
                throw Exception("MapViewOfFile failed");
            }
            m_bytes = static_cast<const unsigned char*>(m_view) + (entry.offset - start);
        }
        return;
    }
    if (enciphered && archive.m_key.isEmpty()) {
        throw Exception("Archive file %s has no key to decipher %s", archive.getPath(), name);
    }
    // Processed entries end in one heap buffer, so their stored bytes are read into
    // memory directly rather than through a view that would be released at once.
    std::unique_ptr<unsigned char[]> stored(new unsigned char[static_cast<size_t>(m_length) + 1]);
    OVERLAPPED at = {};
    at.Offset = entry.offset;
    DWORD got = 0;
    if (m_length > 0 && (!ReadFile(archive.m_file, stored.get(), static_cast<DWORD>(m_length), &got, &at) ||
                         got != static_cast<DWORD>(m_length))) {
        throw FileReadFailedException(archive.getPath());
    }
    if (enciphered) {
        decrypt(stored.get(), stored.get(), m_length, archive.m_key.c_str(), archive.m_key.length());
    }
    if (compressed) {
        int inflatedLength = 0;
        std::unique_ptr<unsigned char[]> inflated(uncompress(stored.get(), m_length, inflatedLength));
        if (inflatedLength != static_cast<int>(entry.size)) {
            throw BrokenArchiveException(archive.getPath());
        }
        stored.reset(inflated.release());
        m_length = inflatedLength;
    }
    m_buffer = stored.release();
    m_bytes = m_buffer;
}

ArchiveFile::~ArchiveFile() {
    if (m_view && !UnmapViewOfFile(m_view)) {
        debugPrint("UnmapViewToFile failed\n");
    }
    delete[] m_buffer;
}

void ArchiveFile::read(void* buffer, int count) {
    if (count < 0 || static_cast<int64_t>(m_position) + count > m_length) {
        throw FileReadFailedException(m_name.c_str());
    }
    if (count > 0) {
        memcpy(buffer, m_bytes + m_position, static_cast<size_t>(count));
        m_position += count;
    }
}

void ArchiveFile::write(const void* buffer, int count) {
    throw FileWriteFailedException(m_name.c_str());
}

void ArchiveFile::seek(int position) {
    if (position < 0 || position > m_length) {
        throw FileSeekFailedException(m_name.c_str());
    }
    m_position = position;
}

int ArchiveFile::skip(int delta) {
    const int64_t position = static_cast<int64_t>(m_position) + delta;
    if (position < 0 || position > m_length) {
        throw FileSeekFailedException(m_name.c_str());
    }
    m_position = static_cast<int>(position);
    return m_position;
}

} // namespace core
