/*
 * Turns Lua tables, strings and numbers into plain engine values and back. Vectors, colours and
 * ranges are read by readElements from raw slots; matrices, spheres, boxes and rays pass checkForm
 * first, and their vector fields then end in readVec. On the way out, vectors and colours end in
 * callVec, and matrices in the scripts' mat.create. The text checks share checkStringAgainst,
 * which is given the function that tests the string and pushes the message.
 */
#include "Conversions.h"

#include "host/LuaBoundary.h"

#include "core/src/Window.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Turns an index relative to the top into one that stays right after pushes: with 3 values on the
// stack, -1 gives 3. Positive indexes and pseudo-indexes, at or below LUA_REGISTRYINDEX, come back
// as they are.
int absoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Reads elements 1 to n of a table at an absolute index; raises the type error form.
void readElements(lua_State* L, int index, const char* form, lua_Number* out, int n) {
    if (!lua_istable(L, index)) {
        luaL_typerror(L, index, form);
    }
    // All pushed, then read and dropped together: the readers run on every call.
    for (int k = 1; k <= n; ++k) {
        lua_rawgeti(L, index, k);
    }
    for (int k = 0; k < n; ++k) {
        // The last element is on top, so k - n counts up from the deepest: for n = 3, k = 0 reads
        // -3 (element 1) and k = 2 reads -1 (element 3).
        out[k] = lua_tonumber(L, k - n);
    }
    lua_pop(L, n);
}

void readVec(lua_State* L, int index, float* out, int n) {
    // Four is the largest n that a caller may pass, since the buffer has no room for more.
    lua_Number values[4];
    readElements(L, absoluteIndex(L, index), "vec", values, n);
    for (int k = 0; k < n; ++k) {
        out[k] = static_cast<float>(values[k]);
    }
}

// Checks that the value at index is a table of a form; returns its absolute index. Its
// fields are read through their metamethods, which run script code.
int checkForm(lua_State* L, int index, const char* form) {
    index = absoluteIndex(L, index);
    if (!lua_istable(L, index)) {
        luaL_typerror(L, index, form);
    }
    // The field reads that follow may run script code, so the stack check comes before them.
    checkScriptStack(L);
    return index;
}

// Reads field name of the table at index as a vec of n components.
void readVecField(lua_State* L, int index, const char* name, float* out, int n) {
    lua_getfield(L, index, name);
    // The field is passed by its own stack slot, so a type error names that slot and not the outer
    // table.
    readVec(L, lua_gettop(L), out, n);
    lua_pop(L, 1);
}

core::Vec3 vec3Field(lua_State* L, int index, const char* name) {
    float v[3];
    readVecField(L, index, name, v, 3);
    return core::Vec3(v[0], v[1], v[2]);
}

// Calls the scripts' vec with four numbers and leaves its one result on the stack, whatever vec
// returns. The function is looked up on each call, so a script that replaces vec changes later
// results.
void callVec(lua_State* L, float x, float y, float z, float w) {
    checkScriptStack(L);
    lua_getglobal(L, "vec");
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    lua_pushnumber(L, w);
    lua_call(L, 4, 1);
}

// Returns the length of the table at index, refusing one whose buffer would not fit.
int checkArrayLength(lua_State* L, int index, size_t elementSize) {
    luaL_checktype(L, index, LUA_TTABLE);
    const size_t length = lua_objlen(L, index);
    // Dividing the limit avoids an overflow in the test itself, and keeps length * elementSize
    // within an int. With 4-byte floats the longest table is 536,870,911 elements.
    if (length > static_cast<size_t>(INT_MAX) / elementSize) {
        luaL_argerror(L, index, "table too long");
    }
    return static_cast<int>(length);
}

// Pushes the first length bytes of a Lua string (or fewer, so that no UTF-8 character is
// cut where the text goes on), each NUL byte as \0 (stack: +1; can raise only for want
// of memory).
void pushShownText(lua_State* L, const char* text, size_t length) {
    // text[length] is the string's terminating NUL when it is shown whole; a character has
    // at most three continuation bytes.
    for (int backed = 0; backed < 3 && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80;
         ++backed) {
        // Steps back while the first byte left out is a continuation byte. For a two-byte
        // character C3 A9 cut in the middle, that byte is A9, so C3 is dropped too and the
        // character is left out whole.
        --length;
    }
    luaL_Buffer shown;
    luaL_buffinit(L, &shown);
    for (size_t i = 0; i < length; ++i) {
        if (text[i]) {
            luaL_addchar(&shown, text[i]);
        } else {
            // Written as a backslash and a zero, since a real NUL byte would end the text where
            // the message is formatted with %s.
            luaL_addstring(&shown, "\\0");
        }
    }
    luaL_pushresult(&shown);
}

