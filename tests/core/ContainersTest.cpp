/*
 * Pins the exact behaviour of the String, Array and HashMap containers: which positions count as
 * in range, how capacity grows, when a buffer exists and what is refused. Table-driven tests run
 * their rows through one loop and stream the inputs into the failure message, so that a broken row
 * can be identified. Counted::live is the one state shared between tests, and the tests that use
 * it set it to zero first. Several tests hand a container a pointer or reference into its own
 * storage, which a change to the growth code must keep working.
 */
#include "core/src/Array.h"
#include "core/src/HashMap.h"
#include "core/src/String.h"

#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using core::Array;
using core::HashMap;
using core::String;
using testing_support::messageOf;

namespace {

// Standard types let gtest compare and print whole lists. A piece ends at its first NUL, because
// it is copied through c_str().
std::vector<std::string> pieces(const Array<String>& array) {
    std::vector<std::string> out;
    for (const String& s : array) {
        out.push_back(s.c_str());
    }
    return out;
}

// An element that counts live instances, to see that arrays construct and destroy exactly.
struct Counted {
    // Constructors add one and the destructor takes one away, so once temporaries have died this
    // equals the number of elements the arrays hold.
    static int live;
    int value;
    Counted(int v = 0) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; }
    ~Counted() { --live; }
    Counted& operator=(const Counted&) = default;
    bool operator==(const Counted& other) const { return value == other.value; }
};
int Counted::live = 0;

} // namespace

TEST(String, EmptyStringsHoldNoBuffer) {
    // A capacity of 0 shows that no memory was taken, yet c_str() must still give a readable ""
    // rather than null.
    String empty("");
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_STREQ(empty.c_str(), "");
    String copy(empty);
    EXPECT_EQ(copy.capacity(), 0);
    copy.append("", 0);
    EXPECT_EQ(copy.capacity(), 0);
    copy = empty;
    EXPECT_EQ(copy.capacity(), 0);
}

TEST(String, SubstringRanges) {
    struct Case { int first, last; const char* expected; };
    // Both ends are inclusive, and a last of -1 means the end of the text. A last past the end is
    // clamped ({0, 99} gives the whole text), while a first that is negative, at or past the
    // length, or after last gives "".
    const Case cases[] = {
        {2, -1, "cdef"}, {1, 2, "bc"}, {9, 10, ""}, {3, 1, ""}, {0, 99, "abcdef"}, {5, 5, "f"}, {6, -1, ""},
        {-1, 2, ""},
    };
    const String s("abcdef");
    for (const Case& c : cases) {
        EXPECT_STREQ(s.substring(c.first, c.last).c_str(), c.expected) << c.first << ".." << c.last;
    }
}

