#include "core/src/HashIndex.h"

#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using core::HashIndex;
using testing_support::messageOf;

namespace {

// Values that are their own names; hash picks how many share a hash.
struct Named {
    static uint32_t hash(int value, int sharing) { return static_cast<uint32_t>(value / sharing) * 2654435761u; }
};

template <typename Index> int findIn(const Index& index, int value, int sharing) {
    const int* found = index.find(Named::hash(value, sharing), [value](int v) { return v == value; });
    return found ? *found : -1;
}

} // namespace

// Many values, many of them sharing a hash, found and removed in any order; removed
// values are gone and the others stay, through the growth of the table.
TEST(HashIndex, FindsEveryValueAddedAndNoneRemoved) {
    for (int sharing : {1, 7, 100}) {
        SCOPED_TRACE(sharing);
        HashIndex<int> index;
        const int n = 20000;
        for (int v = 0; v < n; ++v) {
            index.add(Named::hash(v, sharing), v);
        }
        EXPECT_EQ(index.count(), n);
        for (int v = 0; v < n; v += 3) {
            EXPECT_TRUE(index.remove(Named::hash(v, sharing), v));
        }
        EXPECT_FALSE(index.remove(Named::hash(0, sharing), 0));
        for (int v = 0; v < n; ++v) {
            ASSERT_EQ(findIn(index, v, sharing), v % 3 == 0 ? -1 : v) << v;
        }
        EXPECT_EQ(findIn(index, n + 5, sharing), -1);
        // Removed places are taken again; the count follows.
        for (int v = 0; v < n; v += 3) {
            index.add(Named::hash(v, sharing), v);
        }
        EXPECT_EQ(index.count(), n);
        EXPECT_EQ(findIn(index, 3, sharing), 3);
    }
}

TEST(HashIndex, ForEachVisitsEveryValueOfAHashOnceAndEquivalentValuesCoexist) {
    HashIndex<int> index;
    for (int v = 0; v < 50; ++v) {
        index.add(v % 5 == 0 ? 1000u : static_cast<uint32_t>(v), v);
    }
    index.add(1000u, 10);  // the same value twice under one hash
    std::multiset<int> seen;
    index.forEach(1000u, [&seen](int v) { seen.insert(v); });
    EXPECT_EQ(seen, (std::multiset<int>{0, 5, 10, 10, 15, 20, 25, 30, 35, 40, 45}));
    EXPECT_TRUE(index.remove(1000u, 10));
    seen.clear();
    index.forEach(1000u, [&seen](int v) { seen.insert(v); });
    EXPECT_EQ(seen.count(10), 1u);
    index.forEach(7u, [](int v) { EXPECT_EQ(v, 7); });
}

TEST(HashIndex, AClearedOrEmptyIndexFindsNothingAndTakesValuesAgain) {
    HashIndex<int> index;
    EXPECT_EQ(findIn(index, 1, 1), -1);
    EXPECT_FALSE(index.remove(1u, 1));
    index.add(Named::hash(1, 1), 1);
    index.clear();
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(findIn(index, 1, 1), -1);
    index.add(Named::hash(1, 1), 1);
    EXPECT_EQ(findIn(index, 1, 1), 1);
}

// The table is rebuilt at three quarters full, doubling when the values alone fill half
// of it, else at its size to drop the marks of removed values; near the largest table the
// counts are taken in 64 bits, and a value past the most it holds is refused.
TEST(HashIndex, GrowthIsExactUpToTheLargestTableAndRefusedPastIt) {
    const int most = HashIndex<int>::maxSlots();
    const int full = HashIndex<int>::maxCount();
    ASSERT_EQ(most, 1 << 30);
    struct Case {
        int count;
        int removed;
        int capacity;
        int expected;  // 0: no rebuild; -1: refused
    };
    const Case cases[] = {
        {0, 0, 0, 16},
        {11, 0, 16, 0},
        {12, 0, 16, 32},
        {6, 6, 16, 16},
        {8, 4, 16, 32},
        // From here the sums of four times the counts pass the range of an int.
        {most / 2, 0, most, 0},
        {full - 1, 0, most, 0},
        {1000, full - 1000, most, most},
        {full / 2, 0, most / 2, most},
        {full - 1, 1, most, most},
        {full, 0, most, -1},
        {INT32_MAX - 1, 0, most, -1},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.count) + " values, " + std::to_string(c.removed) + " removed, " + std::to_string(c.capacity);
        if (c.expected < 0) {
            EXPECT_EQ(messageOf([&] { HashIndex<int>::rebuiltCapacity(c.count, c.removed, c.capacity); }),
                      "Cannot grow a container to " + std::to_string(int64_t(c.count) + 1) +
                          " elements: it holds at most " + std::to_string(full))
                << what;
        } else {
            EXPECT_EQ(HashIndex<int>::rebuiltCapacity(c.count, c.removed, c.capacity), c.expected) << what;
        }
    }
}

// add itself keeps to the limit: an index whose largest table is small takes values up to
// the most that table holds, goes on taking one for each it gives up there (a rebuild at
// that size drops the removed marks), and refuses one more.
TEST(HashIndex, AddFillsTheLargestTableAndRefusesAValuePastIt) {
    using SmallIndex = HashIndex<int, 64>;
    ASSERT_EQ(SmallIndex::maxCount(), 48);
    for (int sharing : {1, 5}) {
        SCOPED_TRACE(sharing);
        SmallIndex index;
        for (int v = 0; v < 48; ++v) {
            index.add(Named::hash(v, sharing), v);
        }
        for (int round = 0; round < 100; ++round) {
            const int gone = round * 7 % 48;
            ASSERT_TRUE(index.remove(Named::hash(gone, sharing), gone));
            index.add(Named::hash(gone, sharing), gone);
        }
        EXPECT_EQ(messageOf([&] { index.add(Named::hash(48, sharing), 48); }),
                  "Cannot grow a container to 49 elements: it holds at most 48");
        EXPECT_EQ(index.count(), 48);
        for (int v = 0; v < 48; ++v) {
            EXPECT_EQ(findIn(index, v, sharing), v);
        }
        EXPECT_EQ(findIn(index, 48, sharing), -1);
    }
}
