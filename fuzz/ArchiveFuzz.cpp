// The data archive's table and entry decoding, on archive bytes held in memory.

#include "support/Fuzz.h"

#include "support/ArchiveWriter.h"

#include "core/src/ArchiveTable.h"
#include "core/src/Cipher.h"
#include "core/src/Compression.h"

#include <climits>
#include <memory>

using core::ArchiveEntry;
using testing_support::ArchiveWriter;

namespace {

// Seeds are archives built in memory, and each input is read the way an archive is: header first,
// then the table, then the entries. The seeds and the decoder share one fixed key, so enciphered
// seed entries decode to real text. A header or table that is refused ends the input by its
// exception, while a bad entry is skipped.
const char KEY_BYTES[16] = {'\x3c', '\x91', '\x07', '\xe2', '\x55', '\xaa', '\x18', '\x6f',
                            '\xd0', '\x4b', '\x29', '\x83', '\xfe', '\x12', '\x77', '\xc4'};
// The length is given because the array has no terminating null.
const core::String KEY(KEY_BYTES, 16);

// Returns an archive of the files, each kept in the way its flags say.
std::string archiveOf(const std::vector<std::pair<std::string, uint32_t>>& files) {
    std::vector<ArchiveWriter::Entry> entries;
    std::string data;
    // Data begins after a table sized for the file count, so the count must be final before the
    // first offset is taken.
    uint32_t offset = ArchiveWriter::dataOffset(files.size());
    for (const auto& file : files) {
        // The run of x's gives the compressor something to shrink: "init.lua" makes 12 + 8 + 1 +
        // 56 = 77 bytes.
        const std::string text = "contents of " + file.first + "\n" + std::string(file.first.size() * 7, 'x');
        std::string stored = text;
        if (file.second & ArchiveEntry::FLAG_COMPRESSED) {
            int length = 0;
            std::unique_ptr<unsigned char[]> wrapper(
                core::compress(text.data(), static_cast<int>(text.size()), length));
            stored.assign(reinterpret_cast<char*>(wrapper.get()), static_cast<size_t>(length));
        }
        // Enciphering comes after compression and works in place, keeping the length, so the
        // packed size below holds for both flags together.
        if (file.second & ArchiveEntry::FLAG_ENCIPHERED) {
            core::encrypt(stored.data(), &stored[0], static_cast<int>(stored.size()), KEY.c_str(), KEY.length());
        }
        // A packed size of 0 marks an entry that is not compressed.
        const uint32_t packed = file.second & ArchiveEntry::FLAG_COMPRESSED ? static_cast<uint32_t>(stored.size()) : 0;
        entries.push_back({ArchiveWriter::fnv1a(file.first), offset, packed, static_cast<uint32_t>(text.size()),
                           file.second});
        offset += static_cast<uint32_t>(stored.size());
        data += stored;
    }
    return ArchiveWriter::build(entries, data);
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    const uint32_t both = ArchiveEntry::FLAG_COMPRESSED | ArchiveEntry::FLAG_ENCIPHERED;
    seeds.add(archiveOf({}));
    seeds.add(archiveOf({{"init.lua", 0}}));
    seeds.add(archiveOf({{"init.lua", both}, {"scripts/a.lua", ArchiveEntry::FLAG_COMPRESSED},
                         {"data/secret.txt", ArchiveEntry::FLAG_ENCIPHERED}, {"empty.bin", 0}}));
}

void fuzzOne(const uint8_t* data, size_t size) {
    // The header reader takes an int, so a larger size would not survive the cast.
    if (size > INT_MAX) {
        return;
    }
    const char* const path = "fuzz.daf";
    const int count = core::ArchiveTable::readHeader(data, static_cast<int>(size), size, path);
    core::ArchiveTable table;
    table.readEntries(data + core::ArchiveTable::HEADER_SIZE, count, size, path);
    fuzzing::check(table.entries().size() == count, "the table holds every entry");
    table.find("init.lua");
    for (const ArchiveEntry& entry : table.entries()) {
        // The sum is made in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32
        // bits and pass.
        fuzzing::check(static_cast<uint64_t>(entry.offset) + entry.storedLength() <= size, "entries lie in the file");
        try {
            int length = -1;
            std::unique_ptr<unsigned char[]> bytes(
                core::decodeArchiveEntry(entry, data + entry.offset, KEY, path, "entry", length));
            // Only decompression changes the length, so an entry that is merely enciphered must
            // keep its stored length.
            const uint32_t expected = entry.flags & ArchiveEntry::FLAG_COMPRESSED ? entry.size : entry.storedLength();
            fuzzing::check(length == static_cast<int>(expected), "an entry decodes to its length");
        } catch (const core::Exception&) {
            // One bad entry does not stop the others from being read.
        }
    }
}
