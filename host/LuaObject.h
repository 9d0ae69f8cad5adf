#pragma once

#include "ObjectLifetime.h"

#include "core/src/Ref.h"

#include <lua.hpp>

// The object model that every script class stands on. A script handle is a userdata
// {object pointer, release function}; its metatable is its class table. One handle per
// object is recorded in a weak object map, so an object can be handed back to scripts
// as the handle they already hold.

// Returns the owner whose release frees object along with it (a node's scene or model),
// or null.
typedef const void* (*PartOwner)(void* object);

// A script class as native code knows it (its name, its base, what the disposal of its
// handles cleans up, what owns its objects), whatever scripts do to the class tables
// they reach: the type checks and disposal go by this alone.
struct ScriptClassInfo;

// The userdata behind every script handle.
struct ScriptHandle {
    void* object;             // null once the handle is disposed
    ReleaseFunction release;  // null when the handle does not own the object
    // The name of the class the handle was made as (pushHandle's, which must live as
    // long as the program), so that the argument check of that very class needs no
    // lookup, and what native code knows of that class.
    const char* className;
    const ScriptClassInfo* classInfo;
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
// of names, or null) to the base's. The disposal of a handle of the class (or of a class
// derived from it, unless that has its own) runs cleanup first when it may release the
// object (an owning handle), whichever class's dispose or __gc is called; owner names what
// frees the class's objects with it. Both are the base's when null. Stack: unchanged;
// raises on a missing base, and for a name registered before with another base or
// another cleanup or owner.
void registerClass(const char* name, lua_State* L, const char* baseName, const luaL_Reg* methods,
                   const char* const* properties, ReleaseCleanup cleanup = nullptr, PartOwner owner = nullptr);

// Returns the value whose name is the string argument at index; raises the argument
// error "invalid enum" otherwise.
int checkEnum(const EnumEntry* table, int index, lua_State* L);
// Returns the name of a value in an option table, or "???".
const char* enumName(const EnumEntry* table, int value);

// Pushes vec(x, y, 0, 0) made by the scripts' global function vec (stack: +1; raises
// what vec raises).
void pushVec2(lua_State* L, float x, float y);

// Pushes a new handle of a class for object and records it in the object map; the
// native call under way holds the object from here on (stack: +1). Raises when the class
// is not registered in the state or its table is not the one registered, after giving
// back the count that an owning handle would have held.
void pushHandle(lua_State* L, const char* className, void* object, ReleaseFunction release);
// Pushes the handle that the object map holds for object and returns true, or pushes
// nothing and returns false (stack: +1 or 0).
bool pushExistingHandle(lua_State* L, void* object);
// Returns the object behind a handle of the class or of a class derived from it, or
// null when the value is no such handle; raises the argument error "object disposed"
// for a disposed handle of the class. The native call under way holds the object (and
// its owner) from here on. className must live as long as the program.
void* toHandleObject(lua_State* L, int index, const char* className);
// Returns the object behind a handle of the class; raises the standard type error
// naming the class, or "object disposed".
void* checkHandleObject(lua_State* L, int index, const char* className);
// Returns the handle at index when it is any script handle (disposed ones too);
// raises "not a valid object" otherwise. Holds nothing.
ScriptHandle* checkObject(lua_State* L, int index);
// Returns whether a handle is of the class or of a class derived from it (holds nothing).
bool handleIsOfClass(const ScriptHandle* handle, const char* className);
// Records that the native call under way holds object and what owns it as a part, as
// a handle of the class would (stack: unchanged; raises only when out of memory).
void holdObject(lua_State* L, const char* className, void* object);

// Disposes the handle at index 1 (the dispose and __gc of every class), as disposeHandle.
int disposeObject(lua_State* L);
// Disposes a handle; nothing for one already disposed. The object map forgets it and its
// pointer becomes null at once, so later calls get "object disposed". An owning handle's
// object is then cleaned up as its own class says and released as the lifetime rule
// says (releaseObjectWhenUnheld). Stack: unchanged; raises nothing.
void disposeHandle(lua_State* L, ScriptHandle* handle);
// Releases an object when no native call under way holds it or its owner (null for
// none), as releaseWhenUnheld does; just before the release, the handle that the object
// map then holds for the object is disposed when it does not own it (one made meanwhile,
// or a Node handle made for a camera whose own handle waited for the collector), and
// partsCleanup (when given) runs again. For disposal, and for native work that frees what
// a caller may hold. Stack: unchanged; raises nothing.
void releaseObjectWhenUnheld(lua_State* L, ReleaseFunction release, void* object, const void* owner,
                             ReleaseCleanup partsCleanup = nullptr);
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
