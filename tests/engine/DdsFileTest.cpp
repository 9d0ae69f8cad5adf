/*
 * Feeds the DDS reader files built in memory and checks the level table, texture type, level reads
 * and error messages it produces. Each case writes its bytes under one name, replacing the case
 * before, and then constructs a DdsFile, which reads the header, lays out the levels and throws if
 * anything does not fit. Reading pixels is a later, separate step through readLevel. The last test
 * calls the level size calculation directly, with sizes no real file could hold.
 */
#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"

#include "engine/DdsFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using engine::DdsFile;
using testing_support::DdsHeaderFields;
using testing_support::ddsFile;
using testing_support::ddsHeader;
using testing_support::fourCC;
using testing_support::messageOf;

namespace {

// Serves DDS files from memory for one test.
class DdsFileTest : public testing::Test {
protected:
    // With the memory files as the only mount, a name that was not added cannot be found on disk
    // by chance.
    void SetUp() override { mounts.only({&files}); }

    testing_support::MemoryFileSystem files;
    // Declared after the files, so it is destroyed first, while the file system it refers to still
    // exists.
    testing_support::MountScope mounts;
};

// The bytes in the file and the expected levels are listed apart because a file may hold more data
// than the reader should count as levels.
struct LayoutCase {
    const char* what;
    DdsHeaderFields fields;
    std::vector<size_t> dataSizes;  // the level bytes the file holds
    uint32_t format;
    std::vector<int> sizes;  // the level table the reader must make
};

} // namespace

