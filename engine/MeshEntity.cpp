/*
 * Ties a shared mesh to its materials, an optional skeleton and a flag word, and works out world
 * bounds from them. Setting a mesh resets the material list, so material overrides must follow it.
 * Changes of mesh or manual box also mark the spatial entry dirty; those of materials and skeleton
 * do not.
 */
#include "MeshEntity.h"

#include "Material.h"
#include "RenderableMesh.h"
#include "Skeleton.h"

#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"

namespace engine {

MeshEntity::MeshEntity(RenderableMesh* mesh) : RenderEntity(RENDER_ENTITY_MESH), m_flags(MESH_CAST_SHADOW) {
    setMesh(mesh);
}

MeshEntity::~MeshEntity() {
    m_materials.clear();
    m_skeleton.release();
    m_mesh.release();
}

MeshEntity* MeshEntity::copy() const {
    core::ScopedPtr<MeshEntity> entity(new MeshEntity(m_mesh.get()));
    // The constructor has just filled this list with the mesh's own materials, so the overrides
    // can only be copied now.
    entity->m_materials = m_materials;
    entity->m_skeleton = m_skeleton;
    entity->m_emissive = m_emissive;
    entity->m_flags = m_flags;
    entity->m_manualBounds = m_manualBounds;
    entity->copyDrawSettings(*this);
    return entity.release();
}

void MeshEntity::setMesh(RenderableMesh* mesh) {
    m_mesh = mesh;
    m_materials.clear();
    if (mesh) {
        m_materials = mesh->getMaterials();
    }
    setUnbounded(mesh == nullptr);
    markSpatialDirty();
}

void MeshEntity::setMaterial(Material* material) {
    for (core::Ref<Material>& slot : m_materials) {
        slot = material;
    }
}

void MeshEntity::setMaterials(const core::Array<core::Ref<Material>>& materials) { m_materials = materials; }

void MeshEntity::setSkeleton(Skeleton* skeleton) { m_skeleton = skeleton; }

void MeshEntity::setManualBounds(const core::Aabb& bounds) {
    m_manualBounds = bounds;
    setFlag(MESH_MANUAL_BOUNDS, true);
    markSpatialDirty();
}

core::Aabb MeshEntity::getWorldBounds() const {
    // The manual box is already in world space, so the owner's matrix must not be applied to it.
    if (hasManualBounds()) {
        return m_manualBounds;
    }
    if (!m_mesh) {
        return core::Aabb();
    }
    return core::transformAabb(m_mesh->getBoundingBox(), ownerWorldMatrix());
}

void MeshEntity::debugDraw(DebugDrawSink& sink) const {
    sink.drawBounds(getWorldBounds(), Color::fromWord(0xFFFFFFFFu));
}

} // namespace engine
