#pragma once

#include <cstdint>
#include <string>
#include <vector>

// DDS files for tests, written byte by byte from the header fields that readers look at.

namespace testing_support {

// Returns a four-character code as a little-endian word.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// The header fields of a DDS file; the defaults make a 4 by 4 "DXT1" file of one level.
struct DdsHeaderFields {
    uint32_t magic = fourCC("DDS ");
    uint32_t headerSize = 124;
    uint32_t flags = 0x1007;  // caps, height, width, pixel format
    uint32_t height = 4;
    uint32_t width = 4;
    uint32_t mipMapCount = 0;
    uint32_t pixelFlags = 0x4;
    uint32_t code = fourCC("DXT1");
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t caps2 = 0;

    // Sets the mip-map count and the flag that makes it valid.
    DdsHeaderFields& levels(uint32_t count) {
        mipMapCount = count;
        flags |= 0x20000;
        return *this;
    }
    // Sets the size of level 0.
    DdsHeaderFields& size(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        return *this;
    }
    // Makes the pixel format a four-character code.
    DdsHeaderFields& compressed(uint32_t fourCharacterCode) {
        pixelFlags = 0x4;
        code = fourCharacterCode;
        return *this;
    }
    // Makes the pixel format uncompressed RGB with a bit count and masks.
    DdsHeaderFields& rgb(uint32_t bits = 32, uint32_t red = 0x00FF0000u, uint32_t green = 0x0000FF00u,
                         uint32_t blue = 0x000000FFu, uint32_t alpha = 0xFF000000u) {
        pixelFlags = 0x40;
        code = 0;
        bitCount = bits;
        masks[0] = red;
        masks[1] = green;
        masks[2] = blue;
        masks[3] = alpha;
        return *this;
    }
};

// Appends a little-endian 32-bit word.
inline void appendWord(std::string& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>(word >> (8 * i)));
    }
}

// Returns the magic and the 124 header bytes.
inline std::string ddsHeader(const DdsHeaderFields& fields) {
    std::string bytes;
    appendWord(bytes, fields.magic);
    appendWord(bytes, fields.headerSize);
    appendWord(bytes, fields.flags);
    appendWord(bytes, fields.height);
    appendWord(bytes, fields.width);
    appendWord(bytes, 0);  // pitch or linear size
    appendWord(bytes, 1);  // depth
    appendWord(bytes, fields.mipMapCount);
    for (int i = 0; i < 11; ++i) {
        appendWord(bytes, 0);
    }
    appendWord(bytes, 32);  // pixel-format size
    appendWord(bytes, fields.pixelFlags);
    appendWord(bytes, fields.code);
    appendWord(bytes, fields.bitCount);
    for (uint32_t mask : fields.masks) {
        appendWord(bytes, mask);
    }
    appendWord(bytes, 0x1000);  // caps: texture
    appendWord(bytes, fields.caps2);
    appendWord(bytes, 0);
    appendWord(bytes, 0);
    appendWord(bytes, 0);
    return bytes;
}

// Returns the bytes of level i in ddsFile: its size in copies of the byte 'a' + i.
inline std::string levelBytes(int level, size_t size) { return std::string(size, static_cast<char>('a' + level)); }

// Returns a whole file: the header and, after it, each level's bytes (levelBytes).
inline std::string ddsFile(const DdsHeaderFields& fields, const std::vector<size_t>& levelSizes) {
    std::string bytes = ddsHeader(fields);
    for (size_t i = 0; i < levelSizes.size(); ++i) {
        bytes += levelBytes(static_cast<int>(i), levelSizes[i]);
    }
    return bytes;
}

// Returns the sizes of a full "DXT1" level chain of a square of side pixels and levels levels.
inline std::vector<size_t> dxt1Levels(uint32_t side, int levels) {
    std::vector<size_t> sizes;
    for (int i = 0; i < levels; ++i) {
        const uint32_t blocks = (side + 3) / 4;
        sizes.push_back(static_cast<size_t>(blocks) * blocks * 8);
        side = side / 2 > 1 ? side / 2 : 1;
    }
    return sizes;
}

} // namespace testing_support