TEST(String, Searches) {
    struct Case { const char* text; const char* pattern; int start; int find, rfind, count; };
    // start is the lowest position a match may begin at, for rfind too: "bc" in "abcabc" from 2
    // skips the match at 1 and finds 4. Matches may overlap, so "aa" occurs 3 times in "aaaa". An
    // empty pattern matches before each character but not at the end, giving 0, 2 and 3 for "abc".
    // A start that is negative or equal to the length finds nothing.
    const Case cases[] = {
        {"", "a", 0, -1, -1, 0},
        {"abc", "", 0, 0, 2, 3},
        {"abc", "c", 3, -1, -1, 0},
        {"abc", "c", 2, 2, 2, 1},
        {"aaaa", "aa", 0, 0, 2, 3},
        {"aaaa", "aa", 4, -1, -1, 0},
        {"aaaa", "aa", -1, -1, -1, 0},
        {"abcabc", "bc", 2, 4, 4, 1},
        {"abcabc", "x", 0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        EXPECT_EQ(s.find(c.pattern, c.start), c.find) << c.text << " / " << c.pattern;
        EXPECT_EQ(s.rfind(c.pattern, c.start), c.rfind) << c.text << " / " << c.pattern;
        EXPECT_EQ(s.count(c.pattern, c.start), c.count) << c.text << " / " << c.pattern;
        EXPECT_EQ(s.find(String(c.pattern), c.start), c.find);
    }
}

TEST(String, SearchesStopAtAnEmbeddedNul) {
    // The explicit length keeps the two characters after the NUL in the string, but a search reads
    // the text as a C string and ends at the NUL.
    const String s("ab\0cd", 5);
    EXPECT_EQ(s.length(), 5);
    EXPECT_EQ(s.find("cd"), -1);
    EXPECT_EQ(s.count("b"), 1);
}

TEST(String, StartsWith) {
    const String s("prefix");
    EXPECT_TRUE(s.startsWith(""));
    EXPECT_TRUE(s.startsWith("pre"));
    EXPECT_TRUE(s.startsWith(String("prefix")));
    EXPECT_FALSE(s.startsWith("prefixes"));
    EXPECT_FALSE(s.startsWith("x"));
    EXPECT_TRUE(String().startsWith(""));
}

TEST(String, Replace) {
    struct Case { const char* text; const char* pattern; const char* replacement; const char* expected; };
    // The scan goes left to right and continues after the inserted text: "aaa" becomes "ba", and
    // the "ab" inside "xaby" is not replaced again, which would otherwise go on without end. An
    // empty pattern changes nothing.
    const Case cases[] = {
        {"abab", "ab", "xaby", "xabyxaby"},
        {"a.b.c", ".", "/", "a/b/c"},
        {"a\rb\r\r", "\r", "", "ab"},
        {"abc", "", "x", "abc"},
        {"aaa", "aa", "b", "ba"},
        {"hello", "l", "LL", "heLLLLo"},
        {"none", "x", "y", "none"},
        {"", "x", "y", ""},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.replace(c.pattern, c.replacement);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
    }
}

TEST(String, InsertAndEraseOutOfRangeDoNothing) {
    String s("abcd");
    // erase takes inclusive positions and does not clamp them as substring does: with 4 characters
    // a last of 4 is out of range, so erase(2, 4) removes nothing.
    s.erase(2, 1);
    s.erase(-1, 2);
    s.erase(2, 4);
    s.erase(4);
    s.insert(5, "x");
    s.insert(-1, "x");
    EXPECT_STREQ(s.c_str(), "abcd");
    s.insert(4, "e");
    EXPECT_STREQ(s.c_str(), "abcde");
    s.insert(0, "_");
    EXPECT_STREQ(s.c_str(), "_abcde");
    s.erase(1, 2);
    EXPECT_STREQ(s.c_str(), "_cde");
    s.erase(0);
    EXPECT_STREQ(s.c_str(), "cde");
    EXPECT_EQ(s.length(), 3);
}

TEST(String, AppendFromItsOwnBuffer) {
    String s("abc");
    for (int i = 0; i < 6; ++i) {
        s.append(s);  // grows every time: the source is the buffer being replaced
    }
    EXPECT_EQ(s.length(), 3 * 64);
    EXPECT_EQ(s.count("abc"), 64);
    String t("xyz");
    // The source "yz" lies in t itself, so it must survive a reallocation and the shifting of the
    // text. At the insert, position 3 of "xyzyz" again starts "yz", which goes in after "x".
    t.append(t.c_str() + 1, 2);
    EXPECT_STREQ(t.c_str(), "xyzyz");
    t.insert(1, t.c_str() + 3);
    EXPECT_STREQ(t.c_str(), "xyzyzyz");
    t = t.c_str() + 4;  // assigning a pointer into the string's own text
    EXPECT_STREQ(t.c_str(), "zyz");
}

TEST(String, GrowthRule) {
    String s;
    // A full string grows to the larger of the needed size and its capacity plus half, rounded
    // down: 3 gives 3 + 1 = 4, 4 gives 6, and 6 gives 9.
    const int expected[] = {1, 2, 3, 4, 6, 6, 9, 9, 9};
    for (int i = 0; i < 9; ++i) {
        s.append("x");
        EXPECT_EQ(s.capacity(), expected[i]) << "after " << i + 1 << " characters";
    }
    s.reserve(100);
    EXPECT_EQ(s.capacity(), 100);
    s.reserve(101);
    EXPECT_EQ(s.capacity(), 150);
}

TEST(Containers, GrowthStopsAtTheLargestSizeAndRefusesMore) {
    const int most = INT32_MAX;
    struct Case {
        int capacity;
        int64_t need;
        int limit;
        int expected;  // -1: refused
    };
    // With capacity 10, a need of 11 yields 15 but a need of 100 yields 100. need is 64 bits wide
    // so that a sum beyond the largest int arrives unwrapped and can be refused.
    const Case cases[] = {
        {0, 1, most, 1},
        {10, 11, most, 15},
        {10, 100, most, 100},
        // Half as much again passes the largest int from here on: growth stops there.
        {1431655765, 1431655766, most, most},
        {2000000000, 2000000001, most, most},
        {most - 1, most, most, most},
        {most, int64_t(most) + 1, most, -1},
        {0, int64_t(most) * 3, most, -1},
        // A smaller limit (a string keeps one byte for its NUL) caps the same way.
        {100, 120, 140, 140},
        {100, 141, 140, -1},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.capacity) + " needing " + std::to_string(c.need);
        if (c.expected < 0) {
            EXPECT_EQ(messageOf([&] { core::grownCapacity(c.capacity, c.need, c.limit); }),
                      "Cannot grow a container to " + std::to_string(c.need) + " elements: it holds at most " +
                          std::to_string(c.limit))
                << what;
        } else {
            EXPECT_EQ(core::grownCapacity(c.capacity, c.need, c.limit), c.expected) << what;
        }
    }
}

