/*
 * Sorts what a camera sees into lists by kind. A gathering empties the lists and runs the scene's
 * frustum query, which calls back into visit for the nodes it reports; visit appends to the lists,
 * and their final sizes become the visible counts.
 */
#include "RenderVisitor.h"

#include "Camera.h"
#include "DebugDraw.h"
#include "LightEntity.h"
#include "MeshEntity.h"
#include "Node.h"
#include "RenderStats.h"
#include "Scene.h"

#include "core/src/Exception.h"
#include "core/src/Profiler.h"

namespace engine {

namespace {

const int RESERVED_LIGHTS = 1024;

// The profiler block's name: one address for every gathering, so they add up.
const char GATHER_BLOCK[] = "Gather entities";

// Closes the profiler block it opened, also when an exception passes.
struct ProfilerBlock {
    explicit ProfilerBlock(const char* name) { core::Profiler::beginBlock(name); }
    ~ProfilerBlock() { core::Profiler::endBlock(); }
    ProfilerBlock(const ProfilerBlock&) = delete;
    ProfilerBlock& operator=(const ProfilerBlock&) = delete;
};

} // namespace

RenderVisitor::RenderVisitor() {
    m_lights.reserve(RESERVED_LIGHTS);
}

void RenderVisitor::gather(Scene* scene, Camera* camera) {
    if (!scene || !camera) {
        throw core::Exception("Cannot gather entities without a scene and a camera");
    }
    // Opened after the null check, so a refused call leaves no trace in the profile.
    const ProfilerBlock block(GATHER_BLOCK);
    core::Plane planes[6];
    const core::Plane* cameraPlanes = camera->getPlanes();
    for (int i = 0; i < 6; ++i) {
        planes[i] = cameraPlanes[i];
    }
    // visit only appends, so without this the previous gathering's entities would be listed again.
    m_meshes.resize(0);
    m_lights.resize(0);
    m_particles.resize(0);
    scene->queryFrustum(planes, 6, *this);
    RenderStats::visibleMeshes = m_meshes.size();
    RenderStats::visibleLights = m_lights.size();
    RenderStats::visibleParticles = m_particles.size();
}

void RenderVisitor::visit(Node* node) {
    RenderEntity* entity = node->getRenderEntity();
    // Leaving here also keeps a hidden entity from getting a debug box.
    if (!entity || entity->isHidden()) {
        return;
    }
    // The casts below are unchecked and rely on the kind matching the entity's class. An entity
    // that is not drawable leaves only the switch, so its bounds can still be drawn.
    switch (entity->getKind()) {
    case RENDER_ENTITY_MESH:
        if (entity->isDrawable()) {
            m_meshes.append(static_cast<MeshEntity*>(entity));
        }
        break;
    case RENDER_ENTITY_LIGHT:
        m_lights.append(static_cast<LightEntity*>(entity));
        break;
    case RENDER_ENTITY_PARTICLES:
        if (entity->isDrawable()) {
            m_particles.append(entity);
        }
        break;
    default:
        break;
    }
    // Unbounded entities have no box to draw.
    if (entity->getDrawBounds() && !entity->isUnbounded()) {
        DebugDraw::drawBounds(entity->getWorldBounds(), DebugDraw::WHITE);
    }
}

} // namespace engine
