#include "Skeleton.h"

#include "Node.h"

namespace engine {

void Skeleton::addBone(Node* bone, const core::Mat4x3& offset) {
    m_bones.append(bone);
    m_offsets.append(offset);
}

void Skeleton::computeSkinningMatrices(const core::Mat4x3& m, core::Mat4x3* out) const {
    for (int i = 0; i < m_bones.size(); ++i) {
        out[i] = m_offsets[i] * m_bones[i]->getLocalToWorldMatrix() * m;
    }
}

} // namespace engine
