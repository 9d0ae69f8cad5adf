#pragma once

#include "core/src/Mat4.h"

namespace engine {

// A rectangle in GL window coordinates: x from the left, y from the bottom row.
struct WindowRectGL {
    int x;
    int y;
    int width;
    int height;
};

// Returns the GL viewport of a rectangle given from the top left of a target renderHeight
// pixels tall (GL counts rows from the bottom).
WindowRectGL viewportRectGL(int x, int y, int width, int height, int renderHeight);
// Returns the GL scissor box of a clip rectangle (x0, y0)-(x1, y1) from the top left of a
// target renderHeight pixels tall. The right and bottom edges are exclusive, as the
// clip of a whole viewport is (0, 0, width, height); an inverted or empty rectangle gives
// a box of no pixels.
WindowRectGL scissorRectGL(int x0, int y0, int x1, int y1, int renderHeight);
// Returns the matrix from pixels of a width by height viewport (origin top left, y down)
// to clip space, as a row-vector matrix. With pixelCentres, integer coordinates land on
// the centres of pixels instead of their corners (for points and lines, which GL lights
// by the pixel their centre is in). Sizes below 1 count as 1.
core::Mat4 pixelMatrixGL(int width, int height, bool pixelCentres);

} // namespace engine
