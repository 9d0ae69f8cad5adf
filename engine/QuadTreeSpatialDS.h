#pragma once

#include "SpatialDS.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"

namespace engine {

// A quadtree over the x-z plane: a square of side `size` centred on the origin, split
// into `levels` levels of 4^i cells each, addressed by Morton codes. Each cell keeps
// the exact box of what is stored in and below it: insertion grows the boxes along one
// path, removal only flags them stale, and a flagged box is recomputed when a query
// next reaches it. Entries whose nodes move are queued once and re-inserted at the
// start of the next query, however often they moved.
class QuadTreeSpatialDS : public SpatialDS {
public:
    // The deepest tree the 8-bit cell coordinates can address.
    static const int MAX_LEVELS = 9;

    // Makes an empty tree; throws core::Exception "invalid quadtree size" (not positive
    // and finite) or "invalid quadtree level count %d" (outside 1 to MAX_LEVELS).
    QuadTreeSpatialDS(float size, int levels);
    // Deletes the entries that are left and frees the cells.
    ~QuadTreeSpatialDS() override;
    QuadTreeSpatialDS(const QuadTreeSpatialDS&) = delete;
    QuadTreeSpatialDS& operator=(const QuadTreeSpatialDS&) = delete;

    // Makes an entry for the entity, queued so that the next query places it.
    SpatialNode* add(RenderEntity* entity) override;
    // Takes an entry out of the tree and its queue and deletes it.
    void remove(SpatialNode* node) override;
    void queryFrustum(const core::Plane* planes, int count, NodeVisitor& visitor) override;
    void queryRay(const core::Ray& ray, NodeVisitor& visitor) override;
    void querySphere(const core::Sphere& sphere, NodeVisitor& visitor) override;
    void queryBox(const core::Aabb& box, NodeVisitor& visitor) override;

    // Returns the side length of the covered square.
    float getSize() const { return m_size; }
    // Returns the number of levels.
    int getLevelCount() const { return m_levelCount; }
    // Returns the number of entries stored in a cell and below it.
    int getCellCount(int level, int index) const { return cell(level, index).count; }
    // Returns a cell's box as it stands (possibly stale until a query reaches it).
    const core::Aabb& getCellBounds(int level, int index) const { return cell(level, index).box; }
    // Returns the index of the cell at integer coordinates (cx, cz) within its level:
    // the bits of cx in the even positions, those of cz in the odd ones.
    static int cellIndex(int cx, int cz);

private:
    class QTEntity;
    // An entry as its cell stores it: what a query tests and reports, next to each other
    // in one array per cell, so that testing a cell's entries reads memory in order.
    struct Slot {
        core::Aabb bounds;
        Node* owner;
        QTEntity* entry;  // null once the entry has left; the hole is closed later
    };
    struct Cell {
        core::Aabb box;
        bool stale;
        int count;
        int holes;
        // The cell's own entries in insertion order; queries test them newest first.
        core::Array<Slot> slots;
    };

    Cell& cell(int level, int index) { return m_levelStarts[level][index]; }
    const Cell& cell(int level, int index) const { return m_levelStarts[level][index]; }
    void queue(QTEntity* entry);
    void refresh();
    void insert(QTEntity* entry);
    void unlink(QTEntity* entry);
    void recompute(int level, int index);
    void closeHoles(Cell& c);
    int cellCoordinate(float centre, float cellSide, int cellsPerSide) const;
    template <typename Shape> void query(const Shape& shape, NodeVisitor& visitor);
    template <typename Shape> void descend(int level, int index, const Shape& shape, NodeVisitor& visitor);

    float m_size;
    int m_levelCount;
    core::Array<Cell> m_cells;
    Cell* m_levelStarts[MAX_LEVELS];
    // Entries queued for re-insertion; a removed entry leaves a null behind, so that
    // removal does not search the queue.
    core::Array<QTEntity*> m_dirty;
    // Entries that pass every query, in the order they became unbounded, linked through
    // their own fields.
    QTEntity* m_unboundedFirst;
    QTEntity* m_unboundedLast;
};

} // namespace engine
