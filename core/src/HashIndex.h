#pragma once

#include "String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace core {

// Finds values (pointers or indices into a caller's list) by the hash of their names in
// constant time however many there are: an open-addressing table that grows with its
// contents. It keeps no names; lookups take a test that tells whether a value is the
// one wanted, so the caller's list stays the one place that holds the names. Several
// values may share a hash or a name. An empty index holds no block and is constant-
// initialised, so a process-wide one is valid from static initialisation to exit (its
// destructor leaves it empty and usable). LARGEST_TABLE caps the table's slots (a power of
// two); only tests that fill an index to its limit ask for a smaller one.
template <typename V, int LARGEST_TABLE = (1 << 30)> class HashIndex {
    static_assert(std::is_trivially_copyable<V>::value, "HashIndex values are pointers or indices");
    static_assert(LARGEST_TABLE >= 16 && LARGEST_TABLE <= (1 << 30) && (LARGEST_TABLE & (LARGEST_TABLE - 1)) == 0,
                  "the largest table is a power of two from the smallest one to 2^30 slots");

public:
    // Makes an empty index that holds no block.
    constexpr HashIndex() : m_slots(nullptr), m_mask(0), m_count(0), m_removed(0) {}
    // Frees the table.
    ~HashIndex() { clear(); }
    HashIndex(const HashIndex&) = delete;
    HashIndex& operator=(const HashIndex&) = delete;

    // Adds a value under a hash.
    void add(uint32_t hash, V value) {
        const int slots = rebuiltCapacity(m_count, m_removed, capacity());
        if (slots) {
            rebuild(slots);
        }
        Slot* slot = &m_slots[mix(hash) & m_mask];
        while (slot->state == SLOT_USED) {
            slot = next(slot);
        }
        if (slot->state == SLOT_REMOVED) {
            --m_removed;
        }
        *slot = Slot{hash, SLOT_USED, value};
        ++m_count;
    }

    // Removes a value added under a hash; returns whether it was there.
    bool remove(uint32_t hash, V value) {
        Slot* slot = findSlot(hash, [&value](const V& v) { return v == value; });
        if (!slot) {
            return false;
        }
        --m_count;
        // A slot before an empty one ends no probe run that goes on past it, so it and
        // the removed slots before it become empty again; other removed slots stay
        // marked until the table is rebuilt without them.
        if (next(slot)->state == SLOT_EMPTY) {
            slot->state = SLOT_EMPTY;
            for (Slot* before = previous(slot); before->state == SLOT_REMOVED; before = previous(before)) {
                before->state = SLOT_EMPTY;
                --m_removed;
            }
            return true;
        }
        slot->state = SLOT_REMOVED;
        ++m_removed;
        if (4 * static_cast<int64_t>(m_removed) > capacity()) {
            rebuild(capacity());
        }
        return true;
    }

    // Returns the first value under the hash (in no particular order) for which
    // matches(value) is true, or null.
    template <typename Matches> const V* find(uint32_t hash, Matches matches) const {
        const Slot* slot = findSlot(hash, matches);
        return slot ? &slot->value : nullptr;
    }

    // Calls visit(value) for every value under the hash, in no particular order.
    template <typename Visit> void forEach(uint32_t hash, Visit visit) const {
        findSlot(hash, [&visit](const V& v) {
            visit(v);
            return false;
        });
    }

    // Calls visit(value) for every value, in no particular order.
    template <typename Visit> void forEachValue(Visit visit) const {
        for (int i = 0; i < capacity(); ++i) {
            if (m_slots[i].state == SLOT_USED) {
                visit(m_slots[i].value);
            }
        }
    }

    // Returns the number of values.
    int count() const { return m_count; }

    // Returns the most slots a table has: a power of two whose block's size in bytes fits
    // a size_t (the limit that matters on 32-bit builds) and whose count fits an int.
    static constexpr int maxSlots() {
        int slots = LARGEST_TABLE;
        while (static_cast<size_t>(slots) > SIZE_MAX / sizeof(Slot)) {
            slots /= 2;
        }
        return slots;
    }
    // Returns the most values an index holds: the largest table three quarters full.
    static constexpr int maxCount() { return maxSlots() / 4 * 3; }

    // Returns the slot count that a table of capacity slots holding count values and
    // removed marks is rebuilt to before it takes one more value, or 0 when it takes it
    // as it stands. Throws core::Exception when one more value passes maxCount().
    static int rebuiltCapacity(int count, int removed, int capacity) {
        // In 64 bits: four times the counts of a large table pass the range of an int.
        const int64_t after = static_cast<int64_t>(count) + 1;
        checkGrowth(after, maxCount());
        const int64_t slots = capacity;
        if (4 * (after + removed) <= 3 * slots) {
            return 0;
        }
        // At the largest size the values fit, so a rebuild there only drops removed marks.
        const int64_t grown = 4 * after > 2 * slots && slots < maxSlots() ? 2 * slots : slots;
        return grown < SMALLEST ? SMALLEST : static_cast<int>(grown);
    }

    // Removes every value and frees the table.
    void clear() {
        free(m_slots);
        m_slots = nullptr;
        m_mask = 0;
        m_count = 0;
        m_removed = 0;
    }

private:
    enum : uint8_t { SLOT_EMPTY = 0, SLOT_USED = 1, SLOT_REMOVED = 2 };

    struct Slot {
        uint32_t hash;
        uint8_t state;
        V value;
    };

    static const int SMALLEST = 16;

    // Spreads the hash's bits over the low ones, which pick the slot.
    static uint32_t mix(uint32_t h) {
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        return h;
    }

    int capacity() const { return m_slots ? static_cast<int>(m_mask) + 1 : 0; }
    Slot* next(Slot* slot) const { return slot == m_slots + m_mask ? m_slots : slot + 1; }
    Slot* previous(Slot* slot) const { return slot == m_slots ? m_slots + m_mask : slot - 1; }

    // Returns the first used slot of the hash whose value matches, walking the probe run
    // from the hash's home slot to the first empty slot.
    template <typename Matches> Slot* findSlot(uint32_t hash, Matches matches) const {
        if (!m_slots) {
            return nullptr;
        }
        for (Slot* slot = &m_slots[mix(hash) & m_mask]; slot->state != SLOT_EMPTY; slot = next(slot)) {
            if (slot->state == SLOT_USED && slot->hash == hash && matches(slot->value)) {
                return slot;
            }
        }
        return nullptr;
    }

    // Moves every value into a new table of capacity slots (at least SMALLEST), which
    // drops the slots of removed values.
    void rebuild(int capacity) {
        if (capacity < SMALLEST) {
            capacity = SMALLEST;
        }
        Slot* slots = static_cast<Slot*>(calloc(static_cast<size_t>(capacity), sizeof(Slot)));
        if (!slots) {
            throw std::bad_alloc();
        }
        Slot* old = m_slots;
        const int oldCapacity = this->capacity();
        m_slots = slots;
        m_mask = static_cast<uint32_t>(capacity - 1);
        m_count = 0;
        m_removed = 0;
        for (int i = 0; i < oldCapacity; ++i) {
            if (old[i].state == SLOT_USED) {
                add(old[i].hash, old[i].value);
            }
        }
        free(old);
    }

    Slot* m_slots;
    uint32_t m_mask;  // capacity - 1; the capacity is a power of two
    int m_count;
    int m_removed;
};

} // namespace core