TEST(String, AGrowthPastTheLargestLengthIsRefusedAndKeepsTheText) {
    String s("abc");
    // The sum of the lengths overflowed an int before, so the append wrote past the buffer.
    const char text[] = "x";
    // 3 + 2147483646 = 2147483649 has to be refused before the source is read, because text holds
    // just two bytes.
    EXPECT_EQ(messageOf([&] { s.append(text, INT32_MAX - 1); }),
              "Cannot grow a container to 2147483649 elements: it holds at most 2147483646");
    EXPECT_EQ(messageOf([&] { s.reserve(INT32_MAX); }),
              "Cannot grow a container to 2147483647 elements: it holds at most 2147483646");
    EXPECT_STREQ(s.c_str(), "abc");
}

TEST(String, FormatGrowsPastItsBuffer) {
    EXPECT_STREQ(String::format("%d-%s", 42, "x").c_str(), "42-x");
    const std::string longText(3000, 'q');
    const String s = String::format("<%s>", longText.c_str());
    EXPECT_EQ(s.length(), 3002);
    EXPECT_EQ(s[3001], '>');
}

TEST(String, CaseConversionAndConcatenation) {
    String s("MiXeD 1!");
    s.toLower();
    EXPECT_STREQ(s.c_str(), "mixed 1!");
    s.toUpper();
    EXPECT_STREQ(s.c_str(), "MIXED 1!");
    EXPECT_STREQ((String("a") + String("b") + "c").c_str(), "abc");
    EXPECT_TRUE(String("x") == "x");
    EXPECT_TRUE(String() == String(""));
}

TEST(String, Split) {
    struct Case { const char* text; std::vector<std::string> expected; };
    // An empty piece is kept at the front and in the middle but dropped at the end, so "a|" gives
    // one piece, "|" gives one empty piece and "" gives none.
    const Case cases[] = {
        {"", {}},
        {"a||b", {"a", "", "b"}},
        {"|a", {"", "a"}},
        {"a|", {"a"}},
        {"|", {""}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pieces(core::splitString(c.text, "|")), c.expected) << c.text;
    }
    EXPECT_EQ(pieces(core::splitString("a::b", "::")), (std::vector<std::string>{"a", "b"}));
}

