#include "RendererResources.h"

namespace engine {

RendererResources::~RendererResources() {
    materials.clear();
    shaders.clear();
    meshes.clear();
    textures.clear();
}

} // namespace engine
