#pragma once

#include <cstddef>

// The memory of one Lua state. Small blocks are carved out of large chunks, one size
// class per multiple of the alignment, and a freed small block goes onto its class's
// list to be handed out again: a script that makes and drops many small values (tables,
// strings, closures) reuses the same memory instead of having pages released to the
// system and faulted in again. Blocks carry no header, since the interpreter names a
// block's size whenever it resizes or frees it. Larger blocks come from the C library,
// each behind a small header that links it into a list. The chunks and every large
// block still held are given back when the allocator is destroyed, after its state has
// closed; until then a small block's memory stays with its class.
class StateAllocator {
public:
    // The alignment of every block, and the step between the small blocks' sizes: the C
    // library's own on the targets (16 bytes on 64-bit, 8 on 32-bit).
    static constexpr size_t ALIGNMENT = 2 * sizeof(void*);
    // The largest block served from the size classes.
    static constexpr size_t SMALL_LIMIT = 1024;
    // The size of the chunks that small blocks are carved from.
    static constexpr size_t CHUNK_SIZE = 256 * 1024;

    // Makes an allocator that holds no memory yet.
    StateAllocator();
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

    // Returns the bytes held from the C library: the chunks and the large blocks (not
    // counting their headers).
    size_t heldBytes() const { return m_heldBytes; }

private:
    // The start of a chunk, which links the chunks.
    struct Chunk {
        Chunk* next;
    };
    // The header in front of a large block, which links the large blocks; as large as the
    // alignment, so that the block after it keeps the C library's alignment.
    struct Large {
        Large* previous;
        Large* next;
    };
    // A free small block, which links its class's list.
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr size_t CLASS_COUNT = SMALL_LIMIT / ALIGNMENT;

    // Returns a block of the class, from its list or carved anew; nullptr when no chunk
    // can be had.
    void* allocateSmall(size_t sizeClass);
    // Puts a block onto its class's list.
    void freeSmall(void* block, size_t sizeClass);
    // Returns a new large block of size bytes, or nullptr.
    void* allocateLarge(size_t size);
    // Gives a large block of size bytes back to the C library.
    void freeLarge(void* block, size_t size);
    // Returns the large block resized, or nullptr with the block untouched.
    void* resizeLarge(void* block, size_t oldSize, size_t newSize);

    FreeBlock* m_free[CLASS_COUNT];
    char* m_carve;
    char* m_carveEnd;
    Chunk* m_chunks;
    Large* m_large;
    size_t m_heldBytes;
};
