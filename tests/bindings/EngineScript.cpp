/*
 * Fills a test renderable from a mesh, replacing its bounds, materials and optional copy on each
 * init; constructor and destructor sit here because deleting the copy needs the complete Mesh.
 */
#include "EngineScript.h"

#include "engine/Mesh.h"

namespace testing_support {

KeepingRenderableMesh::KeepingRenderableMesh() = default;

KeepingRenderableMesh::~KeepingRenderableMesh() = default;

void KeepingRenderableMesh::init(engine::Mesh* mesh, bool keepSource) {
    TestRenderableMesh::init(mesh, keepSource);
    box = mesh->getBoundingBox();
    materials.clear();
    for (int i = 0; i < mesh->getNumSegments(); ++i) {
        materials.append(mesh->getSegment(i).material);
    }
    source.reset(keepSource ? new engine::Mesh(*mesh) : nullptr);
}

} // namespace testing_support
