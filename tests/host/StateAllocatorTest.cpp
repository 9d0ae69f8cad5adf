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

} // namespace

TEST(StateAllocator, AFreedSmallBlockServesTheNextRequestOfItsClass) {
    struct Case { size_t freed, asked; };
    const Case cases[] = {
        {1, A}, {A, 1}, {A + 1, 2 * A}, {2 * A, A + 1}, {SMALL - A + 1, SMALL}, {SMALL, SMALL - 1},
    };
    for (const Case& c : cases) {
        StateAllocator allocator;
        void* block = allocator.resize(nullptr, 0, c.freed);
        EXPECT_EQ(allocator.resize(block, c.freed, 0), nullptr);
        EXPECT_EQ(allocator.resize(nullptr, 0, c.asked), block) << c.freed << " then " << c.asked;
        // Another class does not take it.
        allocator.resize(block, c.asked, 0);
        const size_t other = c.asked + A <= SMALL ? c.asked + A : c.asked - A;
        EXPECT_NE(allocator.resize(nullptr, 0, other), block) << c.asked << " then " << other;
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
    EXPECT_GT(afterFirst, StateAllocator::CHUNK_SIZE);
}

TEST(StateAllocator, EveryBlockIsAlignedAndApartFromTheOthers) {
    // Small and large sizes of every remainder; the small ones alone fill more than two
    // chunks, so that chunk ends and their left-over tails are handed out too.
    StateAllocator allocator;
    std::vector<Block> blocks;
    for (size_t size = 1; size <= 3 * SMALL; ++size) {
        blocks.push_back({allocator.resize(nullptr, 0, size), size});
        ASSERT_NE(blocks.back().at, nullptr);
        EXPECT_TRUE(aligned(blocks.back().at)) << size;
        fill(blocks.back().at, size, static_cast<unsigned>(size));
    }
    // The tails: every small class taken again after the chunks have changed.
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
