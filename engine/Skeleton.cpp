#include "Skeleton.h"

namespace engine {

Skeleton::~Skeleton() {
    // One removal for each addition: a node that is several bones was watched as often.
    for (Node* bone : m_bones) {
        if (bone) {
            bone->removeWatcher(this);
        }
    }
}

void Skeleton::addBone(Node* bone, const core::Mat4x3& offset) {
    m_bones.append(bone);
    m_offsets.append(offset);
    m_heldWorld.append(core::Mat4x3());
    if (bone) {
        bone->addWatcher(this);
    }
}

void Skeleton::copyBone(const Skeleton& from, int i, Node* bone) {
    addBone(bone, from.m_offsets[i]);
    if (!bone) {
        m_heldWorld.back() = from.m_heldWorld[i];
    }
}

void Skeleton::nodeDestroyed(Node* node) {
    // Watchers hear before the node lets go of its parent, so this is its last world
    // matrix (when a whole scene goes, a stale one is made from what is left of the
    // tree). A node that is several bones calls once per bone; the first forgets them all.
    for (int i = 0; i < m_bones.size(); ++i) {
        if (m_bones[i] == node) {
            m_heldWorld[i] = node->getLocalToWorldMatrix();
            m_bones[i] = nullptr;
        }
    }
}

void Skeleton::computeSkinningMatrices(const core::Mat4x3& m, core::Mat4x3* out) const {
    for (int i = 0; i < m_bones.size(); ++i) {
        const core::Mat4x3& world = m_bones[i] ? m_bones[i]->getLocalToWorldMatrix() : m_heldWorld[i];
        out[i] = m_offsets[i] * world * m;
    }
}

} // namespace engine
