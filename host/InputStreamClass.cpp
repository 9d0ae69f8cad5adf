/*
 * Lets scripts read binary data from native input streams, opened on a file or over the bytes of a
 * Lua string. A create function makes a stream and pushes it as a script object; the methods take
 * that object as their first argument. Each engine call that may throw runs inside catchAndRaise
 * and leaves its result in a local, which is pushed afterwards. Moves are checked against the
 * stream's bounds before the stream is touched, so a refused move leaves the position as it was.
 */
#include "CoreClasses.h"
#include "LuaBoundary.h"
#include "ScriptNumbers.h"

#include "bindings/Conversions.h"
#include "bindings/EngineClasses.h"

#include "core/src/Exception.h"
#include "core/src/Stream.h"

namespace {

using core::InputStream;

// Throws the streams' own error unless position lies between the start and the end.
void checkPosition(InputStream& stream, long long position) {
    // The sum is made in 64 bits, so it cannot overflow an int. At position 10 with 90 bytes
    // available the end is 100: a move to 100 passes, one to 101 throws.
    const long long end = static_cast<long long>(stream.tell()) + stream.availableBytes();
    if (position < 0 || position > end) {
        throw core::Exception("%s", core::STREAM_SEEK_OUT_OF_RANGE);
    }
}

int inputStreamAvailableBytes(lua_State* L) {
    InputStream* stream = checkInstance<InputStream>(L, 1);
    int available = 0;
    // The lambda only fills a local. The push waits until the try block is left, since a Lua error
    // must not unwind through it.
    catchAndRaise(L, [&] { available = stream->availableBytes(); });
    lua_pushnumber(L, available);
    return 1;
}

// Every move is checked against the bytes there are, as the readers check their
// counts, so a file stream cannot be moved past its end or before its start either.
int inputStreamSkip(lua_State* L) {
    InputStream* stream = checkInstance<InputStream>(L, 1);
    const int count = checkInt32(L, 2);
    catchAndRaise(L, [&] {
        // A negative count moves back: from position 10, -10 gives 0 and passes, while -11 gives
        // -1 and throws. Widening before the addition keeps a large count from wrapping round to a
        // position that looks valid.
        checkPosition(*stream, static_cast<long long>(stream->tell()) + count);
        stream->skip(count);
    });
    return 0;
}

int inputStreamGetPosition(lua_State* L) {
    InputStream* stream = checkInstance<InputStream>(L, 1);
    int position = 0;
    catchAndRaise(L, [&] { position = stream->tell(); });
    lua_pushnumber(L, position);
    return 1;
}

int inputStreamSeek(lua_State* L) {
    InputStream* stream = checkInstance<InputStream>(L, 1);
    const int position = checkInt32(L, 2);
    catchAndRaise(L, [&] {
        checkPosition(*stream, position);
        stream->seek(position);
    });
    return 0;
}

int inputStreamGetFilename(lua_State* L) {
    lua_pushstring(L, checkInstance<InputStream>(L, 1)->getFilename());
    return 1;
}

int inputStreamReadBytes(lua_State* L) {
    InputStream* stream = checkInstance<InputStream>(L, 1);
    const int count = checkInt32(L, 2);
    // The count is checked against the bytes left before room is made for it.
    catchAndRaise(L, [&] { stream->checkCount(count); });
    // The buffer belongs to the collector, so an error raised by the read below leaks nothing.
    void* buffer = lua_newuserdata(L, static_cast<size_t>(count));
    catchAndRaise(L, [&] { stream->readBytes(buffer, count); });
    lua_pushlstring(L, static_cast<const char*>(buffer), static_cast<size_t>(count));
    return 1;
}

// Reads one value of type T through the stream's typed read and pushes it as a number.
template <typename T, void (InputStream::*Read)(T*)> int readNumber(lua_State* L) {
    InputStream* stream = checkInstance<InputStream>(L, 1);
    T value = 0;
    catchAndRaise(L, [&] { (stream->*Read)(&value); });
    // A lua_Number is a double, which holds each of these types exactly. The integers are
    // unsigned: four bytes of 0xFF arrive as 4294967295, not -1.
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
}

// Kept apart from readNumber because Lua counts the number 0 as true; only a real boolean makes a
// false value test as false.
int inputStreamReadBool(lua_State* L) {
    InputStream* stream = checkInstance<InputStream>(L, 1);
    bool value = false;
    catchAndRaise(L, [&] { stream->readBool(&value); });
    lua_pushboolean(L, value);
    return 1;
}

const luaL_Reg inputStreamMethods[] = {
    {"availableBytes", inputStreamAvailableBytes},
    {"skip", inputStreamSkip},
    {"getPosition", inputStreamGetPosition},
    {"seek", inputStreamSeek},
    {"getFilename", inputStreamGetFilename},
    {"readBytes", inputStreamReadBytes},
    {"readByte", readNumber<uint8_t, &InputStream::readByte>},
    {"readShort", readNumber<uint16_t, &InputStream::readShort>},
    {"readInt", readNumber<uint32_t, &InputStream::readInt>},
    {"readFloat", readNumber<float, &InputStream::readFloat>},
    {"readDouble", readNumber<double, &InputStream::readDouble>},
    {"readBool", inputStreamReadBool},
    {nullptr, nullptr},
};

int fileInputStreamCreate(lua_State* L) {
    const char* name = checkFileName(L, 1);
    // Declared outside the lambda so that the pointer outlives it. If the constructor throws, new
    // frees the memory itself and the error is raised before anything is pushed.
    core::FileInputStream* stream = nullptr;
    catchAndRaise(L, [&] { stream = new core::FileInputStream(name, core::BYTE_ORDER_MACHINE); });
    pushCounted(L, stream);
    return 1;
}

const luaL_Reg fileInputStreamMethods[] = {
    {"create", fileInputStreamCreate},
    {nullptr, nullptr},
};

int byteArrayInputStreamCreate(lua_State* L) {
    size_t length = 0;
    // The length comes from Lua rather than from a terminator, so zero bytes inside the string
    // stay part of the data.
    const char* bytes = luaL_checklstring(L, 1, &length);
    // Keeps the cast to int below in range: 2147483647 bytes still fit, one more would not.
    luaL_argcheck(L, length <= 0x7FFFFFFF, 1, "string too long for a stream");
    core::ByteArrayInputStream* stream = nullptr;
    // Over a copy of its own: the string may be collected while the stream lives.
    catchAndRaise(L, [&] {
        stream = new core::ByteArrayInputStream(bytes, static_cast<int>(length), true, core::BYTE_ORDER_MACHINE);
    });
    pushCounted(L, stream);
    return 1;
}

const luaL_Reg byteArrayInputStreamMethods[] = {
    {"create", byteArrayInputStreamCreate},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef INPUT_STREAM_CLASS = {"InputStream", ROOT_CLASS, inputStreamMethods, nullptr};
// The base is named by text and must match the name above. registerClass raises an error when the
// base is not registered yet, so InputStream has to come first; its methods are then copied into
// the derived class.
const ScriptClassDef FILE_INPUT_STREAM_CLASS = {"FileInputStream", "InputStream", fileInputStreamMethods, nullptr};
const ScriptClassDef BYTE_ARRAY_INPUT_STREAM_CLASS = {"ByteArrayInputStream", "InputStream",
                                                      byteArrayInputStreamMethods, nullptr};
