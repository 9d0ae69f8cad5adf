#pragma once

#include <cstdint>

// Only the state's name: the unwind frame, which the 32-bit build compiles without the
// interpreter's headers, includes this header too.
struct lua_State;

// How long the objects behind script handles live: the one rule, kept here.
//
// A script gives a handle up with dispose() or drops it for the collector, whose
// finalizer disposes it. The handle reads as disposed at once. Its object is released at
// once too, unless a native call from Lua that is still under way holds it: script code
// runs inside native calls (a finalizer at any allocation of the Lua API, an argument's
// metamethod, the scripts' vec, print's __tostring), so a handle can be disposed while the
// engine still works on its object. A native call holds every object it takes out of a
// handle and every object it hands to scripts as one, each with the owner whose release
// would free it too (a node's scene or model). A release waits while any call under way
// holds its object or that owner, and runs when the last of them ends; nothing else holds
// it back, so disposal inside modules, coroutines and callbacks is as immediate as at the
// top level for everything no call under way took.
//
// Native calls nest strictly on the one C stack that scripts run on: coroutines resume
// deeper on it, and a yield cannot suspend a native call. So the calls under way are a
// stack of records, each pushed when its call starts (the C-function wrapper of
// LuaBoundary) and popped when it returns or when a Lua error unwinds it. On this
// toolchain a Lua error runs no C++ destructor; the wrapper calls every native function
// through a frame of its own whose unwind handler pops the record instead (UnwindFrame).
// A release that waited for a call an error ended runs at the start or end of the next
// native call, or when the host says that no call is under way (endNativeCalls), since
// nothing may be released while the error is still unwinding.
//
// A native call's scratch boxes (LuaBox.h) are tied to its record the same way: while the
// call is under way nobody can destroy them, not even a script that found one with
// debug.getlocal and called its __gc.

// Releases (or destroys) the object a handle owns.
typedef void (*ReleaseFunction)(void* object);
// Makes safe what the release of an object would leave dangling, just before it: handles
// of objects that go with it (the nodes of a scene, say). Runs no script code, raises
// nothing and leaves the Lua stack as it was.
typedef void (*ReleaseCleanup)(lua_State* L, void* object);

// Marks the start of a native call from Lua: releases what waited for calls that errors
// ended, then records the call. Returns the call's depth (the token that ends it), or -1
// when there is no memory to record it, in which case the call must not run.
int beginNativeCall(lua_State* L);
// Marks the return of the native call of that depth, and releases what waited for it
// alone (stack: unchanged; raises only when the Lua stack cannot grow for the cleanups).
void endNativeCall(lua_State* L, int depth);
// Forgets the native call of that depth and every call inside it: a Lua error is
// unwinding them. Touches no Lua state; what waited for them is released later.
void nativeCallUnwound(int depth);
// For the host between its calls into Lua, where no native call from Lua can be under
// way: forgets every call still recorded and releases every object that waits (L may be
// null once the state is closed; then only the releases run).
void endNativeCalls(lua_State* L);
// Returns whether a native call from Lua is under way.
bool nativeCallUnderWay();

// Records that the innermost native call under way holds object, and with it owner (what
// frees object when it goes, or null); nothing outside native calls, or for null. Returns
// false when there is no memory to record it; the caller must then raise before it uses
// the object.
inline bool holdForNativeCall(const void* object, const void* owner);
// Returns whether a native call under way holds object, or a part that object owns.
bool heldByNativeCall(const void* object);

// Releases object now when no native call under way holds it or its owner (null for
// none): cleanup(L, object) first, when given, then release(object). Otherwise the release
// waits until none does, and just before it cleanup and then partsCleanup (when given)
// run, in a state sharing L's registry (partsCleanup has run already in the caller at the
// disposal, and runs again for handles made meanwhile). Stack: unchanged; raises nothing.
void releaseWhenUnheld(lua_State* L, ReleaseFunction release, void* object, const void* owner,
                       ReleaseCleanup cleanup, ReleaseCleanup partsCleanup);
// Returns how many objects wait to be released.
int waitingObjectCount();

// Names one native call for as long as it is under way: its depth and its serial number,
// which no other call ever has.
struct NativeCallMark {
    int depth;  // -1 outside native calls
    uint64_t serial;
};
// Returns the mark of the innermost native call under way.
NativeCallMark innermostNativeCall();
// Returns whether the call of that mark is still under way.
bool nativeCallUnderWay(NativeCallMark mark);

namespace object_lifetime_detail {

// One object that a native call under way holds, with its owner.
struct Hold {
    const void* object;
    const void* owner;
};

// The holds of the calls under way, in call order, and how many calls there are: a
// binding makes a hold for every handle it takes, so the common case is a few stores here.
extern Hold* holds;
extern int holdCount;
extern int holdCapacity;
extern int callCount;
// Makes room for one more hold; false when memory runs out.
bool growHolds();

} // namespace object_lifetime_detail

inline bool holdForNativeCall(const void* object, const void* owner) {
    using namespace object_lifetime_detail;
    if (callCount == 0 || !object) {
        return true;
    }
    if (holdCount == holdCapacity && !growHolds()) {
        return false;
    }
    holds[holdCount++] = Hold{object, owner};
    return true;
}
