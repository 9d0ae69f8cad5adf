/*
 * Builds small WAV files in memory, loads them through the mounted file system and checks either
 * the format and samples read or the exact error text. Each table row is a whole file that differs
 * from a plain one in one respect, and is loaded into a fresh WavFile so that no state carries
 * over between rows. The last test reuses one object instead, to check what a second load and a
 * handover of the buffer leave behind.
 */
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/WavWriter.h"

#include "engine/xaudio2/WavFile.h"

#include <gtest/gtest.h>

#include <string>

using engine::WavFile;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::WavWriter;
using testing_support::messageOf;

namespace {

// Loads bytes as "sound.wav" from memory.
class WavFileTest : public testing::Test {
protected:
    void SetUp() override { m_mounts.only({&m_files}); }
    // Returns the exception's text, or "<no exception>" when the load succeeds, so success and
    // failure are compared the same way. Every call stores its bytes under the same name, so a
    // later call in a test loads the newer file.
    std::string load(WavFile& wav, const std::string& bytes) {
        m_files.add("sound.wav", bytes);
        return messageOf([&] { wav.load("sound.wav"); });
    }

    // Declared before the mounts, which hold its address: members are destroyed in reverse order,
    // so the mounts go first.
    MemoryFileSystem m_files;
    MountScope m_mounts;
};

// Copies by size, not up to a terminator, because sample data may contain zero bytes.
std::string dataOf(const WavFile& wav) {
    return std::string(reinterpret_cast<const char*>(wav.getData()), wav.getDataSize());
}

// Two 4-byte frames of the format below. The bytes all differ, so a read that starts at the wrong
// offset shows up in the comparison.
const std::string PCM_BYTES("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
const std::string FORMAT = WavWriter::format(1, 2, 22050, 16);

} // namespace

// Chunks are accepted in either order, unknown ones are skipped and the last data chunk wins.
// Where a chunk is given a third argument, that is the size written in its header: "abc" plus a
// zero with size 3 is three bytes of content and one pad byte.
TEST_F(WavFileTest, PcmFilesLoadTheirFormatAndData) {
    const std::string fmt = WavWriter::chunk("fmt ", FORMAT);
    const std::string data = WavWriter::chunk("data", PCM_BYTES);
    const struct {
        const char* name;
        std::string bytes;
        std::string data;
    } cases[] = {
        {"canonical", WavWriter::file(fmt + data), PCM_BYTES},
        {"list chunk between", WavWriter::file(fmt + WavWriter::chunk("LIST", "INFOISFT") + data), PCM_BYTES},
        {"18-byte format", WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 2, 22050, 16, std::string(2, '\0'))) + data), PCM_BYTES},
        {"data before format", WavWriter::file(data + fmt), PCM_BYTES},
        {"later data replaces", WavWriter::file(fmt + WavWriter::chunk("data", "abcd") + data), PCM_BYTES},
        // Odd-sized chunks, with the pad byte that word-aligns the next chunk and without
        // it, as some writers leave it out.
        {"odd chunk with pad byte", WavWriter::file(fmt + WavWriter::chunk("note", std::string("abc") + '\0', 3) + data), PCM_BYTES},
        {"odd chunk without pad byte", WavWriter::file(fmt + WavWriter::chunk("note", "abc") + data), PCM_BYTES},
        {"odd data with pad byte",
         WavWriter::file(fmt + WavWriter::chunk("data", std::string("abcde") + '\0', 5) +
                         WavWriter::chunk("LIST", "INFOISFT")),
         "abcde"},
        {"odd data without pad byte",
         WavWriter::file(fmt + WavWriter::chunk("data", "abcde") + WavWriter::chunk("LIST", "INFOISFT")), "abcde"},
        {"odd data last, without pad byte", WavWriter::file(fmt + WavWriter::chunk("data", "abcde")), "abcde"},
        {"riff size beyond the chunks", WavWriter::file(fmt + data, 0x7FFFFFFF), PCM_BYTES},
        {"no data chunk", WavWriter::file(fmt), std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavFile wav;
        // Stops the whole test on a failed load, since the values checked below would mean
        // nothing.
        ASSERT_EQ(load(wav, c.bytes), "<no exception>");
        EXPECT_EQ(wav.getFormatTag(), 1);
        EXPECT_EQ(wav.getChannels(), 2);
        EXPECT_EQ(wav.getSampleRate(), 22050u);
        // Follows from the other fields: 22050 frames a second of 2 channels at 2 bytes each is
        // 88200, and one frame is 4 bytes.
        EXPECT_EQ(wav.getByteRate(), 88200u);
        EXPECT_EQ(wav.getBlockAlign(), 4);
        EXPECT_EQ(wav.getBitsPerSample(), 16);
        // The five bytes of "abcde" are not a whole number of 4-byte frames, yet they are expected
        // back untrimmed and without the pad byte.
        EXPECT_EQ(dataOf(wav), c.data);
    }
}