// Returns the string at index (a number converted to one); raises the standard type
// error for any other value, and the error that pushError pushes as an argument error.
const char* checkStringAgainst(lua_State* L, int index, bool (*pushError)(lua_State*, int)) {
    // Must be absolute, because pushError puts its message on top before the index is used again
    // for the argument error.
    index = absoluteIndex(L, index);
    // A number is converted in its stack slot, so pushError sees the same string. The pointer
    // returned is Lua's own memory and holds only while that string stays reachable, as it does in
    // its slot.
    const char* text = luaL_checkstring(L, index);
    if (pushError(L, index)) {
        luaL_argerror(L, index, lua_tostring(L, -1));
    }
    return text;
}

} // namespace

float checkVec1(lua_State* L, int index) {
    float v[1];
    readVec(L, index, v, 1);
    return v[0];
}

core::Vec2 checkVec2(lua_State* L, int index) {
    float v[2];
    readVec(L, index, v, 2);
    return core::Vec2(v[0], v[1]);
}

core::Vec3 checkVec3(lua_State* L, int index) {
    float v[3];
    readVec(L, index, v, 3);
    return core::Vec3(v[0], v[1], v[2]);
}

core::Vec4 checkVec4(lua_State* L, int index) {
    float v[4];
    readVec(L, index, v, 4);
    return core::Vec4(v[0], v[1], v[2], v[3]);
}

core::Vec3 checkVec3Args(lua_State* L, int index) {
    // The first value alone decides the form: once it is a number, a missing second or third one
    // raises its own argument error.
    if (lua_isnumber(L, index)) {
        return core::Vec3(static_cast<float>(luaL_checknumber(L, index)),
                          static_cast<float>(luaL_checknumber(L, index + 1)),
                          static_cast<float>(luaL_checknumber(L, index + 2)));
    }
    return checkVec3(L, index);
}

uint8_t toColorByte(lua_Number value) {
    const lua_Number whole = std::trunc(value);
    // NaN and the infinities have no low byte and give 0; without this exit fmod would give NaN,
    // whose conversion to a byte is undefined.
    if (!std::isfinite(whole)) {
        return 0;
    }
    // The low byte of the two's complement integer, for any magnitude.
    lua_Number low = std::fmod(whole, 256.0);
    // fmod keeps the sign of its first operand, so negative values need a shift: -300 leaves -44,
    // which becomes 212.
    if (low < 0) {
        low += 256.0;
    }
    return static_cast<uint8_t>(low);
}

engine::Color checkColor(lua_State* L, int index) {
    lua_Number v[4];
    readElements(L, absoluteIndex(L, index), "color", v, 4);
    return engine::Color(toColorByte(v[0]), toColorByte(v[1]), toColorByte(v[2]), toColorByte(v[3]));
}

engine::Color optColor(lua_State* L, int index) {
    // Counts arguments instead of testing for nil, so an explicit nil is read as a colour and
    // raises the type error. The index must be positive for the comparison to mean anything.
    return lua_gettop(L) >= index ? checkColor(L, index) : engine::Color(255, 255, 255, 255);
}

bool checkBoolean(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TBOOLEAN);
    return lua_toboolean(L, index) != 0;
}

bool optBoolean(lua_State* L, int index, bool defaultValue) {
    return lua_isnoneornil(L, index) ? defaultValue : checkBoolean(L, index);
}

const char* checkFileName(lua_State* L, int index) {
    return checkStringAgainst(L, index, pushFileNameError);
}

