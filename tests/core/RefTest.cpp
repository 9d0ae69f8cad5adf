/*
 * Checks handles whose counts live in a map keyed by the object's address, so that raw pointers
 * passed through script callbacks and core::Ref handles work on one count. The objects come from
 * new and count their destructor calls in static counters; the tests zero those first, then
 * compare them with what is left in the map. The last test uses the same counters for ScopedPtr,
 * which has a single owner and no count.
 */
#include "core/src/Array.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

namespace {

// The destructor is virtual because a Derived is also destroyed through a Shared pointer.
struct Shared {
    static int destroyed;
    virtual ~Shared() { ++destroyed; }
};
int Shared::destroyed = 0;

struct Derived : Shared {};

// Holds a handle to another object and releases it from its destructor.
struct Holder {
    static int destroyed;
    core::Ref<Shared> inner;
    ~Holder() { ++destroyed; }
};
int Holder::destroyed = 0;

// Gives 0 for an object without an entry, so a check that the entry itself is gone has to call
// find.
int countOf(void* object) {
    int* count = core::refCounts.find(object);
    return count ? *count : 0;
}

} // namespace

TEST(Ref, ScriptHandleAndNativeHandleShareOneCount) {
    Shared::destroyed = 0;
    Shared* mesh = new Shared;
    core::addRef(mesh);  // the script handle's count
    {
        core::Ref<Shared> entity(mesh);
        EXPECT_EQ(countOf(mesh), 2);
        core::releaseObjectCallback<Shared>(mesh);  // the script disposes its handle
        EXPECT_EQ(Shared::destroyed, 0);
        EXPECT_EQ(countOf(mesh), 1);
    }
    EXPECT_EQ(Shared::destroyed, 1);
    EXPECT_EQ(core::refCounts.find(mesh), nullptr);
}

TEST(Ref, AssignmentRules) {
    Shared::destroyed = 0;
    Shared* a = new Shared;
    Shared* b = new Derived;
    core::Ref<Shared> ref(a);
    ref.assign(a);  // its own object: unchanged, not destroyed
    EXPECT_EQ(ref.count(), 1);
    EXPECT_EQ(Shared::destroyed, 0);
    core::Ref<Shared> copy(ref);
    EXPECT_EQ(ref.count(), 2);
    copy = ref;
    EXPECT_EQ(ref.count(), 2);
    // Moves ref from a to b: copy is left as the only handle on a, and b starts with a count of 1.
    ref = b;
    EXPECT_EQ(copy.count(), 1);
    EXPECT_EQ(ref.count(), 1);
    copy.assign(nullptr);
    EXPECT_EQ(Shared::destroyed, 1);
    EXPECT_FALSE(copy);
    core::Ref<Shared> moved(std::move(ref));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_FALSE(ref);
    moved.release();
    EXPECT_EQ(Shared::destroyed, 2);
    EXPECT_EQ(core::refCounts.count(), 0);
}

TEST(Ref, GrowingAnArrayOfHandlesKeepsEveryCount) {
    Shared::destroyed = 0;
    Shared* object = new Shared;
    core::Ref<Shared> keep(object);
    {
        core::Array<core::Ref<Shared>> handles;
        for (int i = 0; i < 100; ++i) {
            handles.append(keep);
            EXPECT_EQ(keep.count(), i + 2);
        }
        // Both ends are included: 50 of the 100 handles go, and the other 50 plus keep make 51.
        handles.removeRange(0, 49);
        EXPECT_EQ(keep.count(), 51);
    }
    EXPECT_EQ(keep.count(), 1);
    EXPECT_EQ(Shared::destroyed, 0);
}

TEST(Ref, DestructorsThatReleaseFurtherHandlesSeeAConsistentMap) {
    Shared::destroyed = 0;
    Holder::destroyed = 0;
    Holder* holder = new Holder;
    holder->inner = new Shared;
    core::Ref<Holder> outer(holder);
    // Destroying the Holder destroys its inner handle, so a second release changes the map while
    // the first is still under way.
    outer.release();
    EXPECT_EQ(Holder::destroyed, 1);
    EXPECT_EQ(Shared::destroyed, 1);
    EXPECT_EQ(core::refCounts.count(), 0);
}

TEST(Ref, ReleasingAnUncountedObjectDoesNothing) {
    Shared::destroyed = 0;
    Shared* object = new Shared;
    core::releaseObjectCallback<Shared>(object);
    core::releaseObjectCallback<Shared>(nullptr);
    EXPECT_FALSE(core::releaseRef(object));
    EXPECT_EQ(Shared::destroyed, 0);
    delete object;
}

TEST(ScopedPtr, OwnsAndResets) {
    Shared::destroyed = 0;
    {
        core::ScopedPtr<Shared> owner(new Shared);
        owner.reset(new Derived);
        EXPECT_EQ(Shared::destroyed, 1);
        // release gives the object up, so this delete is its only destruction; the third object
        // goes with the scope.
        delete owner.release();
        EXPECT_EQ(Shared::destroyed, 2);
        owner.reset(new Shared);
    }
    EXPECT_EQ(Shared::destroyed, 3);
}
