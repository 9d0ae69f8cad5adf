#pragma once

// Complete, since destroying a segment's handle may delete its material.
#include "Material.h"

#include "core/src/Ref.h"

namespace engine {

// The primitive types of a mesh segment (script names "points" to "quads").
enum PrimitiveType {
    PRIMITIVE_POINTS = 0,
    PRIMITIVE_LINES = 1,
    PRIMITIVE_TRIANGLES = 2,
    PRIMITIVE_QUADS = 3,
};

// One draw range of a mesh: count primitives from firstIndex, drawn with one material.
struct MeshSegment {
    core::Ref<Material> material;
    int primitiveType = PRIMITIVE_TRIANGLES;
    int firstIndex = 0;
    int count = 0;  // primitives, not indices
};

// Returns the number of indices one primitive of the type takes, or 0 for an unknown type.
int indicesPerPrimitive(int primitiveType);

} // namespace engine