bool pushFileNameError(lua_State* L, int index) {
    index = absoluteIndex(L, index);
    size_t length = 0;
    const char* name = lua_tolstring(L, index, &length);
    // The length is tested first, so the search for a NUL byte never covers more than
    // FILE_NAME_LIMIT bytes, and a name with both faults is reported as too long.
    const bool tooLong = length > FILE_NAME_LIMIT;
    if (!tooLong && !memchr(name, 0, length)) {
        return false;
    }
    // An over-long name is shown by its start: whole, it would make the message as long.
    pushShownText(L, name, tooLong ? FILE_NAME_SHOWN : length);
    if (tooLong) {
        // The length goes through %f because lua_pushfstring has no format for size_t, and %d
        // takes an int. A whole number shows no decimals: 40000 prints as 40000.
        lua_pushfstring(L, "file name \"%s...\" is %f bytes long, more than a path can hold (%d)", lua_tostring(L, -1),
                        static_cast<lua_Number>(length), static_cast<int>(FILE_NAME_LIMIT));
    } else {
        lua_pushfstring(L, "file name \"%s\" holds a NUL byte", lua_tostring(L, -1));
    }
    // Takes out the shown text under the message, so only the message is left on the stack.
    lua_remove(L, -2);
    return true;
}

const char* checkWindowText(lua_State* L, int index) {
    return checkStringAgainst(L, index, pushWindowTextError);
}

const char* optWindowText(lua_State* L, int index) {
    return lua_isnoneornil(L, index) ? nullptr : checkWindowText(L, index);
}

