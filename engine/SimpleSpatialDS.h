#pragma once

#include "SpatialDS.h"

namespace engine {

// The flat spatial structure: every query tests every entry, computing its entity's
// world bounds at that moment, so it never holds stale bounds and needs no refresh.
class SimpleSpatialDS : public SpatialDS {
public:
    // An entry: the entity, linked into the structure's list in the order of addition.
    class SimpleSpatialNode final : public SpatialNode {
    public:
        // Does nothing: bounds are computed afresh by every query.
        void markDirty() override {}

    private:
        friend class SimpleSpatialDS;
        explicit SimpleSpatialNode(RenderEntity* entity) : m_entity(entity), m_next(nullptr), m_previous(nullptr) {}

        RenderEntity* m_entity;
        SimpleSpatialNode* m_next;
        SimpleSpatialNode* m_previous;
    };

    // Makes an empty structure.
    SimpleSpatialDS();
    // Deletes every entry that is left.
    ~SimpleSpatialDS() override;
    SimpleSpatialDS(const SimpleSpatialDS&) = delete;
    SimpleSpatialDS& operator=(const SimpleSpatialDS&) = delete;

    // Appends an entry for the entity.
    SpatialNode* add(RenderEntity* entity) override;
    // Unlinks and deletes an entry.
    void remove(SpatialNode* node) override;
    void queryFrustum(const core::Plane* planes, int count, NodeVisitor& visitor) override;
    void queryRay(const core::Ray& ray, NodeVisitor& visitor) override;
    void querySphere(const core::Sphere& sphere, NodeVisitor& visitor) override;
    void queryBox(const core::Aabb& box, NodeVisitor& visitor) override;

    // Returns the number of entries.
    int getEntryCount() const { return m_count; }

private:
    template <typename Shape> void query(const Shape& shape, NodeVisitor& visitor);

    // A doubly linked list keeps the order of addition and makes removal constant-time.
    SimpleSpatialNode* m_first;
    SimpleSpatialNode* m_last;
    int m_count;
};

} // namespace engine
