/*
 * Keeps entities in a doubly linked list and answers all four shape queries by one walk over it.
 * Each public query wraps its arguments in a shape object and hands that to the shared template,
 * which reports owner nodes in order of addition.
 */
#include "SimpleSpatialDS.h"

#include "RenderEntity.h"

namespace engine {

SimpleSpatialDS::SimpleSpatialDS() : m_first(nullptr), m_last(nullptr), m_count(0) {}

SimpleSpatialDS::~SimpleSpatialDS() {
    SimpleSpatialNode* entry = m_first;
    while (entry) {
        // Read before the delete, which frees the link.
        SimpleSpatialNode* next = entry->m_next;
        delete entry;
        entry = next;
    }
}

SpatialNode* SimpleSpatialDS::add(RenderEntity* entity) {
    SimpleSpatialNode* entry = new SimpleSpatialNode(entity);
    entry->m_previous = m_last;
    if (m_last) {
        m_last->m_next = entry;
    } else {
        m_first = entry;
    }
    m_last = entry;
    ++m_count;
    return entry;
}

// The node must be a live entry of this structure; where a neighbour is missing, the list's first
// or last pointer moves instead.
void SimpleSpatialDS::remove(SpatialNode* node) {
    SimpleSpatialNode* entry = static_cast<SimpleSpatialNode*>(node);
    if (entry->m_previous) {
        entry->m_previous->m_next = entry->m_next;
    } else {
        m_first = entry->m_next;
    }
    if (entry->m_next) {
        entry->m_next->m_previous = entry->m_previous;
    } else {
        m_last = entry->m_previous;
    }
    --m_count;
    delete entry;
}

template <typename Shape> void SimpleSpatialDS::query(const Shape& shape, NodeVisitor& visitor) {
    int tests = 0;
    for (SimpleSpatialNode* entry = m_first; entry; entry = entry->m_next) {
        const RenderEntity* entity = entry->m_entity;
        // Unbounded entities pass untested and uncounted: five entries, two of them unbounded,
        // give a test count of 3.
        bool passes = entity->isUnbounded();
        if (!passes) {
            ++tests;
            const core::Aabb bounds = entity->getWorldBounds();
            // Finiteness is checked first, so no shape test sees NaN or infinite bounds.
            passes = !isFiniteBox(bounds) || shape(bounds);
        }
        if (passes) {
            visitor.visit(entity->getOwner());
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
