#include "LuaObject.h"

#include "LuaBoundary.h"

#include "core/src/Array.h"
#include "core/src/String.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

const char* const OBJECT_MAP_KEY = "zorva.object_map";
const char* const ROOT_CLASS_KEY = "zorva.root_class";
const char* const UINT64_KEY = "zorva.uint64";
// The maker of the __index functions of classes with properties (a Lua function).
const char* const INDEX_MAKER_KEY = "zorva.index_maker";

// Makes a class's __index from the native one and the class table. Method lookups, by
// far the most common, stay in Lua, where the compiler can follow them; properties and
// misses go to the native function. The library functions are taken when the state is
// set up, so scripts that replace them later change nothing.
const char INDEX_MAKER[] =
    "local rawget, type = rawget, type\n"
    "return function(native, class)\n"
    "  return function(handle, key)\n"
    "    local method = rawget(class, key)\n"
    "    if type(method) == 'function' then return method end\n"
    "    return native(handle, key)\n"
    "  end\n"
    "end\n";

namespace {

// The tables of the object model are also kept under the addresses of these keys, where
// they are found without making a string (which can run the collector) and without
// metamethods (a script may give the registry a metatable). Scripts can reach the whole
// registry, so whatever is read from it is checked before it is used.
const char OBJECT_MAP_SLOT = 0;

// Pushes registry[&slot] and returns whether it is a table (stack: +1).
bool pushRegistryTable(lua_State* L, const char& slot) {
    lua_pushlightuserdata(L, const_cast<char*>(&slot));
    lua_rawget(L, LUA_REGISTRYINDEX);
    return lua_istable(L, -1);
}

// Pushes registry[&slot], which must be a table; raises an error naming what it holds
// otherwise (stack: +1).
void checkRegistryTable(lua_State* L, const char& slot, const char* what) {
    if (!pushRegistryTable(L, slot)) {
        luaL_error(L, "the object model's %s in the registry is a %s, not a table", what, luaL_typename(L, -1));
    }
}

// Stores the table on top under the slot and, when name is given, under the name too
// (stack: -1).
void setRegistryTable(lua_State* L, const char& slot, const char* name) {
    if (name) {
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, name);
    }
    lua_pushlightuserdata(L, const_cast<char*>(&slot));
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// A 64-bit unsigned value as native code hands it to scripts: low word first.
struct Uint64Value {
    uint32_t low;
    uint32_t high;
};

// Pushes "prefix: 0x" and the pointer in at least eight hexadecimal digits.
void pushPointerText(lua_State* L, const char* prefix, const void* pointer) {
    char text[256];
    snprintf(text, sizeof text, "%.200s: 0x%08" PRIxPTR, prefix, reinterpret_cast<uintptr_t>(pointer));
    lua_pushstring(L, text);
}

int rootIsDisposed(lua_State* L) {
    lua_pushboolean(L, checkObject(L, 1)->object == nullptr);
    return 1;
}

int uint64ToString(lua_State* L) {
    pushPointerText(L, "uint64", luaL_checkudata(L, 1, UINT64_KEY));
    return 1;
}

uint64_t uint64Arg(lua_State* L, int index) {
    const Uint64Value* v = static_cast<const Uint64Value*>(luaL_checkudata(L, index, UINT64_KEY));
    return (static_cast<uint64_t>(v->high) << 32) | v->low;
}

int uint64Eq(lua_State* L) {
    lua_pushboolean(L, uint64Arg(L, 1) == uint64Arg(L, 2));
    return 1;
}

int uint64Lt(lua_State* L) {
    lua_pushboolean(L, uint64Arg(L, 1) < uint64Arg(L, 2));
    return 1;
}

int uint64Le(lua_State* L) {
    lua_pushboolean(L, uint64Arg(L, 1) <= uint64Arg(L, 2));
    return 1;
}

// Pushes the properties table of the handle's class, or raises.
void pushProperties(lua_State* L, int classTable) {
    lua_getfield(L, classTable, "properties");
    if (!lua_istable(L, -1)) {
        luaL_argerror(L, 1, "internal error: properties table not found");
    }
}

// Pushes the class's accessor "<prefix><key>" for a property key, or raises.
void pushAccessor(lua_State* L, int classTable, const char* prefix, int key) {
    lua_pushstring(L, prefix);
    lua_pushvalue(L, key);
    lua_concat(L, 2);
    lua_rawget(L, classTable);
    if (!lua_isfunction(L, -1)) {
        luaL_argerror(L, 1, "internal error: property accessor not found");
    }
}

// __index of classes with properties: methods first, then getters, else nil.
int classIndex(lua_State* L) {
    // A script may give the class table a metatable, or replace the accessors.
    checkScriptStack(L);
    lua_settop(L, 2);
    if (!lua_getmetatable(L, 1)) {
        return 0;
    }
    const int classTable = 3;
    lua_pushvalue(L, 2);
    lua_rawget(L, classTable);
    if (lua_isfunction(L, -1)) {
        return 1;
    }
    lua_pop(L, 1);
    pushProperties(L, classTable);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1) || lua_type(L, 2) != LUA_TSTRING) {
        return 0;
    }
    pushAccessor(L, classTable, "get", 2);
    lua_pushvalue(L, 1);
    const int base = lua_gettop(L) - 2;
    lua_call(L, 1, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// __newindex of classes with properties: setters, else an error.
int classNewIndex(lua_State* L) {
    checkScriptStack(L);
    lua_settop(L, 3);
    if (!lua_getmetatable(L, 1)) {
        return 0;
    }
    const int classTable = 4;
    pushProperties(L, classTable);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1) || lua_type(L, 2) != LUA_TSTRING) {
        const char* key = lua_tostring(L, 2);
        return luaL_error(L, "attempt to set invalid property '%s'", key ? key : luaL_typename(L, 2));
    }
    pushAccessor(L, classTable, "set", 2);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

