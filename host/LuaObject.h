#pragma once

#include "core/src/Ref.h"

#include <lua.hpp>

// The object model that every script class stands on. A script handle is a userdata
// {object pointer, release function}; its metatable is its class table. One handle per
// object is recorded in a weak object map, so an object can be handed back to scripts
// as the handle they already hold.

// Releases (or destroys) the object a handle owns.
typedef void (*ReleaseFunction)(void* object);

// The userdata behind every script handle.
struct ScriptHandle {
    void* object;             // null once the handle is disposed
    ReleaseFunction release;  // null when the handle does not own the object
    // The name of the class the handle was made as (pushHandle's, which must live as
    // long as the program), so that the argument check of that very class needs no
    // lookup; the metatable decides for every other class.
    const char* className;
    // The address of the class table given as the handle's metatable. A userdata of a
    // handle's size whose metatable is not at the address it holds here is some other
    // library's, and nothing else in it is read.
    const void* classTable;
};

// One entry of an option table: a script-visible name and its native value. Tables
// end with a null name.
struct EnumEntry {
    const char* name;
    int value;
};

// Registry names of the object model.
extern const char* const OBJECT_MAP_KEY;
extern const char* const ROOT_CLASS_KEY;
extern const char* const UINT64_KEY;

// Creates the object map, the root class and the uint64 metatable (stack: unchanged).
void registerRootClass(lua_State* L);

// Registers a class: its table becomes registry[name] and a global (or a field of an
// existing global table when the name has a '.'); it copies the base's functions, adds
// its own methods (a null-terminated list) and its properties (a null-terminated list
// of names, or null) to the base's. Stack: unchanged; raises on a missing base.
void registerClass(const char* name, lua_State* L, const char* baseName, const luaL_Reg* methods,
                   const char* const* properties);

// Returns the value whose name is the string argument at index; raises the argument
// error "invalid enum" otherwise.
int checkEnum(const EnumEntry* table, int index, lua_State* L);
// Returns the name of a value in an option table, or "???".
const char* enumName(const EnumEntry* table, int value);

// Pushes vec(x, y, 0, 0) made by the scripts' global function vec (stack: +1; raises
// what vec raises).
void pushVec2(lua_State* L, float x, float y);

// Pushes a new handle of a class for object and records it in the object map (stack: +1).
void pushHandle(lua_State* L, const char* className, void* object, ReleaseFunction release);
// Pushes the handle that the object map holds for object and returns true, or pushes
// nothing and returns false (stack: +1 or 0).
bool pushExistingHandle(lua_State* L, void* object);
// Returns the object behind a handle of the class or of a class derived from it, or
// null when the value is no such handle; raises the argument error "object disposed"
// for a disposed handle of the class. className must live as long as the program (the
// class is found again by its address).
void* toHandleObject(lua_State* L, int index, const char* className);
// Returns the object behind a handle of the class; raises the standard type error
// naming the class, or "object disposed".
void* checkHandleObject(lua_State* L, int index, const char* className);
// Returns the handle at index when it is any script handle (disposed ones too);
// raises "not a valid object" otherwise.
ScriptHandle* checkObject(lua_State* L, int index);
// Makes safe what the release of an object would leave dangling, just before a release
// that waited for the native calls under way: handles made meanwhile for objects that go
// with it (the nodes of a scene, say). Runs no script code and raises nothing.
typedef void (*ReleaseCleanup)(lua_State* L, void* object);

// Disposes the handle at index 1 (the root class's dispose and __gc), as disposeHandle.
int disposeObject(lua_State* L);
// Disposes a handle; nothing for one already disposed. The object map forgets it and its
// pointer becomes null at once, so later calls get "object disposed". An owning handle's
// object then goes to releaseWhenUnheld with the cleanup. Stack: unchanged; raises nothing.
void disposeHandle(lua_State* L, ScriptHandle* handle, ReleaseCleanup cleanup = nullptr);
// Runs release(object) at once when no native call from Lua is under way; otherwise the
// object waits until the outermost such call returns, since the native code may hold it,
// and cleanup (when given) runs just before the release. Either way the handle that the
// object map then holds for the object is disposed first when it does not own it (one
// made meanwhile, or a Node handle made for a camera whose own handle waited for the
// collector). For disposal, and for native work that frees what a caller may hold.
// Stack: unchanged; raises nothing.
void releaseWhenUnheld(lua_State* L, ReleaseFunction release, void* object, ReleaseCleanup cleanup);
// Releases the objects that wait for the native calls under way (called when the
// outermost returns, or when the calls are known to have ended). L may be null after the
// state closed, or belong to another state than an object's: that object's handles are
// gone, so only its release runs. Stack: unchanged; raises nothing.
void releaseWaitingObjects(lua_State* L);
// Returns how many objects wait to be released.
int waitingObjectCount();
// Disposes the handle that the object map holds for object, if any; returns whether
// there was one (stack: unchanged).
bool disposeHandleOf(lua_State* L, void* object);
// Returns the text "<type>: 0x<pointer>" of a handle, the pointer in at least eight digits.
int handleToString(lua_State* L);

// The script name and release function of a native class; specialised per class.
template <typename T> struct ScriptClass;

// Releases one count of a counted object held by a script handle.
template <typename T> void releaseCounted(void* object) {
    core::releaseObjectCallback<T>(object);
}

// Destroys an object that a script handle owns outright.
template <typename T> void releaseOwned(void* object) {
    delete static_cast<T*>(object);
}

// Pushes a new handle for object with its class's release function (stack: +1). For
// counted classes the caller has taken the handle's count (core::addRef) first.
template <typename T> void pushObject(lua_State* L, T* object) {
    pushHandle(L, ScriptClass<T>::NAME, object, ScriptClass<T>::RELEASE);
}
// Takes one count for a counted object and pushes an owning handle for it (stack: +1).
template <typename T> void pushCounted(lua_State* L, T* object) {
    core::addRef(object);
    pushObject(L, object);
}
// Pushes the handle scripts already hold for object, or a new one; nil for null (stack: +1).
template <typename T> void pushExistingOrNew(lua_State* L, T* object) {
    if (!object) {
        lua_pushnil(L);
    } else if (!pushExistingHandle(L, object)) {
        if (ScriptClass<T>::RELEASE != nullptr) {
            core::addRef(object);
        }
        pushObject(L, object);
    }
}
// Returns the object behind a handle of T's class (or a derived one), or null.
template <typename T> T* toObject(lua_State* L, int index) {
    return static_cast<T*>(toHandleObject(L, index, ScriptClass<T>::NAME));
}
// Returns the object behind a handle of T's class; raises a type error otherwise.
template <typename T> T* checkInstance(lua_State* L, int index) {
    return static_cast<T*>(checkHandleObject(L, index, ScriptClass<T>::NAME));
}

// Declares the script class of a native type: its name and release function.
// The name is an array with one address in the whole program, which makes the
// argument check of a handle's own class a comparison of addresses.
#define ZORVA_SCRIPT_CLASS(Type, name, release)              \
    template <> struct ScriptClass<Type> {                   \
        static constexpr const char NAME[] = name;           \
        static constexpr ReleaseFunction RELEASE = release;  \
    };
