/*
 * Collects shadow-casting mesh entities by passing itself to the scene's frustum query, which
 * calls visit back for each node reported.
 */
#include "ShadowMapVisitor.h"

#include "MeshEntity.h"
#include "Node.h"
#include "Scene.h"

#include "core/src/Exception.h"

namespace engine {

namespace {

const int RESERVED_CASTERS = 1024;

} // namespace

ShadowMapVisitor::ShadowMapVisitor() {
    m_meshes.reserve(RESERVED_CASTERS);
}

void ShadowMapVisitor::gather(Scene* scene, const core::Plane* planes, int count) {
    if (!scene || (!planes && count > 0)) {
        throw core::Exception("Cannot gather shadow casters without a scene and planes");
    }
    // Emptied first because visit only appends; otherwise the casters of an earlier gathering
    // would stay listed.
    m_meshes.resize(0);
    // A negative count is passed on as 0.
    scene->queryFrustum(planes, count > 0 ? count : 0, *this);
}

void ShadowMapVisitor::visit(Node* node) {
    MeshEntity* entity = node->getMeshEntity();
    if (entity && entity->getMesh() && entity->getCastShadow() && !entity->isHidden()) {
        m_meshes.append(entity);
    }
}

} // namespace engine