const luaL_Reg rootFunctions[] = {
    {"__tostring", handleToString},
    {"__gc", disposeObject},
    {"dispose", disposeObject},
    {"isDisposed", rootIsDisposed},
    {nullptr, nullptr},
};

const luaL_Reg uint64Functions[] = {
    {"__tostring", uint64ToString},
    {"__eq", uint64Eq},
    {"__lt", uint64Lt},
    {"__le", uint64Le},
    {nullptr, nullptr},
};

void setFunctions(lua_State* L, int table, const luaL_Reg* functions) {
    for (; functions && functions->name; ++functions) {
        lua_pushcfunction(L, functions->func);
        lua_setfield(L, table, functions->name);
    }
}

} // namespace

// What native code knows of a script class, for the whole process: the same name means
// the same class in every state. Its table in each state is known only by its address,
// noted when it was made; a script can store any table where the registry kept it, but
// not make one at that address while the class's table lives.
struct ScriptClassInfo {
    core::String name;
    const ScriptClassInfo* base;
    // The class's own, or the nearest base's.
    ReleaseCleanup cleanup;
    PartOwner owner;
    // The class's table in each state that registered it.
    struct StateTable {
        const void* registry;
        const void* table;
    };
    core::Array<StateTable> tables;
};

namespace {

// Far more than the program's classes and its tests' together; the infos never move, so
// handles point at them.
const int MOST_CLASSES = 256;
ScriptClassInfo classInfos[MOST_CLASSES];
int classInfoCount = 0;

bool isClassInfo(const void* p) {
    const char* at = static_cast<const char*>(p);
    const char* first = reinterpret_cast<const char*>(classInfos);
    return at >= first && at < first + classInfoCount * sizeof(ScriptClassInfo) &&
           (at - first) % sizeof(ScriptClassInfo) == 0;
}

// Class names as the bindings pass them, by address: almost every one is the one array of
// a ScriptClass, so a lookup is a probe or two. Names at other addresses (the same text
// spelt in another file) find their info by text and are noted as well while there is room.
struct NamedInfo {
    const char* name;
    ScriptClassInfo* info;
};
const int NAME_SLOTS = 1024;
NamedInfo namedInfos[NAME_SLOTS];

uint32_t nameSlot(const char* name) {
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(name) >> 3) * 2654435761u) % NAME_SLOTS;
}

