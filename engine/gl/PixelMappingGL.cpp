/*
 * Converts rectangles and pixel coordinates measured from the top left into GL's bottom-up window
 * and clip space. The rectangle functions share one flip of y, worked in 64 bits so that extreme
 * coordinates saturate instead of overflowing.
 */
#include "PixelMappingGL.h"

#include <climits>
#include <cstdint>

namespace engine {

namespace {

// Returns b - a when it is above 0 (without overflowing), else 0.
int extent(int a, int b) {
    const int64_t d = static_cast<int64_t>(b) - a;
    return d > 0 ? (d > INT_MAX ? INT_MAX : static_cast<int>(d)) : 0;
}

// Returns renderHeight - y, held within the range of an int.
int fromBottom(int renderHeight, int64_t y) {
    const int64_t row = static_cast<int64_t>(renderHeight) - y;
    return row > INT_MAX ? INT_MAX : (row < INT_MIN ? INT_MIN : static_cast<int>(row));
}

} // namespace

WindowRectGL viewportRectGL(int x, int y, int width, int height, int renderHeight) {
    // The bottom edge becomes the GL origin: y 10 and height 20 in a target of 100 rows give 70.
    return WindowRectGL{x, fromBottom(renderHeight, static_cast<int64_t>(height) + y), width, height};
}

WindowRectGL scissorRectGL(int x0, int y0, int x1, int y1, int renderHeight) {
    return WindowRectGL{x0, fromBottom(renderHeight, y1), extent(x0, x1), extent(y0, y1)};
}

core::Mat4 pixelMatrixGL(int width, int height, bool pixelCentres) {
    const float w = static_cast<float>(width > 0 ? width : 1);
    const float h = static_cast<float>(height > 0 ? height : 1);
    // Half a pixel is 1 / w in clip space: for w = 4, x = 0 lands at -0.75, the centre of the
    // first column.
    const core::Vec4 origin = pixelCentres ? core::Vec4(1.0f / w - 1.0f, 1.0f - 1.0f / h, 0.0f, 1.0f)
                                           : core::Vec4(-1.0f, 1.0f, 0.0f, 1.0f);
    return core::Mat4(core::Vec4(2.0f / w, 0.0f, 0.0f, 0.0f), core::Vec4(0.0f, -2.0f / h, 0.0f, 0.0f),
                      core::Vec4(0.0f, 0.0f, 1.0f, 0.0f), origin);
}

} // namespace engine
