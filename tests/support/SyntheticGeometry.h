#pragma once

// Geometry buffers made without a renderer, for testing the screen-space passes alone:
// each pixel centre's view ray is cast against a few view-space planes, and the nearest
// hit gives the texel the geometry pass would write (the view-space normal, facing the
// eye, and the view depth); pixels that hit nothing are all zero.

#include "engine/Camera.h"

#include "core/src/Vec2.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"

#include <vector>

namespace testing_support {

// The points p of view space with dot(normal, p) = offset.
struct ViewPlane {
    core::Vec3 normal;
    float offset;
};

// Returns width x height texels (top row first) of the planes as a camera sees them.
inline std::vector<core::Vec4> castGeometry(engine::Camera& camera, int width, int height,
                                            const std::vector<ViewPlane>& planes) {
    std::vector<core::Vec4> texels(static_cast<size_t>(width * height), core::Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const core::Ray ray = camera.getViewRay(core::Vec2((x + 0.5f) / width, (y + 0.5f) / height));
            float nearest = 1e30f;
            for (const ViewPlane& plane : planes) {
                const float along = core::dot(plane.normal, ray.direction);
                if (along == 0.0f) {
                    continue;
                }
                const float t = (plane.offset - core::dot(plane.normal, ray.origin)) / along;
                if (t > 0.0f && t < nearest) {
                    nearest = t;
                    const core::Vec3 n = along < 0.0f ? plane.normal : -plane.normal;
                    texels[static_cast<size_t>(y * width + x)] = core::Vec4(n.x, n.y, n.z, ray.pointAt(t).z);
                }
            }
        }
    }
    return texels;
}

} // namespace testing_support