// Returns the info of the class of that name, or null when no state registered it.
ScriptClassInfo* findClassInfo(const char* name) {
    uint32_t slot = nameSlot(name);
    for (int probes = 0; probes < 8 && namedInfos[slot].name; ++probes, slot = (slot + 1) % NAME_SLOTS) {
        if (namedInfos[slot].name == name) {
            return namedInfos[slot].info;
        }
    }
    ScriptClassInfo* found = nullptr;
    for (int i = 0; i < classInfoCount && !found; ++i) {
        if (strcmp(classInfos[i].name.c_str(), name) == 0) {
            found = &classInfos[i];
        }
    }
    if (found && !namedInfos[slot].name) {
        namedInfos[slot] = NamedInfo{name, found};
    }
    return found;
}

// Returns the address of the class's table in the state of that registry, or null.
const void* tableOf(const ScriptClassInfo* info, const void* registry) {
    for (const ScriptClassInfo::StateTable& entry : info->tables) {
        if (entry.registry == registry) {
            return entry.table;
        }
    }
    return nullptr;
}

// Forgets every class table of a state whose registry was at that address: a state made
// there now is another one.
void forgetClassTables(const void* registry) {
    for (int i = 0; i < classInfoCount; ++i) {
        core::Array<ScriptClassInfo::StateTable>& tables = classInfos[i].tables;
        for (int j = tables.size() - 1; j >= 0; --j) {
            if (tables[j].registry == registry) {
                tables.removeAt(j);
            }
        }
    }
}

// Returns the info of a class being registered: the one known, which must agree, or a new
// one. Raises when they disagree or there is no room.
ScriptClassInfo* defineClassInfo(lua_State* L, const char* name, const ScriptClassInfo* base,
                                 ReleaseCleanup cleanup, PartOwner owner) {
    if (base) {
        cleanup = cleanup ? cleanup : base->cleanup;
        owner = owner ? owner : base->owner;
    }
    if (ScriptClassInfo* known = findClassInfo(name)) {
        if (known->base != base || known->cleanup != cleanup || known->owner != owner) {
            luaL_error(L, "class %s is registered already with another base, cleanup or owner", name);
        }
        return known;
    }
    if (classInfoCount == MOST_CLASSES) {
        luaL_error(L, "cannot register class %s: there are %d classes already", name, MOST_CLASSES);
    }
    ScriptClassInfo& info = classInfos[classInfoCount];
    info.name = name;
    info.base = base;
    info.cleanup = cleanup;
    info.owner = owner;
    ++classInfoCount;
    return &info;
}

// Notes the table on top of the stack as the class's table of this state, where only an
// identity check lets it out again (stack: unchanged; raises only when out of memory).
void noteClassTable(lua_State* L, ScriptClassInfo* info) {
    const ScriptClassInfo::StateTable entry = {lua_topointer(L, LUA_REGISTRYINDEX), lua_topointer(L, -1)};
    bool noted = false;
    for (ScriptClassInfo::StateTable& known : info->tables) {
        if (known.registry == entry.registry) {
            known.table = entry.table;
            noted = true;
        }
    }
    if (!noted) {
        catchAndRaise(L, [&] { info->tables.append(entry); });
    }
    lua_pushlightuserdata(L, info);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the class's table of this state and returns true; or pushes nothing and returns
// false when the class is not registered in the state, or the registry no longer holds
// its table where it was kept (a script put something else there).
bool pushClassTable(lua_State* L, const ScriptClassInfo* info) {
    const void* table = info ? tableOf(info, lua_topointer(L, LUA_REGISTRYINDEX)) : nullptr;
    if (!table) {
        return false;
    }
    lua_pushlightuserdata(L, const_cast<ScriptClassInfo*>(info));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1) && lua_topointer(L, -1) == table) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

