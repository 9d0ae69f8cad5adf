#include "Node.h"

#include "LightEntity.h"
#include "MeshEntity.h"
#include "RenderEntity.h"
#include "SpatialDS.h"

#include "core/src/Assert.h"
#include "core/src/Exception.h"

namespace engine {

Node::Node()
    : m_parent(nullptr), m_next(nullptr), m_previous(nullptr), m_firstChild(nullptr), m_lastChild(nullptr),
      m_worldValid(true), m_meshEntity(nullptr), m_lightEntity(nullptr), m_scene(nullptr), m_model(nullptr),
      m_spatialNode(nullptr), m_watchers(nullptr) {}

Node::~Node() { dismantle(); }

void Node::dismantle() {
    // The watchers hear first, while the node is still whole.
    if (m_watchers) {
        for (NodeWatcher* watcher : *m_watchers) {
            watcher->nodeDestroyed(this);
        }
        delete m_watchers;
        m_watchers = nullptr;
    }
    remove();
    while (m_firstChild) {
        m_firstChild->remove();
    }
    for (int slot = 0; slot < COMPONENT_SLOT_COUNT; ++slot) {
        setComponent(slot, nullptr);
    }
}

void Node::addWatcher(NodeWatcher* watcher) {
    if (!m_watchers) {
        m_watchers = new core::Array<NodeWatcher*>;
    }
    m_watchers->append(watcher);
}

void Node::removeWatcher(NodeWatcher* watcher) {
    if (!m_watchers) {
        return;
    }
    m_watchers->removeValue(watcher);
    if (m_watchers->isEmpty()) {
        delete m_watchers;
        m_watchers = nullptr;
    }
}

void Node::addTo(Node* parent) {
    if (parent == m_parent) {
        return;
    }
    if (!parent) {
        remove();
        return;
    }
    // Only a node with children can stand above the parent, so a node added below the
    // bottom of a chain, as chains are built, does not climb the whole chain each time.
    bool cycle = parent == this;
    for (const Node* ancestor = parent; !cycle && m_firstChild && ancestor; ancestor = ancestor->m_parent) {
        cycle = ancestor == this;
    }
    if (cycle) {
        throw core::Exception("cannot add a node to itself or its descendants");
    }
    remove();
    m_parent = parent;
    m_previous = parent->m_lastChild;
    m_next = nullptr;
    if (parent->m_lastChild) {
        parent->m_lastChild->m_next = this;
    } else {
        parent->m_firstChild = this;
    }
    parent->m_lastChild = this;
    invalidateWorldTransform();
}

void Node::remove() {
    if (!m_parent) {
        return;
    }
    unlinkFromParent();
    invalidateWorldTransform();
}

void Node::unlinkFromParent() {
    if (!m_parent) {
        return;
    }
    if (m_previous) {
        m_previous->m_next = m_next;
    } else {
        m_parent->m_firstChild = m_next;
    }
    if (m_next) {
        m_next->m_previous = m_previous;
    } else {
        m_parent->m_lastChild = m_previous;
    }
    m_parent = nullptr;
    m_next = nullptr;
    m_previous = nullptr;
}

Node* Node::nextInSubtree(const Node* root) {
    if (m_firstChild) {
        return m_firstChild;
    }
    Node* node = this;
    while (node != root && !node->m_next) {
        node = node->m_parent;
    }
    return node == root ? nullptr : node->m_next;
}

Node* Node::findNode(const char* name) {
    for (Node* node = this; node; node = node->nextInSubtree(this)) {
        if (node->m_name == name) {
            return node;
        }
    }
    return nullptr;
}

void Node::setLocalTransform(const core::Mat4x3& transform) {
    m_local = transform;
    invalidateWorldTransform();
}

void Node::setLocalTranslation(const core::Vec3& translation) {
    m_local.translation = translation;
    invalidateWorldTransform();
}

void Node::setLocalBasis(const core::Mat3& basis) {
    m_local.basis = basis;
    invalidateWorldTransform();
}

const core::Mat4x3& Node::getLocalToWorldMatrix() {
    if (!m_worldValid) {
        updateWorldTransform();
    }
    return m_world;
}

const core::Mat4x3& Node::getWorldToLocalMatrix() {
    if (!m_worldValid) {
        updateWorldTransform();
    }
    return m_worldToLocal;
}

void Node::updateWorldTransform() {
    // The stale ancestors come first, from the highest down, found without recursion so
    // that no depth can exhaust the stack: the climb turns the parent link of each node
    // it passes to point at the node it came from, and the way back down turns each link
    // back as it recomputes the node. Only matrix arithmetic runs in between, which
    // cannot throw or reach the tree, so nothing sees the links turned.
    Node* below = nullptr;
    Node* node = this;
    while (node->m_parent && !node->m_parent->m_worldValid) {
        Node* above = node->m_parent;
        node->m_parent = below;
        below = node;
        node = above;
    }
    for (;;) {
        node->m_world = node->m_parent ? node->m_local * node->m_parent->m_world : node->m_local;
        node->m_worldToLocal = node->m_world;
        node->m_worldToLocal.inverse();
        node->m_worldValid = true;
        if (!below) {
            return;
        }
        Node* next = below->m_parent;
        below->m_parent = node;
        node = below;
        below = next;
    }
}

void Node::invalidateWorldTransform() {
    // Every call walks the whole subtree, in pre-order: a node whose own flag is already
    // clear may still have entries that a query has refreshed since.
    for (Node* node = this; node; node = node->nextInSubtree(this)) {
        node->m_worldValid = false;
        node->onTransformChanged();
        if (node->m_spatialNode) {
            node->m_spatialNode->markDirty();
        }
    }
}

void Node::move(const core::Vec3& delta) {
    m_local.translation += delta;
    invalidateWorldTransform();
}

void Node::transform(const core::Mat4x3& m) {
    m_local = m_local * m;
    invalidateWorldTransform();
}

void Node::rotate(const core::Mat3& r) {
    m_local.basis = m_local.basis * r;
    invalidateWorldTransform();
}

void Node::rotateAbout(int axis, float angle) {
    switch (axis) {
    case 0: m_local.basis = core::Mat3::rotationX(angle) * m_local.basis; break;
    case 1: m_local.basis = core::Mat3::rotationY(angle) * m_local.basis; break;
    case 2: m_local.basis = core::Mat3::rotationZ(angle) * m_local.basis; break;
    default: break;
    }
    invalidateWorldTransform();
}

void Node::lookAt(const core::Vec3& target) {
    const core::Vec3 direction = target - getLocalToWorldMatrix().translation;
    // No direction to look along: the look rotation of a zero vector is all NaN, which
    // would poison this transform and every one below it for good.
    if (direction.lengthSquared() == 0.0f) {
        return;
    }
    core::Mat3 basis;
    basis.setDirection(direction);
    if (m_parent) {
        basis = basis * m_parent->getWorldToLocalMatrix().basis;
    }
    m_local.basis = basis;
    invalidateWorldTransform();
}

void Node::setComponent(int slot, Component* component) {
    CORE_ASSERT(slot >= 0 && slot < COMPONENT_SLOT_COUNT);
    // Keeps the component alive while it leaves a slot that may hold its last count.
    const core::Ref<Component> keep(component);
    core::Ref<Component>& held = m_components[slot];
    Node* previous = component ? component->m_owner : nullptr;
    if (previous && !(previous == this && held.get() == component)) {
        // On one node at a time: a second slot would leave the first node's caches and
        // spatial entry pointing at a component that has moved on.
        for (int other = 0; other < COMPONENT_SLOT_COUNT; ++other) {
            if (previous->m_components[other].get() == component) {
                previous->setComponent(other, nullptr);
                break;
            }
        }
    }
    // Putting the same component back re-attaches it, as any other change would.
    if (Component* old = held.get()) {
        old->detach();
        old->m_owner = nullptr;
    }
    held = component;
    if (component) {
        component->m_owner = this;
        component->attach(this);
    }
    if (slot == COMPONENT_RENDER_ENTITY) {
        RenderEntity* entity = getRenderEntity();
        const int kind = entity ? entity->getKind() : -1;
        m_meshEntity = kind == RENDER_ENTITY_MESH ? static_cast<MeshEntity*>(entity) : nullptr;
        m_lightEntity = kind == RENDER_ENTITY_LIGHT ? static_cast<LightEntity*>(entity) : nullptr;
        m_spatialNode = entity ? entity->getSpatialNode() : nullptr;
    }
}

void Node::setRenderEntity(RenderEntity* entity) { setComponent(COMPONENT_RENDER_ENTITY, entity); }

void Node::setRigidBody(Component* body) { setComponent(COMPONENT_RIGID_BODY, body); }

void Node::setSoundSource(Component* source) { setComponent(COMPONENT_SOUND_SOURCE, source); }

Component* Node::getComponent(int slot) const {
    CORE_ASSERT(slot >= 0 && slot < COMPONENT_SLOT_COUNT);
    return m_components[slot].get();
}

RenderEntity* Node::getRenderEntity() const {
    Component* component = m_components[COMPONENT_RENDER_ENTITY].get();
    return component && component->getComponentType() == COMPONENT_RENDER_ENTITY ? static_cast<RenderEntity*>(component)
                                                                                : nullptr;
}

} // namespace engine
