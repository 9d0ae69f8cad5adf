#pragma once

// Reading the colours of a frame's pixels in tests.

#include "core/src/Image.h"

#include <cstdint>
#include <vector>

namespace testing_support {

// A colour as red, green, blue, alpha.
typedef std::vector<uint8_t> Rgba;

// Returns the colour of an image's pixel.
inline Rgba pixelAt(const core::Image& image, int x, int y) {
    uint8_t rgba[4];
    image.getPixel(x, y, rgba);
    return Rgba(rgba, rgba + 4);
}

} // namespace testing_support
