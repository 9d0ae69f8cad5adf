#pragma once

// Quads for the frame tests, as meshes and their renderables.

#include "D3D9TestRenderer.h"

#include "support/QuadMesh.h"

#include "engine/Mesh.h"

#include <memory>

namespace testing_support {

// Returns a renderable of a mesh, which it deletes.
inline std::unique_ptr<engine::RenderableMeshD3D9> renderableOf(engine::Mesh* mesh) {
    const std::unique_ptr<engine::Mesh> owned(mesh);
    std::unique_ptr<engine::RenderableMeshD3D9> renderable(new engine::RenderableMeshD3D9);
    renderable->init(owned.get(), false);
    return renderable;
}

} // namespace testing_support
