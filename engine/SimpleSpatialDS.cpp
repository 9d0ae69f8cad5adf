#include "SimpleSpatialDS.h"

#include "RenderEntity.h"

namespace engine {

void SimpleSpatialDS::SimpleSpatialNode::markDirty() {
    if (m_dirtyIndex < 0) {
        m_structure->queue(this);
    }
}

SimpleSpatialDS::SimpleSpatialDS() : m_count(0) {}

SimpleSpatialDS::~SimpleSpatialDS() {
    for (SimpleSpatialNode* entry : m_entries) {
        delete entry;
    }
}

SpatialNode* SimpleSpatialDS::add(RenderEntity* entity) {
    // The slot is filled by the next query's refresh, once the entity is on its node.
    SimpleSpatialNode* entry = new SimpleSpatialNode(this, entity, m_slots.size());
    m_slots.append(Slot{core::Aabb(), nullptr, SLOT_EMPTY});
    m_entries.append(entry);
    queue(entry);
    ++m_count;
    return entry;
}

void SimpleSpatialDS::remove(SpatialNode* node) {
    SimpleSpatialNode* entry = static_cast<SimpleSpatialNode*>(node);
    if (entry->m_dirtyIndex >= 0) {
        m_dirty[entry->m_dirtyIndex] = nullptr;
    }
    m_slots[entry->m_slot].state = SLOT_EMPTY;
    m_entries[entry->m_slot] = nullptr;
    --m_count;
    delete entry;
    if (2 * m_count < m_slots.size()) {
        closeHoles();
    }
}

void SimpleSpatialDS::queue(SimpleSpatialNode* entry) {
    entry->m_dirtyIndex = m_dirty.size();
    m_dirty.append(entry);
}

void SimpleSpatialDS::refresh() {
    for (SimpleSpatialNode* entry : m_dirty) {
        if (!entry) {
            continue;
        }
        const RenderEntity* entity = entry->m_entity;
        Slot& slot = m_slots[entry->m_slot];
        slot.owner = entity->getOwner();
        slot.state = SLOT_UNBOUNDED;
        if (!entity->isUnbounded()) {
            slot.bounds = entity->getWorldBounds();
            if (isFiniteBox(slot.bounds)) {
                slot.state = SLOT_BOUNDED;
            }
        }
        entry->m_dirtyIndex = -1;
    }
    // Keeps the block: the same entries tend to move every frame.
    m_dirty.resize(0);
}

void SimpleSpatialDS::closeHoles() {
    int kept = 0;
    for (int i = 0; i < m_slots.size(); ++i) {
        if (SimpleSpatialNode* entry = m_entries[i]) {
            entry->m_slot = kept;
            m_slots[kept] = m_slots[i];
            m_entries[kept] = entry;
            ++kept;
        }
    }
    m_slots.resize(kept);
    m_entries.resize(kept);
}

template <typename Shape> void SimpleSpatialDS::query(const Shape& shape, NodeVisitor& visitor) {
    refresh();
    int tests = 0;
    for (const Slot* slot = m_slots.begin(); slot != m_slots.end(); ++slot) {
        if (slot->state == SLOT_BOUNDED) {
            ++tests;
            if (shape(slot->bounds)) {
                visitor.visit(slot->owner);
            }
        } else if (slot->state == SLOT_UNBOUNDED) {
            visitor.visit(slot->owner);
        }
    }
    m_lastQueryTests = tests;
}

void SimpleSpatialDS::queryFrustum(const core::Plane* planes, int count, NodeVisitor& visitor) {
    query(FrustumShape{planes, count}, visitor);
}

void SimpleSpatialDS::queryRay(const core::Ray& ray, NodeVisitor& visitor) { query(RayShape{ray}, visitor); }

void SimpleSpatialDS::querySphere(const core::Sphere& sphere, NodeVisitor& visitor) {
    query(SphereShape{sphere}, visitor);
}

void SimpleSpatialDS::queryBox(const core::Aabb& box, NodeVisitor& visitor) { query(BoxShape{box}, visitor); }

} // namespace engine
