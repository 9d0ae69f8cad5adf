#pragma once

#include "engine/Color.h"

#include "core/src/Aabb.h"
#include "core/src/Mat3.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ray.h"
#include "core/src/Sphere.h"
#include "core/src/String.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

// Plain values between scripts and the engine. Scripts own the vector and matrix types:
// values go out through the scripts' global function vec and mat.create, and come in as
// tables read slot by slot (vectors, colours, ranges: elements 1 to n, a missing or
// non-numeric element reading 0) or field by field (matrices: rows x, y, z, w; spheres
// pos and radius; boxes pos and hsize; rays pos and dir). A value that is not a table
// where a form needs one raises the type error naming the form ("vec", "mat", "color",
// "range", "sphere", "box", "ray"); a matrix row or a field that is not a table raises
// "vec" at the stack slot that held it. Readers leave the stack as they found it.
//
// Slots are read raw, but fields go through the table's metamethods, so the readers of
// matrices, spheres, boxes and rays may run script code, which may dispose any object: a
// binding reads them before it takes objects out of its handles. The writers call the
// scripts' vec and mat.create, so they take their values by copy, made before the first
// call (a value read out of an object stays right when the object goes meanwhile).

// Return element 1, or the first 2, 3 or 4 elements, of a vec (raise "vec").
float checkVec1(lua_State* L, int index);
core::Vec2 checkVec2(lua_State* L, int index);
core::Vec3 checkVec3(lua_State* L, int index);
core::Vec4 checkVec4(lua_State* L, int index);
// Returns three numbers at index, index + 1, index + 2 when the value at index is a
// number (or a string that converts to one; each goes through the number check), else
// the vec at index.
core::Vec3 checkVec3Args(lua_State* L, int index);
// Returns the colour of four elements, each truncated toward zero and cut to its low
// byte (255 stays 255, 256 gives 0, -1 gives 255, 1.9 gives 1). Raises "color".
engine::Color checkColor(lua_State* L, int index);
// Returns the colour at index when at least index arguments were given, else opaque
// white, the colour that drawing calls take when a script leaves it out. Raises "color".
engine::Color optColor(lua_State* L, int index);
// Returns the boolean at index; raises the standard type error for any other value.
bool checkBoolean(lua_State* L, int index);
// Returns the boolean at index, or defaultValue when it is absent or nil; raises the
// standard type error for any other value.
bool optBoolean(lua_State* L, int index, bool defaultValue);
// The longest file name, in bytes, that a script may hand the host: the most UTF-16
// units a path can hold on the platform (32,767: its counted strings measure their bytes
// in 16 bits). Names are in the ANSI code page, where each byte becomes at most one
// unit, so no name the platform could take is refused. A longer name names no file, and
// the system spends time that grows with the square of its "..\" parts finding that out.
const size_t FILE_NAME_LIMIT = 32767;
// How many bytes of an over-long name or window text its error shows.
const size_t FILE_NAME_SHOWN = 40;
// Returns the string at index (a number converted to one) as a file name. A NUL byte
// would end the name wherever the host reads it, and a name over FILE_NAME_LIMIT bytes
// can name no file, so either raises the argument error of pushFileNameError; any other
// value raises the standard type error. Stack: unchanged.
const char* checkFileName(lua_State* L, int index);
// Returns whether the string at index is longer than FILE_NAME_LIMIT or holds a NUL
// byte; when it is, pushes the text 'file name "..." is N bytes long, more than a path
// can hold (32767)', the name's first FILE_NAME_SHOWN bytes shown, or 'file name "..."
// holds a NUL byte', the name shown with each NUL byte as \0 (stack: +1 then, else
// unchanged).
bool pushFileNameError(lua_State* L, int index);
// Returns the file name at index as checkFileName does, or null when it is absent or nil.
const char* optFileName(lua_State* L, int index);
// Returns the string at index (a number converted to one) as a text for the windowing
// system; one over core::WINDOW_TEXT_LIMIT bytes raises the argument error of
// pushWindowTextError, any other value the standard type error. Stack: unchanged.
const char* checkWindowText(lua_State* L, int index);
// Returns the window text at index as checkWindowText does, or null when it is absent or nil.
const char* optWindowText(lua_State* L, int index);
// Returns whether the string at index is longer than core::WINDOW_TEXT_LIMIT; when it
// is, pushes the text 'text "..." is N bytes long, more than a window text may hold
// (32000)', the text's first FILE_NAME_SHOWN bytes shown (stack: +1 then, else unchanged).
bool pushWindowTextError(lua_State* L, int index);
// Checks the value at the top of the stack, an option of the table argument at index 1
// (nil when the option is absent), as a window text: one too long raises the argument
// error of pushWindowTextError, as "option NAME: ...". Stack: unchanged.
void checkWindowTextOption(lua_State* L, const char* name);
// Returns {min, max} from elements 1 and 2. Raises "range".
core::Vec2 checkRange(lua_State* L, int index);
// Return the matrix of rows x, y, z (3x3); rows x, y, z and translation w (4x3); or
// rows x, y, z, w of four elements (4x4). Raise "mat" and "vec".
core::Mat3 checkMat3(lua_State* L, int index);
core::Mat4x3 checkMat4x3(lua_State* L, int index);
core::Mat4 checkMat4(lua_State* L, int index);
// Returns the sphere {pos, radius}; the radius goes through the number check at its
// stack slot. Raises "sphere" and "vec".
core::Sphere checkSphere(lua_State* L, int index);
// Returns the box from pos - hsize to pos + hsize. Raises "box" and "vec".
core::Aabb checkBox(lua_State* L, int index);
// Returns the ray {pos, dir}; the direction is taken as it is. Raises "ray" and "vec".
core::Ray checkRay(lua_State* L, int index);
// Return the elements 1 to #t of the table at index as floats (number conversion) or
// bytes (truncated, low byte), in a buffer that Lua owns: a userdata pushed on the stack
// (stack: +1), collected like any value. count receives the length. Raise the table
// type error.
float* checkFloatArray(lua_State* L, int index, int& count);
uint8_t* checkByteArray(lua_State* L, int index, int& count);
// Returns the low byte of a number truncated toward zero, as colours store it.
uint8_t toColorByte(lua_Number value);

