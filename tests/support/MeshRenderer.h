#pragma once

#include "support/RecordingRenderer.h"

#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshSegment.h"
#include "engine/RenderableMesh.h"

#include "core/src/Exception.h"

#include <memory>

namespace testing_support {

// A renderable that keeps what init gave it, as a back end keeps its buffers, and can
// be told to fail there as a device can.
class BufferedMesh : public engine::RenderableMesh {
public:
    explicit BufferedMesh(bool failInit, int& destroyed) : m_failInit(failInit), m_destroyed(destroyed) {}
    ~BufferedMesh() override { ++m_destroyed; }

    void init(engine::Mesh* mesh, bool keepSource) override {
        if (m_failInit) {
            throw core::Exception("Out of video memory for %d vertices", mesh->getNumVertices());
        }
        m_box = mesh->getBoundingBox();
        m_materials.clear();
        for (const engine::MeshSegment& segment : mesh->getSegments()) {
            m_materials.append(segment.material);
        }
        m_source.reset(keepSource ? new engine::Mesh(*mesh) : nullptr);
    }
    engine::Mesh* getSourceData() override { return m_source.get(); }
    core::Aabb getBoundingBox() override { return m_box; }
    core::Array<core::Ref<engine::Material>> getMaterials() override { return m_materials; }

    // Names the renderable as a load by name would.
    void name(const char* fileName) { setFileName(fileName); }

private:
    bool m_failInit;
    int& m_destroyed;
    core::Aabb m_box;
    core::Array<core::Ref<engine::Material>> m_materials;
    std::unique_ptr<engine::Mesh> m_source;
};

// The recording renderer, making renderables that keep their mesh's data.
class MeshRenderer : public RecordingRenderer {
public:
    engine::RenderableMesh* createRenderableMesh() override {
        calls.push_back("createRenderableMesh");
        return new BufferedMesh(failInit, destroyed);
    }

    bool failInit = false;
    int destroyed = 0;
};

} // namespace testing_support