TEST_F(DdsFileTest, LaysOutTheLevelsOfEachFormatOneAfterAnother) {
    // DXT formats store blocks of 4x4 pixels, rounded up: 8 bytes each for DXT1 and 16 for the
    // others. So 5x5 in DXT3 takes 2 * 2 * 16 = 64 bytes. Each level halves both sides but not
    // below 1: 8x2 goes to 4x1, 2x1 and 1x1, and each of those still fills a whole block of 8.
    const LayoutCase cases[] = {
        {"DXT1 256x128, 3 levels", DdsHeaderFields().size(256, 128).levels(3), {16384, 4096, 1024},
         engine::DDS_FORMAT_DXT1, {16384, 4096, 1024}},
        {"DXT5 1x1", DdsHeaderFields().size(1, 1).compressed(fourCC("DXT5")), {16}, engine::DDS_FORMAT_DXT5, {16}},
        {"DXT3 5x5, 2 levels", DdsHeaderFields().size(5, 5).levels(2).compressed(fourCC("DXT3")), {64, 16},
         engine::DDS_FORMAT_DXT3, {64, 16}},
        {"DXT1 8x2 keeps halving to 1x1", DdsHeaderFields().size(8, 2).levels(4), {16, 8, 8, 8},
         engine::DDS_FORMAT_DXT1, {16, 8, 8, 8}},
        {"A8R8G8B8 4x2, 3 levels", DdsHeaderFields().size(4, 2).levels(3).rgb(), {32, 8, 4},
         engine::DDS_FORMAT_A8R8G8B8, {32, 8, 4}},
        {"a count without its flag is one level", [] {
             DdsHeaderFields fields = DdsHeaderFields().size(8, 8);
             // Set directly, because levels() would raise the flag as well. The data for four
             // levels is there, yet only the first may be counted.
             fields.mipMapCount = 4;
             return fields;
         }(),
         {32, 8, 8, 8}, engine::DDS_FORMAT_DXT1, {32}},
        {"the flag with a count of 0 is one level", DdsHeaderFields().size(8, 8).levels(0), {32},
         engine::DDS_FORMAT_DXT1, {32}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        files.add("t.dds", ddsFile(c.fields, c.dataSizes));
        DdsFile file("t.dds");
        EXPECT_EQ(file.getFormat(), c.format);
        EXPECT_EQ(file.getType(), engine::DDS_TYPE_2D);
        EXPECT_EQ(file.getWidth(), static_cast<int>(c.fields.width));
        EXPECT_EQ(file.getHeight(), static_cast<int>(c.fields.height));
        ASSERT_EQ(file.getLevelCount(), static_cast<int>(c.sizes.size()));
        // The header reports the count the reader settled on, so the case with 4 written and no
        // flag reads 1 here.
        EXPECT_EQ(file.getHeader().getMipMapCount(), c.sizes.size());
        // The level data starts after the 4 bytes of magic and the 124 bytes of header.
        int offset = 128;
        for (int i = 0; i < file.getLevelCount(); ++i) {
            EXPECT_EQ(file.getLevelSize(i), c.sizes[i]) << "level " << i;
            EXPECT_EQ(file.getLevelOffset(i), offset) << "level " << i;
            offset += c.sizes[i];
        }
    }
}

TEST_F(DdsFileTest, TellsTwoDimensionalCubeAndVolumeTexturesApart) {
    // The bit 0x200 alone marks a cube; the last row has it without the 0xFC00 bits and still
    // reads as one. That row also sets the volume bit, which shows that the cube is tested first.
    const struct {
        uint32_t caps2;
        int type;
    } cases[] = {
        {0, engine::DDS_TYPE_2D},
        {0x200 | 0xFC00, engine::DDS_TYPE_CUBE},
        {0x200000, engine::DDS_TYPE_VOLUME},
        {0x200 | 0x200000, engine::DDS_TYPE_CUBE},
    };
    for (const auto& c : cases) {
        DdsHeaderFields fields;
        fields.caps2 = c.caps2;
        // Six faces or several slices follow; the level table describes the first one.
        files.add("t.dds", ddsFile(fields, {8, 8, 8, 8, 8, 8}));
        DdsFile file("t.dds");
        EXPECT_EQ(file.getType(), c.type) << "caps2 " << c.caps2;
        // The six blocks hold 48 bytes, but the level count follows the header and not the length
        // of the file.
        EXPECT_EQ(file.getLevelCount(), 1);
        EXPECT_EQ(file.getLevelSize(0), 8);
    }
}

TEST_F(DdsFileTest, ReadLevelReadsExactlyThatLevel) {
    // A 16x16 DXT1 image has 4 * 4 blocks of 8 bytes, so 128, then 32 and 8. The extra text makes
    // the file longer than its levels, and the last level must not pick it up.
    files.add("t.dds", ddsFile(DdsHeaderFields().size(16, 16).levels(3), {128, 32, 8}) + "trailing");
    DdsFile file("t.dds");
    // Out of order on purpose: each read has to find its own offset and cannot go on from where
    // the last one stopped.
    for (int level : {2, 0, 1}) {
        // One byte longer than the level; the closing '#' must survive, which shows that the read
        // does not run over.
        std::string buffer(static_cast<size_t>(file.getLevelSize(level)) + 1, '#');
        file.readLevel(level, &buffer[0]);
        EXPECT_EQ(buffer, testing_support::levelBytes(level, static_cast<size_t>(file.getLevelSize(level))) + "#");
    }
    // Three levels are numbered 0 to 2, so 3 is the first beyond the end.
    EXPECT_EQ(messageOf([&] { file.getLevelSize(3); }), "DDS file t.dds has no level 3");
    EXPECT_EQ(messageOf([&] { file.getLevelOffset(-1); }), "DDS file t.dds has no level -1");
    // A single byte is enough, since the level number is refused before anything is written to the
    // buffer.
    char byte;
    EXPECT_EQ(messageOf([&] { file.readLevel(3, &byte); }), "DDS file t.dds has no level 3");
}

TEST_F(DdsFileTest, RefusesBrokenHeadersAndFormatsWithAClearMessage) {
    DdsHeaderFields badMagic;
    badMagic.magic = fourCC("DDS_");
    DdsHeaderFields badSize;
    badSize.headerSize = 120;
    DdsHeaderFields noFormat;
    noFormat.pixelFlags = 0;
    DdsHeaderFields zeroWidth = DdsHeaderFields().size(0, 4);
    // 2147483648 is one more than the largest int, so it would turn negative if it were stored in
    // one.
    DdsHeaderFields tooWide = DdsHeaderFields().size(0x80000000u, 1);
    // Four-cc letters are packed with the first in the lowest byte, so "ATI2" prints as
    // 0x32495441. In the zero width message "0x4" is width by height, not a hex number. A 65536
    // square really has 17 levels down to 1x1, so that row is refused for the count alone, and
    // before the missing data is noticed.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"wrong magic", ddsFile(badMagic, {8}), "Not a valid DDS file: t.dds"},
        {"wrong header size", ddsFile(badSize, {8}), "Invalid DDS header size: t.dds"},
        {"DX10 header", ddsFile(DdsHeaderFields().compressed(fourCC("DX10")), {8}), "Unsupported DX10 DDS file: t.dds"},
        {"other four-cc", ddsFile(DdsHeaderFields().compressed(fourCC("ATI2")), {16}),
         "Unknown four-cc DDS format 0x32495441 in file t.dds"},
        {"24-bit RGB", ddsFile(DdsHeaderFields().rgb(24), {64}), "Unknown uncompressed DDS pixel format in file t.dds"},
        {"RGB masks in another order",
         ddsFile(DdsHeaderFields().rgb(32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u), {64}),
         "Unknown uncompressed DDS pixel format in file t.dds"},
        {"neither four-cc nor RGB", ddsFile(noFormat, {64}), "Could not determine DDS texture surface size"},
        {"zero width", ddsFile(zeroWidth, {8}), "Invalid DDS texture size 0x4 in file t.dds"},
        {"width beyond the int range", ddsFile(tooWide, {8}), "Invalid DDS texture size 2147483648x1 in file t.dds"},
        {"17 levels", ddsFile(DdsHeaderFields().size(65536, 65536).levels(17), {}),
         "Too many mip-map levels (17) in DDS file t.dds"},
        {"header cut short", ddsHeader(DdsHeaderFields()).substr(0, 60), "Read failed on file t.dds"},
        {"no bytes at all", "", "Read failed on file t.dds"},
    };
    for (const auto& c : cases) {
        files.add("t.dds", c.bytes);
        EXPECT_EQ(messageOf([] { DdsFile file("t.dds"); }), c.message) << c.what;
    }
    // A missing file is told apart from an empty one, which fails only when its header is read.
    EXPECT_EQ(messageOf([] { DdsFile file("missing.dds"); }), "File not found: missing.dds");
}

