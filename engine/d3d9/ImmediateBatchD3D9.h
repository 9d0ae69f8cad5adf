#pragma once

#include "engine/ImmediateMode.h"

#include "core/src/Mat4.h"

#include <cstdint>

namespace engine {

// The arithmetic of the Direct3D 9 immediate-mode back end, apart from the device: the
// pixel projection, how batches are cut to fit the dynamic vertex ring, the packed
// colours and the quads of antialiased lines.

// The bytes of the dynamic vertex ring that every batch piece must fit.
constexpr int IMMEDIATE_RING_BYTES = 1048576;
// The most quads one piece draws, whatever the ring would hold.
constexpr int IMMEDIATE_MAX_QUADS = 10922;
// The bytes of one vertex of an antialiased line.
constexpr int LINE_VERTEX_BYTES = 28;
// The most antialiased lines (four vertices each) one piece holds.
constexpr int IMMEDIATE_MAX_LINES = IMMEDIATE_RING_BYTES / (4 * LINE_VERTEX_BYTES);

// The shapes of a batch: one, two, three or four vertices a primitive.
enum BatchShapeD3D9 { BATCH_POINTS = 0, BATCH_LINES = 1, BATCH_TRIANGLES = 2, BATCH_QUADS = 3 };

// Returns the matrix from pixels of a width by height area (origin top left, y down) to
// clip space, as a row-vector matrix. With halfPixel the area moves half a pixel left
// and up, so that the corners of filled shapes fall between pixel centres (points and
// lines keep integer coordinates on centres). Sizes below 1 count as 1.
core::Mat4 pixelProjectionD3D9(int width, int height, bool halfPixel);

// Returns the most primitives of a shape that one piece of a batch draws.
int primitivesPerPiece(int shape);

// Returns a colour as Direct3D packs it: alpha, red, green, blue from the high byte down.
inline uint32_t packedColourD3D9(Color c) {
    return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 |
           c.b;
}

// One vertex of an antialiased line: its quad corner, the line's two end points (all in
// pixels) and the packed colour of the end it belongs to.
struct LineVertexD3D9 {
    float corner[2];
    float from[2];
    float to[2];
    uint32_t colour;
};
static_assert(sizeof(LineVertexD3D9) == LINE_VERTEX_BYTES, "line vertices are written as the layout reads them");

// Writes the quad that covers a line from a to b of a width with a pixel to spare all
// round (a + n - t, b + n + t, b - n + t, a - n - t, t along the line and n across it,
// both half the width plus one long); the corners at a take a's colour, those at b b's.
// A line of no length gives four coinciding corners.
void lineQuadD3D9(const ImmediateMode::Vertex& a, const ImmediateMode::Vertex& b, float width,
                  LineVertexD3D9 out[4]);

} // namespace engine
