#include "ArchiveFileSystem.h"

#include "Cipher.h"
#include "DebugPrint.h"
#include "Exception.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace core {

namespace {

struct StdioCloser {
    void operator()(FILE* file) const { fclose(file); }
};

struct ViewUnmapper {
    void operator()(void* view) const { UnmapViewOfFile(view); }
};

// Returns a read-only view of length bytes at offset of the archive's mapping, mapped
// from the allocation granularity below offset; bytes is set to the offset's byte.
void* mapBytes(void* mapping, uint32_t granularity, uint32_t offset, int length, const unsigned char*& bytes) {
    const uint32_t start = offset - offset % granularity;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, start, offset - start + static_cast<SIZE_T>(length));
    if (!view) {
        throw Exception("MapViewOfFile failed");
    }
    bytes = static_cast<const unsigned char*>(view) + (offset - start);
    return view;
}

// The farthest an enciphered entry's reader may jump ahead and still be deciphered as
// it reads on.
const int LONGEST_KEYSTREAM_SKIP = 16 << 10;

// The largest archive that a 32-bit process maps whole; larger ones are mapped entry by
// entry, so that the archive leaves room in the address space for everything else.
const int64_t LARGEST_WHOLE_VIEW_32 = 256 << 20;

// The boundary at which the view of the whole archive is placed when the address space
// has room there. Where the system keeps a file's cache in 2 MB pages (Linux can, under
// Wine), a view so placed is mapped with them: first reads of entries then fault once
// per 2 MB rather than once per 64 KB, and pages not read for a while are as quick to
// read again as the heap's, which through 4 KB mappings they need not be. Elsewhere the
// placement changes nothing.
const uintptr_t VIEW_ALIGNMENT = 2 << 20;

// Returns a read-only view of the whole mapping, at a VIEW_ALIGNMENT boundary when one
// can be found for it, or wherever the system puts it; null on failure.
const unsigned char* mapWhole(HANDLE mapping, int64_t fileSize) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Another thread may take the place between the release and the mapping, so the
        // search is tried a few times.
        const SIZE_T roomSize = static_cast<SIZE_T>(fileSize) + VIEW_ALIGNMENT;
        void* room = VirtualAlloc(nullptr, roomSize, MEM_RESERVE, PAGE_NOACCESS);
        if (!room) {
            break;
        }
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(room) + VIEW_ALIGNMENT - 1) & ~(VIEW_ALIGNMENT - 1);
        VirtualFree(room, 0, MEM_RELEASE);
        if (void* view = MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 0, reinterpret_cast<void*>(aligned))) {
            return static_cast<const unsigned char*>(view);
        }
    }
    return static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
}

} // namespace

// The view of the whole archive: mapped once, so that entries opened again (scripts run
// anew at every restart) find their pages already in the address space. Open entries
// that read from it hold a count on it, so that they outlive the archive.
struct ArchiveFileSystem::SharedView {
    const unsigned char* base;
    volatile LONG count;

    // Takes a count.
    void hold() { InterlockedIncrement(&count); }
    // Gives a count back, unmapping the view with the last one.
    void release() {
        if (InterlockedDecrement(&count) == 0) {
            UnmapViewOfFile(const_cast<unsigned char*>(base));
            delete this;
        }
    }
};

// The keystream of an entry deciphered as it is read: where it stands, and as it stood
// at the first byte, for deciphering the entry whole when a reader goes back.
struct ArchiveFile::Keystream {
    Rc4Drop768 start;
    Rc4Drop768 current;
    int position;
};

ArchiveFileSystem::ArchiveFileSystem(const char* path)
    : m_path(path), m_file(INVALID_HANDLE_VALUE), m_mapping(nullptr), m_granularity(0), m_view(nullptr) {
    // Reading a device named as the archive could wait for ever.
    std::unique_ptr<FILE, StdioCloser> file(isDeviceName(path) ? nullptr : fopen(path, "rb"));
    if (!file) {
        throw FileOpenFailedException(path);
    }
    // 64-bit: archives may reach 4 GB (the entries' offsets are 32-bit unsigned).
    if (_fseeki64(file.get(), 0, SEEK_END) != 0) {
        throw FileReadFailedException(path);
    }
    const int64_t fileSize = _ftelli64(file.get());
    if (fileSize < 0 || fseek(file.get(), 0, SEEK_SET) != 0) {
        throw FileReadFailedException(path);
    }
    unsigned char header[ArchiveTable::HEADER_SIZE];
    const int got = static_cast<int>(fread(header, 1, sizeof header, file.get()));
    const int count = ArchiveTable::readHeader(header, got, static_cast<uint64_t>(fileSize), path);
    if (count > 0) {
        const size_t tableSize = static_cast<size_t>(count) * ArchiveTable::ENTRY_SIZE;
        std::unique_ptr<unsigned char[]> table(new unsigned char[tableSize]);
        if (fread(table.get(), 1, tableSize, file.get()) != tableSize) {
            throw FileReadFailedException(path);
        }
        m_table.readEntries(table.get(), count, static_cast<uint64_t>(fileSize), path);
    }
    file.reset();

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
        if (sizeof(void*) >= 8 || fileSize <= LARGEST_WHOLE_VIEW_32) {
            if (const unsigned char* base = mapWhole(m_mapping, fileSize)) {
                m_view = new SharedView{base, 1};
            }
        }
    }
}

