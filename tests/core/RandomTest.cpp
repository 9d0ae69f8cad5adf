#include "core/src/Random.h"

#include <gtest/gtest.h>

#include <random>

// The reference generator's published test output for its key {0x123, 0x234, 0x345,
// 0x456}: the first ten and the 996th to 1000th outputs.
TEST(Random, DefaultKeyGivesTheReferenceOutput) {
    static const uint32_t FIRST[10] = {1067595299u, 955945823u,  477289528u,  4107218783u, 4228976476u,
                                       3344332714u, 3355579695u, 227628506u,  810200273u,  2591290167u};
    static const uint32_t LAST[5] = {2643151863u, 3896204135u, 2416995901u, 1397735321u, 3460025646u};
    core::Random random;
    uint32_t outputs[1000];
    for (uint32_t& output : outputs) {
        output = random.next();
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(outputs[i], FIRST[i]) << "output " << i;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(outputs[995 + i], LAST[i]) << "output " << 995 + i;
    }
}

// The standard library's mt19937 is the same generator seeded the same way; its
// 10000th output after the default seed is fixed by the C++ standard.
TEST(Random, SingleSeedsFollowTheReferenceSeeding) {
    for (uint32_t seed : {5489u, 0u, 1u, 0xFFFFFFFFu, 19650218u}) {
        core::Random random;
        random.seed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(random.next(), reference()) << "seed " << seed << ", output " << i;
        }
    }
    core::Random random;
    random.seed(5489u);
    uint32_t output = 0;
    for (int i = 0; i < 10000; ++i) {
        output = random.next();
    }
    EXPECT_EQ(output, 4123659995u);
}

TEST(Random, ReseedingRestartsTheSequence) {
    core::Random random;
    const uint32_t first = random.next();
    random.next();
    static const uint32_t KEY[4] = {0x123, 0x234, 0x345, 0x456};
    random.seedArray(KEY, 4);
    EXPECT_EQ(random.next(), first);
    // An empty key is the key {0}, not a read of a missing word.
    core::Random a;
    core::Random b;
    static const uint32_t ZERO = 0;
    a.seedArray(nullptr, 0);
    b.seedArray(&ZERO, 1);
    EXPECT_EQ(a.next(), b.next());
}
