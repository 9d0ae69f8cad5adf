#pragma once

#include "SpatialDS.h"

#include "core/src/Array.h"

namespace engine {

class Camera;
class LightEntity;
class MeshEntity;
class RenderEntity;
class Scene;

// Gathers a frame's visible entities: the mesh entities that have a mesh, every light
// entity and the particle entities that have a particle system, among the visible
// (not hidden) entities that a camera's frustum reaches; it also queues the world
// bounds of bounded entities whose draw-bounds flag is set as white debug boxes. Each
// back end owns one; the lists point into the scene and own nothing.
class RenderVisitor : public NodeVisitor {
public:
    // Makes empty lists, with room for 1024 lights.
    RenderVisitor();

    // Refills the three lists from the scene's entities in the camera's frustum and
    // stores their sizes in RenderStats, inside the profiler block "Gather entities".
    // Throws core::Exception for a null scene or camera.
    void gather(Scene* scene, Camera* camera);
    // Lists one visited node's entity.
    void visit(Node* node) override;

    // Return the lists of the last gathering, in visiting order.
    const core::Array<MeshEntity*>& getMeshEntities() const { return m_meshes; }
    const core::Array<LightEntity*>& getLightEntities() const { return m_lights; }
    // Particle entities are render entities of kind RENDER_ENTITY_PARTICLES.
    const core::Array<RenderEntity*>& getParticleEntities() const { return m_particles; }

private:
    core::Array<MeshEntity*> m_meshes;
    core::Array<LightEntity*> m_lights;
    core::Array<RenderEntity*> m_particles;
};

} // namespace engine
