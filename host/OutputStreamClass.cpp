/*
 * Lets Lua scripts write binary data through the engine's output streams, either to a file or into
 * a growing byte array. A script obtains a stream from one of the two create functions. The shared
 * write, seek and position methods are declared once on the base class, which both concrete
 * classes name as their parent. Each method checks its Lua arguments first and then makes the
 * stream call, and the stream's own position carries the state from one call to the next.
 */
#include "CoreClasses.h"
#include "LuaBoundary.h"
#include "ScriptNumbers.h"

#include "bindings/Conversions.h"
#include "bindings/EngineClasses.h"

#include "core/src/Stream.h"

namespace {

using core::OutputStream;

int outputStreamGetPosition(lua_State* L) {
    OutputStream* stream = checkInstance<OutputStream>(L, 1);
    int position = 0;
    catchAndRaise(L, [&] { position = stream->tell(); });
    lua_pushnumber(L, position);
    return 1;
}

int outputStreamSeek(lua_State* L) {
    OutputStream* stream = checkInstance<OutputStream>(L, 1);
    // Fractions are cut toward zero, so 3.9 seeks to 3, while 2147483648 raises an argument error
    // instead of wrapping to a negative position.
    const int position = checkInt32(L, 2);
    catchAndRaise(L, [&] { stream->seek(position); });
    return 0;
}

int outputStreamGetFilename(lua_State* L) {
    lua_pushstring(L, checkInstance<OutputStream>(L, 1)->getFilename());
    return 1;
}

int outputStreamWriteBytes(lua_State* L) {
    OutputStream* stream = checkInstance<OutputStream>(L, 1);
    size_t length = 0;
    // The length comes from Lua rather than from a terminator, so zero bytes inside the string are
    // written too.
    const char* bytes = luaL_checklstring(L, 2, &length);
    // The stream takes its count as an int: one byte more than this limit would turn negative in
    // the cast below.
    luaL_argcheck(L, length <= 0x7FFFFFFF, 2, "string too long for a stream");
    catchAndRaise(L, [&] { stream->writeBytes(bytes, static_cast<int>(length)); });
    return 0;
}

// Writes the low bits of an integer argument as an unsigned value of type T.
template <typename T, void (OutputStream::*Write)(T)> int writeInteger(lua_State* L) {
    OutputStream* stream = checkInstance<OutputStream>(L, 1);
    // Narrowing to T keeps the low bits: for writeByte, 300 becomes 44 and -1 becomes 255, with no
    // error raised.
    const T value = static_cast<T>(toLow32Bits(luaL_checknumber(L, 2)));
    catchAndRaise(L, [&] { (stream->*Write)(value); });
    return 0;
}

// Writes a number argument as a value of the floating-point type T.
template <typename T, void (OutputStream::*Write)(T)> int writeNumber(lua_State* L) {
    OutputStream* stream = checkInstance<OutputStream>(L, 1);
    // As a float the value is rounded to the nearest one representable, so 16777217 is written as
    // 16777216.
    const T value = static_cast<T>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { (stream->*Write)(value); });
    return 0;
}

int outputStreamWriteBool(lua_State* L) {
    OutputStream* stream = checkInstance<OutputStream>(L, 1);
    const bool value = checkBoolean(L, 2);
    catchAndRaise(L, [&] { stream->writeBool(value); });
    return 0;
}

// The stream method is a template argument, so each instantiation is a plain Lua C function that
// needs no upvalue. The null pair ends the list.
const luaL_Reg outputStreamMethods[] = {
    {"getPosition", outputStreamGetPosition},
    {"seek", outputStreamSeek},
    {"getFilename", outputStreamGetFilename},
    {"writeBytes", outputStreamWriteBytes},
    {"writeByte", writeInteger<uint8_t, &OutputStream::writeByte>},
    {"writeShort", writeInteger<uint16_t, &OutputStream::writeShort>},
    {"writeInt", writeInteger<uint32_t, &OutputStream::writeInt>},
    {"writeFloat", writeNumber<float, &OutputStream::writeFloat>},
    {"writeDouble", writeNumber<double, &OutputStream::writeDouble>},
    {"writeBool", outputStreamWriteBool},
    {nullptr, nullptr},
};

int fileOutputStreamCreate(lua_State* L) {
    const char* name = checkFileName(L, 1);
    core::FileOutputStream* stream = nullptr;
    catchAndRaise(L, [&] { stream = new core::FileOutputStream(name, core::BYTE_ORDER_MACHINE); });
    // Runs after the guarded construction, so a constructor that throws leaves nothing to push.
    pushCounted(L, stream);
    return 1;
}

const luaL_Reg fileOutputStreamMethods[] = {
    {"create", fileOutputStreamCreate},
    {nullptr, nullptr},
};

int byteArrayOutputStreamCreate(lua_State* L) {
    core::ByteArrayOutputStream* stream = nullptr;
    catchAndRaise(L, [&] { stream = new core::ByteArrayOutputStream(core::BYTE_ORDER_MACHINE); });
    pushCounted(L, stream);
    return 1;
}

int byteArrayOutputStreamGetData(lua_State* L) {
    const core::ByteArrayOutputStream* stream = checkInstance<core::ByteArrayOutputStream>(L, 1);
    // A finalizer run by the push can write to the stream, which moves its bytes.
    pushCopyOf(L, [&] {
        // Pointer and size are read together inside the callable, not captured earlier, so they
        // describe the same buffer.
        return OwnedBytes{reinterpret_cast<const char*>(stream->getData()), static_cast<size_t>(stream->getSize())};
    });
    return 1;
}

const luaL_Reg byteArrayOutputStreamMethods[] = {
    {"create", byteArrayOutputStreamCreate},
    {"getData", byteArrayOutputStreamGetData},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef OUTPUT_STREAM_CLASS = {"OutputStream", ROOT_CLASS, outputStreamMethods, nullptr};
// The parent is given by name, so this string must match the one in OUTPUT_STREAM_CLASS.
const ScriptClassDef FILE_OUTPUT_STREAM_CLASS = {"FileOutputStream", "OutputStream", fileOutputStreamMethods,
                                                 nullptr};
const ScriptClassDef BYTE_ARRAY_OUTPUT_STREAM_CLASS = {"ByteArrayOutputStream", "OutputStream",
                                                       byteArrayOutputStreamMethods, nullptr};
