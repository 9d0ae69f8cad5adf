#pragma once

#include <cstdint>

namespace engine {

// A colour of four bytes in the order red, green, blue, alpha, as the renderer's clear
// colour, full-screen clears, immediate-mode vertices and debug drawing take it.
struct Color {
    uint8_t r, g, b, a;

    // Makes transparent black.
    constexpr Color() : r(0), g(0), b(0), a(0) {}
    // Makes the colour from its four bytes.
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : r(red), g(green), b(blue), a(alpha) {}

    // Returns the colour held by a 32-bit colour word: red in the lowest byte, alpha in
    // the highest (the word's bytes in memory on the little-endian targets).
    static constexpr Color fromWord(uint32_t word) {
        return Color(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                     static_cast<uint8_t>(word >> 24));
    }

    friend constexpr bool operator==(const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend constexpr bool operator!=(const Color& x, const Color& y) { return !(x == y); }
};

static_assert(sizeof(Color) == 4, "Color is handed on as four packed bytes");

} // namespace engine
