/*
 * Empties the five lists explicitly, in reverse order of their declaration.
 */
#include "RendererResources.h"

namespace engine {

RendererResources::~RendererResources() {
    fonts.clear();
    materials.clear();
    shaders.clear();
    meshes.clear();
    textures.clear();
}

} // namespace engine
