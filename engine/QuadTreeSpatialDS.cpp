#include "QuadTreeSpatialDS.h"

#include "RenderEntity.h"

#include "core/src/Exception.h"

#include <cfloat>
#include <cmath>

namespace engine {

// An entity's entry: where it is stored and the bounds it was stored with.
class QuadTreeSpatialDS::QTEntity final : public SpatialNode {
public:
    QTEntity(QuadTreeSpatialDS* tree, RenderEntity* entity)
        : tree(tree), entity(entity), bounds(core::Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX), core::Vec3(FLT_MAX, FLT_MAX, FLT_MAX)),
          queued(false), dirtyIndex(-1), linked(false), unbounded(true), level(0), index(0), slot(-1), next(nullptr),
          previous(nullptr) {}

    // Queues the entry once, however often its node moves before the next query.
    void markDirty() override {
        if (!queued) {
            tree->queue(this);
        }
    }

    QuadTreeSpatialDS* tree;
    RenderEntity* entity;
    core::Aabb bounds;
    bool queued;
    int dirtyIndex;
    bool linked;     // in the unbounded list or in a cell's list
    bool unbounded;  // which of the two, as of the last insertion
    int level;
    int index;
    int slot;  // in its cell's slots
    // The neighbours in the unbounded list.
    QTEntity* next;
    QTEntity* previous;
};

QuadTreeSpatialDS::QuadTreeSpatialDS(float size, int levels)
    : m_size(size), m_levelCount(levels), m_levelStarts(), m_unboundedFirst(nullptr), m_unboundedLast(nullptr) {
    if (!(size > 0.0f) || !std::isfinite(size)) {
        throw core::Exception("invalid quadtree size");
    }
    if (levels < 1 || levels > MAX_LEVELS) {
        throw core::Exception("invalid quadtree level count %d", levels);
    }
    int total = 0;
    for (int level = 0; level < levels; ++level) {
        total += 1 << (2 * level);
    }
    m_cells.resize(total, Cell{core::Aabb(), false, 0, 0, core::Array<Slot>()});
    int start = 0;
    for (int level = 0; level < levels; ++level) {
        m_levelStarts[level] = m_cells.data() + start;
        start += 1 << (2 * level);
    }
}

QuadTreeSpatialDS::~QuadTreeSpatialDS() {
    // The scene destroys its nodes first, so normally nothing is left; entries of
    // entities still attached elsewhere would otherwise leak.
    for (QTEntity* entry : m_dirty) {
        if (entry && !entry->linked) {
            delete entry;
        }
    }
    for (QTEntity* entry = m_unboundedFirst; entry;) {
        QTEntity* next = entry->next;
        delete entry;
        entry = next;
    }
    for (Cell& c : m_cells) {
        for (const Slot& slot : c.slots) {
            delete slot.entry;
        }
    }
}

int QuadTreeSpatialDS::cellIndex(int cx, int cz) {
    int index = 0;
    for (int bit = 0; bit < 8; ++bit) {
        index |= ((cx >> bit) & 1) << (2 * bit);
        index |= ((cz >> bit) & 1) << (2 * bit + 1);
    }
    return index;
}

SpatialNode* QuadTreeSpatialDS::add(RenderEntity* entity) {
    // The entry is placed by the next query's refresh, when the entity's node has its
    // final transform; until then it is in no list, and every query refreshes first.
    QTEntity* entry = new QTEntity(this, entity);
    queue(entry);
    return entry;
}

void QuadTreeSpatialDS::remove(SpatialNode* node) {
    QTEntity* entry = static_cast<QTEntity*>(node);
    if (entry->queued) {
        m_dirty[entry->dirtyIndex] = nullptr;
    }
    if (entry->linked) {
        unlink(entry);
    }
    delete entry;
}

void QuadTreeSpatialDS::queue(QTEntity* entry) {
    entry->queued = true;
    entry->dirtyIndex = m_dirty.size();
    m_dirty.append(entry);
}

void QuadTreeSpatialDS::refresh() {
    for (int i = 0; i < m_dirty.size(); ++i) {
        QTEntity* entry = m_dirty[i];
        if (!entry) {
            continue;
        }
        if (entry->linked) {
            unlink(entry);
        }
        entry->unbounded = entry->entity->isUnbounded();
        if (!entry->unbounded) {
            entry->bounds = entry->entity->getWorldBounds();
            entry->unbounded = !isFiniteBox(entry->bounds);
        }
        insert(entry);
        entry->queued = false;
        entry->dirtyIndex = -1;
    }
    // Keeps the block: the same entries tend to move every frame.
    m_dirty.resize(0);
}

int QuadTreeSpatialDS::cellCoordinate(float centre, float cellSide, int cellsPerSide) const {
    // Clamped as a float first: a far-away entity's coordinate does not fit an int.
    const float f = (m_size * 0.5f + centre) / cellSide;
    if (!(f >= 0.0f)) {
        return 0;
    }
    if (f >= static_cast<float>(cellsPerSide)) {
        return cellsPerSide - 1;
    }
    return static_cast<int>(f);
}

