#include "RenderableMesh.h"

#include "Mesh.h"
#include "Renderer.h"

#include "core/src/Exception.h"

#include <cstring>

namespace engine {

namespace {

// Constant-initialised, so renderables destroyed at exit still find it.
core::Array<RenderableMesh*> liveList;

} // namespace

RenderableMesh::RenderableMesh() { liveList.append(this); }

RenderableMesh::~RenderableMesh() { liveList.removeValue(this); }

const core::Array<RenderableMesh*>& RenderableMesh::getLiveList() { return liveList; }

RenderableMesh* RenderableMesh::findByName(const char* fileName) {
    const char* name = fileName ? fileName : "";
    const size_t length = strlen(name);
    for (RenderableMesh* mesh : liveList) {
        const core::String& own = mesh->m_fileName;
        if (static_cast<size_t>(own.length()) == length && memcmp(own.c_str(), name, length) == 0) {
            return mesh;
        }
    }
    return nullptr;
}

RenderableMesh* RenderableMesh::create(Mesh* mesh, bool keepSource) { return make(mesh, keepSource, nullptr); }

RenderableMesh* RenderableMesh::load(const char* fileName, bool keepSource) {
    // Renderables made from meshes have no name; an empty name must not find one of them.
    if (RenderableMesh* loaded = fileName && *fileName ? findByName(fileName) : nullptr) {
        return loaded;
    }
    // Held only for the call: unless something else holds the mesh it goes with it, as
    // the renderable keeps what it needs.
    core::Ref<Mesh> mesh(Mesh::load(fileName));
    return make(mesh.get(), keepSource, fileName ? fileName : "");
}

RenderableMesh* RenderableMesh::make(Mesh* mesh, bool keepSource, const char* fileName) {
    if (!mesh) {
        throw core::Exception("No mesh to make a renderable mesh from");
    }
    // The back ends copy every slot, index and segment range into buffers as they stand;
    // a mesh that would make them read past its data is refused before they see it.
    const core::String fault = mesh->findDrawFault(true);
    if (!fault.isEmpty()) {
        throw core::Exception("Mesh cannot be drawn: %s", fault.c_str());
    }
    Renderer* renderer = Renderer::getActive();
    if (!renderer) {
        throw core::Exception("No active renderer to make a renderable mesh");
    }
    core::ScopedPtr<RenderableMesh> renderable(renderer->createRenderableMesh());
    if (!renderable) {
        throw core::Exception("The renderer made no renderable mesh");
    }
    // A renderable whose init fails is destroyed here, taking it out of the live list,
    // and it is named only once whole, so a later load by name never finds a broken one.
    renderable->init(mesh, keepSource);
    if (fileName) {
        renderable->setFileName(fileName);
    }
    return renderable.release();
}

} // namespace engine
