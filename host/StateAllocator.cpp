#include "StateAllocator.h"

#include <cstdlib>
#include <cstring>

namespace {

enum PagePlace : uint16_t {
    // Handed blocks out from by its class.
    PAGE_CURRENT,
    // On its class's list of pages with free blocks.
    PAGE_PARTIAL,
    // Every block handed out; on no list until one comes back.
    PAGE_FULL,
    // No block handed out; on the list of pages for any class.
    PAGE_EMPTY,
};

constexpr size_t roundUp(size_t size, size_t step) {
    return (size + step - 1) / step * step;
}

bool isSmall(size_t size) {
    return size <= StateAllocator::SMALL_LIMIT;
}

// The class of a small block of size bytes (1 to SMALL_LIMIT): class c holds the blocks
// of (c + 1) * ALIGNMENT bytes.
size_t sizeClassOf(size_t size) {
    return (size - 1) / StateAllocator::ALIGNMENT;
}

size_t classSize(size_t sizeClass) {
    return (sizeClass + 1) * StateAllocator::ALIGNMENT;
}

size_t smaller(size_t a, size_t b) {
    return a < b ? a : b;
}

// Takes a page or a large block's header off a list linked through its previous and next.
template <typename Node> void unlink(Node*& list, Node* node) {
    if (node->previous) {
        node->previous->next = node->next;
    } else {
        list = node->next;
    }
    if (node->next) {
        node->next->previous = node->previous;
    }
}

// Puts a page or a large block's header at the front of a list.
template <typename Node> void link(Node*& list, Node* node) {
    node->previous = nullptr;
    node->next = list;
    if (list) {
        list->previous = node;
    }
    list = node;
}

} // namespace

static_assert(sizeof(void*) * 2 == StateAllocator::ALIGNMENT, "a large block's header fills one alignment step");
static_assert(StateAllocator::SMALL_LIMIT % StateAllocator::ALIGNMENT == 0, "the last class ends at the limit");
static_assert((StateAllocator::PAGE_SIZE & (StateAllocator::PAGE_SIZE - 1)) == 0, "pages are found by masking");

const StateAllocator::Source StateAllocator::C_LIBRARY = {malloc, realloc, free};

StateAllocator::StateAllocator(const Source& source)
    : m_source(source), m_empty(nullptr), m_nextPage(nullptr), m_pagesEnd(nullptr), m_chunks(nullptr), m_large(nullptr),
      m_keptLarge(nullptr), m_heldBytes(0) {
    for (size_t c = 0; c < CLASS_COUNT; ++c) {
        m_current[c] = nullptr;
        m_partial[c] = nullptr;
    }
}

StateAllocator::~StateAllocator() {
    Large* lists[] = {m_large, m_keptLarge};
    for (Large* header : lists) {
        while (header) {
            Large* next = header->next;
            m_source.release(header);
            header = next;
        }
    }
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        m_source.release(m_chunks->memory);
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
    const bool kept = m_keptLarge && isSmall(oldSize) && isKeptLarge(block);
    if (isSmall(oldSize) && !kept) {
        const Page* page = reinterpret_cast<const Page*>(reinterpret_cast<uintptr_t>(block) & ~(PAGE_SIZE - 1));
        if (newSize == 0) {
            freeSmall(block);
            return nullptr;
        }
        if (isSmall(newSize) && sizeClassOf(newSize) == page->sizeClass) {
            return block;
        }
        void* moved = isSmall(newSize) ? allocateSmall(sizeClassOf(newSize)) : allocateLarge(newSize);
        if (!moved) {
            // A block serves any smaller size where it is (its page knows its class).
            return newSize < oldSize ? block : nullptr;
        }
        memcpy(moved, block, smaller(oldSize, newSize));
        freeSmall(block);
        return moved;
    }
    Large*& list = kept ? m_keptLarge : m_large;
    if (newSize == 0) {
        freeLarge(block, oldSize, list);
        return nullptr;
    }
    if (!isSmall(newSize)) {
        void* resized = resizeLarge(block, oldSize, newSize, list);
        if (resized && kept) {
            Large* header = reinterpret_cast<Large*>(static_cast<char*>(resized) - ALIGNMENT);
            unlink(m_keptLarge, header);
            link(m_large, header);
        }
        return resized;
    }
    if (!kept) {
        if (void* moved = allocateSmall(sizeClassOf(newSize))) {
            memcpy(moved, block, newSize);
            freeLarge(block, oldSize, list);
            return moved;
        }
    }
    // No small block could be had (or it was kept before): the block stays large, on the
    // list that the small blocks' paths look through, since its size no longer tells.
    void* resized = resizeLarge(block, oldSize, newSize, list);
    if (!resized) {
        if (newSize > oldSize) {
            return nullptr;
        }
        m_heldBytes += newSize - oldSize;
        resized = block;
    }
    if (!kept) {
        Large* header = reinterpret_cast<Large*>(static_cast<char*>(resized) - ALIGNMENT);
        unlink(m_large, header);
        link(m_keptLarge, header);
    }
    return resized;
}

