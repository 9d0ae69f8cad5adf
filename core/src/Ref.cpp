/*
 * Keeps one heap entry per shared object, found by hashing its address, with the count that Ref
 * handles point to directly. addRef and releaseRef look the entry up through refCounts, whereas a
 * Ref changes its count in place and calls erase at zero. The map owns the entries but not the
 * objects.
 */
#include "Ref.h"

#include "HashMap.h"

namespace core {

namespace {

uint32_t hashAddress(const void* object) { return hashKey(object); }

} // namespace

RefCountMap::~RefCountMap() {
    m_index.forEachValue([](Entry* entry) { delete entry; });
    m_index.clear();
}

int* RefCountMap::find(const void* object) const {
    Entry* const* entry = m_index.find(hashAddress(object), [object](Entry* e) { return e->object == object; });
    return entry ? &(*entry)->count : nullptr;
}

int* RefCountMap::insert(const void* object, int count) {
    if (int* existing = find(object)) {
        *existing = count;
        return existing;
    }
    // Allocated on its own so that growth of the index cannot move the count whose address is
    // returned.
    Entry* entry = new Entry{object, count};
    m_index.add(hashAddress(object), entry);
    return &entry->count;
}

bool RefCountMap::erase(const void* object) {
    Entry* const* found = m_index.find(hashAddress(object), [object](Entry* e) { return e->object == object; });
    if (!found) {
        return false;
    }
    // Copied out before the index drops it, since delete still needs the pointer.
    Entry* entry = *found;
    m_index.remove(hashAddress(object), entry);
    delete entry;
    return true;
}

// Constant-initialised, so it is usable from static initialisation on; its destructor
// deletes the remaining entries at exit.
RefCountMap refCounts;

int* addRef(void* object) {
    if (int* count = refCounts.find(object)) {
        ++*count;
        return count;
    }
    return refCounts.insert(object, 1);
}

bool releaseRef(void* object) {
    int* count = refCounts.find(object);
    if (!count) {
        return false;
    }
    if (--*count > 0) {
        return false;
    }
    refCounts.erase(object);
    return true;
}

} // namespace core