// Returns whether the class is the named one or derives from it.
bool isClassOrDerived(const ScriptClassInfo* info, const char* className) {
    for (; info; info = info->base) {
        if (strcmp(info->name.c_str(), className) == 0) {
            return true;
        }
    }
    return false;
}

// Records that the native call under way holds object and its owner; raises when out of
// memory.
void holdWithOwner(lua_State* L, const ScriptClassInfo* info, void* object) {
    const void* owner = info && info->owner ? info->owner(object) : nullptr;
    if (!holdForNativeCall(object, owner)) {
        luaL_error(L, "not enough memory");
    }
}

// Returns the handle at index, or null when the value is not one. A full userdata of a
// handle's size may be another library's, so the only word read from it before it is
// known to be a handle is the one that must hold the address of its own metatable, which
// pushHandle writes and no other userdata holds by chance; it is compared, never
// followed, and so is the word naming its class. (A light userdata has the length 0 and
// no metatable.) Stack: unchanged.
ScriptHandle* handleAt(lua_State* L, int index) {
    void* data = lua_touserdata(L, index);
    if (!data || lua_objlen(L, index) != sizeof(ScriptHandle) || !lua_getmetatable(L, index)) {
        return nullptr;
    }
    ScriptHandle* handle = static_cast<ScriptHandle*>(data);
    const bool isHandle = lua_topointer(L, -1) == handle->classTable && isClassInfo(handle->classInfo);
    lua_pop(L, 1);
    return isHandle ? handle : nullptr;
}

// Disposes the handle that the object map holds for object when it does not own it: made
// after the owner left the map (disposed, or waiting for the collector), it cannot keep
// the object alive through its release (a ReleaseCleanup). Stack: unchanged; raises nothing.
void disposeLentHandleOf(lua_State* L, void* object) {
    if (pushRegistryTable(L, OBJECT_MAP_SLOT)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        ScriptHandle* mapped = handleAt(L, -1);
        if (mapped && mapped->object == object && !mapped->release) {
            lua_pushlightuserdata(L, object);
            lua_pushnil(L);
            lua_rawset(L, -4);
            mapped->object = nullptr;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Pushes the live handle that the object map holds for object and returns it, or pushes
// nothing and returns null. Without an object map it returns null too, or, when the map
// is required, raises checkRegistryTable's error (stack: +1 or 0).
ScriptHandle* pushMappedHandle(lua_State* L, void* object, bool mapRequired) {
    if (mapRequired) {
        checkRegistryTable(L, OBJECT_MAP_SLOT, "object map");
    } else if (!pushRegistryTable(L, OBJECT_MAP_SLOT)) {
        lua_pop(L, 1);
        return nullptr;
    }
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    ScriptHandle* handle = handleAt(L, -1);
    if (handle && handle->object == object) {
        return handle;
    }
    lua_pop(L, 1);
    return nullptr;
}

} // namespace

void registerRootClass(lua_State* L) {
    forgetClassTables(lua_topointer(L, LUA_REGISTRYINDEX));
    if (luaL_loadbuffer(L, INDEX_MAKER, sizeof INDEX_MAKER - 1, "=object model") != 0) {
        lua_error(L);
    }
    lua_call(L, 0, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, INDEX_MAKER_KEY);

    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "kv");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    setRegistryTable(L, OBJECT_MAP_SLOT, OBJECT_MAP_KEY);

    luaL_newmetatable(L, ROOT_CLASS_KEY);
    noteClassTable(L, defineClassInfo(L, ROOT_CLASS_KEY, nullptr, nullptr, nullptr));
    setFunctions(L, lua_gettop(L), rootFunctions);
    lua_pushstring(L, ROOT_CLASS_KEY);
    lua_setfield(L, -2, "type");
    lua_pop(L, 1);

    luaL_newmetatable(L, UINT64_KEY);
    setFunctions(L, lua_gettop(L), uint64Functions);
    lua_pop(L, 1);
}

void registerClass(const char* name, lua_State* L, const char* baseName, const luaL_Reg* methods,
                   const char* const* properties, ReleaseCleanup cleanup, PartOwner owner) {
    const int top = lua_gettop(L);
    const ScriptClassInfo* baseInfo = findClassInfo(baseName);
    if (!pushClassTable(L, baseInfo)) {
        luaL_error(L, "base class %s of %s is not registered", baseName, name);
    }
    const int base = lua_gettop(L);
    luaL_newmetatable(L, name);
    const int cls = lua_gettop(L);
    noteClassTable(L, defineClassInfo(L, name, baseInfo, cleanup, owner));

    const char* dot = strchr(name, '.');
    if (dot) {
        lua_pushlstring(L, name, static_cast<size_t>(dot - name));
        lua_gettable(L, LUA_GLOBALSINDEX);
        if (!lua_istable(L, -1)) {
            luaL_error(L, "cannot register %s: there is no global table for it", name);
        }
        lua_pushvalue(L, cls);
        lua_setfield(L, -2, dot + 1);
        lua_pop(L, 1);
    } else {
        lua_pushvalue(L, cls);
        lua_setglobal(L, name);
    }

    lua_pushstring(L, name);
    lua_setfield(L, cls, "type");
    lua_pushvalue(L, base);
    lua_setfield(L, cls, "baseclass");
    lua_pushvalue(L, cls);
    lua_setfield(L, cls, "__index");

    // Inherit by copying: later changes to the base do not reach this class.
    lua_pushnil(L);
    while (lua_next(L, base)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, cls);
        } else {
            lua_pop(L, 1);
        }
    }
    setFunctions(L, cls, methods);

    lua_newtable(L);
    const int own = lua_gettop(L);
    bool any = false;
    lua_getfield(L, base, "properties");
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushboolean(L, 1);
            lua_rawset(L, own);
            any = true;
        }
    }
    lua_pop(L, 1);
    for (; properties && *properties; ++properties) {
        lua_pushboolean(L, 1);
        lua_setfield(L, own, *properties);
        any = true;
    }
    lua_setfield(L, cls, "properties");
    if (any) {
        lua_getfield(L, LUA_REGISTRYINDEX, INDEX_MAKER_KEY);
        lua_pushcfunction(L, classIndex);
        lua_pushvalue(L, cls);
        lua_call(L, 2, 1);
        lua_setfield(L, cls, "__index");
        lua_pushcfunction(L, classNewIndex);
        lua_setfield(L, cls, "__newindex");
    }
    lua_settop(L, top);
}

