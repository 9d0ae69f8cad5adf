#include "core/src/HashIndex.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using core::HashIndex;

namespace {

// Values that are their own names; hash picks how many share a hash.
struct Named {
    static uint32_t hash(int value, int sharing) { return static_cast<uint32_t>(value / sharing) * 2654435761u; }
};

int findIn(const HashIndex<int>& index, int value, int sharing) {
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
