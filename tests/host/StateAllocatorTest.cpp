#include "host/StateAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

const size_t A = StateAllocator::ALIGNMENT;
const size_t SMALL = StateAllocator::SMALL_LIMIT;

// Writes bytes of the seed's own pattern into the block.
void fill(void* block, size_t size, unsigned seed) {
    unsigned char* bytes = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(seed * 131 + i * 7);
    }
}

// Whether the block still holds the seed's pattern.
bool holds(const void* block, size_t size, unsigned seed) {
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>(seed * 131 + i * 7)) {
            return false;
        }
    }
    return true;
}

bool aligned(const void* block) {
    return reinterpret_cast<uintptr_t>(block) % A == 0;
}

struct Block {
    void* at;
    size_t size;
};

// Frees the blocks of a size, every other one first, and forgets them.
void freeEvenThenOdd(StateAllocator& allocator, std::vector<void*>& blocks, size_t size) {
    for (size_t first = 0; first < 2; ++first) {
        for (size_t i = first; i < blocks.size(); i += 2) {
            allocator.resize(blocks[i], size, 0);
        }
    }
    blocks.clear();
}

// A source of memory that refuses new chunks while refuseChunks is set.
bool refuseChunks = false;
void* allocateUnlessChunk(size_t size) {
    return refuseChunks && size == StateAllocator::CHUNK_BYTES ? nullptr : malloc(size);
}
const StateAllocator::Source REFUSING_CHUNKS = {allocateUnlessChunk, realloc, free};

} // namespace

TEST(StateAllocator, AFreedSmallBlockServesTheNextRequestOfItsClass) {
    struct Case { size_t freed, asked; };
    const Case cases[] = {
        {1, A}, {A, 1}, {A + 1, 2 * A}, {2 * A, A + 1}, {SMALL - A + 1, SMALL}, {SMALL, SMALL - 1},
    };
    for (const Case& c : cases) {
        StateAllocator allocator;
        // A neighbour on the same page stays, so that the page is not left empty.
        void* neighbour = allocator.resize(nullptr, 0, c.freed);
        void* block = allocator.resize(nullptr, 0, c.freed);
        EXPECT_EQ(allocator.resize(block, c.freed, 0), nullptr);
        EXPECT_EQ(allocator.resize(nullptr, 0, c.asked), block) << c.freed << " then " << c.asked;
        // Another class does not take it.
        allocator.resize(block, c.asked, 0);
        const size_t other = c.asked + A <= SMALL ? c.asked + A : c.asked - A;
        EXPECT_NE(allocator.resize(nullptr, 0, other), block) << c.asked << " then " << other;
        EXPECT_NE(neighbour, block);
    }
}

TEST(StateAllocator, ChurnOfSmallBlocksTakesNoMoreMemoryAfterTheFirstRound) {
    // As a script that makes and drops many small values: every round makes the same
    // mix of sizes and frees it in another order.
    StateAllocator allocator;
    std::vector<Block> blocks;
    size_t afterFirst = 0;
    for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < 5000; ++i) {
            const size_t size = 1 + (i * 37) % SMALL;
            blocks.push_back({allocator.resize(nullptr, 0, size), size});
            ASSERT_NE(blocks.back().at, nullptr);
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[(i * 7 + round) % blocks.size()];
            allocator.resize(b.at, b.size, 0);
        }
        blocks.clear();
        if (round == 0) {
            afterFirst = allocator.heldBytes();
        }
        EXPECT_EQ(allocator.heldBytes(), afterFirst) << "round " << round;
    }
    EXPECT_GT(afterFirst, StateAllocator::CHUNK_BYTES);
}

TEST(StateAllocator, APageWhoseBlocksAreAllFreeServesAnyClass) {
    // Blocks of one class filling several chunks, all freed, then as many bytes in
    // blocks of other classes: they take the same pages.
    StateAllocator allocator;
    const size_t sizes[] = {48, 2 * A, SMALL, 7 * A};
    std::vector<void*> blocks;
    size_t held = 0;
    for (size_t size : sizes) {
        const size_t count = 3 * StateAllocator::CHUNK_BYTES / size;
        for (size_t i = 0; i < count; ++i) {
            blocks.push_back(allocator.resize(nullptr, 0, size));
        }
        freeEvenThenOdd(allocator, blocks, size);
        if (held == 0) {
            held = allocator.heldBytes();
        }
        // Within the pages' headers and ends.
        EXPECT_LE(allocator.heldBytes(), held + StateAllocator::CHUNK_BYTES) << size;
    }
}

