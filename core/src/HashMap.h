#pragma once

#include "String.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace core {

// Returns the 32-bit FNV-1a hash of n bytes.
inline uint32_t fnv1a(const void* bytes, size_t n) {
    uint32_t h = 0x811C9DC5u;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 16777619u;
    }
    return h;
}

// Hashes a string key over its characters.
inline uint32_t hashKey(const String& key) {
    return fnv1a(key.c_str(), static_cast<size_t>(key.length()));
}

// Hashes a pointer or integer key over its bytes, least significant first.
template <typename K> uint32_t hashKey(const K& key) {
    static_assert(std::is_pointer<K>::value || std::is_integral<K>::value || std::is_enum<K>::value,
                  "HashMap keys are pointers, integers or Strings");
    uint64_t value;
    if constexpr (std::is_pointer<K>::value) {
        value = reinterpret_cast<uintptr_t>(key);
    } else {
        value = static_cast<uint64_t>(key);
    }
    unsigned char bytes[sizeof(K)];
    for (size_t i = 0; i < sizeof(K); ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return fnv1a(bytes, sizeof(K));
}

// Compares two keys; strings compare as NUL-terminated texts.
template <typename K> bool keysEqual(const K& a, const K& b) { return a == b; }
inline bool keysEqual(const String& a, const String& b) { return strcmp(a.c_str(), b.c_str()) == 0; }

// A chained hash map with a fixed table of 256 buckets that is never resized. New
// entries go to the head of their chain; inserting a present key replaces its value.
template <typename K, typename V> class HashMap {
public:
    static const int BUCKET_COUNT = 256;

    struct Node {
        K key;
        V value;
        Node* next;
    };

    // Walks the entries bucket by bucket, each chain from its head.
    class Iterator {
    public:
        // Starts at node, or at the head of the first non-empty bucket from bucket on.
        Iterator(const HashMap* map, int bucket, Node* node) : m_map(map), m_bucket(bucket), m_node(node) {
            if (!m_node) {
                seek(bucket);
            }
        }
        // Returns whether the iterator is past the last entry.
        bool atEnd() const { return m_node == nullptr; }
        const K& key() const { return m_node->key; }
        V& value() const { return m_node->value; }
        // Moves to the next entry.
        Iterator& operator++() {
            if (m_node->next) {
                m_node = m_node->next;
            } else {
                seek(m_bucket + 1);
            }
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_node != other.m_node; }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        Node& operator*() const { return *m_node; }

    private:
        void seek(int bucket) {
            m_node = nullptr;
            for (m_bucket = bucket; m_bucket < BUCKET_COUNT; ++m_bucket) {
                if (m_map->m_buckets[m_bucket]) {
                    m_node = m_map->m_buckets[m_bucket];
                    return;
                }
            }
        }

        const HashMap* m_map;
        int m_bucket;
        Node* m_node;
    };

    // Makes an empty map; a static empty map needs no dynamic construction.
    constexpr HashMap() : m_buckets{}, m_count(0) {}
    HashMap(const HashMap& other) : HashMap() { copyFrom(other); }
    // Deletes every node.
    ~HashMap() { clear(); }

    // Replaces the contents with a deep copy of the other's.
    HashMap& operator=(const HashMap& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }

    // Returns the bucket of a key.
    static int bucketOf(const K& key) {
        const uint32_t h = hashKey(key);
        return static_cast<int>((h ^ (h >> 8)) & 255);
    }

    // Sets the key's value, inserting the key at its chain's head when absent.
    Iterator insert(const K& key, const V& value) {
        const int bucket = bucketOf(key);
        for (Node* node = m_buckets[bucket]; node; node = node->next) {
            if (keysEqual(node->key, key)) {
                if (&node->value != &value) {
                    node->value = value;
                }
                return Iterator(this, bucket, node);
            }
        }
        Node* node = new Node{key, value, m_buckets[bucket]};
        m_buckets[bucket] = node;
        ++m_count;
        return Iterator(this, bucket, node);
    }

    // Returns the key's value, or null.
    V* find(const K& key) const {
        for (Node* node = m_buckets[bucketOf(key)]; node; node = node->next) {
            if (keysEqual(node->key, key)) {
                return &node->value;
            }
        }
        return nullptr;
    }

    // Removes the key; returns whether it was present.
    bool erase(const K& key) {
        Node** link = &m_buckets[bucketOf(key)];
        for (Node* node = *link; node; link = &node->next, node = node->next) {
            if (keysEqual(node->key, key)) {
                *link = node->next;
                delete node;
                --m_count;
                return true;
            }
        }
        return false;
    }

    // Deletes every node.
    void clear() {
        for (int b = 0; b < BUCKET_COUNT; ++b) {
            Node* node = m_buckets[b];
            while (node) {
                Node* next = node->next;
                delete node;
                node = next;
            }
            m_buckets[b] = nullptr;
        }
        m_count = 0;
    }

    // Returns the number of entries.
    int count() const { return m_count; }
    // Returns the head of a bucket's chain.
    Node* bucketHead(int bucket) const { return m_buckets[bucket]; }

    Iterator begin() const { return Iterator(this, 0, nullptr); }
    Iterator end() const { return Iterator(this, BUCKET_COUNT, nullptr); }

private:
    // Copies the other's chains bucket by bucket, keeping each chain's order.
    void copyFrom(const HashMap& other) {
        for (int b = 0; b < BUCKET_COUNT; ++b) {
            Node** tail = &m_buckets[b];
            for (Node* node = other.m_buckets[b]; node; node = node->next) {
                *tail = new Node{node->key, node->value, nullptr};
                tail = &(*tail)->next;
            }
        }
        m_count = other.m_count;
    }

    Node* m_buckets[BUCKET_COUNT];
    int m_count;
};

} // namespace core
