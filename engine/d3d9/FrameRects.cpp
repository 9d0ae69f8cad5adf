#include "FrameRects.h"

namespace engine {

namespace {

// Clips one axis: the image span [origin, origin + size) against [0, limit).
void clipAxis(int limit, int origin, int size, int& source, int& image, int& length) {
    int first = origin > 0 ? origin : 0;
    // In 64 bits, so that an origin near the integer limits cannot overflow.
    const long long end = static_cast<long long>(origin) + (size > 0 ? size : 0);
    const int last = end < limit ? static_cast<int>(end) : limit;
    if (limit <= 0 || last <= first) {
        source = 0;
        image = 0;
        length = 0;
        return;
    }
    source = first;
    image = first - origin;
    length = last - first;
}

} // namespace

ScreenCopy clipScreenCopy(int surfaceWidth, int surfaceHeight, int originX, int originY, int imageWidth,
                          int imageHeight) {
    ScreenCopy copy;
    clipAxis(surfaceWidth, originX, imageWidth, copy.sourceX, copy.imageX, copy.width);
    clipAxis(surfaceHeight, originY, imageHeight, copy.sourceY, copy.imageY, copy.height);
    if (copy.width == 0 || copy.height == 0) {
        copy.width = 0;
        copy.height = 0;
    }
    return copy;
}

PresentRects presentRectsOf(bool windowed, int viewportWidth, int viewportHeight, int width, int height) {
    if (viewportWidth != width && viewportHeight != height) {
        // Never more than the back buffer holds.
        const int w = viewportWidth < width ? viewportWidth : width;
        const int h = viewportHeight < height ? viewportHeight : height;
        return PresentRects{true, false, w > 0 ? w : 0, h > 0 ? h : 0, 0, 0};
    }
    if (windowed) {
        return PresentRects{true, true, width, height, width, height};
    }
    return PresentRects{false, false, 0, 0, 0, 0};
}

} // namespace engine