TEST(StateAllocator, BlocksComeInAddressOrderOnceTheirPageIsEmpty) {
    // Freed in any order, a whole page's worth of blocks is handed out again one after
    // the other, as the interpreter walks what it has just made.
    StateAllocator allocator;
    const size_t size = 5 * A;
    const size_t count = StateAllocator::PAGE_SIZE / size / 2;
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) {
        blocks.push_back(allocator.resize(nullptr, 0, size));
    }
    freeEvenThenOdd(allocator, blocks, size);
    char* previous = static_cast<char*>(allocator.resize(nullptr, 0, size));
    for (size_t i = 1; i < count; ++i) {
        char* block = static_cast<char*>(allocator.resize(nullptr, 0, size));
        EXPECT_EQ(block, previous + size) << i;
        previous = block;
    }
}

TEST(StateAllocator, EveryBlockIsAlignedAndApartFromTheOthers) {
    // Small and large sizes of every remainder; the small ones fill pages of every class,
    // to their ends.
    StateAllocator allocator;
    std::vector<Block> blocks;
    for (size_t size = 1; size <= 3 * SMALL; ++size) {
        blocks.push_back({allocator.resize(nullptr, 0, size), size});
        ASSERT_NE(blocks.back().at, nullptr);
        EXPECT_TRUE(aligned(blocks.back().at)) << size;
        fill(blocks.back().at, size, static_cast<unsigned>(size));
    }
    // Every small class again, from the pages' ends or new ones.
    for (size_t size = 1; size <= SMALL; size += A) {
        blocks.push_back({allocator.resize(nullptr, 0, size), size});
        EXPECT_TRUE(aligned(blocks.back().at)) << size;
        fill(blocks.back().at, size, static_cast<unsigned>(size * 3));
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const unsigned seed = static_cast<unsigned>(i < 3 * SMALL ? blocks[i].size : blocks[i].size * 3);
        EXPECT_TRUE(holds(blocks[i].at, blocks[i].size, seed)) << "block " << i << " of " << blocks[i].size;
    }
    for (const Block& b : blocks) {
        allocator.resize(b.at, b.size, 0);
    }
}

TEST(StateAllocator, ResizingKeepsTheBytesAcrossClassesAndKinds) {
    struct Case { size_t from, to; bool stays; };
    const Case cases[] = {
        {1, A, true},               // within a class
        {A, 1, true},
        {A, A + 1, false},          // to the next class
        {300, 40, false},           // to a smaller class
        {40, 300, false},
        {SMALL, SMALL + 1, false},  // small to large
        {SMALL + 1, SMALL, false},  // large to small
        {5000, 200000, false},      // large to large, either way
        {200000, 5000, false},
        {3, 5 * SMALL, false},
        {5 * SMALL, 3, false},
    };
    for (const Case& c : cases) {
        StateAllocator allocator;
        // Large neighbours on both sides, whose links a moved large block must keep.
        void* before = allocator.resize(nullptr, 0, 2 * SMALL);
        void* block = allocator.resize(nullptr, 0, c.from);
        void* after = allocator.resize(nullptr, 0, 3 * SMALL);
        fill(block, c.from, 5);
        void* resized = allocator.resize(block, c.from, c.to);
        ASSERT_NE(resized, nullptr);
        EXPECT_TRUE(aligned(resized));
        EXPECT_TRUE(holds(resized, c.from < c.to ? c.from : c.to, 5)) << c.from << " to " << c.to;
        if (c.stays) {
            EXPECT_EQ(resized, block) << c.from << " to " << c.to;
        } else if (c.from <= SMALL) {
            // The small block it left is free for its class again.
            EXPECT_EQ(allocator.resize(nullptr, 0, c.from), block) << c.from << " to " << c.to;
        }
        fill(resized, c.to, 6);
        allocator.resize(after, 3 * SMALL, 0);
        allocator.resize(resized, c.to, 0);
        allocator.resize(before, 2 * SMALL, 0);
    }
}

TEST(StateAllocator, LargeBlocksAreCountedUntilFreedInAnyOrder) {
    StateAllocator allocator;
    const size_t sizes[] = {SMALL + 1, 4096, 100000, 1 << 20};
    void* blocks[4];
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        blocks[i] = allocator.resize(nullptr, 0, sizes[i]);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_TRUE(aligned(blocks[i]));
        fill(blocks[i], sizes[i], i);
        total += sizes[i];
        // None of them comes from a chunk.
        EXPECT_EQ(allocator.heldBytes(), total);
    }
    blocks[1] = allocator.resize(blocks[1], sizes[1], 3 << 20);
    total += (3 << 20) - sizes[1];
    EXPECT_EQ(allocator.heldBytes(), total);
    EXPECT_TRUE(holds(blocks[1], sizes[1], 1));
    // The middle one, the newest, then the oldest.
    const int order[] = {2, 3, 0};
    for (int i : order) {
        EXPECT_TRUE(holds(blocks[i], sizes[i], i)) << sizes[i];
        allocator.resize(blocks[i], sizes[i], 0);
        total -= sizes[i];
        EXPECT_EQ(allocator.heldBytes(), total);
    }
    allocator.resize(blocks[1], 3 << 20, 0);
    EXPECT_EQ(allocator.heldBytes(), 0u);
    // Freeing nothing does nothing.
    EXPECT_EQ(allocator.resize(nullptr, 0, 0), nullptr);
}

