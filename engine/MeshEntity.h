#pragma once

#include "RenderEntity.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Ref.h"
#include "core/src/Vec3.h"

#include <cstdint>

namespace engine {

class Material;
class RenderableMesh;
class Skeleton;

// The bits of a mesh entity's flag word.
enum MeshEntityFlag {
    MESH_CAST_SHADOW = 1,
    MESH_STATIC_SHADOW = 2,
    MESH_DRAW_NORMALS = 4,
    MESH_DRAW_TANGENTS = 8,
    MESH_MANUAL_BOUNDS = 32,
};

// A render entity that draws a renderable mesh with one material per mesh segment,
// optionally skinned by a skeleton. It is unbounded exactly while it has no mesh.
class MeshEntity : public RenderEntity {
public:
    // Makes an entity that casts shadows, over a mesh or none.
    explicit MeshEntity(RenderableMesh* mesh = nullptr);
    // Releases the materials, the skeleton and the mesh.
    ~MeshEntity() override;
    // Returns a new unowned entity sharing the mesh and skeleton, with copies of the
    // materials list, colour, flags, manual bounds and drawing settings.
    MeshEntity* copy() const;

    // Sets the mesh (or none) and takes the mesh's own materials, one per segment.
    void setMesh(RenderableMesh* mesh);
    // Returns the mesh, or null.
    RenderableMesh* getMesh() const { return m_mesh.get(); }
    // Puts one material into every material slot, keeping the slot count.
    void setMaterial(Material* material);
    // Replaces the material list with a copy of materials.
    void setMaterials(const core::Array<core::Ref<Material>>& materials);
    // Returns the materials, one per mesh segment.
    const core::Array<core::Ref<Material>>& getMaterials() const { return m_materials; }
    // Sets the skeleton (or none) that skins the mesh.
    void setSkeleton(Skeleton* skeleton);
    // Returns the skeleton, or null.
    Skeleton* getSkeleton() const { return m_skeleton.get(); }

    // Returns or sets the emissive colour (three floats).
    const core::Vec3& getEmissiveColor() const { return m_emissive; }
    void setEmissiveColor(const core::Vec3& colour) { m_emissive = colour; }
    // Returns the MeshEntityFlag word.
    uint32_t getFlags() const { return m_flags; }
    // Return or set single flags.
    bool getCastShadow() const { return hasFlag(MESH_CAST_SHADOW); }
    void setCastShadow(bool on) { setFlag(MESH_CAST_SHADOW, on); }
    bool getStaticShadow() const { return hasFlag(MESH_STATIC_SHADOW); }
    void setStaticShadow(bool on) { setFlag(MESH_STATIC_SHADOW, on); }
    bool getDrawNormals() const { return hasFlag(MESH_DRAW_NORMALS); }
    void setDrawNormals(bool on) { setFlag(MESH_DRAW_NORMALS, on); }
    bool getDrawTangents() const { return hasFlag(MESH_DRAW_TANGENTS); }
    void setDrawTangents(bool on) { setFlag(MESH_DRAW_TANGENTS, on); }
    // Uses a world-space box as the bounds from now on, whatever the node does, and
    // queues the spatial entry so that the structure sees the new bounds.
    void setManualBounds(const core::Aabb& bounds);
    // Returns whether manual bounds are in use, and the manual box.
    bool hasManualBounds() const { return hasFlag(MESH_MANUAL_BOUNDS); }
    const core::Aabb& getManualBounds() const { return m_manualBounds; }

    // Returns the manual bounds when set, else the mesh's box under the owner's world
    // matrix; without a mesh (an unbounded entity) the zero box.
    core::Aabb getWorldBounds() const override;
    // Queues the world bounds as a white box.
    void debugDraw(DebugDrawSink& sink) const override;
    // Returns whether the entity has a mesh.
    bool isDrawable() const override { return m_mesh.get() != nullptr; }

private:
    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void setFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    core::Ref<RenderableMesh> m_mesh;
    core::Ref<Skeleton> m_skeleton;
    core::Array<core::Ref<Material>> m_materials;
    core::Vec3 m_emissive;
    uint32_t m_flags;
    core::Aabb m_manualBounds;
};

} // namespace engine