bool pushWindowTextError(lua_State* L, int index) {
    index = absoluteIndex(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (length <= static_cast<size_t>(core::WINDOW_TEXT_LIMIT)) {
        return false;
    }
    pushShownText(L, text, FILE_NAME_SHOWN);
    lua_pushfstring(L, "text \"%s...\" is %f bytes long, more than a window text may hold (%d)", lua_tostring(L, -1),
                    static_cast<lua_Number>(length), core::WINDOW_TEXT_LIMIT);
    lua_remove(L, -2);
    return true;
}

void checkWindowTextOption(lua_State* L, const char* name) {
    // The message is raised against argument 1, the options table, with the option's name in
    // front. A value that is neither a string nor a number has length 0 here and passes.
    if (!lua_isnil(L, -1) && pushWindowTextError(L, -1)) {
        luaL_argerror(L, 1, lua_pushfstring(L, "option %s: %s", name, lua_tostring(L, -1)));
    }
}

const char* optFileName(lua_State* L, int index) {
    return lua_isnoneornil(L, index) ? nullptr : checkFileName(L, index);
}

core::Vec2 checkRange(lua_State* L, int index) {
    lua_Number v[2];
    // The two ends are returned in the order given; a minimum above the maximum is not refused.
    readElements(L, absoluteIndex(L, index), "range", v, 2);
    return core::Vec2(static_cast<float>(v[0]), static_cast<float>(v[1]));
}

core::Mat3 checkMat3(lua_State* L, int index) {
    index = checkForm(L, index, "mat");
    // Separate statements fix the order in which the fields' metamethods run; as arguments of one
    // constructor call, the order would be unspecified.
    const core::Vec3 x = vec3Field(L, index, "x");
    const core::Vec3 y = vec3Field(L, index, "y");
    const core::Vec3 z = vec3Field(L, index, "z");
    return core::Mat3(x, y, z);
}

core::Mat4x3 checkMat4x3(lua_State* L, int index) {
    index = checkForm(L, index, "mat");
    const core::Vec3 x = vec3Field(L, index, "x");
    const core::Vec3 y = vec3Field(L, index, "y");
    const core::Vec3 z = vec3Field(L, index, "z");
    const core::Vec3 w = vec3Field(L, index, "w");
    return core::Mat4x3(core::Mat3(x, y, z), w);
}

core::Mat4 checkMat4(lua_State* L, int index) {
    index = checkForm(L, index, "mat");
    core::Mat4 m;
    const char* const rows[4] = {"x", "y", "z", "w"};
    for (int r = 0; r < 4; ++r) {
        float v[4];
        readVecField(L, index, rows[r], v, 4);
        m.row[r] = core::Vec4(v[0], v[1], v[2], v[3]);
    }
    return m;
}

core::Sphere checkSphere(lua_State* L, int index) {
    index = checkForm(L, index, "sphere");
    const core::Vec3 centre = vec3Field(L, index, "pos");
    lua_getfield(L, index, "radius");
    // The number check gets the slot that lua_getfield just filled, the top of the stack, so a
    // missing radius raises an error and does not read as 0.
    const float radius = static_cast<float>(luaL_checknumber(L, lua_gettop(L)));
    lua_pop(L, 1);
    return core::Sphere(centre, radius);
}

core::Aabb checkBox(lua_State* L, int index) {
    index = checkForm(L, index, "box");
    const core::Vec3 centre = vec3Field(L, index, "pos");
    const core::Vec3 half = vec3Field(L, index, "hsize");
    // Centre and half size become two corners: pos (1, 2, 3) with hsize (1, 1, 1) gives (0, 1, 2)
    // to (2, 3, 4).
    return core::Aabb(centre - half, centre + half);
}

core::Ray checkRay(lua_State* L, int index) {
    index = checkForm(L, index, "ray");
    const core::Vec3 origin = vec3Field(L, index, "pos");
    const core::Vec3 direction = vec3Field(L, index, "dir");
    return core::Ray(origin, direction);
}

float* checkFloatArray(lua_State* L, int index, int& count) {
    index = absoluteIndex(L, index);
    count = checkArrayLength(L, index, sizeof(float));
    // Being a userdata, the buffer is freed by Lua even if an error is raised later, but it must
    // stay on the stack while the caller uses it. The extra byte keeps the size above zero for an
    // empty table.
    float* values = static_cast<float*>(lua_newuserdata(L, static_cast<size_t>(count) * sizeof(float) + 1));
    for (int i = 0; i < count; ++i) {
        // Raw reads run no script code, so the table cannot change length during the loop.
        lua_rawgeti(L, index, i + 1);
        values[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return values;
}

uint8_t* checkByteArray(lua_State* L, int index, int& count) {
    index = absoluteIndex(L, index);
    count = checkArrayLength(L, index, 1);
    uint8_t* values = static_cast<uint8_t*>(lua_newuserdata(L, static_cast<size_t>(count) + 1));
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, index, i + 1);
        // Elements wrap as colour components do: 256 is stored as 0, and one that is not a number
        // as 0 too.
        values[i] = toColorByte(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return values;
}

void pushVec3(lua_State* L, core::Vec3 v) { callVec(L, v.x, v.y, v.z, 0.0f); }

void pushVec4(lua_State* L, core::Vec4 v) { callVec(L, v.x, v.y, v.z, v.w); }

void pushColor(lua_State* L, engine::Color colour) { callVec(L, colour.r, colour.g, colour.b, colour.a); }

void pushMat4(lua_State* L, core::Mat4 m) {
    checkScriptStack(L);
    lua_getglobal(L, "mat");
    lua_getfield(L, -1, "create");
    // Removes the table mat from under its create function, so the function sits directly below
    // the four rows, as lua_call needs.
    lua_remove(L, -2);
    for (const core::Vec4& row : m.row) {
        pushVec4(L, row);
    }
    lua_call(L, 4, 1);
}

void pushMat3(lua_State* L, core::Mat3 m) { pushMat4(L, core::Mat4(core::Mat4x3(m, core::Vec3()))); }

void pushMat4x3(lua_State* L, core::Mat4x3 m) { pushMat4(L, core::Mat4(m)); }

// The reverse of checkBox: corners (0, 1, 2) and (2, 3, 4) give pos (1, 2, 3) and hsize (1, 1, 1).
void pushBox(lua_State* L, core::Aabb box) {
    lua_createtable(L, 0, 2);
    pushVec3(L, box.center());
    lua_setfield(L, -2, "pos");
    pushVec3(L, box.halfExtent());
    lua_setfield(L, -2, "hsize");
}

void pushString(lua_State* L, const core::String& text) {
    // Pointer and length are fetched together inside the callback, so each time it runs they
    // describe the string as it is then.
    pushCopyOf(L, [&] { return OwnedBytes{text.c_str(), static_cast<size_t>(text.length())}; });
}

// Uses slots 1 and 2, the ones that checkRange reads, so a range can be passed back in unchanged.
void pushRange(lua_State* L, core::Vec2 range) {
    lua_createtable(L, 2, 0);
    lua_pushnumber(L, range.x);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, range.y);
    lua_rawseti(L, -2, 2);
}

// Uses the field names that checkRay reads, and passes the direction on without normalising it.
void pushRay(lua_State* L, core::Ray ray) {
    lua_createtable(L, 0, 2);
    pushVec3(L, ray.origin);
    lua_setfield(L, -2, "pos");
    pushVec3(L, ray.direction);
    lua_setfield(L, -2, "dir");
}


