#pragma once

#include "core/src/Array.h"
#include "core/src/Mat4x3.h"

namespace engine {

class Node;

// The bones of a skinned mesh entity: bone nodes (not owned) and, parallel to them, each
// bone's offset (the inverse of its bind pose). Shared through counted handles.
class Skeleton {
public:
    Skeleton() = default;
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // Appends a bone node and its offset.
    void addBone(Node* bone, const core::Mat4x3& offset);
    // Returns the number of bones.
    int getBoneCount() const { return m_bones.size(); }
    // Returns bone i's node or offset.
    Node* getBone(int i) const { return m_bones[i]; }
    const core::Mat4x3& getBoneOffset(int i) const { return m_offsets[i]; }

    // Writes out[i] = offset i times bone i's world matrix times m (normally the skinned
    // node's world-to-local matrix); out has room for one matrix per bone.
    void computeSkinningMatrices(const core::Mat4x3& m, core::Mat4x3* out) const;

private:
    core::Array<Node*> m_bones;
    core::Array<core::Mat4x3> m_offsets;
};

} // namespace engine