TEST(StateAllocator, DestroyingItGivesBackWhatIsStillHeld) {
    // A state's last blocks are freed by the state as it closes, but the chunks and any
    // large block left over are the allocator's to give back (the sanitizers' leak check
    // of the native build sees any that it does not).
    StateAllocator* allocator = new StateAllocator;
    for (size_t size = 1; size < 20 * SMALL; size += 97) {
        fill(allocator->resize(nullptr, 0, size), size, 1);
    }
    void* moved = allocator->resize(nullptr, 0, 10 * SMALL);
    allocator->resize(moved, 10 * SMALL, 30 * SMALL);
    EXPECT_GT(allocator->heldBytes(), 0u);
    delete allocator;
}

TEST(StateAllocator, ServesTheInterpreterThroughItsAllocationFunction) {
    StateAllocator allocator;
    void* block = StateAllocator::allocate(&allocator, nullptr, 0, A + 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(StateAllocator::allocate(&allocator, block, A + 1, 2 * A), block);
    EXPECT_EQ(StateAllocator::allocate(&allocator, block, 2 * A, 0), nullptr);
    EXPECT_EQ(allocator.resize(nullptr, 0, 2 * A), block);
}

TEST(StateAllocator, ShrinkingSucceedsWhenNoPageCanBeHad) {
    // A large block shrunk to a small size, with no chunk to be had: it stays a large
    // block, which its later sizes no longer tell, through every path.
    refuseChunks = true;
    {
        StateAllocator allocator(REFUSING_CHUNKS);
        void* block = allocator.resize(nullptr, 0, 4000);
        fill(block, 4000, 3);
        EXPECT_EQ(allocator.resize(nullptr, 0, 100), nullptr);
        block = allocator.resize(block, 4000, 100);
        ASSERT_NE(block, nullptr);
        block = allocator.resize(block, 100, 60);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(holds(block, 60, 3));
        refuseChunks = false;
        // Small blocks on pages again beside it, then it is freed by its small size.
        void* small = allocator.resize(nullptr, 0, 60);
        fill(small, 60, 4);
        allocator.resize(block, 60, 0);
        EXPECT_TRUE(holds(small, 60, 4));
        EXPECT_EQ(allocator.heldBytes(), StateAllocator::CHUNK_BYTES);
        // Another one, grown back past the small sizes.
        refuseChunks = true;
        block = allocator.resize(allocator.resize(nullptr, 0, 3000), 3000, SMALL);
        fill(block, SMALL, 5);
        block = allocator.resize(block, SMALL, 2 * SMALL);
        EXPECT_TRUE(holds(block, SMALL, 5));
        allocator.resize(block, 2 * SMALL, 0);
        EXPECT_EQ(allocator.heldBytes(), StateAllocator::CHUNK_BYTES);
    }
    // A small block shrunk to another class once every page of the one chunk is taken:
    // it stays where it is, which its page tells.
    refuseChunks = false;
    {
        StateAllocator allocator(REFUSING_CHUNKS);
        std::vector<void*> blocks = {allocator.resize(nullptr, 0, SMALL)};
        refuseChunks = true;
        while (void* block = allocator.resize(nullptr, 0, SMALL)) {
            blocks.push_back(block);
        }
        EXPECT_GT(blocks.size(), StateAllocator::CHUNK_PAGES * 10);
        void* last = blocks.back();
        fill(last, SMALL, 6);
        EXPECT_EQ(allocator.resize(last, SMALL, 20), last);
        EXPECT_TRUE(holds(last, 20, 6));
        EXPECT_EQ(allocator.resize(nullptr, 0, 20), nullptr);
        // Growing back within its class keeps it; the page holds no block of another class.
        EXPECT_EQ(allocator.resize(last, 20, SMALL), last);
        EXPECT_EQ(allocator.resize(last, SMALL, 20), last);
        allocator.resize(last, 20, 0);
        blocks.pop_back();
        EXPECT_EQ(allocator.resize(nullptr, 0, 20), nullptr);
        // Pages left empty serve the other class, with no new chunk.
        freeEvenThenOdd(allocator, blocks, SMALL);
        EXPECT_NE(allocator.resize(nullptr, 0, 20), nullptr);
        EXPECT_EQ(allocator.heldBytes(), StateAllocator::CHUNK_BYTES);
    }
    refuseChunks = false;
}