void* StateAllocator::allocateSmall(size_t sizeClass) {
    Page* page = m_current[sizeClass];
    const size_t size = classSize(sizeClass);
    if (!page || (!page->free && page->untouched + size > reinterpret_cast<char*>(page) + PAGE_SIZE)) {
        if (page) {
            page->place = PAGE_FULL;
        }
        page = takePage(sizeClass);
        m_current[sizeClass] = page;
        if (!page) {
            return nullptr;
        }
        page->place = PAGE_CURRENT;
    }
    ++page->used;
    if (FreeBlock* block = page->free) {
        page->free = block->next;
        return block;
    }
    void* block = page->untouched;
    page->untouched += size;
    return block;
}

void StateAllocator::freeSmall(void* block) {
    Page* page = reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(block) & ~(PAGE_SIZE - 1));
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = page->free;
    page->free = freed;
    --page->used;
    Page*& partial = m_partial[page->sizeClass];
    if (page->place == PAGE_FULL) {
        page->place = PAGE_PARTIAL;
        link(partial, page);
    }
    if (page->used != 0) {
        return;
    }
    // Every block is back: the page starts again from its first block, for its own class
    // while it is the one handed out from, otherwise for any.
    page->free = nullptr;
    page->untouched = reinterpret_cast<char*>(page) + roundUp(sizeof(Page), ALIGNMENT);
    if (page->place == PAGE_PARTIAL) {
        unlink(partial, page);
        page->place = PAGE_EMPTY;
        page->next = m_empty;
        m_empty = page;
    }
}

StateAllocator::Page* StateAllocator::takePage(size_t sizeClass) {
    if (Page* page = m_partial[sizeClass]) {
        unlink(m_partial[sizeClass], page);
        return page;
    }
    Page* page = m_empty;
    if (page) {
        m_empty = page->next;
    } else {
        if (m_nextPage == m_pagesEnd) {
            void* memory = m_source.allocate(CHUNK_BYTES);
            if (!memory) {
                return nullptr;
            }
            m_heldBytes += CHUNK_BYTES;
            m_nextPage = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(memory), PAGE_SIZE));
            m_pagesEnd = m_nextPage + CHUNK_PAGES * PAGE_SIZE;
            // After the pages there is at least a page less the C library's alignment.
            Chunk* chunk = reinterpret_cast<Chunk*>(m_pagesEnd);
            chunk->memory = memory;
            chunk->next = m_chunks;
            m_chunks = chunk;
        }
        page = reinterpret_cast<Page*>(m_nextPage);
        m_nextPage += PAGE_SIZE;
        page->free = nullptr;
        page->untouched = reinterpret_cast<char*>(page) + roundUp(sizeof(Page), ALIGNMENT);
    }
    page->used = 0;
    page->sizeClass = static_cast<uint16_t>(sizeClass);
    return page;
}

void* StateAllocator::allocateLarge(size_t size) {
    if (size > static_cast<size_t>(-1) - ALIGNMENT) {
        return nullptr;
    }
    Large* header = static_cast<Large*>(m_source.allocate(ALIGNMENT + size));
    if (!header) {
        return nullptr;
    }
    link(m_large, header);
    m_heldBytes += size;
    return reinterpret_cast<char*>(header) + ALIGNMENT;
}

void StateAllocator::freeLarge(void* block, size_t size, Large*& list) {
    Large* header = reinterpret_cast<Large*>(static_cast<char*>(block) - ALIGNMENT);
    unlink(list, header);
    m_source.release(header);
    m_heldBytes -= size;
}

void* StateAllocator::resizeLarge(void* block, size_t oldSize, size_t newSize, Large*& list) {
    if (newSize > static_cast<size_t>(-1) - ALIGNMENT) {
        return nullptr;
    }
    Large* header = reinterpret_cast<Large*>(static_cast<char*>(block) - ALIGNMENT);
    Large* moved = static_cast<Large*>(m_source.reallocate(header, ALIGNMENT + newSize));
    if (!moved) {
        return nullptr;
    }
    // The neighbours still point at the old place.
    if (moved->previous) {
        moved->previous->next = moved;
    } else {
        list = moved;
    }
    if (moved->next) {
        moved->next->previous = moved;
    }
    m_heldBytes += newSize - oldSize;
    return reinterpret_cast<char*>(moved) + ALIGNMENT;
}

bool StateAllocator::isKeptLarge(void* block) const {
    for (const Large* header = m_keptLarge; header; header = header->next) {
        if (reinterpret_cast<const char*>(header) + ALIGNMENT == block) {
            return true;
        }
    }
    return false;
}
