#include "ArchiveTable.h"

#include "Cipher.h"
#include "Compression.h"
#include "Exception.h"
#include "HashMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace core {

namespace {

const uint32_t ARCHIVE_MAGIC = 0x32414B56;  // "VKA2" read as a little-endian word

uint32_t readWord(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Throws the inflation failure being handled again, naming the entry and its archive:
// zlib's text alone does not say which file of the game broke. An enciphered entry that
// does not inflate was most likely deciphered with the wrong key.
[[noreturn]] void throwUninflatable(const char* archivePath, const char* name, bool enciphered) {
    char reason[Exception::MESSAGE_CAPACITY];
    snprintf(reason, sizeof reason, "%s", Exception::getMessage());
    throw Exception("Could not read entry '%s' of archive '%s': %s%s", name, archivePath, reason,
                    enciphered ? "; the archive may have been packed with another key than this build's" : "");
}

// Throws for an entry that inflates whole but to another size than the table gives: the
// table and the entry disagree, so the archive was damaged or badly packed.
[[noreturn]] void throwWrongSize(const char* archivePath, const char* name, int inflatedLength, uint32_t size) {
    throw Exception("Could not read entry '%s' of archive '%s': it inflates to %d bytes, but the archive's table "
                    "gives %u",
                    name, archivePath, inflatedLength, static_cast<unsigned>(size));
}

} // namespace

int ArchiveTable::readHeader(const unsigned char* bytes, int available, uint64_t fileSize, const char* path) {
    if (available < 4) {
        throw FileReadFailedException(path);
    }
    if (readWord(bytes) != ARCHIVE_MAGIC) {
        throw BrokenArchiveException(path);
    }
    if (available < HEADER_SIZE) {
        throw FileReadFailedException(path);
    }
    // A count with the top bit set would read as negative, which would make the archive
    // look empty; no archive has that many entries, so it is corrupt.
    const uint32_t count = readWord(bytes + 4);
    if (count > 0x7FFFFFFFu) {
        throw BrokenArchiveException(path);
    }
    // The table must fit in the file before anything is allocated for it.
    if (fileSize < HEADER_SIZE || static_cast<uint64_t>(count) * ENTRY_SIZE > fileSize - HEADER_SIZE) {
        throw FileReadFailedException(path);
    }
    return static_cast<int>(count);
}

void ArchiveTable::readEntries(const unsigned char* bytes, int count, uint64_t fileSize, const char* path) {
    Array<ArchiveEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = bytes + static_cast<size_t>(i) * ENTRY_SIZE;
        const ArchiveEntry entry = {readWord(p), readWord(p + 4), readWord(p + 8), readWord(p + 12), readWord(p + 16)};
        // Every entry's bytes must lie inside the file, and sizes must fit the 32-bit
        // signed positions of files; otherwise the archive is corrupt.
        const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.storedLength();
        const bool compressedTooShort = (entry.flags & ArchiveEntry::FLAG_COMPRESSED) && entry.packedSize < 4;
        if (end > fileSize || entry.size > 0x7FFFFFFFu || entry.packedSize > 0x7FFFFFFFu || compressedTooShort) {
            throw BrokenArchiveException(path);
        }
        entries.append(entry);
    }
    Array<uint32_t> byHash;
    byHash.reserve(count);
    for (int i = 0; i < count; ++i) {
        byHash.append(static_cast<uint32_t>(i));
    }
    std::stable_sort(byHash.begin(), byHash.end(),
                     [&entries](uint32_t a, uint32_t b) { return entries[a].hash < entries[b].hash; });
    m_entries.swap(entries);
    m_byHash.swap(byHash);
}

const ArchiveEntry* ArchiveTable::find(const char* path) const {
    const uint32_t hash = fnv1a(path, strlen(path));
    const uint32_t* at = std::lower_bound(m_byHash.begin(), m_byHash.end(), hash,
                                          [this](uint32_t index, uint32_t h) { return m_entries[index].hash < h; });
    if (at == m_byHash.end() || m_entries[*at].hash != hash) {
        return nullptr;
    }
    return &m_entries[*at];
}

Rc4Drop768 archiveKeystream(const String& key, const char* archivePath, const char* name) {
    if (key.isEmpty()) {
        throw Exception("Archive file %s has no key to decipher %s", archivePath, name);
    }
    return Rc4Drop768(key.c_str(), key.length());
}

unsigned char* decodeArchiveEntry(const ArchiveEntry& entry, const unsigned char* stored, const String& key,
                                  const char* archivePath, const char* name, int& length) {
    const bool enciphered = entry.flags & ArchiveEntry::FLAG_ENCIPHERED;
    const bool compressed = entry.flags & ArchiveEntry::FLAG_COMPRESSED;
    const int storedLength = static_cast<int>(entry.storedLength());
    // Deciphered straight from the stored bytes into the one buffer that is kept; when
    // inflation follows, piece by piece on the way into it, so that no deciphered copy of
    // the whole entry is made.
    if (!compressed) {
        length = storedLength;
        if (enciphered) {
            Rc4Drop768 decipher = archiveKeystream(key, archivePath, name);
            unsigned char* bytes = new unsigned char[static_cast<size_t>(storedLength)];
            decipher.process(stored, bytes, storedLength);
            return bytes;
        }
        unsigned char* bytes = new unsigned char[static_cast<size_t>(storedLength)];
        memcpy(bytes, stored, static_cast<size_t>(storedLength));
        return bytes;
    }
    int inflatedLength = 0;
    std::unique_ptr<unsigned char[]> inflated;
    if (enciphered) {
        Rc4Drop768 decipher = archiveKeystream(key, archivePath, name);
        try {
            inflated.reset(uncompress(stored, storedLength, decipher, inflatedLength));
        } catch (const Exception&) {
            throwUninflatable(archivePath, name, true);
        }
    } else {
        try {
            inflated.reset(uncompress(stored, storedLength, inflatedLength));
        } catch (const Exception&) {
            throwUninflatable(archivePath, name, false);
        }
    }
    if (static_cast<int64_t>(inflatedLength) != static_cast<int64_t>(entry.size)) {
        throwWrongSize(archivePath, name, inflatedLength, entry.size);
    }
    length = inflatedLength;
    return inflated.release();
}

} // namespace core
