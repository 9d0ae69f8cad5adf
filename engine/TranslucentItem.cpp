/*
 * Chooses which entities a frame's translucent pass draws and puts them in back-to-front order. A
 * mesh is tested through the material each of its segments would be drawn with, so the selection
 * and the drawing agree on the default material. Particle entities skip that test. The depths are
 * computed once while gathering, and the sort then compares the stored numbers.
 */
#include "TranslucentItem.h"

#include "BlendMode.h"
#include "Material.h"
#include "MeshEntity.h"
#include "Node.h"

#include <algorithm>

namespace engine {

Material* segmentMaterial(const MeshEntity& entity, int segment) {
    const core::Array<core::Ref<Material>>& materials = entity.getMaterials();
    Material* material = segment >= 0 && segment < materials.size() ? materials[segment].get() : nullptr;
    return material ? material : Material::getDefault();
}

bool hasTranslucentSegment(const MeshEntity& entity, int segmentCount) {
    for (int i = 0; i < segmentCount; ++i) {
        if (segmentMaterial(entity, i)->getBlendMode() != BLEND_MODE_OPAQUE) {
            return true;
        }
    }
    return false;
}

// Points are row vectors here, so the matrix stands on the right. An entity without a node sorts
// as if it stood at the world origin.
float translucentDepth(const RenderEntity& entity, const core::Mat4x3& worldToView) {
    Node* owner = entity.getOwner();
    const core::Vec3 position = owner ? owner->getLocalToWorldMatrix().translation : core::Vec3();
    return (position * worldToView).z + entity.getSortOffset();
}

void gatherTranslucentItems(core::Array<TranslucentItem>& items, const core::Mat4x3& worldToView,
                            const core::Array<MeshEntity*>& meshes, const core::Array<RenderEntity*>& particles,
                            int (*segmentCount)(const MeshEntity&)) {
    items.resize(0);  // keeps the storage
    items.reserve(meshes.size() + particles.size());
    for (MeshEntity* mesh : meshes) {
        if (hasTranslucentSegment(*mesh, segmentCount(*mesh))) {
            items.append(TranslucentItem{mesh, translucentDepth(*mesh, worldToView)});
        }
    }
    for (RenderEntity* particle : particles) {
        items.append(TranslucentItem{particle, translucentDepth(*particle, worldToView)});
    }
    // std::sort is not stable: entities of equal depth may come out in either order, and a sort
    // offset settles such ties.
    std::sort(items.data(), items.data() + items.size(),
              [](const TranslucentItem& a, const TranslucentItem& b) { return a.depth > b.depth; });
}

} // namespace engine
