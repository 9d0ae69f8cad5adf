/*
 * Checks the DDS header writer in two ways: by comparing the fields it writes with tables of
 * expected numbers, and by reading files built on its output back through DdsFile. One helper
 * appends level data to a written header to make a whole file, and the other copies the header out
 * from behind the four magic bytes. Tests that use the reader put the file into a MemoryFileSystem
 * and mount it for the length of one case. The last tests cover the row and surface sizes that the
 * level data depends on, and the shapes and formats that are refused.
 */
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"

#include "engine/DdsFile.h"
#include "engine/DdsFileWriter.h"

#include "core/src/ByteArrayOutputStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using testing_support::messageOf;

namespace {

// Writes a header and distinct bytes for each level, for the DDS reader to read back.
std::string writtenFile(uint32_t format, int width, int height, int levels, std::vector<std::string>& data) {
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::writeDdsHeader(out, format, width, height, levels);
    // The stream holds just the header here. The level data is appended to this copy, not to the
    // stream.
    std::string bytes(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
    uint32_t w = static_cast<uint32_t>(width);
    uint32_t h = static_cast<uint32_t>(height);
    for (int i = 0; i < levels; ++i) {
        // Each level is filled with one letter, 'A' for the largest, 'B' for the next, so a reader
        // that starts at a wrong offset returns another level's letter and fails the comparison.
        data.push_back(std::string(static_cast<size_t>(engine::DdsFile::computeLevelSize(format, w, h)),
                                   static_cast<char>('A' + i)));
        bytes += data.back();
        // Halves round down and stop at 1, each side on its own: 6 by 10 goes to 3 by 5, 1 by 2
        // and 1 by 1. Without the stop, 256 by 32 would reach a height of 0 after its sixth level.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return bytes;
}

// Returns the header that writeDdsHeader writes for a shape, and checks the magic.
engine::DDSHeader headerOf(const engine::DdsTextureShape& shape) {
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::writeDdsHeader(out, shape);
    engine::DDSHeader header;
    // The 128 bytes are 4 of magic and 124 of header. These are EXPECT checks because gtest's
    // ASSERT macros return without a value, which a function returning a header cannot do.
    EXPECT_EQ(out.getSize(), 128);
    EXPECT_EQ(memcmp(out.getData(), "DDS ", 4), 0);
    // A plain copy gives the right numbers as long as the host is little-endian like the stream
    // and the struct has the file's layout without padding.
    memcpy(&header, out.getData() + 4, sizeof(header));
    return header;
}

// Direct3D 9 format numbers of the formats below that have no DdsFormat value.
enum : uint32_t {
    R8G8B8 = 20,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    R3G3B2 = 27,
    A8 = 28,
    A8R3G3B2 = 29,
    X4R4G4B4 = 30,
    A8B8G8R8 = 32,
    X8B8G8R8 = 33,
    G16R16 = 34,
    A16B16G16R16 = 36,
    // P8 and D24S8 have no row in the pixel format table. They serve the checks for formats
    // without a layout, and P8 also the refusal message.
    P8 = 41,
    L8 = 50,
    A8L8 = 51,
    A4L4 = 52,
    V8U8 = 60,
    L6V5U5 = 61,
    X8L8V8U8 = 62,
    Q8W8V8U8 = 63,
    V16U16 = 64,
    D24S8 = 75,
    L16 = 81,
    Q16W16V16U16 = 110,
    R16F = 111,
    G16R16F = 112,
    A16B16G16R16F = 113,
    R32F = 114,
    G32R32F = 115,
    A32B32G32R32F = 116,
    CxV8U8 = 117,
};

} // namespace

// The shapes cover full chains (16 by 8 takes five levels to reach 1 by 1), a single level with
// odd sides (3 by 5), and block formats whose small levels are less than one 4 by 4 block.
TEST(DdsFileWriter, WrittenFilesReadBackWithTheirFormatSizeAndLevels) {
    struct Case {
        uint32_t format;
        int width;
        int height;
        int levels;
    };
    const Case cases[] = {
        {engine::DDS_FORMAT_A8R8G8B8, 16, 8, 5}, {engine::DDS_FORMAT_A8R8G8B8, 3, 5, 1},
        {engine::DDS_FORMAT_DXT1, 64, 64, 7},     {engine::DDS_FORMAT_DXT5, 256, 32, 9},
        {engine::DDS_FORMAT_DXT3, 6, 10, 4},      {engine::DDS_FORMAT_DXT5, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " " << c.levels);
        testing_support::MemoryFileSystem files;
        // Declared after the file system, so it is destroyed first and the mount does not outlast
        // what it points to.
        testing_support::MountScope mounts;
        mounts.only({&files});
        std::vector<std::string> levels;
        files.add("t.dds", writtenFile(c.format, c.width, c.height, c.levels, levels));
        engine::DdsFile file("t.dds");
        EXPECT_EQ(file.getType(), engine::DDS_TYPE_2D);
        EXPECT_EQ(file.getFormat(), c.format);
        EXPECT_EQ(file.getWidth(), c.width);
        EXPECT_EQ(file.getHeight(), c.height);
        // Fatal, because the loop below asks the reader for levels by index up to the expected
        // count.
        ASSERT_EQ(file.getLevelCount(), c.levels);
        for (int i = 0; i < c.levels; ++i) {
            // The buffer takes its size from the reader, not from the written data. Comparing
            // strings compares their lengths too, so a wrong level size fails here as well as
            // wrong bytes.
            std::string read(static_cast<size_t>(file.getLevelSize(i)), '\0');
            file.readLevel(i, &read[0]);
            EXPECT_EQ(read, levels[static_cast<size_t>(i)]) << "level " << i;
        }
    }
}


// A format is described in one of two ways. Either it has a bit count and channel masks with a
// code of 0, or it has the FOURCC flag and a code, with the bit count and masks all 0. The code is
// the format value itself: 36 for A16B16G16R16, or the four packed characters for YUY2 and DXT1.
TEST(DdsFileWriter, PixelFormatsHaveMasksOrTheirFormatNumberAsCode) {
    const uint32_t RGB = 0x40, ALPHA_PIXELS = 0x1, ALPHA = 0x2, FOURCC = 0x4, LUMINANCE = 0x20000;
    const uint32_t BUMP_LUMINANCE = 0x40000, BUMP_DUDV = 0x80000;
    // LINEAR_SIZE has the same value as BUMP_DUDV above. They do not clash, because one belongs to
    // the header's flags and the other to the pixel format's.
    const uint32_t PITCH = 0x8, LINEAR_SIZE = 0x80000;
    struct Case {
        uint32_t format;
        uint32_t flags;
        uint32_t code;
        uint32_t bits;
        // In the order red, green, blue, alpha. Luminance and bump formats put their channels in
        // the same four fields.
        uint32_t masks[4];
        uint32_t sizeFlag;
        // With PITCH this is the bytes in one row: 5 pixels of 4 bytes make 20, and YUY2 keeps
        // pixels in pairs of 4 bytes, so 5 pixels round up to 3 pairs, 12. With LINEAR_SIZE it is
        // the whole top level: 5 by 6 covers 2 by 2 blocks, 32 bytes at 8 a block for DXT1 and 64
        // at 16 for DXT5.
        uint32_t pitchOrSize;  // of a 5 by 6 level
    };
    const Case cases[] = {
        {engine::DDS_FORMAT_A8R8G8B8, RGB | ALPHA_PIXELS, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, PITCH, 20},
        {engine::DDS_FORMAT_X8R8G8B8, RGB, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}, PITCH, 20},
        {R5G6B5, RGB, 0, 16, {0xF800, 0x7E0, 0x1F, 0}, PITCH, 10},
        {A1R5G5B5, RGB | ALPHA_PIXELS, 0, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, PITCH, 10},
        {A4R4G4B4, RGB | ALPHA_PIXELS, 0, 16, {0xF00, 0xF0, 0xF, 0xF000}, PITCH, 10},
        {G16R16, RGB, 0, 32, {0xFFFF, 0xFFFF0000, 0, 0}, PITCH, 20},
        {L8, LUMINANCE, 0, 8, {0xFF, 0, 0, 0}, PITCH, 5},
        {A8L8, LUMINANCE | ALPHA_PIXELS, 0, 16, {0xFF, 0, 0, 0xFF00}, PITCH, 10},
        {A16B16G16R16, FOURCC, 36, 0, {0, 0, 0, 0}, PITCH, 40},
        {R16F, FOURCC, 111, 0, {0, 0, 0, 0}, PITCH, 10},
        {G16R16F, FOURCC, 112, 0, {0, 0, 0, 0}, PITCH, 20},
        {A16B16G16R16F, FOURCC, 113, 0, {0, 0, 0, 0}, PITCH, 40},
        {R32F, FOURCC, 114, 0, {0, 0, 0, 0}, PITCH, 20},
        {A32B32G32R32F, FOURCC, 116, 0, {0, 0, 0, 0}, PITCH, 80},
        {engine::makeFourCC('Y', 'U', 'Y', '2'), FOURCC, engine::makeFourCC('Y', 'U', 'Y', '2'), 0, {0, 0, 0, 0},
         PITCH, 12},
        {engine::DDS_FORMAT_DXT1, FOURCC, engine::DDS_FORMAT_DXT1, 0, {0, 0, 0, 0}, LINEAR_SIZE, 32},
        {engine::DDS_FORMAT_DXT5, FOURCC, engine::DDS_FORMAT_DXT5, 0, {0, 0, 0, 0}, LINEAR_SIZE, 64},
        // The rest of the plain, luminance, bump-map, float, packed and block formats.
        {R8G8B8, RGB, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}, PITCH, 15},
        {X1R5G5B5, RGB, 0, 16, {0x7C00, 0x3E0, 0x1F, 0}, PITCH, 10},
        {R3G3B2, RGB, 0, 8, {0xE0, 0x1C, 0x3, 0}, PITCH, 5},
        {A8, ALPHA, 0, 8, {0, 0, 0, 0xFF}, PITCH, 5},
        {A8R3G3B2, RGB | ALPHA_PIXELS, 0, 16, {0xE0, 0x1C, 0x3, 0xFF00}, PITCH, 10},
        {X4R4G4B4, RGB, 0, 16, {0xF00, 0xF0, 0xF, 0}, PITCH, 10},
        {A8B8G8R8, RGB | ALPHA_PIXELS, 0, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, PITCH, 20},
        {X8B8G8R8, RGB, 0, 32, {0xFF, 0xFF00, 0xFF0000, 0}, PITCH, 20},
        {A4L4, LUMINANCE | ALPHA_PIXELS, 0, 8, {0xF, 0, 0, 0xF0}, PITCH, 5},
        {L16, LUMINANCE, 0, 16, {0xFFFF, 0, 0, 0}, PITCH, 10},
        {V8U8, BUMP_DUDV, 0, 16, {0xFF, 0xFF00, 0, 0}, PITCH, 10},
        {L6V5U5, BUMP_LUMINANCE, 0, 16, {0x1F, 0x3E0, 0xFC00, 0}, PITCH, 10},
        {X8L8V8U8, BUMP_LUMINANCE, 0, 32, {0xFF, 0xFF00, 0xFF0000, 0}, PITCH, 20},
        {Q8W8V8U8, BUMP_DUDV, 0, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, PITCH, 20},
        {V16U16, BUMP_DUDV, 0, 32, {0xFFFF, 0xFFFF0000, 0, 0}, PITCH, 20},
        {Q16W16V16U16, FOURCC, 110, 0, {0, 0, 0, 0}, PITCH, 40},
        {G32R32F, FOURCC, 115, 0, {0, 0, 0, 0}, PITCH, 40},
        {CxV8U8, FOURCC, 117, 0, {0, 0, 0, 0}, PITCH, 10},
        {engine::makeFourCC('U', 'Y', 'V', 'Y'), FOURCC, engine::makeFourCC('U', 'Y', 'V', 'Y'), 0, {0, 0, 0, 0},
         PITCH, 12},
        {engine::makeFourCC('R', 'G', 'B', 'G'), FOURCC, engine::makeFourCC('R', 'G', 'B', 'G'), 0, {0, 0, 0, 0},
         PITCH, 12},
        {engine::makeFourCC('G', 'R', 'G', 'B'), FOURCC, engine::makeFourCC('G', 'R', 'G', 'B'), 0, {0, 0, 0, 0},
         PITCH, 12},
        {engine::DDS_FORMAT_DXT2, FOURCC, engine::DDS_FORMAT_DXT2, 0, {0, 0, 0, 0}, LINEAR_SIZE, 64},
        {engine::DDS_FORMAT_DXT3, FOURCC, engine::DDS_FORMAT_DXT3, 0, {0, 0, 0, 0}, LINEAR_SIZE, 64},
        {engine::DDS_FORMAT_DXT4, FOURCC, engine::DDS_FORMAT_DXT4, 0, {0, 0, 0, 0}, LINEAR_SIZE, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // The shape lists type, format, width, height, depth and levels. Three levels are the full
        // chain of 5 by 6: then 2 by 3 and 1 by 1.
        const engine::DDSHeader header = headerOf({engine::DDS_TYPE_2D, c.format, 5, 6, 1, 3});
        EXPECT_EQ(header.pixelFormat.size, 32u);
        EXPECT_EQ(header.pixelFormat.flags, c.flags);
        EXPECT_EQ(header.pixelFormat.fourCC, c.code);
        EXPECT_EQ(header.pixelFormat.rgbBitCount, c.bits);
        EXPECT_EQ(header.pixelFormat.redMask, c.masks[0]);
        EXPECT_EQ(header.pixelFormat.greenMask, c.masks[1]);
        EXPECT_EQ(header.pixelFormat.blueMask, c.masks[2]);
        EXPECT_EQ(header.pixelFormat.alphaMask, c.masks[3]);
        // Just one of the two size flags is set, matching the meaning of pitchOrLinearSize. The
        // 0x20000 bit does not depend on having several levels: the single-level shapes in the
        // next test expect it too.
        EXPECT_EQ(header.flags, 0x1007u | 0x20000u | c.sizeFlag);
        EXPECT_EQ(header.pitchOrLinearSize, c.pitchOrSize);
        EXPECT_EQ(header.width, 5u);
        EXPECT_EQ(header.height, 6u);
        EXPECT_EQ(header.mipMapCount, 3u);
        EXPECT_EQ(header.caps, 0x401008u);  // texture, complex, mipmap
        EXPECT_EQ(header.caps2, 0u);
    }
}

// The depth counts for volumes alone: it adds 0x800000 to the flags and fills the depth field. In
// caps, 0x1000 is common to all shapes, a cube has 0x8 even with one level, and 0x400000 comes
// with several levels. For the cube, caps2 is 0x200 plus the six face bits 0xFC00.
TEST(DdsFileWriter, CubesAndVolumesSayWhatTheyAre) {
    struct Case {
        int type;
        int depth;
        int levels;
        uint32_t flags;
        uint32_t depthField;
        uint32_t caps;
        uint32_t caps2;
    };
    const Case cases[] = {
        {engine::DDS_TYPE_CUBE, 1, 1, 0x2100F, 0, 0x1008, 0xFE00},         // all six faces
        {engine::DDS_TYPE_VOLUME, 4, 3, 0x82100F, 4, 0x401008, 0x200000},  // depth given
        {engine::DDS_TYPE_2D, 9, 1, 0x2100F, 0, 0x1000, 0},                // depth ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        const engine::DDSHeader header = headerOf({c.type, engine::DDS_FORMAT_A8R8G8B8, 8, 8, c.depth, c.levels});
        EXPECT_EQ(header.flags, c.flags);
        EXPECT_EQ(header.depth, c.depthField);
        EXPECT_EQ(header.caps, c.caps);
        EXPECT_EQ(header.caps2, c.caps2);
        // One row of 8 pixels at 4 bytes each. Depth and faces do not enter into the pitch.
        EXPECT_EQ(header.pitchOrLinearSize, 32u);
        // Our reader tells the kinds apart by the same bits.
        testing_support::MemoryFileSystem files;
        testing_support::MountScope mounts;
        mounts.only({&files});
        core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
        // Written a second time because headerOf hands back the parsed struct and not the bytes,
        // and the reader needs the bytes.
        engine::writeDdsHeader(out, {c.type, engine::DDS_FORMAT_A8R8G8B8, 8, 8, c.depth, c.levels});
        const std::string bytes(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
        // The filler is 512 bytes whatever the shape. Only the type is checked, and no level is
        // read.
        files.add("t.dds", bytes + std::string(8 * 8 * 4 * 2, 'x'));
        EXPECT_EQ(engine::DdsFile("t.dds").getType(), c.type);
    }
}

TEST(DdsFileWriter, SurfacesCoverWholeBlocks) {
    struct Case {
        uint32_t format;
        uint32_t width;
        uint32_t height;
        uint64_t rowBytes;
        uint64_t rows;
    };
    // Rows count rows of blocks for the block formats: DXT5 at 5 by 6 is 2 blocks of 16 bytes
    // across and 2 rows down. R8G8B8 at 3 pixels takes 9 bytes, so rows are not padded to a
    // multiple of four. The last case is 131072 * 16384 = 2^31 bytes, one more than a signed
    // 32-bit integer holds, so the sizes have to be worked out in 64 bits.
    const Case cases[] = {
        {engine::DDS_FORMAT_DXT1, 1, 1, 8, 1},    {engine::DDS_FORMAT_DXT5, 5, 6, 32, 2},
        {engine::DDS_FORMAT_DXT3, 8, 3, 32, 1},   {engine::makeFourCC('U', 'Y', 'V', 'Y'), 5, 1, 12, 1},
        {20, 3, 2, 9, 2} /* R8G8B8 */,            {L8, 3, 3, 3, 3},
        {A32B32G32R32F, 2, 1, 32, 1},             {A16B16G16R16F, 16384, 16384, 131072, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        const engine::DdsFormatLayout* layout = engine::findDdsFormatLayout(c.format);
        // Fatal, because the layout is dereferenced below.
        ASSERT_TRUE(layout);
        uint64_t rowBytes = 0;
        uint64_t rows = 0;
        engine::getDdsRows(*layout, c.width, c.height, rowBytes, rows);
        EXPECT_EQ(rowBytes, c.rowBytes);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(engine::getDdsSurfaceSize(*layout, c.width, c.height), c.rowBytes * c.rows);
    }
    // Formats that a DDS file cannot hold: a palette, a depth buffer, none at all.
    for (uint32_t format : {static_cast<uint32_t>(P8), static_cast<uint32_t>(D24S8), 0u}) {
        EXPECT_FALSE(engine::findDdsFormatLayout(format)) << format;
    }
}

// All the refusals share one stream, so that the size check at the end proves each of them came
// before a single byte was written.
TEST(DdsFileWriter, RefusesWhatItCannotWrite) {
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    // The format appears as eight hexadecimal digits: P8 is 41, which is 0x29.
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, P8, 4, 4, 1); }),
              "Cannot write DDS files of format 0x00000029");
    // This overload takes no depth, yet the message names one: it stands for a shape of depth 1.
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, engine::DDS_FORMAT_DXT1, 0, 4, 1); }),
              "Cannot write a DDS file of 0x4x1 pixels with 1 levels");
    // A 4 by 4 texture has three levels, of 4, 2 and 1 pixels a side, so 17 is far too many.
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, engine::DDS_FORMAT_DXT1, 4, 4, 17); }),
              "Cannot write a DDS file of 4x4x1 pixels with 17 levels");
    // Cube faces must be square. The same 8 by 4 size with one level is no problem for a 2-D
    // texture.
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, {engine::DDS_TYPE_CUBE, R16F, 8, 4, 1, 1}); }),
              "Cannot write a DDS file of 8x4x1 pixels with 1 levels");
    // A volume needs a depth of at least 1, whereas a 2-D shape has its depth ignored.
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, {engine::DDS_TYPE_VOLUME, R16F, 8, 8, 0, 1}); }),
              "Cannot write a DDS file of 8x8x0 pixels with 1 levels");
    EXPECT_EQ(messageOf([&] { engine::writeDdsHeader(out, {7, R16F, 8, 8, 1, 1}); }),
              "Cannot write DDS files of texture type 7");
    EXPECT_EQ(out.getSize(), 0);
}
