/*
 * Opens a DDS file, validates its header and works out where each mip level of the first image
 * lies, so that pixel data can be read later on request. The constructor does all the checking: it
 * settles the type and format, then walks the levels from largest to smallest, recording offset
 * and size. The accessors and readLevel rely on those two tables and only check the level number.
 * The stream stays open for the reader's lifetime, because level data is fetched from it on
 * demand.
 */
#include "DdsFile.h"

#include "core/src/Exception.h"
#include "core/src/Stream.h"

#include <cstring>
#include <limits>

namespace engine {

namespace {

// The first character goes into the lowest byte, so the file's first four bytes read as a
// little-endian word compare equal to this.
const uint32_t DDS_MAGIC = makeFourCC('D', 'D', 'S', ' ');
const uint32_t DDS_HEADER_SIZE = 124;
const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDPF_FOURCC = 0x4;
const uint32_t DDPF_RGB = 0x40;
const uint32_t DDSCAPS2_CUBEMAP = 0x200;
const uint32_t DDSCAPS2_VOLUME = 0x200000;
const uint32_t FOURCC_DX10 = makeFourCC('D', 'X', '1', '0');

bool isDxtFormat(uint32_t code) {
    return code == DDS_FORMAT_DXT1 || code == DDS_FORMAT_DXT2 || code == DDS_FORMAT_DXT3 ||
           code == DDS_FORMAT_DXT4 || code == DDS_FORMAT_DXT5;
}

// Returns units times bytesPerUnit, or the largest value when that does not fit (no
// file is that long, so the size check refuses it).
uint64_t bytesOf(uint64_t units, uint64_t bytesPerUnit) {
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    return units > most / bytesPerUnit ? most : units * bytesPerUnit;
}

} // namespace

uint32_t DDSHeader::getMipMapCount() const {
    if (!(flags & DDSD_MIPMAPCOUNT)) {
        return 1;
    }
    // Writers that set the flag with a count of 0 still store the main image.
    return mipMapCount > 0 ? mipMapCount : 1;
}

uint64_t DdsFile::computeLevelSize(uint32_t format, uint32_t width, uint32_t height) {
    switch (format) {
    case DDS_FORMAT_A8R8G8B8:
    case DDS_FORMAT_X8R8G8B8:
        return bytesOf(static_cast<uint64_t>(width) * height, 4);
    case DDS_FORMAT_DXT1:
        // Compressed formats store whole 4x4 blocks, so each side is rounded up: 5x5 DXT1 takes 2
        // * 2 blocks of 8 bytes, 32 in all, and a 1x1 level still takes one block. Widening to 64
        // bits before adding 3 keeps the sum from wrapping.
        return bytesOf((static_cast<uint64_t>(width) + 3) / 4 * ((static_cast<uint64_t>(height) + 3) / 4), 8);
    case DDS_FORMAT_DXT2:
    case DDS_FORMAT_DXT3:
    case DDS_FORMAT_DXT4:
    case DDS_FORMAT_DXT5:
        return bytesOf((static_cast<uint64_t>(width) + 3) / 4 * ((static_cast<uint64_t>(height) + 3) / 4), 16);
    default:
        throw core::Exception("Could not determine DDS texture surface size");
    }
}

// A throw from any check below leaves no reader behind; the already built m_stream member is
// destroyed and frees the stream.
DdsFile::DdsFile(const char* fileName)
    : m_stream(new core::FileInputStream(fileName, core::BYTE_ORDER_LITTLE_ENDIAN)), m_type(DDS_TYPE_2D),
      m_format(DDS_FORMAT_NONE), m_levelCount(0) {
    memset(&m_header, 0, sizeof m_header);
    memset(m_levelOffsets, 0, sizeof m_levelOffsets);
    memset(m_levelSizes, 0, sizeof m_levelSizes);

    uint32_t magic;
    m_stream->readInt(&magic);
    if (magic != DDS_MAGIC) {
        throw core::Exception("Not a valid DDS file: %s", fileName);
    }
    // The header is read word by word in the file's byte order, whatever the machine's.
    uint32_t* words = reinterpret_cast<uint32_t*>(&m_header);
    // The header is 31 words with no padding, so the order of the struct's members is the file
    // layout and must not change.
    for (size_t i = 0; i < sizeof m_header / sizeof(uint32_t); ++i) {
        m_stream->readInt(&words[i]);
    }
    if (m_header.size != DDS_HEADER_SIZE) {
        throw core::Exception("Invalid DDS header size: %s", fileName);
    }
    const DDSPixelFormat& pixelFormat = m_header.pixelFormat;
    // DX10 is not a DXT code and would be refused below anyway; testing it first gives it a
    // message of its own.
    if ((pixelFormat.flags & DDPF_FOURCC) && pixelFormat.fourCC == FOURCC_DX10) {
        throw core::Exception("Unsupported DX10 DDS file: %s", fileName);
    }

    if (m_header.caps2 & DDSCAPS2_CUBEMAP) {
        m_type = DDS_TYPE_CUBE;
    } else if (m_header.caps2 & DDSCAPS2_VOLUME) {
        m_type = DDS_TYPE_VOLUME;
    }

    // With neither flag set the format stays DDS_FORMAT_NONE, and computeLevelSize throws for it
    // at level 0. An accepted four-character code is stored unchanged, since the DXT values of
    // DdsFormat are those codes.
    if (pixelFormat.flags & DDPF_FOURCC) {
        if (!isDxtFormat(pixelFormat.fourCC)) {
            throw core::Exception("Unknown four-cc DDS format 0x%08x in file %s", pixelFormat.fourCC, fileName);
        }
        m_format = pixelFormat.fourCC;
    } else if (pixelFormat.flags & DDPF_RGB) {
        // Only one layout passes: blue in the lowest byte, then green, red and alpha.
        if (pixelFormat.rgbBitCount != 32 || pixelFormat.redMask != 0x00FF0000u ||
            pixelFormat.greenMask != 0x0000FF00u || pixelFormat.blueMask != 0x000000FFu ||
            pixelFormat.alphaMask != 0xFF000000u) {
            throw core::Exception("Unknown uncompressed DDS pixel format in file %s", fileName);
        }
        m_format = DDS_FORMAT_A8R8G8B8;
    }

    // Sizes beyond the int range cannot be textures and would turn negative in the
    // int interfaces; a zero side is no image at all.
    const uint32_t largestSide = static_cast<uint32_t>(std::numeric_limits<int>::max());
    if (m_header.width == 0 || m_header.height == 0 || m_header.width > largestSide ||
        m_header.height > largestSide) {
        throw core::Exception("Invalid DDS texture size %ux%u in file %s", m_header.width, m_header.height, fileName);
    }
    const uint32_t levelCount = m_header.getMipMapCount();
    // Compared while still unsigned, so a huge count cannot turn negative and slip past; the limit
    // is also the length of the two level tables.
    if (levelCount > static_cast<uint32_t>(MAX_LEVELS)) {
        throw core::Exception("Too many mip-map levels (%u) in DDS file %s", levelCount, fileName);
    }
    m_levelCount = static_cast<int>(levelCount);

    // Every level must lie inside the file, so that reading one never runs past its end
    // and no caller allocates for data that is not there.
    const uint64_t fileLength = static_cast<uint64_t>(m_stream->tell()) + m_stream->availableBytes();
    // The magic and header take 4 + 124 bytes, so level 0 starts at 128. For a 256x256 DXT1 file
    // it takes 64 * 64 * 8 = 32768 bytes, which puts level 1 at 32896.
    uint64_t position = static_cast<uint64_t>(m_stream->tell());
    uint32_t width = m_header.width;
    uint32_t height = m_header.height;
    for (int i = 0; i < m_levelCount; ++i) {
        const uint64_t size = computeLevelSize(m_format, width, height);
        // The position never passes fileLength, so the subtraction cannot wrap, whereas position +
        // size could when bytesOf returns its largest value.
        if (size > fileLength - position) {
            throw core::Exception("DDS file %s is too short for its level %d", fileName, i);
        }
        m_levelOffsets[i] = static_cast<int>(position);
        m_levelSizes[i] = static_cast<int>(size);
        position += size;
        // Each side halves, rounding down, but stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
        width = width / 2 > 1 ? width / 2 : 1;
        height = height / 2 > 1 ? height / 2 : 1;
    }
}

DdsFile::~DdsFile() = default;

// Tests against the file's own level count, not MAX_LEVELS, because table entries past that count
// are just zeros.
void DdsFile::checkLevel(int level) const {
    if (level < 0 || level >= m_levelCount) {
        throw core::Exception("DDS file %s has no level %d", m_stream->getFilename(), level);
    }
}

int DdsFile::getLevelOffset(int level) const {
    checkLevel(level);
    return m_levelOffsets[level];
}

int DdsFile::getLevelSize(int level) const {
    checkLevel(level);
    return m_levelSizes[level];
}

// Seeks from the start of the file each time, so levels can be read in any order and more than
// once.
void DdsFile::readLevel(int level, void* buffer) {
    checkLevel(level);
    m_stream->seek(m_levelOffsets[level]);
    m_stream->readBytes(buffer, m_levelSizes[level]);
}

} // namespace engine
