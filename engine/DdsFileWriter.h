#pragma once

#include <cstdint>

namespace core {
class OutputStream;
}

namespace engine {

// How the texels of a Direct3D 9 format lie in a DDS file: the pixel-format record of
// its header and the size of its blocks of texels (1 by 1 for plain pixels, 4 by 4 for
// the DXT formats, 2 by 1 for the packed YUV ones).
struct DdsFormatLayout {
    uint32_t format;      // the Direct3D 9 format number
    uint32_t pixelFlags;  // the header's pixel-format flags
    uint32_t fourCC;      // the code, or for formats that masks cannot describe the format number
    uint32_t bitCount;
    uint32_t masks[4];  // red, green, blue, alpha
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blockBytes;
};

// Returns the layout of a Direct3D 9 format (the numbers that DdsFormat shares), or null
// for a format that is not written (palettes, depth and stencil, vertex data).
const DdsFormatLayout* findDdsFormatLayout(uint32_t format);

// Returns the bytes of one row of blocks of a level and the number of such rows.
void getDdsRows(const DdsFormatLayout& layout, uint32_t width, uint32_t height, uint64_t& rowBytes, uint64_t& rows);

// Returns the bytes of one face or slice of a level.
uint64_t getDdsSurfaceSize(const DdsFormatLayout& layout, uint32_t width, uint32_t height);

// What a DDS file holds: its type (a DDS_TYPE_ value), Direct3D 9 format, level-0 size
// (the depth read for volumes only) and number of levels.
struct DdsTextureShape {
    int type;
    uint32_t format;
    int width;
    int height;
    int depth;
    int levelCount;
};

// Writes the magic and header of a DDS file of a shape, as the platform's save routine
// lays it out; the caller then writes the texels: a 2-D file's levels largest first;
// a cube's six faces in the order +X, -X, +Y, -Y, +Z, -Z, each with all its levels; a
// volume's levels, each its slices in turn. Throws core::Exception for a format without
// a layout, a size below 1, a cube that is not square or a level count outside 1 to
// DdsFile::MAX_LEVELS.
void writeDdsHeader(core::OutputStream& out, const DdsTextureShape& shape);

// Writes the header of a 2-D file of a format, a level-0 size and a level count.
void writeDdsHeader(core::OutputStream& out, uint32_t format, int width, int height, int levelCount);

} // namespace engine
