#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Returns an uncompressed true-colour TGA file. pixels holds width by height pixels,
// rows from the top down, each 4 bytes blue, green, red, alpha (bitsPerPixel 32) or 3
// bytes blue, green, red (24). The rows are stored from the top down when topDown is
// set, else from the bottom up (the format's default origin).
inline std::string tgaFile(int width, int height, int bitsPerPixel, const std::string& pixels, bool topDown = true) {
    const int pixelBytes = bitsPerPixel / 8;
    const uint8_t header[18] = {
        0, 0, 2,           // no id, no colour map, uncompressed true colour
        0, 0, 0, 0, 0,     // colour map specification
        0, 0, 0, 0,        // x and y origin
        static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
        static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
        static_cast<uint8_t>(bitsPerPixel),
        // alpha bits, and bit 5 for rows stored from the top
        static_cast<uint8_t>((bitsPerPixel == 32 ? 8 : 0) | (topDown ? 0x20 : 0)),
    };
    std::string file(reinterpret_cast<const char*>(header), sizeof header);
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    for (int row = 0; row < height; ++row) {
        const int source = topDown ? row : height - 1 - row;
        file += pixels.substr(static_cast<size_t>(source) * rowBytes, rowBytes);
    }
    return file;
}

// Returns a 32-bit TGA file of one colour, given as blue, green, red, alpha.
inline std::string solidTgaFile(int width, int height, const uint8_t bgra[4]) {
    std::string pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        pixels.append(reinterpret_cast<const char*>(bgra), 4);
    }
    return tgaFile(width, height, 32, pixels);
}

} // namespace testing_support
