/*
 * Bounds a transformed box by its corners.
 */
#include "Aabb.h"

#include "Mat4x3.h"

namespace core {

Aabb transformAabb(const Aabb& box, const Mat4x3& m) {
    const Vec3 first = box.min * m;
    // Starting from a real corner keeps the default box's origin out of the result.
    Aabb result(first, first);
    for (int corner = 1; corner < 8; ++corner) {
        const Vec3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                     (corner & 4) ? box.max.z : box.min.z);
        result.merge(p * m);
    }
    return result;
}

} // namespace core
