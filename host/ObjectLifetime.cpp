#include "ObjectLifetime.h"

#include "core/src/Array.h"

#include <lua.hpp>

#include <cstdlib>
#include <new>

namespace object_lifetime_detail {

Hold* holds = nullptr;
int holdCount = 0;
int holdCapacity = 0;
int callCount = 0;

} // namespace object_lifetime_detail

using namespace object_lifetime_detail;

namespace {

// One native call under way: its serial number and where its holds start.
struct NativeCall {
    uint64_t serial;
    int firstHold;
};

// The calls under way, innermost last, and (in the header) the objects they hold. Both
// are plain blocks grown by realloc: the wrapper records every native call, and a failed
// growth must be a refusal, not an exception.
NativeCall* calls = nullptr;
int callCapacity = 0;
uint64_t lastSerial = 0;
// Set when an error unwound calls since the waiting releases were last looked at.
bool unwoundSinceLastLook = false;

// An object whose release waits for the calls that hold it.
struct WaitingRelease {
    ReleaseFunction release;
    void* object;
    const void* owner;
    ReleaseCleanup cleanup;
    ReleaseCleanup partsCleanup;
    // The registry of the state the handle belonged to: the cleanups run only in a state
    // that shares it.
    const void* registry;
};

core::Array<WaitingRelease> waitingReleases;
bool releasingWaiting = false;

// Grows a block to hold at least need elements; false when memory runs out.
template <typename T> bool growBlock(T*& block, int& capacity, int need) {
    if (need <= capacity) {
        return true;
    }
    const int64_t grown = capacity < 64 ? 64 : static_cast<int64_t>(capacity) * 2;
    if (grown > INT32_MAX / static_cast<int64_t>(sizeof(T))) {
        return false;
    }
    T* larger = static_cast<T*>(realloc(block, static_cast<size_t>(grown) * sizeof(T)));
    if (!larger) {
        return false;
    }
    block = larger;
    capacity = static_cast<int>(grown);
    return true;
}

bool held(const void* object) {
    for (int i = 0; i < holdCount; ++i) {
        if (holds[i].object == object || holds[i].owner == object) {
            return true;
        }
    }
    return false;
}

bool waits(const WaitingRelease& waiting) {
    return held(waiting.object) || (waiting.owner && held(waiting.owner));
}

// Releases the waiting objects that no call under way holds any more. A cleanup that
// disposes more handles may add to the list as it is worked through.
void releaseUnheld(lua_State* L) {
    if (waitingReleases.isEmpty() || releasingWaiting) {
        return;
    }
    // The cleanups push a few values; at a call's end its results fill its slots.
    if (L && !lua_checkstack(L, 8)) {
        return;
    }
    releasingWaiting = true;
    const void* registry = L ? lua_topointer(L, LUA_REGISTRYINDEX) : nullptr;
    int kept = 0;
    for (int i = 0; i < waitingReleases.size(); ++i) {
        const WaitingRelease waiting = waitingReleases[i];
        if (waits(waiting)) {
            waitingReleases[kept++] = waiting;
            continue;
        }
        if (L && waiting.registry == registry) {
            if (waiting.cleanup) {
                waiting.cleanup(L, waiting.object);
            }
            if (waiting.partsCleanup) {
                waiting.partsCleanup(L, waiting.object);
            }
        }
        waiting.release(waiting.object);
    }
    waitingReleases.resize(kept);
    releasingWaiting = false;
}

void lookAfterUnwinding(lua_State* L) {
    if (unwoundSinceLastLook) {
        unwoundSinceLastLook = false;
        releaseUnheld(L);
    }
}

} // namespace

int beginNativeCall(lua_State* L) {
    lookAfterUnwinding(L);
    if (!growBlock(calls, callCapacity, callCount + 1)) {
        return -1;
    }
    calls[callCount] = NativeCall{++lastSerial, holdCount};
    return callCount++;
}

void endNativeCall(lua_State* L, int depth) {
    if (depth < 0 || depth >= callCount) {
        return;
    }
    const bool heldAny = holdCount > calls[depth].firstHold;
    holdCount = calls[depth].firstHold;
    callCount = depth;
    if (heldAny) {
        unwoundSinceLastLook = false;
        releaseUnheld(L);
    } else {
        lookAfterUnwinding(L);
    }
}

void nativeCallUnwound(int depth) {
    if (depth < 0 || depth >= callCount) {
        return;
    }
    holdCount = calls[depth].firstHold;
    callCount = depth;
    unwoundSinceLastLook = true;
}

void endNativeCalls(lua_State* L) {
    callCount = 0;
    holdCount = 0;
    unwoundSinceLastLook = false;
    releaseUnheld(L);
}

bool nativeCallUnderWay() { return callCount > 0; }

bool heldByNativeCall(const void* object) { return held(object); }

bool object_lifetime_detail::growHolds() { return growBlock(holds, holdCapacity, holdCount + 1); }

void releaseWhenUnheld(lua_State* L, ReleaseFunction release, void* object, const void* owner,
                       ReleaseCleanup cleanup, ReleaseCleanup partsCleanup) {
    const WaitingRelease waiting = {release, object, owner, cleanup, partsCleanup,
                                    L ? lua_topointer(L, LUA_REGISTRYINDEX) : nullptr};
    if (!waits(waiting)) {
        if (L && cleanup) {
            cleanup(L, object);
        }
        release(object);
        return;
    }
    // Without room to note it, the object is kept rather than freed under a caller.
    try {
        waitingReleases.append(waiting);
    } catch (...) {
    }
}

int waitingObjectCount() { return waitingReleases.size(); }

NativeCallMark innermostNativeCall() {
    if (callCount == 0) {
        return NativeCallMark{-1, 0};
    }
    return NativeCallMark{callCount - 1, calls[callCount - 1].serial};
}

bool nativeCallUnderWay(NativeCallMark mark) {
    return mark.depth >= 0 && mark.depth < callCount && calls[mark.depth].serial == mark.serial;
}
