#pragma once

#include "HashIndex.h"
#include "HashMap.h"

namespace core {

// A map from object addresses to reference counts, whose counts stay at one address
// while their entry lives (handles keep pointers to them). It finds an address in
// constant time however many objects are shared: a reader that makes a material per
// segment of a large mesh shares that many objects at once.
class RefCountMap {
public:
    // Makes an empty map; a static empty map needs no dynamic construction.
    constexpr RefCountMap() = default;
    // Deletes every entry.
    ~RefCountMap();
    RefCountMap(const RefCountMap&) = delete;
    RefCountMap& operator=(const RefCountMap&) = delete;

    // Returns the object's count, or null when it has no entry.
    int* find(const void* object) const;
    // Sets the object's count, entering it when absent; returns the count.
    int* insert(const void* object, int count);
    // Removes the object's entry; returns whether it had one.
    bool erase(const void* object);
    // Returns the number of entries.
    int count() const { return m_index.count(); }

private:
    struct Entry {
        const void* object;
        int count;
    };

    HashIndex<Entry*> m_index;
};

// The reference counts of every shared object, keyed by its address. Native Ref handles
// and script handles both hold counts here; an object with no entry is not shared.
extern RefCountMap refCounts;

// Adds one count for an object, entering it with 1 when it has no entry.
int* addRef(void* object);
// Takes one count from an object that has an entry; at zero erases the entry and returns
// true (the caller then destroys the object). Returns false for objects without one.
bool releaseRef(void* object);

// Releases one count of a T held by a script handle, destroying it at zero.
template <typename T> void releaseObjectCallback(void* object) {
    if (object && releaseRef(object)) {
        delete static_cast<T*>(object);
    }
}

// A counted handle to a shared object. Copies share the count stored in the object's
// entry, so copying costs no lookup; the last holder to let go destroys the object.
template <typename T> class Ref {
public:
    // Makes an empty handle.
    constexpr Ref() : m_object(nullptr), m_count(nullptr) {}
    // Holds object (nothing for null).
    Ref(T* object) : Ref() { assign(object); }
    // Shares the other's object.
    Ref(const Ref& other) : m_object(other.m_object), m_count(other.m_count) {
        if (m_count) {
            ++*m_count;
        }
    }
    // Shares another handle to an object of a derived class.
    template <typename U> Ref(const Ref<U>& other) : Ref() { assign(other.get()); }
    // Takes over the other's count.
    Ref(Ref&& other) noexcept : m_object(other.m_object), m_count(other.m_count) {
        other.m_object = nullptr;
        other.m_count = nullptr;
    }
    // Releases the object.
    ~Ref() { release(); }

    Ref& operator=(const Ref& other) {
        assign(other.m_object);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            release();
            m_object = other.m_object;
            m_count = other.m_count;
            other.m_object = nullptr;
            other.m_count = nullptr;
        }
        return *this;
    }
    Ref& operator=(T* object) {
        assign(object);
        return *this;
    }

    // Holds object instead, releasing the old one; assigning the held object changes nothing.
    void assign(T* object) {
        int* count = object ? addRef(object) : nullptr;
        // The new count is taken before the old one is given back, so assigning the
        // object already held never reaches zero.
        T* oldObject = m_object;
        int* oldCount = m_count;
        m_object = object;
        m_count = count;
        releaseHeld(oldObject, oldCount);
    }

    // Lets go of the object, destroying it when this was the last holder.
    void release() {
        T* object = m_object;
        int* count = m_count;
        m_object = nullptr;
        m_count = nullptr;
        releaseHeld(object, count);
    }

    // Returns the object (null for an empty handle).
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Returns the number of holders (0 for an empty handle).
    int count() const { return m_count ? *m_count : 0; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.m_object == b.m_object; }
    friend bool operator!=(const Ref& a, const Ref& b) { return a.m_object != b.m_object; }

private:
    // Gives back one count; at zero the entry goes first, so a destructor that releases
    // further handles sees a consistent map.
    static void releaseHeld(T* object, int* count) {
        if (count && --*count == 0) {
            refCounts.erase(object);
            delete object;
        }
    }

    T* m_object;
    int* m_count;
};

// The single owner of an object, which it destroys with itself.
template <typename T> class ScopedPtr {
public:
    explicit ScopedPtr(T* object = nullptr) : m_object(object) {}
    ScopedPtr(const ScopedPtr&) = delete;
    ScopedPtr& operator=(const ScopedPtr&) = delete;
    // Destroys the owned object.
    ~ScopedPtr() { delete m_object; }

    // Destroys the owned object and owns another.
    void reset(T* object = nullptr) {
        if (object != m_object) {
            delete m_object;
            m_object = object;
        }
    }
    // Gives up ownership and returns the object.
    T* release() {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

} // namespace core
