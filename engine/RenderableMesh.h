#pragma once

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Ref.h"

namespace engine {

class Material;
class Mesh;

// The renderer-side copy of a mesh, which mesh entities draw; each back end implements
// it with its own buffers and makes it through Renderer::createRenderableMesh. Shared
// through counted handles.
class RenderableMesh {
public:
    virtual ~RenderableMesh() = default;

    // Builds the back end's buffers from a mesh, keeping a copy of it when asked.
    virtual void init(Mesh* mesh, bool keepSource) = 0;
    // Returns the kept copy of the mesh, or null.
    virtual Mesh* getSourceData() = 0;
    // Returns the mesh's bounding box as it was at init.
    virtual core::Aabb getBoundingBox() = 0;
    // Returns one material handle per mesh segment, in segment order.
    virtual core::Array<core::Ref<Material>> getMaterials() = 0;

protected:
    RenderableMesh() = default;
    RenderableMesh(const RenderableMesh&) = delete;
    RenderableMesh& operator=(const RenderableMesh&) = delete;
};

} // namespace engine
