#pragma once

#include "Node.h"

#include "core/src/Array.h"
#include "core/src/Mat4x3.h"

namespace engine {

// The bones of a skinned mesh entity: bone nodes (not owned) and, parallel to them, each
// bone's offset (the inverse of its bind pose). The skeleton watches its bone nodes: a
// bone whose node is destroyed (on its own, with its scene or its model) is forgotten
// and holds the world matrix the node had then, so the skin keeps that part where it
// last was; a bone added without a node holds the identity. Shared through counted
// handles.
class Skeleton final : private NodeWatcher {
public:
    Skeleton() = default;
    // Stops watching the bone nodes still alive.
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // Appends a bone node (or null) and its offset.
    void addBone(Node* bone, const core::Mat4x3& offset);
    // Appends bone i of another skeleton over a node of this one's (a copy's): its offset
    // and, when bone is null, the world matrix it holds there.
    void copyBone(const Skeleton& from, int i, Node* bone);
    // Returns the number of bones.
    int getBoneCount() const { return m_bones.size(); }
    // Returns bone i's node (null once it was destroyed) or offset.
    Node* getBone(int i) const { return m_bones[i]; }
    const core::Mat4x3& getBoneOffset(int i) const { return m_offsets[i]; }

    // Writes out[i] = offset i times bone i's world matrix times m (normally the skinned
    // node's world-to-local matrix); out has room for one matrix per bone. A forgotten
    // bone's world matrix is the one it held.
    void computeSkinningMatrices(const core::Mat4x3& m, core::Mat4x3* out) const;

private:
    // Forgets every bone of a node that is being destroyed, keeping its world matrix.
    void nodeDestroyed(Node* node) override;

    core::Array<Node*> m_bones;
    core::Array<core::Mat4x3> m_offsets;
    // Per bone, the world matrix it holds once its node is gone (identity until then).
    core::Array<core::Mat4x3> m_heldWorld;
};

} // namespace engine