int checkEnum(const EnumEntry* table, int index, lua_State* L) {
    const char* name = luaL_checkstring(L, index);
    for (; table->name; ++table) {
        if (strcmp(table->name, name) == 0) {
            return table->value;
        }
    }
    return luaL_argerror(L, index, "invalid enum");
}

const char* enumName(const EnumEntry* table, int value) {
    for (; table->name; ++table) {
        if (table->value == value) {
            return table->name;
        }
    }
    return "???";
}

void pushVec2(lua_State* L, float x, float y) {
    checkScriptStack(L);
    lua_getglobal(L, "vec");
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, 0);
    lua_pushnumber(L, 0);
    lua_call(L, 4, 1);
}

void pushHandle(lua_State* L, const char* className, void* object, ReleaseFunction release) {
    const ScriptClassInfo* info = findClassInfo(className);
    // The map and the class table are checked before the handle is made. Without them
    // there is no handle to own the object, so the count taken for it goes back.
    const bool mapFound = pushRegistryTable(L, OBJECT_MAP_SLOT);
    if (!mapFound || !pushClassTable(L, info)) {
        if (release) {
            releaseObjectWhenUnheld(L, release, object, nullptr);
        }
        if (!mapFound) {
            lua_pop(L, 1);
            checkRegistryTable(L, OBJECT_MAP_SLOT, "object map");
        }
        luaL_error(L, "class %s is not registered", className);
    }
    // From here the object is the call's to hand out: a finalizer run by the allocation
    // below that disposes what would free it waits for the call.
    holdWithOwner(L, info, object);
    ScriptHandle* handle = static_cast<ScriptHandle*>(lua_newuserdata(L, sizeof(ScriptHandle)));
    handle->object = object;
    handle->release = release;
    handle->className = className;
    handle->classInfo = info;
    handle->classTable = lua_topointer(L, -2);
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

bool pushExistingHandle(lua_State* L, void* object) {
    return pushMappedHandle(L, object, true) != nullptr;
}

void* toHandleObject(lua_State* L, int index, const char* className) {
    ScriptHandle* handle = handleAt(L, index);
    if (!handle) {
        return nullptr;
    }
    // The argument checks run on every call from a script, and almost every argument is
    // a handle made as the class asked for: its name says so at once. Otherwise the
    // class and its bases as native code knows them decide, never a table that scripts
    // can reach. (The same name may stand at several addresses, one in each file that
    // spells it.)
    if (!handleIsOfClass(handle, className)) {
        return nullptr;
    }
    if (!handle->object) {
        luaL_argerror(L, index, "object disposed");
    }
    holdWithOwner(L, handle->classInfo, handle->object);
    return handle->object;
}

void* checkHandleObject(lua_State* L, int index, const char* className) {
    void* object = toHandleObject(L, index, className);
    if (!object) {
        luaL_typerror(L, index, className);
    }
    return object;
}

ScriptHandle* checkObject(lua_State* L, int index) {
    // Only pushHandle makes a userdata that holds the address of its own metatable, and
    // it gives every handle a class derived from the root class.
    ScriptHandle* handle = handleAt(L, index);
    if (!handle) {
        luaL_error(L, "not a valid object");
    }
    return handle;
}

bool handleIsOfClass(const ScriptHandle* handle, const char* className) {
    return handle->className == className || isClassOrDerived(handle->classInfo, className);
}

void holdObject(lua_State* L, const char* className, void* object) {
    holdWithOwner(L, findClassInfo(className), object);
}

int disposeObject(lua_State* L) {
    disposeHandle(L, checkObject(L, 1));
    return 0;
}

void disposeHandle(lua_State* L, ScriptHandle* handle) {
    void* object = handle->object;
    if (!object) {
        return;
    }
    handle->object = nullptr;
    // A script may have replaced the map; the handle is disposed all the same.
    if (pushRegistryTable(L, OBJECT_MAP_SLOT)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        ScriptHandle* mapped = handleAt(L, -1);
        // The map may already hold a newer handle of the same object, which keeps its
        // entry: an owning one keeps its own count, and one that does not own the object
        // goes with the release (releaseObjectWhenUnheld).
        if (mapped == handle || (!mapped && !lua_isnil(L, -1))) {
            lua_pushlightuserdata(L, object);
            lua_pushnil(L);
            lua_rawset(L, -4);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (!handle->release) {
        return;
    }
    // The handle's own class says what goes with its object, whichever class's dispose
    // was called: those handles go at once, and again before a release that waited.
    const ScriptClassInfo* info = handle->classInfo;
    if (info->cleanup) {
        info->cleanup(L, object);
    }
    releaseObjectWhenUnheld(L, handle->release, object, info->owner ? info->owner(object) : nullptr, info->cleanup);
}

void releaseObjectWhenUnheld(lua_State* L, ReleaseFunction release, void* object, const void* owner,
                             ReleaseCleanup partsCleanup) {
    releaseWhenUnheld(L, release, object, owner, disposeLentHandleOf, partsCleanup);
}

bool disposeHandleOf(lua_State* L, void* object) {
    ScriptHandle* handle = object ? pushMappedHandle(L, object, false) : nullptr;
    if (!handle) {
        return false;
    }
    // Kept on the stack while it is disposed, so the collector cannot take it meanwhile.
    disposeHandle(L, handle);
    lua_pop(L, 1);
    return true;
}

int handleToString(lua_State* L) {
    ScriptHandle* handle = checkObject(L, 1);
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "type");
    const char* type = lua_tostring(L, -1);
    pushPointerText(L, type ? type : "?", handle->object);
    return 1;
}
