#pragma once

#include "Assert.h"
#include "String.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace core {

// A dynamic array. Its block comes from malloc; elements are constructed in place and
// destroyed explicitly, so elements with owning members (String, Ref) are supported.
// It grows to the larger of the need and half as much again, and only clear() or the
// destructor give the block back.
template <typename T> class Array {
public:
    // Makes an empty array that holds no block.
    constexpr Array() : m_data(nullptr), m_size(0), m_capacity(0) {}
    // Copies every element of the other array.
    Array(const Array& other) : Array() {
        reserve(other.m_size);
        for (int i = 0; i < other.m_size; ++i) {
            new (m_data + i) T(other.m_data[i]);
        }
        m_size = other.m_size;
    }
    // Takes over the other's block, leaving it empty.
    Array(Array&& other) noexcept : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity) {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    // Destroys every element and frees the block.
    ~Array() { clear(); }

    // Replaces the elements with copies of the other's.
    Array& operator=(const Array& other) {
        if (this != &other) {
            Array copy(other);
            swap(copy);
        }
        return *this;
    }
    // Takes over the other's block.
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }

    // Returns the number of elements in use.
    int size() const { return m_size; }
    // Returns the number of elements the block holds.
    int capacity() const { return m_capacity; }
    // Returns whether the array holds no element.
    bool isEmpty() const { return m_size == 0; }
    // Returns the element block (null when there is none).
    T* data() { return m_data; }
    const T* data() const { return m_data; }

    // Returns the element at index i, which must lie in 0..size-1.
    T& operator[](int i) {
        CORE_ASSERT(i >= 0 && i < m_size);
        return m_data[i];
    }
    const T& operator[](int i) const {
        CORE_ASSERT(i >= 0 && i < m_size);
        return m_data[i];
    }
    // Returns the last element of a non-empty array.
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    // Makes room for n elements.
    void reserve(int n) {
        if (m_capacity < n) {
            regrow(grownCapacity(m_capacity, n, MAX_CAPACITY), nullptr);
        }
    }

    // Appends a copy of value, which may be an element of this array.
    void append(const T& value) {
        if (m_size < m_capacity) {
            new (m_data + m_size) T(value);
        } else {
            // Construct the new element before the old block goes, so value stays valid.
            regrow(grownCapacity(m_capacity, static_cast<int64_t>(m_size) + 1, MAX_CAPACITY), &value);
        }
        ++m_size;
    }

    // Inserts a copy of value before index i (0..size); nothing otherwise.
    void insert(int i, const T& value) {
        if (i < 0 || i > m_size) {
            return;
        }
        T copy(value);
        append(copy);
        for (int j = m_size - 1; j > i; --j) {
            m_data[j] = std::move(m_data[j - 1]);
        }
        m_data[i] = std::move(copy);
    }

    // Removes elements first..last (last included); nothing unless 0 <= first <= last < size.
    void removeRange(int first, int last) {
        if (first < 0 || first > last || last >= m_size) {
            return;
        }
        const int removed = last - first + 1;
        for (int j = first; j + removed < m_size; ++j) {
            m_data[j] = std::move(m_data[j + removed]);
        }
        for (int j = m_size - removed; j < m_size; ++j) {
            m_data[j].~T();
        }
        m_size -= removed;
    }
    // Removes the element at index i; nothing when i is out of range.
    void removeAt(int i) { removeRange(i, i); }
    // Removes the first element; nothing on an empty array.
    void removeFirst() { removeRange(0, 0); }
    // Removes the last element; nothing on an empty array.
    void removeLast() { removeRange(m_size - 1, m_size - 1); }

    // Returns the index of the first element equal to value, or -1.
    int indexOf(const T& value) const {
        for (int i = 0; i < m_size; ++i) {
            if (m_data[i] == value) {
                return i;
            }
        }
        return -1;
    }
    // Removes the first element equal to value; returns whether there was one.
    bool removeValue(const T& value) {
        const int i = indexOf(value);
        removeAt(i);
        return i >= 0;
    }

    // Grows to n elements with copies of value, or drops the elements past n.
    void resize(int n, const T& value = T()) {
        if (n < 0) {
            return;
        }
        if (n <= m_size) {
            for (int j = n; j < m_size; ++j) {
                m_data[j].~T();
            }
            m_size = n;
            return;
        }
        const T copy(value);
        reserve(n);
        while (m_size < n) {
            new (m_data + m_size) T(copy);
            ++m_size;
        }
    }

    // Destroys every element and frees the block.
    void clear() {
        for (int i = 0; i < m_size; ++i) {
            m_data[i].~T();
        }
        free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    // Deletes every non-null element (an array of owned pointers), then clears.
    void deleteAll() {
        static_assert(std::is_pointer<T>::value, "deleteAll needs an array of pointers");
        for (int i = 0; i < m_size; ++i) {
            delete m_data[i];
        }
        clear();
    }

    // Exchanges the contents of two arrays.
    void swap(Array& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    // The most elements an array holds: sizes are ints, and the block's size in bytes
    // must fit a size_t (the limit that matters on 32-bit builds).
    static constexpr int MAX_CAPACITY =
        SIZE_MAX / sizeof(T) < static_cast<size_t>(INT32_MAX) ? static_cast<int>(SIZE_MAX / sizeof(T)) : INT32_MAX;

    // Moves the elements into a block of the given capacity; when extra is given it is
    // copied into index m_size of the new block first.
    void regrow(int capacity, const T* extra) {
        T* data = static_cast<T*>(malloc(sizeof(T) * static_cast<size_t>(capacity)));
        if (!data) {
            throw std::bad_alloc();
        }
        if (extra) {
            new (data + m_size) T(*extra);
        }
        for (int i = 0; i < m_size; ++i) {
            new (data + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        free(m_data);
        m_data = data;
        m_capacity = capacity;
    }

    T* m_data;
    int m_size;
    int m_capacity;
};

} // namespace core
