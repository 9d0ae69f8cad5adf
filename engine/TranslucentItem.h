#pragma once

#include "core/src/Array.h"
#include "core/src/Mat4x3.h"

namespace engine {

class Material;
class MeshEntity;
class RenderEntity;

// An entity of the depth-sorted translucent pass: a mesh entity with a segment that is
// not opaque, or a particle entity, at its view depth plus its sort offset.
struct TranslucentItem {
    RenderEntity* entity;
    float depth;
};

// Returns the material that draws segment i of a mesh entity: the entity's material i,
// or the default material when the entity has fewer (or that slot is empty).
Material* segmentMaterial(const MeshEntity& entity, int segment);
// Returns whether any of a mesh entity's segments (segmentCount of them) is drawn with a
// blend mode other than opaque.
bool hasTranslucentSegment(const MeshEntity& entity, int segmentCount);
// Returns an entity's sort depth: the view-space z of its node's world position plus
// its sort offset.
float translucentDepth(const RenderEntity& entity, const core::Mat4x3& worldToView);

// Refills items with the translucent entities of a frame, farthest first: each mesh
// entity with a translucent segment once (segmentCount tells a back end's segment
// count of an entity's mesh), then every particle entity. The array keeps its storage
// from frame to frame.
void gatherTranslucentItems(core::Array<TranslucentItem>& items, const core::Mat4x3& worldToView,
                            const core::Array<MeshEntity*>& meshes, const core::Array<RenderEntity*>& particles,
                            int (*segmentCount)(const MeshEntity&));

} // namespace engine
