#pragma once

#include "SpatialDS.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"

namespace engine {

// The flat spatial structure: every query tests every entry, in the order of addition.
// Each entry's world bounds are kept beside its owner in one contiguous array, so that
// a query reads memory in order; an entry whose node moves or whose extent changes is
// queued and its bounds are taken again at the start of the next query.
class SimpleSpatialDS : public SpatialDS {
public:
    // An entry: the entity and where its bounds are kept.
    class SimpleSpatialNode final : public SpatialNode {
    public:
        // Queues the entry once, so that the next query takes its bounds again.
        void markDirty() override;

    private:
        friend class SimpleSpatialDS;
        SimpleSpatialNode(SimpleSpatialDS* structure, RenderEntity* entity, int slot)
            : m_structure(structure), m_entity(entity), m_slot(slot), m_dirtyIndex(-1) {}

        SimpleSpatialDS* m_structure;
        RenderEntity* m_entity;
        int m_slot;        // in the structure's slots
        int m_dirtyIndex;  // in the structure's queue, or -1
    };

    // Makes an empty structure.
    SimpleSpatialDS();
    // Deletes every entry that is left.
    ~SimpleSpatialDS() override;
    SimpleSpatialDS(const SimpleSpatialDS&) = delete;
    SimpleSpatialDS& operator=(const SimpleSpatialDS&) = delete;

    // Appends an entry for the entity, queued so that the next query takes its bounds.
    SpatialNode* add(RenderEntity* entity) override;
    // Takes an entry out of the order and the queue and deletes it.
    void remove(SpatialNode* node) override;
    void queryFrustum(const core::Plane* planes, int count, NodeVisitor& visitor) override;
    void queryRay(const core::Ray& ray, NodeVisitor& visitor) override;
    void querySphere(const core::Sphere& sphere, NodeVisitor& visitor) override;
    void queryBox(const core::Aabb& box, NodeVisitor& visitor) override;

    // Returns the number of entries.
    int getEntryCount() const { return m_count; }

private:
    enum SlotState { SLOT_EMPTY, SLOT_BOUNDED, SLOT_UNBOUNDED };
    // What a query reads of an entry, as of the entry's last refresh.
    struct Slot {
        core::Aabb bounds;
        Node* owner;
        int state;  // a SlotState
    };

    void queue(SimpleSpatialNode* entry);
    void refresh();
    void closeHoles();
    template <typename Shape> void query(const Shape& shape, NodeVisitor& visitor);

    // In the order of addition; a removed entry leaves an empty slot, closed up once
    // they are half of the array, so that removal stays constant-time.
    core::Array<Slot> m_slots;
    core::Array<SimpleSpatialNode*> m_entries;  // beside the slots, for moving them
    // Entries whose bounds are to be taken again; a removed one leaves a null.
    core::Array<SimpleSpatialNode*> m_dirty;
    int m_count;
};

} // namespace engine