TEST_F(DdsFileTest, RefusesLevelsThatRunPastTheEndOfTheFile) {
    // An 8x8 DXT1 level needs 2 * 2 * 8 = 32 bytes, so 31 is just too few. A 256 square has nine
    // levels, numbered 0 to 8; with data for eight, the message names level 8. The huge sides are
    // the largest int, so they pass the check on width and height and must be caught by the length
    // check.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"one byte short", ddsFile(DdsHeaderFields().size(8, 8), {31}), "DDS file t.dds is too short for its level 0"},
        {"a level missing",
         ddsFile(DdsHeaderFields().size(256, 256).levels(9), testing_support::dxt1Levels(256, 8)),
         "DDS file t.dds is too short for its level 8"},
        // Sizes whose level would need more bytes than any int can count: refused from
        // the header alone, with nothing allocated or read.
        {"huge RGB", ddsFile(DdsHeaderFields().size(0x7FFFFFFF, 0x7FFFFFFF).rgb(), {64}),
         "DDS file t.dds is too short for its level 0"},
        {"huge DXT5", ddsFile(DdsHeaderFields().size(0x7FFFFFFF, 0x7FFFFFFF).compressed(fourCC("DXT5")), {64}),
         "DDS file t.dds is too short for its level 0"},
    };
    for (const auto& c : cases) {
        files.add("t.dds", c.bytes);
        EXPECT_EQ(messageOf([] { DdsFile file("t.dds"); }), c.message) << c.what;
    }
}

TEST(DdsLevelSize, FollowsTheBlockRulesAndNeverOverflows) {
    // The result for sizes that do not fit in 64 bits: the calculation stops at the largest value
    // and does not wrap around to a small one that would pass a length check.
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    const struct {
        uint32_t format;
        uint32_t width;
        uint32_t height;
        uint64_t size;
    } cases[] = {
        {engine::DDS_FORMAT_A8R8G8B8, 3, 5, 60},
        {engine::DDS_FORMAT_X8R8G8B8, 3, 5, 60},
        {engine::DDS_FORMAT_DXT1, 1, 1, 8},
        {engine::DDS_FORMAT_DXT1, 5, 9, 2 * 3 * 8},
        {engine::DDS_FORMAT_DXT2, 4, 4, 16},
        {engine::DDS_FORMAT_DXT4, 8, 4, 32},
        {engine::DDS_FORMAT_DXT5, 1, 1, 16},
        {engine::DDS_FORMAT_A8R8G8B8, 0xFFFFFFFFu, 0xFFFFFFFFu, most},
        {engine::DDS_FORMAT_DXT5, 0xFFFFFFFFu, 0xFFFFFFFFu, most},
    };
    // In the last row each side gives 2^30 blocks, so the size would be 2^60 * 16 = 2^64, just one
    // more than the type can hold; wrapped, it would read as 0. Adding 3 to such a width in 32
    // bits would wrap as well.
    for (const auto& c : cases) {
        EXPECT_EQ(DdsFile::computeLevelSize(c.format, c.width, c.height), c.size)
            << c.format << " " << c.width << "x" << c.height;
    }
    // An unknown format throws instead of giving a size of 0. The message names no file, because
    // the calculation is static and knows only format and size.
    EXPECT_EQ(messageOf([] { DdsFile::computeLevelSize(engine::DDS_FORMAT_NONE, 4, 4); }),
              "Could not determine DDS texture surface size");
}