TEST(Array, GrowthRule) {
    Array<int> a;
    for (int n = 1; n <= 4; ++n) {
        a.reserve(n);
        EXPECT_EQ(a.capacity(), n);
    }
    Array<int> b;
    b.reserve(10);
    b.reserve(11);
    EXPECT_EQ(b.capacity(), 15);
    b.reserve(12);
    EXPECT_EQ(b.capacity(), 15);
}

TEST(Array, AppendOwnElementWhileGrowing) {
    Array<String> a;
    a.append(String("first"));
    for (int i = 0; i < 20; ++i) {
        a.append(a[0]);  // every growth would free the element being copied
    }
    ASSERT_EQ(a.size(), 21);
    for (const String& s : a) {
        EXPECT_STREQ(s.c_str(), "first");
    }
    Array<int> b;
    b.append(7);
    b.append(b[0]);
    b.append(b[1]);
    EXPECT_EQ(b[2], 7);
}

TEST(Array, ElementsAreConstructedAndDestroyedExactly) {
    Counted::live = 0;
    {
        Array<Counted> a;
        for (int i = 0; i < 10; ++i) {
            a.append(Counted(i));
        }
        EXPECT_EQ(Counted::live, 10);
        // The range is inclusive: elements 2, 3 and 4 go, and 5 moves down to index 2.
        a.removeRange(2, 4);
        EXPECT_EQ(Counted::live, 7);
        EXPECT_EQ(a[2].value, 5);
        a.removeFirst();
        EXPECT_EQ(a[0].value, 1);
        a.resize(3);
        EXPECT_EQ(Counted::live, 3);
        a.resize(5, Counted(42));
        EXPECT_EQ(Counted::live, 5);
        EXPECT_EQ(a[4].value, 42);
        // Five copied elements make 10 live; clear() then destroys the copy's five and also gives
        // up its buffer, unlike removeRange.
        Array<Counted> copy(a);
        EXPECT_EQ(Counted::live, 10);
        copy.clear();
        EXPECT_EQ(copy.capacity(), 0);
        EXPECT_EQ(Counted::live, 5);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Array, RemovalsOutOfRangeDoNothing) {
    Array<int> a;
    a.removeFirst();
    for (int i = 0; i < 5; ++i) {
        a.append(i);
    }
    // A reversed range, a negative first and a last of 5 with 5 elements are ignored whole, not
    // clamped.
    a.removeRange(3, 2);
    a.removeRange(-1, 1);
    a.removeRange(3, 5);
    EXPECT_EQ(a.size(), 5);
    const int capacity = a.capacity();
    a.removeRange(0, 4);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.capacity(), capacity);  // erasing never shrinks
}

TEST(Array, InsertAndFind) {
    Array<int> a;
    a.insert(0, 2);
    a.insert(0, 1);
    a.insert(2, 3);
    a.insert(5, 9);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a.indexOf(3), 2);
    EXPECT_EQ(a.indexOf(9), -1);
    EXPECT_TRUE(a.removeValue(2));
    EXPECT_FALSE(a.removeValue(2));
}

TEST(Array, DeleteAllDestroysOwnedPointers) {
    Counted::live = 0;
    Array<Counted*> a;
    a.append(new Counted(1));
    a.append(nullptr);
    a.append(new Counted(2));
    a.deleteAll();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(a.size(), 0);
}

TEST(ArrayDeathTest, IndexOutOfRangeFailsTheAssertion) {
    Array<int> a;
    a.append(1);
    // The death check runs the access in a child process and looks for this text in its error
    // output, so rewording the assertion or renaming m_size breaks the test.
    EXPECT_DEATH(a[1], "i >= 0 && i < m_size");
    EXPECT_DEATH(a[-1], "i >= 0 && i < m_size");
}

