/*
 * Tells whether a box is finite; one NaN or infinity in either corner fails it.
 */
#include "SpatialDS.h"

#include <cmath>

namespace engine {

bool isFiniteBox(const core::Aabb& box) {
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
           std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

} // namespace engine
