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

// Returns the brightness of a pixel (the sum of its colour bytes, 0 to 765).
inline int brightnessAt(const core::Image& image, int x, int y) {
    uint8_t p[4];
    image.getPixel(x, y, p);
    return p[0] + p[1] + p[2];
}

// Returns an image with every pixel made opaque, as a window shows it.
inline core::Image opaque(core::Image image) {
    for (int i = 0; i < image.getWidth() * image.getHeight(); ++i) {
        image.getPixels()[4 * i + 3] = 255;
    }
    return image;
}

} // namespace testing_support
