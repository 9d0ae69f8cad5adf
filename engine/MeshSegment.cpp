/*
 * Tells how many indices one primitive of a type uses, with 0 marking an unknown type.
 */
#include "MeshSegment.h"

namespace engine {

int indicesPerPrimitive(int primitiveType) {
    switch (primitiveType) {
    case PRIMITIVE_POINTS:
        return 1;
    case PRIMITIVE_LINES:
        return 2;
    case PRIMITIVE_TRIANGLES:
        return 3;
    case PRIMITIVE_QUADS:
        return 4;
    default:
        return 0;
    }
}

} // namespace engine
