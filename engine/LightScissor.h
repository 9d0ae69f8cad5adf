#pragma once

#include "core/src/Mat4.h"
#include "core/src/Vec3.h"

namespace engine {

// The part of a viewport that a light's sphere can reach, in pixels from the viewport's
// bottom-left corner (y upward): columns left to right - 1, rows low to high - 1.
struct LightScissor {
    int left;
    int right;
    int low;
    int high;
    // The rectangle's area; 0 when the sphere reaches no pixel of the viewport.
    int area;
};

// Returns the rectangle that the sphere of a radius around a view-space position covers
// in a viewport of a size, bounded by the sphere's tangent planes through the camera's
// x and y axes (the projection's focal lengths come from its inverse). A sphere around
// the camera covers the whole viewport; both renderers use it to limit point lights.
LightScissor computeLightScissor(const core::Mat4& inverseProjection, const core::Vec3& viewPosition, float radius,
                                 int viewportWidth, int viewportHeight);

} // namespace engine
