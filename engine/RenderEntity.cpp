#include "RenderEntity.h"

#include "Node.h"
#include "Scene.h"
#include "SpatialDS.h"

namespace engine {

namespace {

const core::Mat4x3 IDENTITY;

} // namespace

RenderEntity::RenderEntity(int kind)
    : Component(COMPONENT_RENDER_ENTITY), m_unbounded(false), m_spatialNode(nullptr), m_kind(kind),
      m_drawBounds(false), m_hidden(false), m_sortOffset(0.0f) {}

void RenderEntity::copyDrawSettings(const RenderEntity& other) {
    m_drawBounds = other.m_drawBounds;
    m_hidden = other.m_hidden;
    m_sortOffset = other.m_sortOffset;
}

void RenderEntity::attach(Node* owner) {
    if (Scene* scene = owner->getScene()) {
        m_spatialNode = scene->getSpatialDS()->add(this);
    }
}

void RenderEntity::detach() {
    Node* owner = getOwner();
    if (m_spatialNode && owner && owner->getScene()) {
        owner->getScene()->getSpatialDS()->remove(m_spatialNode);
    }
    m_spatialNode = nullptr;
}

const char* RenderEntity::kindName(int kind) {
    switch (kind) {
    case RENDER_ENTITY_MESH: return "MeshEntity";
    case RENDER_ENTITY_LIGHT: return "LightEntity";
    case RENDER_ENTITY_PARTICLES: return "ParticleEntity";
    default: return "???";
    }
}

void RenderEntity::markSpatialDirty() {
    if (m_spatialNode) {
        m_spatialNode->markDirty();
    }
}

const core::Mat4x3& RenderEntity::ownerWorldMatrix() const {
    // An entity asked for its bounds before it is on a node (a script holding a new
    // light) answers in its own frame rather than crashing.
    Node* owner = getOwner();
    return owner ? owner->getLocalToWorldMatrix() : IDENTITY;
}

} // namespace engine