TEST(HashMap, Fnv1aHashAndBucket) {
    EXPECT_EQ(core::fnv1a("a", 1), 0xE40C292Cu);
    EXPECT_EQ(core::fnv1a("init.lua", 8), 0x80772CB7u);
    EXPECT_EQ(core::fnv1a("", 0), 0x811C9DC5u);
    // The bucket folds the second byte of the hash into the lowest one: 0x2C ^ 0x29 = 5 for "a".
    // The extra parentheses keep the macro from splitting its argument at the template's comma.
    const uint32_t h = 0xE40C292Cu;
    EXPECT_EQ((HashMap<String, int>::bucketOf(String("a"))), static_cast<int>((h ^ (h >> 8)) & 255));
    // An integer key hashes its bytes least significant first.
    const unsigned char bytes[4] = {0x78, 0x56, 0x34, 0x12};
    const uint32_t hi = core::fnv1a(bytes, 4);
    EXPECT_EQ((HashMap<int, int>::bucketOf(0x12345678)), static_cast<int>((hi ^ (hi >> 8)) & 255));
}

TEST(HashMap, InsertReplacesAndEraseReports) {
    HashMap<String, String> map;
    map.insert("key", "one");
    map.insert("other", "two");
    map.insert("key", "three");
    EXPECT_EQ(map.count(), 2);
    ASSERT_NE(map.find("key"), nullptr);
    EXPECT_STREQ(map.find("key")->c_str(), "three");
    EXPECT_EQ(map.find("missing"), nullptr);
    EXPECT_FALSE(map.erase("missing"));
    EXPECT_TRUE(map.erase("key"));
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.find("key"), nullptr);
    // Re-inserting an entry's own value object is allowed.
    String* value = map.find("other");
    map.insert("other", *value);
    EXPECT_STREQ(map.find("other")->c_str(), "two");
}

TEST(HashMap, KeysSharingABucketAreBothFoundNewestFirst) {
    HashMap<int, int> map;
    const int first = 1;
    int second = 2;
    // Searching for a colliding key keeps the test independent of the actual bucket numbers.
    while (HashMap<int, int>::bucketOf(second) != HashMap<int, int>::bucketOf(first)) {
        ++second;
    }
    map.insert(first, 10);
    map.insert(second, 20);
    EXPECT_EQ(*map.find(first), 10);
    EXPECT_EQ(*map.find(second), 20);
    // A new entry goes to the front of its bucket's chain, so the first key is now the tail.
    EXPECT_EQ(map.bucketHead(HashMap<int, int>::bucketOf(first))->key, second);
    EXPECT_TRUE(map.erase(first));  // erasing the tail keeps the head
    EXPECT_EQ(*map.find(second), 20);
}

TEST(HashMap, IterationVisitsEveryEntryOnce) {
    HashMap<void*, int> map;
    int objects[300];
    // Keys are addresses, and 300 entries in 256 buckets force some to share one, so the iterator
    // has to follow chains as well as step over buckets.
    for (int i = 0; i < 300; ++i) {
        map.insert(&objects[i], i);
    }
    std::vector<int> seen(300, 0);
    int visited = 0;
    for (auto it = map.begin(); !it.atEnd(); ++it) {
        ++seen[it.value()];
        ++visited;
    }
    EXPECT_EQ(visited, 300);
    for (int n : seen) {
        EXPECT_EQ(n, 1);
    }
    map.clear();
    EXPECT_EQ(map.count(), 0);
    EXPECT_TRUE(map.begin().atEnd());
}

TEST(HashMap, AssignmentCopiesDeeply) {
    HashMap<String, String> a;
    a.insert("x", "1");
    a.insert("y", "2");
    HashMap<String, String> b;
    b.insert("z", "3");
    // Assignment drops b's own "z" and copies the strings, so the later change to a does not show
    // in b.
    b = a;
    a.insert("x", "changed");
    EXPECT_EQ(b.count(), 2);
    EXPECT_STREQ(b.find("x")->c_str(), "1");
    EXPECT_EQ(b.find("z"), nullptr);
    // Self-assignment must not clear the map before copying from it.
    b = b;
    EXPECT_EQ(b.count(), 2);
}
