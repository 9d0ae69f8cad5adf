/*
 * Opens archives through core::ArchiveFileSystem and reads their entries as files, from a packed
 * fixture and from archives the tests write into temporary directories. Opening an archive checks
 * its magic, count and entry ranges; opening an entry finds it by the hash of its name and reports
 * a missing key or a stream that does not inflate. Reads are compared with the source bytes, in
 * one piece or in steps with seeks between them. Other tests cover mounting order, offsets beyond
 * 2 GB and files that are used after their archive is destroyed. The key must be set before an
 * enciphered entry is opened.
 */
#include "core/src/ArchiveFileSystem.h"
#include "core/src/Cipher.h"
#include "core/src/Compression.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "support/ArchiveWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using testing_support::ArchiveWriter;
using testing_support::TempDir;
using testing_support::messageOf;

namespace {

// The key tools/pack-archive used for the packed fixture (see CMakeLists.txt).
const unsigned char FIXTURE_KEY[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                       0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// Reads a whole entry in one call. A missing entry gives "<missing>", which keeps it apart from an
// empty one, and the file that openFile returns belongs to the caller.
std::string readEntry(core::FileSystem& fileSystem, const char* name) {
    std::unique_ptr<core::File> file(fileSystem.openFile(name));
    if (!file) {
        return "<missing>";
    }
    std::string text(static_cast<size_t>(file->length()), 0);
    file->read(&text[0], file->length());
    return text;
}

// Reads the unpacked counterpart of a fixture entry, relative to the working directory. Binary
// mode keeps line ends as they are, so sizes and bytes can be compared exactly.
std::string readSource(const std::string& name) {
    std::ifstream in("fixtures/archive/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// opened by an archive right after.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns the text of the exception that opening an archive made of bytes throws.
std::string openFailure(const std::string& bytes) {
    // Declared before the archive, so the directory is destroyed after it.
    TempDir dir;
    writeFile(dir / "a.daf", bytes);
    try {
        core::ArchiveFileSystem archive((dir / "a.daf").c_str());
    } catch (const core::Exception&) {
        std::string message = core::Exception::getMessage();
        const std::string path = dir / "a.daf";
        const size_t at = message.find(path);
        // The temporary path differs between runs, so it is replaced by "A" to let the cases spell
        // out whole messages. A message without the path is returned unchanged.
        return at == std::string::npos ? message : message.replace(at, path.size(), "A");
    }
    return "<opened>";
}

} // namespace

TEST(Archive, ReadsEveryModeThePackerWrites) {
    core::ArchiveFileSystem archive("fixtures/packed.daf");
    // The length is passed explicitly because the key contains a zero byte, at which a C string
    // would end.
    archive.setKey(FIXTURE_KEY, 16);
    const char* const names[] = {"stored/hello.txt", "stored/empty.bin", "compressed/lorem.txt",
                                 "enciphered/secret.txt", "both/init.lua"};
    for (const char* name : names) {
        EXPECT_TRUE(archive.fileExists(name)) << name;
        const std::string expected = readSource(name);
        // The length reported is that of the unpacked contents, also for compressed entries, whose
        // stored bytes have another length.
        EXPECT_EQ(archive.fileLength(name), static_cast<int>(expected.size())) << name;
        EXPECT_EQ(readEntry(archive, name), expected) << name;
        EXPECT_EQ(archive.fileDate(name), 0u);
    }
    // Archives are read-only: creating a file gives null, even under a name that exists, and so
    // does opening a name that is absent.
    EXPECT_EQ(archive.createFile("stored/hello.txt"), nullptr);
    EXPECT_EQ(archive.openFile("stored/missing.txt"), nullptr);
    EXPECT_FALSE(archive.fileExists("stored\\hello.txt"));  // separators are part of the name
    EXPECT_FALSE(archive.fileExists("Stored/hello.txt"));
}

TEST(Archive, EncipheredEntriesNeedTheKey) {
    core::ArchiveFileSystem archive("fixtures/packed.daf");
    EXPECT_EQ(readEntry(archive, "stored/hello.txt"), readSource("stored/hello.txt"));
    // The missing key is reported when the entry is opened, before anything is read. The stored
    // entry above needs no key.
    EXPECT_EQ(messageOf([&] { archive.openFile("enciphered/secret.txt"); }),
              "Archive file fixtures/packed.daf has no key to decipher enciphered/secret.txt");
    const unsigned char wrongKey[16] = {1};
    archive.setKey(wrongKey, 16);
    // Deciphered with the wrong key, the compressed stream is garbage and inflation fails:
    // read as the game reads it, the message names the entry, the archive and the key.
    testing_support::MountScope scope;
    // core::readFile searches the mounted file systems, so the archive has to be mounted, and
    // alone, for the name to be looked up in it.
    scope.only({&archive});
    int size = 0;
    EXPECT_EQ(messageOf([&] { delete[] core::readFile("both/init.lua", size); }),
              "Could not read entry 'both/init.lua' of archive 'fixtures/packed.daf': corrupted or incomplete "
              "data (Z_DATA_ERROR); the archive may have been packed with another key than this build's");
}

TEST(Archive, MountedFirstItShadowsTheHost) {
    testing_support::MemoryFileSystem host;
    host.add("stored/hello.txt", "host copy");
    host.add("host-only.txt", "host only");
    testing_support::MountScope scope;
    core::ArchiveFileSystem archive("fixtures/packed.daf");
    // The order of the list is the order of the search: a name found in the archive hides the
    // host's copy, and a name the archive lacks is still found in the host.
    scope.only({&archive, &host});
    std::unique_ptr<core::File> file(core::openFile("stored/hello.txt"));
    EXPECT_EQ(file->length(), static_cast<int>(readSource("stored/hello.txt").size()));
    std::unique_ptr<core::File> other(core::openFile("host-only.txt"));
    EXPECT_EQ(other->length(), 9);
}

TEST(Archive, BrokenArchivesFailWithTheirMessages) {
    const uint32_t data = ArchiveWriter::dataOffset(1);
    struct Case { const char* what; std::string bytes; std::string message; };
    // Bytes that end before the header or the table is complete give "Read failed", while complete
    // but impossible values give "corrupted". The count is little-endian after four bytes of
    // magic, and the explicit length 8 keeps its zero bytes in the string. An offset of 0xFFFFFFF0
    // plus 16 is 2^32, which would wrap to 0 in 32 bits and seem to fit. The packed size counts
    // for a compressed entry: 100 bytes are too many, though its size of 2 would fit in "abc".
    const Case cases[] = {
        {"three bytes", "VKA", "Read failed on file A"},
        {"wrong magic", ArchiveWriter::build({}, "", "VKA1"), "Archive file A is corrupted"},
        {"no count", "VKA2", "Read failed on file A"},
        {"more entries than present", ArchiveWriter::build({{1, data, 0, 1, 0}}, "x").substr(0, 20),
         "Read failed on file A"},
        {"huge count", std::string("VKA2\xff\xff\xff\x7f", 8), "Read failed on file A"},
        // Counts of 2^31 and more read as negative; they are corrupt, not empty archives.
        {"count 2^31", std::string("VKA2\x00\x00\x00\x80", 8), "Archive file A is corrupted"},
        {"count 2^32 - 1", std::string("VKA2\xff\xff\xff\xff", 8), "Archive file A is corrupted"},
        {"entry past the end", ArchiveWriter::build({{1, data, 0, 5, 0}}, "abc"), "Archive file A is corrupted"},
        {"offset past the end", ArchiveWriter::build({{1, 0xFFFFFFF0u, 0, 16, 0}}, "abc"),
         "Archive file A is corrupted"},
        {"packed size past the end", ArchiveWriter::build({{1, data, 100, 2, 1}}, "abc"),
         "Archive file A is corrupted"},
        {"compressed without a header", ArchiveWriter::build({{1, data, 2, 2, 1}}, "ab"),
         "Archive file A is corrupted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openFailure(c.bytes), c.message) << c.what;
    }
    // A count of zero is valid, so an archive without entries opens.
    EXPECT_EQ(openFailure(ArchiveWriter::build({}, "")), "<opened>");
    try {
        core::ArchiveFileSystem missing("no/such/archive.daf");
        // Reached when the constructor does not throw. An exception of another type passes the
        // handler below and fails the test as well.
        FAIL();
    } catch (const core::FileOpenFailedException&) {
        EXPECT_STREQ(core::Exception::getMessage(), "Failed to open file no/such/archive.daf");
    }
}

TEST(Archive, EntriesThatDoNotInflateToTheirSizeNameTheEntryAndTheSizes) {
    TempDir dir;
    int length = 0;
    std::unique_ptr<unsigned char[]> wrapper(core::compress("hello", 5, length));
    const std::string stream(reinterpret_cast<char*>(wrapper.get()), static_cast<size_t>(length));
    const uint32_t data = ArchiveWriter::dataOffset(1);
    // The wrapper says 5 bytes, the table says 6.
    writeFile(dir / "a.daf", ArchiveWriter::build({{ArchiveWriter::fnv1a("x"), data, static_cast<uint32_t>(length), 6,
                                                    core::ArchiveFileSystem::FLAG_COMPRESSED}},
                                                  stream));
    // Opening succeeds because the packed bytes lie within the file. The sizes 5 and 6 are
    // compared when the entry is opened and inflated.
    core::ArchiveFileSystem archive((dir / "a.daf").c_str());
    // The delete frees the file in case openFile returns instead of throwing.
    EXPECT_EQ(messageOf([&] { delete archive.openFile("x"); }),
              "Could not read entry 'x' of archive '" + (dir / "a.daf") +
                  "': it inflates to 5 bytes, but the archive's table gives 6");
}

TEST(Archive, ReadSeekAndSkipBounds) {
    core::ArchiveFileSystem archive("fixtures/packed.daf");
    std::unique_ptr<core::File> file(archive.openFile("stored/hello.txt"));
    const int length = file->length();
    std::string buffer(static_cast<size_t>(length) + 1, 0);
    file->read(&buffer[0], length);  // exactly up to the length
    EXPECT_EQ(file->tell(), length);
    // One byte is left from here, so asking for two must fail as a whole and not deliver the one.
    file->seek(length - 1);
    EXPECT_THROW(file->read(&buffer[0], 2), core::FileReadFailedException);
    EXPECT_EQ(file->tell(), length - 1);  // a failed read does not move
    EXPECT_THROW(file->read(&buffer[0], -1), core::FileReadFailedException);
    // The end itself is a valid position, unlike the one after it.
    file->seek(length);
    EXPECT_THROW(file->seek(length + 1), core::FileSeekFailedException);
    EXPECT_THROW(file->seek(-1), core::FileSeekFailedException);
    file->seek(0);
    EXPECT_EQ(file->skip(3), 3);
    // The position is 3 by now, so this would land on length + 3.
    EXPECT_THROW(file->skip(length), core::FileSeekFailedException);
    EXPECT_THROW(file->write("x", 1), core::FileWriteFailedException);
    EXPECT_STREQ(file->getFilename(), "stored/hello.txt");
}

TEST(Archive, StoredEntriesReadFromAnyOffset) {
    // Entries at offsets that are not multiples of the allocation granularity, one of them
    // spanning a granularity boundary, plus two names whose hashes are equal.
    TempDir dir;
    std::string data(200000, 0);
    // The term i / 251 keeps the pattern from repeating every 256 bytes. Bytes 0 and 65536 would
    // both be 0 without it; with it the second is 5, so a read that is off by 64 KB shows.
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7 + i / 251);
    }
    const uint32_t base = ArchiveWriter::dataOffset(4);
    const uint32_t hashA = ArchiveWriter::fnv1a("a.bin");
    // The two entries with the hash of a.bin have sizes 20 and 3, so the length alone tells which
    // one was found. At 150000 bytes, b.bin is longer than two 64 KB units and crosses a boundary
    // wherever it starts, and z.bin has no bytes at all.
    writeFile(dir / "a.daf", ArchiveWriter::build({{hashA, base + 65530, 0, 20, 0},
                                                   {ArchiveWriter::fnv1a("b.bin"), base + 1, 0, 150000, 0},
                                                   {hashA, base, 0, 3, 0},
                                                   {ArchiveWriter::fnv1a("z.bin"), base + 7, 0, 0, 0}},
                                                  data));
    core::ArchiveFileSystem archive((dir / "a.daf").c_str());
    EXPECT_EQ(readEntry(archive, "a.bin"), data.substr(65530, 20));  // the earlier entry shadows the later
    EXPECT_EQ(readEntry(archive, "b.bin"), data.substr(1, 150000));
    EXPECT_EQ(readEntry(archive, "z.bin"), "");
    // data() is reached through ArchiveFile, hence the cast. It gives the entry's contents as one
    // block in memory, starting at the entry's own odd offset and not at a boundary below it.
    std::unique_ptr<core::ArchiveFile> file(static_cast<core::ArchiveFile*>(archive.openFile("b.bin")));
    EXPECT_EQ(0, memcmp(file->data(), data.data() + 1, 150000));
}

TEST(Archive, EncipheredAndCompressedEntryIsDecipheredOverItsPackedBytes) {
    TempDir dir;
    const std::string text(3000, 'k');
    int length = 0;
    std::unique_ptr<unsigned char[]> wrapper(core::compress(text.data(), 3000, length));
    std::string stored(static_cast<size_t>(length), 0);
    const char key[] = "archive key";
    // The cipher runs over the packed bytes, so its output is as long as the wrapper and not 3000
    // bytes. The key length 11 leaves out the terminator of the array.
    core::encrypt(wrapper.get(), &stored[0], length, key, 11);
    writeFile(dir / "a.daf",
              ArchiveWriter::build({{ArchiveWriter::fnv1a("k.txt"), ArchiveWriter::dataOffset(1),
                                     static_cast<uint32_t>(length), 3000,
                                     core::ArchiveFileSystem::FLAG_COMPRESSED | core::ArchiveFileSystem::FLAG_ENCIPHERED}},
                                   stored));
    core::ArchiveFileSystem archive((dir / "a.daf").c_str());
    archive.setKey(key, 11);
    // The table's size is reported, not the packed length that the entry takes up in the file.
    EXPECT_EQ(archive.fileLength("k.txt"), 3000);
    EXPECT_EQ(readEntry(archive, "k.txt"), text);
}

TEST(Archive, ArchivesLargerThan2GBOpen) {
    // A sparse file: the table at the start and one entry beyond 2^31 bytes.
    TempDir dir;
    // This is 2415919120, above 2^31 = 2147483648; held in a signed 32-bit integer it would come
    // out negative.
    const uint32_t offset = 0x90000010u;
    const std::string head = ArchiveWriter::build({{ArchiveWriter::fnv1a("far.txt"), offset, 0, 5, 0}}, "");
    const std::string path = dir / "big.daf";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr);
    LARGE_INTEGER at;
    // QuadPart is 64 bits wide, so the unsigned offset keeps its value. Moving the pointer past
    // the end is allowed, and the write that follows extends the file up to there.
    at.QuadPart = offset;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    WriteFile(file, "hello", 5, &written, nullptr);
    // The handle was opened without sharing, so the archive could not open the file while it is
    // still held.
    CloseHandle(file);

    core::ArchiveFileSystem archive(path.c_str());
    EXPECT_EQ(readEntry(archive, "far.txt"), "hello");
}

TEST(Archive, EntriesOutliveTheirArchive) {
    // Declared outside the block, so the file is still there when the archive is destroyed at the
    // closing brace. The read below then has to work without the archive object.
    std::unique_ptr<core::File> file;
    {
        core::ArchiveFileSystem archive("fixtures/packed.daf");
        file.reset(archive.openFile("stored/hello.txt"));
    }
    std::string text(static_cast<size_t>(file->length()), 0);
    file->read(&text[0], file->length());
    EXPECT_EQ(text, readSource("stored/hello.txt"));
}

namespace {

// An archive of one stored and one enciphered entry of 300,000 bytes each, at offsets
// that are not multiples of anything, so that reads from the file and from the view
// both meet odd positions.
struct LargeEntries {
    static const int SIZE = 300000;
    TempDir dir;
    std::string plain;
    const char* key = "large key";

