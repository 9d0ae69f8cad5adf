#pragma once

#include "SpatialDS.h"

#include "core/src/Array.h"
#include "core/src/Plane.h"

namespace engine {

class MeshEntity;
class Scene;

// Gathers the shadow casters of a light: the mesh entities that have a mesh, cast
// shadows and are not hidden, among those a set of planes reaches. The shadow passes
// make and own them; the list owns nothing.
class ShadowMapVisitor : public NodeVisitor {
public:
    // Makes an empty list with room for 1024 casters.
    ShadowMapVisitor();

    // Refills the list from the scene's entities inside count inward planes; throws
    // core::Exception for a null scene, or null planes with a count above 0.
    void gather(Scene* scene, const core::Plane* planes, int count);
    // Lists one visited node's mesh entity.
    void visit(Node* node) override;

    // Returns the casters of the last gathering, in visiting order.
    const core::Array<MeshEntity*>& getMeshEntities() const { return m_meshes; }

private:
    core::Array<MeshEntity*> m_meshes;
};

} // namespace engine
