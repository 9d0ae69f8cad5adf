#pragma once

namespace engine {

// The rectangles of a frame's screenshot and presentation, apart from the device.

// The part of an image that a copy from a surface can fill: width by height pixels
// read from (sourceX, sourceY) of the surface into (imageX, imageY) of the image.
// Empty (width or height 0) when nothing overlaps.
struct ScreenCopy {
    int sourceX;
    int sourceY;
    int imageX;
    int imageY;
    int width;
    int height;
};

// Returns the copy of an image of imageWidth by imageHeight pixels whose top left lies
// at (originX, originY) of a surface of surfaceWidth by surfaceHeight: only what lies
// inside both, so that a window partly off the screen gives a clipped copy.
ScreenCopy clipScreenCopy(int surfaceWidth, int surfaceHeight, int originX, int originY, int imageWidth,
                          int imageHeight);

// How a frame is presented: without rectangles (the whole back buffer to the whole
// window), with a source rectangle only, or with both.
struct PresentRects {
    bool useSource;
    bool useDestination;
    int sourceWidth;  // rectangles start at (0, 0)
    int sourceHeight;
    int destinationWidth;
    int destinationHeight;
};

// Returns how the device's back buffer is presented for a viewport size in a
// configured size: a viewport that differs in both directions is presented alone
// (within the back buffer), stretched to the window; otherwise windowed frames give the configured size for both
// rectangles and full-screen frames none.
PresentRects presentRectsOf(bool windowed, int viewportWidth, int viewportHeight, int width, int height);

} // namespace engine