    // As the term i / 509 grows, the pattern shifts against itself: bytes 0 and 65536 are 0 and
    // 128, so a piece read from a wrong 64 KB unit does not match.
    LargeEntries() : plain(SIZE, 0) {
        for (size_t i = 0; i < plain.size(); ++i) {
            plain[i] = static_cast<char>(i * 13 + i / 509);
        }
        // The copy gives the output its size; encrypt() then overwrites its contents.
        std::string enciphered = plain;
        core::encrypt(plain.data(), &enciphered[0], SIZE, key, 9);
        // Three filler bytes, "abc", push the stored entry to base + 3, and the enciphered one
        // follows directly at base + 300003.
        const uint32_t base = ArchiveWriter::dataOffset(2);
        writeFile(path(), ArchiveWriter::build({{ArchiveWriter::fnv1a("stored.bin"), base + 3, 0, SIZE, 0},
                                                {ArchiveWriter::fnv1a("enciphered.bin"), base + 3 + SIZE, 0, SIZE,
                                                 core::ArchiveFileSystem::FLAG_ENCIPHERED}},
                                               "abc" + plain + enciphered));
    }
    std::string path() const { return dir / "large.daf"; }
};

} // namespace

TEST(Archive, StoredAndEncipheredEntriesReadInAnyOrder) {
    LargeEntries fixture;
    core::ArchiveFileSystem archive(fixture.path().c_str());
    archive.setKey(fixture.key, 9);
    // Steps of a reader: where it seeks first (-1: it reads on), then how much it reads.
    struct Step { int seek; int count; };
    struct Plan { const char* what; std::vector<Step> steps; };
    const int n = LargeEntries::SIZE;
    // No plan reads past the end, which would throw. The pieces 1000, 100000, 7 and 198993 add up
    // to the 300000 bytes of the entry, and the plan that goes back ends there too, with n - 105
    // bytes from offset 105.
    const Plan plans[] = {
        {"whole", {{-1, n}}},
        {"small and large pieces", {{-1, 1000}, {-1, 100000}, {-1, 7}, {-1, n - 101007}}},
        {"forward over a gap", {{-1, 10}, {70000, 80000}, {250000, 50000}}},
        {"back after reading on", {{-1, 3}, {0, 3}, {-1, 200000}, {100, 5}, {-1, n - 105}}},
        {"back after a large piece", {{-1, 150000}, {20000, 131072}}},
        {"a short step, then the end and back, as an Ogg reader goes",
         {{-1, 4000}, {4100, 900}, {n - 65536, 65536}, {5000, 20000}}},
    };
    for (const char* name : {"stored.bin", "enciphered.bin"}) {
        for (const Plan& plan : plans) {
            // A new file for each plan, so that it starts at offset 0 whatever the plan before
            // did.
            std::unique_ptr<core::File> file(archive.openFile(name));
            ASSERT_TRUE(file) << name;
            for (const Step& step : plan.steps) {
                if (step.seek >= 0) {
                    file->seek(step.seek);
                }
                // Taken after the seek, this is where the piece must come from in the plain bytes;
                // it serves both entries, since the enciphered one deciphers to the same contents.
                const int at = file->tell();
                std::string piece(static_cast<size_t>(step.count), 0);
                file->read(&piece[0], step.count);
                EXPECT_EQ(file->tell(), at + step.count) << name << ", " << plan.what;
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of up to
                // 300000 bytes.
                EXPECT_TRUE(piece == fixture.plain.substr(static_cast<size_t>(at), piece.size()))
                    << name << ", " << plan.what << ", at " << at;
            }
        }
        // The bytes in memory, after part of the entry was read.
        std::unique_ptr<core::ArchiveFile> file(static_cast<core::ArchiveFile*>(archive.openFile(name)));
        char head[16];
        file->read(head, sizeof head);
        // data() covers the whole entry from its start, deciphered if need be, although 16 bytes
        // were already read. It must not move the position either: the next read continues at byte
        // 16.
        EXPECT_EQ(0, memcmp(file->data(), fixture.plain.data(), LargeEntries::SIZE)) << name;
        file->read(head, sizeof head);
        EXPECT_EQ(0, memcmp(head, fixture.plain.data() + 16, sizeof head)) << name;
    }
}

TEST(Archive, LargeEntriesOutliveTheirArchive) {
    // Declared before the files, so they are closed before the fixture and its directory are
    // destroyed.
    LargeEntries fixture;
    std::unique_ptr<core::File> stored, enciphered;
    {
        core::ArchiveFileSystem archive(fixture.path().c_str());
        archive.setKey(fixture.key, 9);
        stored.reset(archive.openFile("stored.bin"));
        // The key was set on the archive, which is gone when the bytes are read below, so the file
        // must still be able to decipher without it.
        enciphered.reset(archive.openFile("enciphered.bin"));
    }
    for (core::File* file : {stored.get(), enciphered.get()}) {
        std::string text(LargeEntries::SIZE, 0);
        file->read(&text[0], LargeEntries::SIZE);
        EXPECT_TRUE(text == fixture.plain) << file->getFilename();
    }
}