ArchiveFileSystem::~ArchiveFileSystem() {
    // Open entries keep their views: the system holds the mapping for them.
    if (m_view) {
        m_view->release();
    }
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
    return m_table.find(path);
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
    : m_name(name), m_sharedView(nullptr), m_view(nullptr), m_stored(nullptr), m_buffer(nullptr),
      m_keystream(nullptr), m_position(0), m_length(static_cast<int>(entry.storedLength())), m_keystreamBytes(0) {
    std::unique_ptr<void, ViewUnmapper> ownView;
    if (m_length > 0) {
        if (archive.m_view) {
            m_stored = archive.m_view->base + entry.offset;
        } else {
            ownView.reset(mapBytes(archive.m_mapping, archive.m_granularity, entry.offset, m_length, m_stored));
        }
    }
    if (entry.flags & ArchiveFileSystem::FLAG_COMPRESSED) {
        // Deciphered and inflated from the view into the one buffer the file keeps, once.
        m_buffer = decodeArchiveEntry(entry, m_stored, archive.m_key, archive.getPath(), name, m_length);
        return;
    }
    // Stored entries are read straight from the view, and enciphered ones deciphered
    // from it into the reader's buffer: neither makes a copy of the entry.
    if (entry.flags & ArchiveFileSystem::FLAG_ENCIPHERED) {
        const Rc4Drop768 keystream = archiveKeystream(archive.m_key, archive.getPath(), name);
        m_keystream = new Keystream{keystream, keystream, 0};
    }
    if (m_length > 0 && archive.m_view) {
        m_sharedView = archive.m_view;
        m_sharedView->hold();
    }
    m_view = ownView.release();
}

ArchiveFile::~ArchiveFile() {
    if (m_view && !UnmapViewOfFile(m_view)) {
        debugPrint("UnmapViewToFile failed\n");
    }
    if (m_sharedView) {
        m_sharedView->release();
    }
    delete m_keystream;
    delete[] m_buffer;
}

const unsigned char* ArchiveFile::data() {
    if (m_keystream) {
        decipherWhole();
    }
    return m_buffer ? m_buffer : m_stored;
}

void ArchiveFile::read(void* buffer, int count) {
    if (count < 0 || static_cast<int64_t>(m_position) + count > m_length) {
        throw FileReadFailedException(m_name.c_str());
    }
    if (count == 0) {
        return;
    }
    if (m_keystream) {
        readDeciphered(buffer, count);
    } else {
        memcpy(buffer, (m_buffer ? m_buffer : m_stored) + m_position, static_cast<size_t>(count));
    }
    m_position += count;
}

void ArchiveFile::readDeciphered(void* destination, int count) {
    // Reading on from where the keystream stands (or a little further on) needs no copy
    // of the entry. The keystream cannot go back, and running it ahead costs as much as
    // deciphering: a reader that goes back, or jumps far ahead (as one does that looks
    // at an entry's end and comes back, an Ogg stream's reader among them), has the
    // entry deciphered whole instead, once, and reads from that buffer.
    const int ahead = m_position - m_keystream->position;
    if (ahead < 0 || ahead > LONGEST_KEYSTREAM_SKIP) {
        decipherWhole();
        memcpy(destination, m_buffer + m_position, static_cast<size_t>(count));
        return;
    }
    m_keystream->current.skip(ahead);
    m_keystream->current.process(m_stored + m_position, destination, count);
    m_keystream->position = m_position + count;
    m_keystreamBytes += ahead + count;
}

void ArchiveFile::decipherWhole() {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<size_t>(m_length)]);
    m_keystream->start.process(m_stored, bytes.get(), m_length);
    m_keystreamBytes += m_length;
    m_buffer = bytes.release();
    delete m_keystream;
    m_keystream = nullptr;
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
