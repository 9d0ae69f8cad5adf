#include "MeshSegment.h"

#include "Material.h"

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

// These two are the only places where meshes reach the material system, so that its
// arrival changes them and nothing else. Until then there is no "default" material (a
// null material, which the renderers draw as the default) and no list of materials by
// name, so every name read makes a new material.
core::Ref<Material> getDefaultSegmentMaterial() { return core::Ref<Material>(); }

core::Ref<Material> getSegmentMaterialByName(const char* name) { return core::Ref<Material>(new Material(name)); }

} // namespace engine
