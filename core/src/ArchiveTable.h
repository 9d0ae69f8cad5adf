#pragma once

#include "Array.h"
#include "Cipher.h"
#include "String.h"

#include <cstdint>

namespace core {

// One entry of an archive's table: where a file's bytes are and how they are kept.
struct ArchiveEntry {
    static const uint32_t FLAG_COMPRESSED = 1;
    static const uint32_t FLAG_ENCIPHERED = 0x10000;

    uint32_t hash;
    uint32_t offset;
    uint32_t packedSize;  // 0 when the stored bytes are as many as size
    uint32_t size;
    uint32_t flags;

    // Returns the number of bytes stored in the archive.
    uint32_t storedLength() const { return packedSize ? packedSize : size; }
    // Returns whether the stored bytes are deciphered or inflated before they are read.
    bool isProcessed() const { return (flags & (FLAG_COMPRESSED | FLAG_ENCIPHERED)) != 0; }
};

// The header and entry table of a data archive, read from bytes: the magic "VKA2", an
// entry count, then 20-byte entries (all words little-endian), looked up by the FNV-1a
// hash of a path. This is the archive's format without its file access, so that every
// check on it also runs where there is no Windows file mapping.
class ArchiveTable {
public:
    static const int HEADER_SIZE = 8;
    static const int ENTRY_SIZE = 20;

    // Returns the entry count of an archive of fileSize bytes from its first available
    // bytes (at most HEADER_SIZE are looked at): throws FileReadFailedException when the
    // header or the table it announces is cut short, BrokenArchiveException for a wrong
    // magic or a count of 2^31 or more, which no archive can hold.
    static int readHeader(const unsigned char* bytes, int available, uint64_t fileSize, const char* path);
    // Replaces the table with count entries read from ENTRY_SIZE * count bytes; throws
    // BrokenArchiveException, keeping the old table, when an entry's bytes lie outside
    // the file or its sizes cannot be the length of a file.
    void readEntries(const unsigned char* bytes, int count, uint64_t fileSize, const char* path);

    // Returns the first entry in file order whose hash is the path's, or null.
    const ArchiveEntry* find(const char* path) const;
    // Returns the entries in file order.
    const Array<ArchiveEntry>& entries() const { return m_entries; }

private:
    Array<ArchiveEntry> m_entries;
    // Entry indices sorted by hash (the first index of equal hashes first), for lookup.
    Array<uint32_t> m_byHash;
};

// Returns the keystream that deciphers an enciphered entry from its first stored byte;
// throws Exception when the archive has no key.
Rc4Drop768 archiveKeystream(const String& key, const char* archivePath, const char* name);

// Returns a new buffer (free it with delete[]) with an entry's bytes: its storedLength
// bytes at stored, deciphered with key when the entry is enciphered, then inflated when
// it is compressed (a copy when it is neither); sets length to the result's length. Throws Exception
// when an enciphered entry meets an empty key, the inflation errors naming the entry and
// the archive (and, for an enciphered entry, that the key may be the wrong one), and
// BrokenArchiveException when the bytes do not inflate to the entry's size.
unsigned char* decodeArchiveEntry(const ArchiveEntry& entry, const unsigned char* stored, const String& key,
                                  const char* archivePath, const char* name, int& length);

} // namespace core