void QuadTreeSpatialDS::insert(QTEntity* entry) {
    entry->linked = true;
    if (entry->unbounded) {
        entry->next = nullptr;
        entry->previous = m_unboundedLast;
        if (m_unboundedLast) {
            m_unboundedLast->next = entry;
        } else {
            m_unboundedFirst = entry;
        }
        m_unboundedLast = entry;
        return;
    }
    const core::Aabb& bounds = entry->bounds;
    const core::Vec3 extent = bounds.max - bounds.min;
    const float largest = std::fmax(extent.x, std::fmax(extent.y, extent.z));
    // The first level whose cells are not larger than the entity, or the deepest one.
    int level = 0;
    float side = m_size;
    while (m_size > largest && level < m_levelCount - 1) {
        side *= 0.5f;
        ++level;
        if (side <= largest) {
            break;
        }
    }
    const int perSide = 1 << level;
    const int cx = cellCoordinate((bounds.min.x + bounds.max.x) * 0.5f, side, perSide);
    const int cz = cellCoordinate((bounds.min.z + bounds.max.z) * 0.5f, side, perSide);
    const int index = cellIndex(cx, cz);
    entry->level = level;
    entry->index = index;

    Cell& home = cell(level, index);
    entry->slot = home.slots.size();
    home.slots.append(Slot{bounds, entry->entity->getOwner(), entry});

    for (int l = level, k = index; l >= 0; --l, k >>= 2) {
        Cell& c = cell(l, k);
        if (c.count++ == 0) {
            c.box = bounds;
        } else {
            c.box.merge(bounds);
        }
    }
}

void QuadTreeSpatialDS::unlink(QTEntity* entry) {
    if (entry->unbounded) {
        if (entry->previous) {
            entry->previous->next = entry->next;
        } else {
            m_unboundedFirst = entry->next;
        }
        if (entry->next) {
            entry->next->previous = entry->previous;
        } else {
            m_unboundedLast = entry->previous;
        }
    } else {
        Cell& home = cell(entry->level, entry->index);
        home.slots[entry->slot].entry = nullptr;
        if (2 * ++home.holes > home.slots.size()) {
            closeHoles(home);
        }
        // The boxes on the path are only flagged; the next query that reaches one
        // recomputes it, so a burst of removals costs one recomputation.
        for (int l = entry->level, k = entry->index; l >= 0; --l, k >>= 2) {
            Cell& c = cell(l, k);
            --c.count;
            c.stale = true;
        }
    }
    entry->linked = false;
    entry->next = nullptr;
    entry->previous = nullptr;
}

void QuadTreeSpatialDS::closeHoles(Cell& c) {
    int kept = 0;
    for (const Slot& slot : c.slots) {
        if (slot.entry) {
            slot.entry->slot = kept;
            c.slots[kept++] = slot;
        }
    }
    c.slots.resize(kept);
    c.holes = 0;
}

void QuadTreeSpatialDS::recompute(int level, int index) {
    Cell& c = cell(level, index);
    core::Aabb box(core::Vec3(FLT_MAX, FLT_MAX, FLT_MAX), core::Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    for (const Slot& slot : c.slots) {
        if (slot.entry) {
            box.merge(slot.bounds);
        }
    }
    if (level + 1 < m_levelCount) {
        for (int k = 4 * index; k < 4 * index + 4; ++k) {
            Cell& child = cell(level + 1, k);
            // An empty child's box describes nothing (a never-used one is the zero box,
            // which would drag the origin into this one).
            if (child.count == 0) {
                continue;
            }
            if (child.stale) {
                recompute(level + 1, k);
            }
            box.merge(child.box);
        }
    }
    c.box = box;
    c.stale = false;
}

template <typename Shape> void QuadTreeSpatialDS::descend(int level, int index, const Shape& shape, NodeVisitor& visitor) {
    Cell& c = cell(level, index);
    // A stale box still holds everything below it, so a miss on it is final.
    if (c.count == 0 || !shape(c.box)) {
        return;
    }
    if (c.stale) {
        recompute(level, index);
        if (!shape(c.box)) {
            return;
        }
    }
    // Newest first, the order in which the entries were inserted reversed.
    int tests = 0;
    for (const Slot* slot = c.slots.end(); slot != c.slots.begin();) {
        --slot;
        if (slot->entry) {
            ++tests;
            if (shape(slot->bounds)) {
                visitor.visit(slot->owner);
            }
        }
    }
    m_lastQueryTests += tests;
    if (level + 1 < m_levelCount) {
        for (int k = 4 * index; k < 4 * index + 4; ++k) {
            descend(level + 1, k, shape, visitor);
        }
    }
}

template <typename Shape> void QuadTreeSpatialDS::query(const Shape& shape, NodeVisitor& visitor) {
    refresh();
    m_lastQueryTests = 0;
    for (const QTEntity* entry = m_unboundedFirst; entry; entry = entry->next) {
        visitor.visit(entry->entity->getOwner());
    }
    descend(0, 0, shape, visitor);
}

void QuadTreeSpatialDS::queryFrustum(const core::Plane* planes, int count, NodeVisitor& visitor) {
    query(FrustumShape{planes, count}, visitor);
}

void QuadTreeSpatialDS::queryRay(const core::Ray& ray, NodeVisitor& visitor) { query(RayShape{ray}, visitor); }

void QuadTreeSpatialDS::querySphere(const core::Sphere& sphere, NodeVisitor& visitor) {
    query(SphereShape{sphere}, visitor);
}

void QuadTreeSpatialDS::queryBox(const core::Aabb& box, NodeVisitor& visitor) { query(BoxShape{box}, visitor); }

} // namespace engine
