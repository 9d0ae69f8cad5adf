/*
 * Describes how Direct3D 9 texture formats are stored and writes the magic word and header that
 * open a DDS file. A constant table, built through two small helpers, holds one layout per format;
 * the size functions turn a layout and a level's size into bytes and rows. The header writer looks
 * up the layout, checks the shape, works out the flags and the pitch or size, and only then starts
 * writing, so a rejected shape leaves the stream untouched. The texels are left to the caller.
 */
#include "DdsFileWriter.h"

#include "DdsFile.h"

#include "core/src/Exception.h"
#include "core/src/OutputStream.h"

namespace engine {

namespace {

const uint32_t DDSD_CAPS = 0x1;
const uint32_t DDSD_HEIGHT = 0x2;
const uint32_t DDSD_WIDTH = 0x4;
const uint32_t DDSD_PITCH = 0x8;
const uint32_t DDSD_PIXELFORMAT = 0x1000;
const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDSD_LINEARSIZE = 0x80000;
const uint32_t DDSD_DEPTH = 0x800000;
const uint32_t DDPF_ALPHAPIXELS = 0x1;
const uint32_t DDPF_ALPHA = 0x2;
const uint32_t DDPF_FOURCC = 0x4;
const uint32_t DDPF_RGB = 0x40;
const uint32_t DDPF_LUMINANCE = 0x20000;
const uint32_t DDPF_BUMPLUMINANCE = 0x40000;
const uint32_t DDPF_BUMPDUDV = 0x80000;
const uint32_t DDSCAPS_COMPLEX = 0x8;
const uint32_t DDSCAPS_TEXTURE = 0x1000;
const uint32_t DDSCAPS_MIPMAP = 0x400000;
const uint32_t DDSCAPS2_CUBEMAP = 0x200;
const uint32_t DDSCAPS2_ALL_FACES = 0xFC00;
const uint32_t DDSCAPS2_VOLUME = 0x200000;

const uint32_t RGBA = DDPF_RGB | DDPF_ALPHAPIXELS;

// A format that masks describe.
constexpr DdsFormatLayout masked(uint32_t format, uint32_t flags, uint32_t bits, uint32_t red, uint32_t green,
                                 uint32_t blue, uint32_t alpha) {
    // The code field stays 0 because the masks say everything, and a block is a single texel, so
    // its bytes are the bits divided by 8: 24 bits give 3. The bit count has to be a multiple of
    // 8.
    return {format, flags, 0, bits, {red, green, blue, alpha}, 1, 1, bits / 8};
}

// A format that only its code names: the four characters, or the format number itself.
constexpr DdsFormatLayout coded(uint32_t format, uint32_t blockWidth, uint32_t blockHeight, uint32_t blockBytes) {
    // Bit count and masks stay 0, since with DDPF_FOURCC set the code alone identifies the format;
    // A16B16G16R16, for example, is stored with the number 36 as its code.
    return {format, DDPF_FOURCC, format, 0, {0, 0, 0, 0}, blockWidth, blockHeight, blockBytes};
}

// The Direct3D 9 format numbers, which are also the codes of the four-character formats.
const DdsFormatLayout LAYOUTS[] = {
    masked(20, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0),                     // R8G8B8
    masked(DDS_FORMAT_A8R8G8B8, RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),  //
    masked(DDS_FORMAT_X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0),      //
    masked(23, DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0),                          // R5G6B5
    masked(24, DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0),                          // X1R5G5B5
    masked(25, RGBA, 16, 0x7C00, 0x3E0, 0x1F, 0x8000),                         // A1R5G5B5
    masked(26, RGBA, 16, 0xF00, 0xF0, 0xF, 0xF000),                            // A4R4G4B4
    masked(27, DDPF_RGB, 8, 0xE0, 0x1C, 0x3, 0),                               // R3G3B2
    masked(28, DDPF_ALPHA, 8, 0, 0, 0, 0xFF),                                  // A8
    masked(29, RGBA, 16, 0xE0, 0x1C, 0x3, 0xFF00),                             // A8R3G3B2
    masked(30, DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0),                             // X4R4G4B4
    masked(32, RGBA, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),                  // A8B8G8R8
    masked(33, DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0),                       // X8B8G8R8
    masked(34, DDPF_RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0),                        // G16R16
    coded(36, 1, 1, 8),                                                        // A16B16G16R16
    masked(50, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0),                              // L8
    masked(51, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00),     // A8L8
    masked(52, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0xF, 0, 0, 0xF0),         // A4L4
    masked(60, DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0, 0),                         // V8U8
    masked(61, DDPF_BUMPLUMINANCE, 16, 0x1F, 0x3E0, 0xFC00, 0),                // L6V5U5
    masked(62, DDPF_BUMPLUMINANCE, 32, 0xFF, 0xFF00, 0xFF0000, 0),             // X8L8V8U8
    masked(63, DDPF_BUMPDUDV, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),         // Q8W8V8U8
    masked(64, DDPF_BUMPDUDV, 32, 0xFFFF, 0xFFFF0000, 0, 0),                   // V16U16
    masked(81, DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0),                           // L16
    coded(110, 1, 1, 8),                                                       // Q16W16V16U16
    coded(111, 1, 1, 2),                                                       // R16F
    coded(112, 1, 1, 4),                                                       // G16R16F
    coded(113, 1, 1, 8),                                                       // A16B16G16R16F
    coded(114, 1, 1, 4),                                                       // R32F
    coded(115, 1, 1, 8),                                                       // G32R32F
    coded(116, 1, 1, 16),                                                      // A32B32G32R32F
    coded(117, 1, 1, 2),                                                       // CxV8U8
    coded(makeFourCC('U', 'Y', 'V', 'Y'), 2, 1, 4),
    coded(makeFourCC('Y', 'U', 'Y', '2'), 2, 1, 4),
    coded(makeFourCC('R', 'G', 'B', 'G'), 2, 1, 4),  // R8G8_B8G8
    coded(makeFourCC('G', 'R', 'G', 'B'), 2, 1, 4),  // G8R8_G8B8
    coded(DDS_FORMAT_DXT1, 4, 4, 8),
    coded(DDS_FORMAT_DXT2, 4, 4, 16),
    coded(DDS_FORMAT_DXT3, 4, 4, 16),
    coded(DDS_FORMAT_DXT4, 4, 4, 16),
    coded(DDS_FORMAT_DXT5, 4, 4, 16),
};

// Each header field passes through here as one word, so the order of the calls in writeDdsHeader
// is the layout of the file.
void writeWord(core::OutputStream& out, uint32_t word) { out.writeInt(word); }

} // namespace

// A linear search by format number. The result points into the constant table, so callers do not
// free it, but they have to test for null before using it.
const DdsFormatLayout* findDdsFormatLayout(uint32_t format) {
    for (const DdsFormatLayout& layout : LAYOUTS) {
        if (layout.format == format) {
            return &layout;
        }
    }
    return nullptr;
}

void getDdsRows(const DdsFormatLayout& layout, uint32_t width, uint32_t height, uint64_t& rowBytes, uint64_t& rows) {
    // Rounds up to whole blocks, so a DXT1 level 5 texels wide takes (5 + 3) / 4 = 2 blocks, or 16
    // bytes a row. The width is widened to 64 bits first so that the addition cannot wrap at 32.
    rowBytes = (static_cast<uint64_t>(width) + layout.blockWidth - 1) / layout.blockWidth * layout.blockBytes;
    rows = (static_cast<uint64_t>(height) + layout.blockHeight - 1) / layout.blockHeight;
}

// A 5 by 5 DXT1 level gives 2 rows of 16 bytes, 32 in all; a 1 by 1 level still takes a whole
// block of 8.
uint64_t getDdsSurfaceSize(const DdsFormatLayout& layout, uint32_t width, uint32_t height) {
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
    getDdsRows(layout, width, height, rowBytes, rows);
    return rowBytes * rows;
}

void writeDdsHeader(core::OutputStream& out, const DdsTextureShape& shape) {
    const DdsFormatLayout* layout = findDdsFormatLayout(shape.format);
    if (!layout) {
        throw core::Exception("Cannot write DDS files of format 0x%08x", shape.format);
    }
    const bool cube = shape.type == DDS_TYPE_CUBE;
    const bool volume = shape.type == DDS_TYPE_VOLUME;
    if (!cube && !volume && shape.type != DDS_TYPE_2D) {
        throw core::Exception("Cannot write DDS files of texture type %d", shape.type);
    }
    // Outside volumes the caller's depth is ignored and taken as 1, so a stray value there cannot
    // fail the check below.
    const int depth = volume ? shape.depth : 1;
    // These checks come before the casts to unsigned, where a negative size would turn into a huge
    // one.
    if (shape.width < 1 || shape.height < 1 || depth < 1 || shape.levelCount < 1 ||
        shape.levelCount > DdsFile::MAX_LEVELS || (cube && shape.width != shape.height)) {
        throw core::Exception("Cannot write a DDS file of %dx%dx%d pixels with %d levels", shape.width, shape.height,
                              depth, shape.levelCount);
    }
    const uint32_t w = static_cast<uint32_t>(shape.width);
    const uint32_t h = static_cast<uint32_t>(shape.height);
    // Rows of single texels have a pitch; blocks of rows give the bytes of level 0.
    const bool pitched = layout->blockHeight == 1;
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
    getDdsRows(*layout, w, h, rowBytes, rows);
    // DXT5 at 8 by 8 has 2 rows of 32 bytes, so 64 is stored; A8R8G8B8 at 8 by 8 stores only the
    // 32 bytes of one row.
    const uint64_t pitchOrSize = pitched ? rowBytes : rowBytes * rows;
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    flags |= pitched ? DDSD_PITCH : DDSD_LINEARSIZE;
    flags |= volume ? DDSD_DEPTH : 0;
    uint32_t caps = DDSCAPS_TEXTURE;
    caps |= shape.levelCount > 1 ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0;
    // A cube or volume is marked complex even with one level, a plain 2-D texture only when it has
    // mipmaps.
    caps |= cube || volume ? DDSCAPS_COMPLEX : 0;
    const uint32_t caps2 = cube ? DDSCAPS2_CUBEMAP | DDSCAPS2_ALL_FACES : volume ? DDSCAPS2_VOLUME : 0;

    writeWord(out, makeFourCC('D', 'D', 'S', ' '));
    // The magic is not counted in this size; the 31 words from here to the end of the function
    // are, 124 bytes in all.
    writeWord(out, static_cast<uint32_t>(sizeof(DDSHeader)));
    writeWord(out, flags);
    writeWord(out, h);
    writeWord(out, w);
    // A size beyond 32 bits does not fit the field and is stored as 0: DXT5 at 65536 by 65536 has
    // 16384 rows of 262144 bytes, exactly 2 to the power 32.
    writeWord(out, static_cast<uint32_t>(pitchOrSize > 0xFFFFFFFFu ? 0 : pitchOrSize));
    writeWord(out, volume ? static_cast<uint32_t>(depth) : 0);
    writeWord(out, static_cast<uint32_t>(shape.levelCount));
    for (int i = 0; i < 11; ++i) {
        writeWord(out, 0);
    }
    writeWord(out, static_cast<uint32_t>(sizeof(DDSPixelFormat)));
    writeWord(out, layout->pixelFlags);
    writeWord(out, layout->fourCC);
    writeWord(out, layout->bitCount);
    for (uint32_t mask : layout->masks) {
        writeWord(out, mask);
    }
    writeWord(out, caps);
    writeWord(out, caps2);
    for (int i = 0; i < 3; ++i) {
        writeWord(out, 0);  // caps3, caps4 and the reserved word
    }
}

void writeDdsHeader(core::OutputStream& out, uint32_t format, int width, int height, int levelCount) {
    writeDdsHeader(out, DdsTextureShape{DDS_TYPE_2D, format, width, height, 1, levelCount});
}

} // namespace engine
