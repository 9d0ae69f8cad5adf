#pragma once

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Ref.h"
#include "core/src/String.h"

namespace engine {

class Material;
class Mesh;

// The renderer-side copy of a mesh, which mesh entities draw; each back end implements
// it with its own buffers and makes it through Renderer::createRenderableMesh. Every
// renderable is in one process-wide live list (holding no count) while it lives, and is
// shared through counted handles.
class RenderableMesh {
public:
    // Leaves the live list.
    virtual ~RenderableMesh();

    // Builds the back end's buffers from a mesh, keeping a copy of it when asked.
    virtual void init(Mesh* mesh, bool keepSource) = 0;
    // Returns the kept copy of the mesh, or null.
    virtual Mesh* getSourceData() = 0;
    // Returns the mesh's bounding box as it was at init.
    virtual core::Aabb getBoundingBox() = 0;
    // Returns one material handle per mesh segment, in segment order.
    virtual core::Array<core::Ref<Material>> getMaterials() = 0;

    // Returns the source file name of a renderable loaded by name (empty otherwise).
    const core::String& getFileName() const { return m_fileName; }

    // Returns a new renderable of the active renderer built from a mesh; throws core::Exception.
    static RenderableMesh* create(Mesh* mesh, bool keepSource);
    // Returns the live renderable loaded under fileName, else a new one of the active
    // renderer built from Mesh::load of the name; throws core::Exception.
    static RenderableMesh* load(const char* fileName, bool keepSource);
    // Returns the first live renderable whose file name is exactly fileName, or null.
    static RenderableMesh* findByName(const char* fileName);
    // Returns every live renderable, oldest first.
    static const core::Array<RenderableMesh*>& getLiveList();

protected:
    // Enters the live list with an empty file name.
    RenderableMesh();
    RenderableMesh(const RenderableMesh&) = delete;
    RenderableMesh& operator=(const RenderableMesh&) = delete;
    // Sets the file name under which findByName finds the renderable.
    void setFileName(const char* fileName) { m_fileName = fileName; }

private:
    // Returns a new initialised renderable, named only once whole; a failed one is destroyed.
    static RenderableMesh* make(Mesh* mesh, bool keepSource, const char* fileName);

    core::String m_fileName;
};

} // namespace engine
