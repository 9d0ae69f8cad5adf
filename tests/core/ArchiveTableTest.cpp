/*
 * Checks how an archive's table is parsed and how the stored bytes of one entry are turned back
 * into its contents. The helpers work in the packer's direction: text is compressed, then
 * enciphered, and decode() hands the result to core::decodeArchiveEntry with a hand-made entry.
 * Failures are compared by their whole message, so a changed wording breaks these tests. The last
 * test feeds ArchiveTable bytes from ArchiveWriter, first the header and then the entries, without
 * opening a file.
 */
#include "support/ArchiveWriter.h"
#include "support/ExceptionMessage.h"

#include "core/src/ArchiveTable.h"
#include "core/src/Cipher.h"
#include "core/src/Compression.h"
#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using core::ArchiveEntry;
using core::ArchiveTable;
using testing_support::ArchiveWriter;
using testing_support::messageOf;

namespace {

const core::String KEY("archive key");

const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// compress() returns a new array and sets length to its size; the unique_ptr frees it once the
// bytes are copied into the string.
std::string compressed(const std::string& text) {
    int length = 0;
    std::unique_ptr<unsigned char[]> wrapper(core::compress(text.data(), static_cast<int>(text.size()), length));
    return std::string(reinterpret_cast<char*>(wrapper.get()), static_cast<size_t>(length));
}

// Enciphers in place on its own copy, source and target being the same bytes, so the length stays
// the same. An empty string works too, since &bytes[0] is then its terminator and the count is 0.
std::string enciphered(std::string bytes) {
    core::encrypt(bytes.data(), &bytes[0], static_cast<int>(bytes.size()), KEY.c_str(), KEY.length());
    return bytes;
}

// Decodes stored bytes as an entry of the flags and size.
std::string decode(const std::string& stored, uint32_t flags, uint32_t size, const core::String& key = KEY) {
    const bool packed = flags & ArchiveEntry::FLAG_COMPRESSED;
    // The packed size is filled in for compressed entries and left at 0 for others, whose stored
    // length is the size itself.
    const ArchiveEntry entry = {0, 0, packed ? static_cast<uint32_t>(stored.size()) : 0, size, flags};
    int length = -1;
    std::unique_ptr<unsigned char[]> bytes(
        core::decodeArchiveEntry(entry, bytesOf(stored), key, "a.daf", "entry.txt", length));
    return std::string(reinterpret_cast<char*>(bytes.get()), static_cast<size_t>(length));
}

} // namespace

TEST(ArchiveTable, EntriesAreDecipheredFirstAndInflatedSecond) {
    const std::string text = "local x = 1\nreturn x\n" + std::string(500, '-');
    const uint32_t size = static_cast<uint32_t>(text.size());
    const uint32_t both = ArchiveEntry::FLAG_COMPRESSED | ArchiveEntry::FLAG_ENCIPHERED;
    EXPECT_EQ(decode(text, 0, size), text);
    EXPECT_EQ(decode(compressed(text), ArchiveEntry::FLAG_COMPRESSED, size), text);
    EXPECT_EQ(decode(enciphered(text), ArchiveEntry::FLAG_ENCIPHERED, size), text);
    // Deciphering has to come first here: the inflater would otherwise be given enciphered bytes
    // instead of a zlib stream.
    EXPECT_EQ(decode(enciphered(compressed(text)), both, size), text);
    EXPECT_EQ(decode(enciphered(""), ArchiveEntry::FLAG_ENCIPHERED, 0), "");
}

TEST(ArchiveTable, EntriesThatCannotBeDecodedSayWhy) {
    const std::string text(300, 'z');
    const uint32_t both = ArchiveEntry::FLAG_COMPRESSED | ArchiveEntry::FLAG_ENCIPHERED;
    std::string garbled = compressed(text);
    // Offset 4 skips what the wrapper puts before the stream. A zlib header read as a big-endian
    // number must divide by 31; "xx" is 0x7878 = 30840, which leaves 26, so inflation stops at
    // once.
    garbled.replace(4, 2, "xx");  // the zlib header
    const std::string failure = "Could not read entry 'entry.txt' of archive 'a.daf': ";
    const std::string wrongKey = "; the archive may have been packed with another key than this build's";
    struct Case {
        const char* what;
        std::string stored;
        uint32_t flags;
        uint32_t size;
        core::String key;
        std::string message;
    };
    // The sizes 301 and 299 lie on either side of the true 300, so both a short and a long result
    // must be refused. The hint about another key belongs to an enciphered entry whose stream
    // fails to inflate; a mere size mismatch goes without it, even when the entry is enciphered.
    const Case cases[] = {
        {"enciphered without a key", enciphered(text), ArchiveEntry::FLAG_ENCIPHERED, 300, core::String(),
         "Archive file a.daf has no key to decipher entry.txt"},
        // The wrapper inflates to 300 bytes; the table promises 301.
        {"another size than the table's", compressed(text), ArchiveEntry::FLAG_COMPRESSED, 301, KEY,
         failure + "it inflates to 300 bytes, but the archive's table gives 301"},
        {"another size, enciphered", enciphered(compressed(text)), both, 299, KEY,
         failure + "it inflates to 300 bytes, but the archive's table gives 299"},
        {"a stream that is not zlib's", garbled, ArchiveEntry::FLAG_COMPRESSED, 300, KEY,
         failure + "corrupted or incomplete data (Z_DATA_ERROR)"},
        // Deciphered with another key, the stream is garbage: the key is named as the likely cause.
        {"deciphered with another key", enciphered(compressed(text)), both, 300, core::String("other"),
         failure + "corrupted or incomplete data (Z_DATA_ERROR)" + wrongKey},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { decode(c.stored, c.flags, c.size, c.key); }), c.message) << c.what;
    }
}

TEST(ArchiveTable, LookupFindsTheFirstOfEqualHashesAndAFailedReadKeepsTheTable) {
    // The data "xyz" starts here, so b owns "z", the first a owns "x" and the second a owns "y".
    // Listing b first shows that lookup does not depend on the order of the offsets.
    const uint32_t data = ArchiveWriter::dataOffset(3);
    const std::string good = ArchiveWriter::build({{ArchiveWriter::fnv1a("b"), data + 2, 0, 1, 0},
                                                   {ArchiveWriter::fnv1a("a"), data, 0, 1, 0},
                                                   {ArchiveWriter::fnv1a("a"), data + 1, 0, 1, 0}},
                                                  "xyz");
    ArchiveTable table;
    const int count = ArchiveTable::readHeader(bytesOf(good), static_cast<int>(good.size()), good.size(), "a.daf");
    ASSERT_EQ(count, 3);
    table.readEntries(bytesOf(good) + ArchiveTable::HEADER_SIZE, count, good.size(), "a.daf");
    ASSERT_NE(table.find("a"), nullptr);
    EXPECT_EQ(table.find("a")->offset, data);
    EXPECT_EQ(table.find("b")->offset, data + 2);
    EXPECT_EQ(table.find("c"), nullptr);

    // An entry one byte past the end of a file of the same table.
    const unsigned char* entries = bytesOf(good) + ArchiveTable::HEADER_SIZE;
    // The entry of b ends at data + 3, which is the file's size; with a size one smaller it
    // reaches past the end. It is the first entry checked, so a table emptied or overwritten
    // before the check would show in the lines below.
    EXPECT_EQ(messageOf([&] { table.readEntries(entries, 3, good.size() - 1, "a.daf"); }),
              "Archive file a.daf is corrupted");
    EXPECT_EQ(table.entries().size(), 3);
    EXPECT_EQ(table.find("b")->offset, data + 2);
}
