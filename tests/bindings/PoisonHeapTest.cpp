// The poisoning heap of this program sees what the sweep relies on it to see: freed
// memory reads as poison, a write into it is found (and aborts the program when the block
// leaves the quarantine), a block freed twice aborts, and realloc always moves.
#include "support/PoisonHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns whether every byte of the block is poison.
bool poisoned(const void* block, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != poison_heap::POISON_BYTE) {
            return false;
        }
    }
    return true;
}

// An object as the engine frees them, through its destructor and operator delete.
struct Named {
    explicit Named(const char* text) : name(text) {}
    std::string name;
    int value = 7;
};

// Frees a Named and then writes into it, as a binding that kept the pointer would.
// Volatile, so that the compiler keeps the write into what it knows is dead.
void writeAfterDelete() {
    Named* volatile named = new Named("a name long enough to live outside the object itself");
    Named* kept = named;
    delete named;
    *reinterpret_cast<volatile int*>(&kept->value) = 8;
}

} // namespace

TEST(PoisonHeap, FreedMemoryReadsAsPoisonUntilItLeavesTheQuarantine) {
    ASSERT_TRUE(poison_heap::installed());
    struct Case {
        const char* how;
        void (*free)(void*);
        void* (*allocate)(size_t);
    };
    const Case cases[] = {
        {"malloc and free", [](void* p) { free(p); }, [](size_t n) { return malloc(n); }},
        {"calloc and free", [](void* p) { free(p); }, [](size_t n) { return calloc(n, 1); }},
        {"new[] and delete[]", [](void* p) { delete[] static_cast<char*>(p); },
         [](size_t n) { return static_cast<void*>(new char[n]); }},
        {"aligned new and delete",
         [](void* p) { operator delete(p, std::align_val_t(64)); },
         [](size_t n) { return operator new(n, std::align_val_t(64)); }},
    };
    for (const Case& c : cases) {
        void* volatile block = c.allocate(200);
        memset(block, 1, 200);
        const size_t waitingBefore = poison_heap::quarantinedBlocks();
        c.free(block);
        EXPECT_EQ(poison_heap::quarantinedBlocks(), waitingBefore + 1) << c.how;
        EXPECT_TRUE(poisoned(block, 200)) << c.how;
    }
    EXPECT_EQ(poison_heap::checkQuarantine().blockSize, 0u);
}

TEST(PoisonHeap, ReallocMovesAndPoisonsTheOldBlock) {
    char* volatile block = static_cast<char*>(malloc(32));
    strcpy(block, "kept across the move");
    char* moved = static_cast<char*>(realloc(block, 32));
    ASSERT_NE(moved, block);
    EXPECT_STREQ(moved, "kept across the move");
    EXPECT_TRUE(poisoned(block, 32));
    free(moved);
}

TEST(PoisonHeap, AWriteAfterFreeIsFoundWithTheBlocksSize) {
    ASSERT_TRUE(poison_heap::installed());
    unsigned char* volatile block = new unsigned char[48];
    delete[] block;
    block[17] = 0x42;
    const poison_heap::Finding finding = poison_heap::checkQuarantine();
    // Put right again, so that the block leaves the quarantine quietly.
    block[17] = poison_heap::POISON_BYTE;
    EXPECT_EQ(finding.block, block);
    EXPECT_EQ(finding.blockSize, 48u);
    EXPECT_EQ(finding.offset, 17u);
    EXPECT_EQ(finding.value, 0x42);
    EXPECT_EQ(poison_heap::checkQuarantine().blockSize, 0u);
}

// (The death tests' expressions are the simple ones of GoogleTest on Windows.)
TEST(PoisonHeapDeathTest, AWrittenBlockAbortsWhenItLeavesTheQuarantine) {
    EXPECT_DEATH(
        {
            writeAfterDelete();
            poison_heap::drainQuarantine();
        },
        "poison heap: a block of \\d+ bytes at 0x\\w+ was written after it was freed \\(byte \\d+ holds 0x8\\)");
}

TEST(PoisonHeapDeathTest, ABlockFreedTwiceAborts) {
    EXPECT_DEATH(
        {
            void* volatile block = malloc(24);
            free(block);
            free(block);
        },
        "poison heap: a block of 24 bytes at 0x\\w+ was freed twice");
}