// Writers: each pushes one value (stack: +1) and raises what vec or mat.create raise,
// or the error of calling them when the scripts did not define them.
// Push vec(x, y, z, 0) or vec(x, y, z, w).
void pushVec3(lua_State* L, core::Vec3 v);
void pushVec4(lua_State* L, core::Vec4 v);
// Pushes vec of the four bytes as numbers 0 to 255.
void pushColor(lua_State* L, engine::Color colour);
// Push mat.create of four row vectors: a 3x3 with a zero translation row and the last
// column 0, 0, 0, 1; a 4x3 widened the same way around its translation; a 4x4 as it is.
void pushMat3(lua_State* L, core::Mat3 m);
void pushMat4x3(lua_State* L, core::Mat4x3 m);
void pushMat4(lua_State* L, core::Mat4 m);
// Pushes the plain table {pos = vec(centre), hsize = vec(half size)}.
void pushBox(lua_State* L, core::Aabb box);
// Pushes a string with every byte, zero bytes included. text is an object's own string,
// read again if a finalizer changes it during the push (see pushCopyOf).
void pushString(lua_State* L, const core::String& text);
// Pushes the plain table {min, max}.
void pushRange(lua_State* L, core::Vec2 range);
// Pushes the plain table {pos = vec, dir = vec}.
void pushRay(lua_State* L, core::Ray ray);
// Sets slots 1 .. count of the table on top to the values; the table must have been made
// with room for them, so that nothing is allocated while values are read (stack: unchanged).
template <typename T> void setNumbers(lua_State* L, const T* values, int count) {
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(values[i]));
        lua_rawseti(L, -2, i + 1);
    }
}
