#pragma once

#include "core/src/FileInputStream.h"

#include <cstdint>
#include <memory>

namespace engine {

// The pixel format record inside a DDS header.
struct DDSPixelFormat {
    uint32_t size;
    uint32_t flags;
    uint32_t fourCC;
    uint32_t rgbBitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
};

// The 124-byte header of a DDS file, as read (the words after the magic).
struct DDSHeader {
    uint32_t size;
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitchOrLinearSize;
    uint32_t depth;
    uint32_t mipMapCount;
    uint32_t reserved1[11];
    DDSPixelFormat pixelFormat;
    uint32_t caps;
    uint32_t caps2;
    uint32_t caps3;
    uint32_t caps4;
    uint32_t reserved2;

    // Returns the number of levels: the mip-map count when the header says it is valid
    // (at least 1, since a file always holds its main image), otherwise 1.
    uint32_t getMipMapCount() const;
};

static_assert(sizeof(DDSHeader) == 124, "the DDS header is 124 bytes");

// The texture types of a DDS file.
enum DdsTextureType {
    DDS_TYPE_2D = 3,
    DDS_TYPE_VOLUME = 4,
    DDS_TYPE_CUBE = 5,
};

// Returns a four-character code as a little-endian 32-bit number.
constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// The pixel formats of a DDS file: Direct3D 9 format numbers for 32-bit pixels, the
// four-character codes for the block-compressed ones.
enum DdsFormat : uint32_t {
    DDS_FORMAT_NONE = 0,
    DDS_FORMAT_A8R8G8B8 = 21,
    DDS_FORMAT_X8R8G8B8 = 22,
    DDS_FORMAT_DXT1 = makeFourCC('D', 'X', 'T', '1'),
    DDS_FORMAT_DXT2 = makeFourCC('D', 'X', 'T', '2'),
    DDS_FORMAT_DXT3 = makeFourCC('D', 'X', 'T', '3'),
    DDS_FORMAT_DXT4 = makeFourCC('D', 'X', 'T', '4'),
    DDS_FORMAT_DXT5 = makeFourCC('D', 'X', 'T', '5'),
};

// A reader of a DDS file, open while one texture loads: it checks the header and lays
// out the levels of the first face or slice (level 0 the largest, each right after the
// previous), all of which must lie inside the file. Every failure is a core::Exception.
class DdsFile {
public:
    static constexpr int MAX_LEVELS = 16;

    // Opens a file of the virtual file system and reads and checks its header.
    explicit DdsFile(const char* fileName);
    // Closes the file.
    ~DdsFile();
    DdsFile(const DdsFile&) = delete;
    DdsFile& operator=(const DdsFile&) = delete;

    // Returns the header as read.
    const DDSHeader& getHeader() const { return m_header; }
    // Returns the file name the reader was opened with.
    const char* getFilename() const { return m_stream->getFilename(); }
    // Returns one of the DDS_TYPE_ values.
    int getType() const { return m_type; }
    // Returns one of the DDS_FORMAT_ values.
    uint32_t getFormat() const { return m_format; }
    // Returns the width and height of level 0 in pixels.
    int getWidth() const { return static_cast<int>(m_header.width); }
    int getHeight() const { return static_cast<int>(m_header.height); }
    // Returns the number of levels (1 to MAX_LEVELS).
    int getLevelCount() const { return m_levelCount; }
    // Returns a level's position from the start of the file; throws for a level that
    // the file does not have.
    int getLevelOffset(int level) const;
    // Returns a level's size in bytes; throws for a level that the file does not have.
    int getLevelSize(int level) const;
    // Reads a level into a buffer of at least getLevelSize bytes.
    void readLevel(int level, void* buffer);

    // Returns the bytes of one level of a format at a size; throws core::Exception
    // "Could not determine DDS texture surface size" for a format without a rule.
    static uint64_t computeLevelSize(uint32_t format, uint32_t width, uint32_t height);

private:
    // Throws unless the file has the level.
    void checkLevel(int level) const;

    std::unique_ptr<core::FileInputStream> m_stream;
    DDSHeader m_header;
    int m_type;
    uint32_t m_format;
    int m_levelCount;
    int m_levelOffsets[MAX_LEVELS];
    int m_levelSizes[MAX_LEVELS];
};

} // namespace engine