// Sizes are made to disagree with the bytes present: "data cut short" claims 9 bytes where 8
// follow, and the cut header ends after 10 of the 12 bytes that open a RIFF file.
TEST_F(WavFileTest, DamagedAndForeignFilesFailAndLeaveNothing) {
    const std::string fmt = WavWriter::chunk("fmt ", FORMAT);
    const std::string data = WavWriter::chunk("data", PCM_BYTES);
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not riff", "RIFX" + WavWriter::file(fmt + data).substr(4), "Not a RIFF file."},
        {"not wave", WavWriter::file(fmt + data, -1, "AVI "), "Not a WAVE file."},
        {"float samples", WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(3, 2, 22050, 32)) + data),
         "Not a PCM waveform file."},
        {"huge data size", WavWriter::file(fmt + WavWriter::chunk("data", PCM_BYTES, 0xFFFFFFF0u)),
         "Read failed on file sound.wav"},
        {"huge skipped chunk", WavWriter::file(fmt + WavWriter::chunk("junk", "xx", 0x80000000u) + data),
         "Read failed on file sound.wav"},
        {"data cut short", WavWriter::file(fmt + WavWriter::chunk("data", PCM_BYTES, 9)), "Read failed on file sound.wav"},
        {"header cut short", WavWriter::file(fmt + data).substr(0, 10), "Read failed on file sound.wav"},
        {"format too short", WavWriter::file(WavWriter::chunk("fmt ", FORMAT.substr(0, 12)) + data),
         "Invalid file format: sound.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavFile wav;
        EXPECT_EQ(load(wav, c.bytes), c.message);
        // In rows such as "data cut short" a valid format chunk comes before the failure, so zeros
        // here mean that a failed load also drops what it had already read.
        EXPECT_EQ(wav.getFormatTag(), 0);
        EXPECT_EQ(wav.getChannels(), 0);
        EXPECT_EQ(wav.getDataSize(), 0u);
        EXPECT_EQ(wav.getData(), nullptr);
    }
    WavFile wav;
    EXPECT_EQ(messageOf([&] { wav.load("missing.wav"); }), "File not found: missing.wav");
}

TEST_F(WavFileTest, ALoadReplacesTheLastAndDataCanBeTakenOver) {
    WavFile wav;
    ASSERT_EQ(load(wav, WavWriter::file(WavWriter::chunk("fmt ", FORMAT) + WavWriter::chunk("data", PCM_BYTES))),
              "<no exception>");
    // This file has no data chunk, so a size of 0 afterwards shows that the eight bytes of the
    // first load were dropped, not kept beside the new format.
    EXPECT_EQ(load(wav, WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 8000, 8)))), "<no exception>");
    EXPECT_EQ(wav.getChannels(), 1);
    EXPECT_EQ(wav.getSampleRate(), 8000u);
    EXPECT_EQ(wav.getDataSize(), 0u);

    ASSERT_EQ(load(wav, WavWriter::file(WavWriter::chunk("fmt ", FORMAT) + WavWriter::chunk("data", PCM_BYTES))),
              "<no exception>");
    // Ownership passes to the caller, who must free the buffer with delete[]. The object then
    // reports no data, while the taken bytes stay valid.
    uint8_t* taken = wav.releaseData();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(taken), PCM_BYTES.size()), PCM_BYTES);
    EXPECT_EQ(wav.getData(), nullptr);
    EXPECT_EQ(wav.getDataSize(), 0u);
    delete[] taken;
}
