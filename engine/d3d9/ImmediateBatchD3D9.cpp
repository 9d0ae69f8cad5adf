/*
 * Works out matrices, piece sizes and line corners as plain numbers, without touching a device,
 * for the immediate-mode drawing code to upload.
 */
#include "ImmediateBatchD3D9.h"

#include <cmath>

namespace engine {

core::Mat4 pixelProjectionD3D9(int width, int height, bool halfPixel) {
    const float w = static_cast<float>(width > 0 ? width : 1);
    const float h = static_cast<float>(height > 0 ? height : 1);
    // A pixel spans 2 / w of clip space, so 1 / w is half a pixel: at width 800, x = 0 maps to -1
    // - 1/800.
    const core::Vec4 origin = halfPixel ? core::Vec4(-1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.0f, 1.0f)
                                        : core::Vec4(-1.0f, 1.0f, 0.0f, 1.0f);
    return core::Mat4(core::Vec4(2.0f / w, 0.0f, 0.0f, 0.0f), core::Vec4(0.0f, -2.0f / h, 0.0f, 0.0f),
                      core::Vec4(0.0f, 0.0f, 1.0f, 0.0f), origin);
}

int primitivesPerPiece(int shape) {
    const int perPrimitive = shape + 1;
    // With 24-byte vertices, a quad takes 96 bytes and 10922 fit; a triangle takes 72 and 14563
    // fit.
    const int fit = IMMEDIATE_RING_BYTES / (perPrimitive * static_cast<int>(sizeof(ImmediateMode::Vertex)));
    return shape == BATCH_QUADS && fit > IMMEDIATE_MAX_QUADS ? IMMEDIATE_MAX_QUADS : fit;
}

void lineQuadD3D9(const ImmediateMode::Vertex& a, const ImmediateMode::Vertex& b, float width,
                  LineVertexD3D9 out[4]) {
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero length skips the division and leaves both offsets zero.
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    }
    // For a = (10, 5), b = (20, 5) and width 2, half is 2, t is (2, 0) and n is (0, -2), so the
    // corners are (8, 3), (22, 3), (22, 7) and (8, 7).
    const float half = width * 0.5f + 1.0f;
    const float tx = half * dx;
    const float ty = half * dy;
    const float nx = half * dy;
    const float ny = -half * dx;
    const float corners[4][2] = {{a.x + nx - tx, a.y + ny - ty},
                                 {b.x + nx + tx, b.y + ny + ty},
                                 {b.x - nx + tx, b.y - ny + ty},
                                 {a.x - nx - tx, a.y - ny - ty}};
    const uint32_t colourA = packedColourD3D9(a.colour);
    const uint32_t colourB = packedColourD3D9(b.colour);
    for (int i = 0; i < 4; ++i) {
        out[i].corner[0] = corners[i][0];
        out[i].corner[1] = corners[i][1];
        out[i].from[0] = a.x;
        out[i].from[1] = a.y;
        out[i].to[0] = b.x;
        out[i].to[1] = b.y;
        out[i].colour = i == 1 || i == 2 ? colourB : colourA;
    }
}

} // namespace engine
