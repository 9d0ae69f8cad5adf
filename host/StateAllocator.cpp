#include "StateAllocator.h"

#include <cstdlib>
#include <cstring>

namespace {

// The class of a small block of size bytes (1 to SMALL_LIMIT): class c holds the blocks
// of (c + 1) * ALIGNMENT bytes.
size_t sizeClassOf(size_t size) {
    return (size - 1) / StateAllocator::ALIGNMENT;
}

size_t classSize(size_t sizeClass) {
    return (sizeClass + 1) * StateAllocator::ALIGNMENT;
}

bool isSmall(size_t size) {
    return size <= StateAllocator::SMALL_LIMIT;
}

} // namespace

static_assert(sizeof(void*) * 2 == StateAllocator::ALIGNMENT, "a large block's header fills one alignment step");
static_assert(StateAllocator::SMALL_LIMIT % StateAllocator::ALIGNMENT == 0, "the last class ends at the limit");

StateAllocator::StateAllocator()
    : m_carve(nullptr), m_carveEnd(nullptr), m_chunks(nullptr), m_large(nullptr), m_heldBytes(0) {
    for (FreeBlock*& list : m_free) {
        list = nullptr;
    }
}

StateAllocator::~StateAllocator() {
    while (m_large) {
        Large* next = m_large->next;
        free(m_large);
        m_large = next;
    }
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        free(m_chunks);
        m_chunks = next;
    }
}

void* StateAllocator::allocate(void* data, void* block, size_t oldSize, size_t newSize) {
    return static_cast<StateAllocator*>(data)->resize(block, oldSize, newSize);
}

void* StateAllocator::resize(void* block, size_t oldSize, size_t newSize) {
    if (!block) {
        if (newSize == 0) {
            return nullptr;
        }
        return isSmall(newSize) ? allocateSmall(sizeClassOf(newSize)) : allocateLarge(newSize);
    }
    if (newSize == 0) {
        if (isSmall(oldSize)) {
            freeSmall(block, sizeClassOf(oldSize));
        } else {
            freeLarge(block, oldSize);
        }
        return nullptr;
    }
    if (isSmall(oldSize) && isSmall(newSize) && sizeClassOf(oldSize) == sizeClassOf(newSize)) {
        return block;
    }
    if (!isSmall(oldSize) && !isSmall(newSize)) {
        return resizeLarge(block, oldSize, newSize);
    }
    void* moved = isSmall(newSize) ? allocateSmall(sizeClassOf(newSize)) : allocateLarge(newSize);
    if (!moved) {
        if (newSize < oldSize) {
            // A block is never too small for a smaller size: it stays where it is, and
            // once freed under its new size serves that class (a large one is still
            // given back with the others at the end).
            return block;
        }
        return nullptr;
    }
    memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    if (isSmall(oldSize)) {
        freeSmall(block, sizeClassOf(oldSize));
    } else {
        freeLarge(block, oldSize);
    }
    return moved;
}

void* StateAllocator::allocateSmall(size_t sizeClass) {
    if (FreeBlock* block = m_free[sizeClass]) {
        m_free[sizeClass] = block->next;
        return block;
    }
    const size_t size = classSize(sizeClass);
    if (static_cast<size_t>(m_carveEnd - m_carve) < size) {
        Chunk* chunk = static_cast<Chunk*>(malloc(CHUNK_SIZE));
        if (!chunk) {
            return nullptr;
        }
        // The rest of the old chunk is a whole number of alignment steps: one block of
        // the class of its size.
        if (m_carve != m_carveEnd) {
            freeSmall(m_carve, sizeClassOf(static_cast<size_t>(m_carveEnd - m_carve)));
        }
        chunk->next = m_chunks;
        m_chunks = chunk;
        m_heldBytes += CHUNK_SIZE;
        m_carve = reinterpret_cast<char*>(chunk) + ALIGNMENT;
        m_carveEnd = reinterpret_cast<char*>(chunk) + CHUNK_SIZE;
    }
    void* block = m_carve;
    m_carve += size;
    return block;
}

void StateAllocator::freeSmall(void* block, size_t sizeClass) {
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_free[sizeClass];
    m_free[sizeClass] = freed;
}

void* StateAllocator::allocateLarge(size_t size) {
    if (size > static_cast<size_t>(-1) - ALIGNMENT) {
        return nullptr;
    }
    Large* header = static_cast<Large*>(malloc(ALIGNMENT + size));
    if (!header) {
        return nullptr;
    }
    header->previous = nullptr;
    header->next = m_large;
    if (m_large) {
        m_large->previous = header;
    }
    m_large = header;
    m_heldBytes += size;
    return reinterpret_cast<char*>(header) + ALIGNMENT;
}

void StateAllocator::freeLarge(void* block, size_t size) {
    Large* header = reinterpret_cast<Large*>(static_cast<char*>(block) - ALIGNMENT);
    if (header->previous) {
        header->previous->next = header->next;
    } else {
        m_large = header->next;
    }
    if (header->next) {
        header->next->previous = header->previous;
    }
    free(header);
    m_heldBytes -= size;
}

void* StateAllocator::resizeLarge(void* block, size_t oldSize, size_t newSize) {
    if (newSize > static_cast<size_t>(-1) - ALIGNMENT) {
        return nullptr;
    }
    Large* header = reinterpret_cast<Large*>(static_cast<char*>(block) - ALIGNMENT);
    Large* moved = static_cast<Large*>(realloc(header, ALIGNMENT + newSize));
    if (!moved) {
        return nullptr;
    }
    // The neighbours still point at the old place.
    if (moved->previous) {
        moved->previous->next = moved;
    } else {
        m_large = moved;
    }
    if (moved->next) {
        moved->next->previous = moved;
    }
    m_heldBytes += newSize - oldSize;
    return reinterpret_cast<char*>(moved) + ALIGNMENT;
}
