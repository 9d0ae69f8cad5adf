#pragma once

#include <cstddef>
#include <cstdint>

// The memory of one Lua state. Small blocks come from pages of 16 KB, each page holding
// blocks of one size class (one class per multiple of the alignment), carved out of
// chunks of 64 pages. A freed block goes back onto its page's list, and a page whose
// blocks are all free is handed out again for any class, starting from its first block:
// a script that makes and drops many small values (tables, strings, closures) keeps
// reusing the same few pages in address order, instead of having the system's pages
// released and faulted in again or its blocks scattered over the whole heap. Blocks
// carry no header, since the interpreter names a block's size whenever it resizes or
// frees it. Larger blocks come from the C library, each behind a small header that links
// it into a list. The chunks and every large block still held are given back when the
// allocator is destroyed, after its state has closed; until then the pages stay with it.
class StateAllocator {
public:
    // The alignment of every block, and the step between the small blocks' sizes: the C
    // library's own on the targets (16 bytes on 64-bit, 8 on 32-bit).
    static constexpr size_t ALIGNMENT = 2 * sizeof(void*);
    // The largest block served from the pages.
    static constexpr size_t SMALL_LIMIT = 1024;
    // The size of a page, and of the boundary pages are aligned to.
    static constexpr size_t PAGE_SIZE = 16 * 1024;
    // The pages of a chunk.
    static constexpr size_t CHUNK_PAGES = 64;
    // The bytes of a chunk taken from the C library: its pages and the room to align them.
    static constexpr size_t CHUNK_BYTES = (CHUNK_PAGES + 1) * PAGE_SIZE;

    // Where an allocator takes its chunks and large blocks from: the C library's malloc,
    // realloc and free, or a test's stand-ins.
    struct Source {
        void* (*allocate)(size_t size);
        void* (*reallocate)(void* block, size_t size);
        void (*release)(void* block);
    };
    // The C library's functions.
    static const Source C_LIBRARY;

    // Makes an allocator that holds no memory yet.
    explicit StateAllocator(const Source& source = C_LIBRARY);
    // Gives back every chunk and every large block.
    ~StateAllocator();
    StateAllocator(const StateAllocator&) = delete;
    StateAllocator& operator=(const StateAllocator&) = delete;

    // The interpreter's allocation function over the StateAllocator in data (the form of
    // lua_Alloc): resize(block, oldSize, newSize).
    static void* allocate(void* data, void* block, size_t oldSize, size_t newSize);

    // Returns a block of newSize bytes holding the first bytes of block (of oldSize bytes;
    // nullptr and 0 for a new block), which it frees when it moves them. newSize 0 frees
    // the block and returns nullptr. Returns nullptr, with the block untouched, when
    // growing it needs memory the C library refuses; shrinking always succeeds.
    void* resize(void* block, size_t oldSize, size_t newSize);

    // Returns the bytes held from the C library: the chunks, and the large blocks at the
    // sizes asked for (not counting their headers).
    size_t heldBytes() const { return m_heldBytes; }

private:
    // A free small block, which links its page's list.
    struct FreeBlock {
        FreeBlock* next;
    };
    // The start of a page.
    struct Page {
        // Links the pages with free blocks of one class, or the empty pages.
        Page* previous;
        Page* next;
        // The page's freed blocks, and the first block never handed out.
        FreeBlock* free;
        char* untouched;
        uint32_t used;
        uint16_t sizeClass;
        // Where the page is: PAGE_CURRENT, PAGE_PARTIAL, PAGE_FULL or PAGE_EMPTY.
        uint16_t place;
    };
    // The record of a chunk, in the room left after its pages.
    struct Chunk {
        void* memory;
        Chunk* next;
    };
    // The header in front of a large block, which links the large blocks; as large as the
    // alignment, so that the block after it keeps the C library's alignment.
    struct Large {
        Large* previous;
        Large* next;
    };
    static constexpr size_t CLASS_COUNT = SMALL_LIMIT / ALIGNMENT;

    // Returns a block of the class; nullptr when no page can be had.
    void* allocateSmall(size_t sizeClass);
    // Puts a small block back onto its page.
    void freeSmall(void* block);
    // Returns a page for the class with room in it, or nullptr.
    Page* takePage(size_t sizeClass);
    // Returns a new large block of size bytes, or nullptr.
    void* allocateLarge(size_t size);
    // Gives a large block of size bytes, on the list, back to the C library.
    void freeLarge(void* block, size_t size, Large*& list);
    // Returns the large block, on the list, resized; or nullptr with the block untouched.
    void* resizeLarge(void* block, size_t oldSize, size_t newSize, Large*& list);
    // Whether the block of a small size is a large block kept where it was.
    bool isKeptLarge(void* block) const;

    Source m_source;
    // The page each class hands blocks out from, and its pages with free blocks besides.
    Page* m_current[CLASS_COUNT];
    Page* m_partial[CLASS_COUNT];
    Page* m_empty;
    // The pages of the newest chunk not yet handed out.
    char* m_nextPage;
    char* m_pagesEnd;
    Chunk* m_chunks;
    Large* m_large;
    // Large blocks shrunk to a small size when no small block could be had: they stay
    // large, and the small blocks' paths look for them while there are any.
    Large* m_keptLarge;
    size_t m_heldBytes;
};
