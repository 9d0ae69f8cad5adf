#include "CoreClasses.h"
#include "LuaBoundary.h"

#include "bindings/EngineClasses.h"

#include <cmath>
#include <cstdint>

namespace {

// File times count 100-nanosecond steps from 1601; Unix times seconds from 1970.
const int64_t TICKS_PER_SECOND = 10000000;
const int64_t SECONDS_FROM_1601_TO_1970 = 11644473600LL;
// The last second from 1601 whose ticks fit in 64 unsigned bits.
const double LAST_SECOND = 1844674407370.0;

int fileDateCreateFromUnixTime(lua_State* L) {
    const double seconds = std::trunc(luaL_checknumber(L, 1)) + static_cast<double>(SECONDS_FROM_1601_TO_1970);
    // A time before 1601 or past the 64-bit range has no file time.
    luaL_argcheck(L, seconds >= 0.0 && seconds <= LAST_SECOND, 1, "time out of range");
    pushFileDate(L, static_cast<core::FileTime>(seconds) * TICKS_PER_SECOND);
    return 1;
}

int fileDateCompare(lua_State* L) {
    const core::FileTime a = checkInstance<FileDate>(L, 1)->time;
    const core::FileTime b = checkInstance<FileDate>(L, 2)->time;
    lua_pushnumber(L, a < b ? -1 : (a > b ? 1 : 0));
    return 1;
}

int fileDateToUnixTime(lua_State* L) {
    const core::FileTime time = checkInstance<FileDate>(L, 1)->time;
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<int64_t>(time / TICKS_PER_SECOND) - SECONDS_FROM_1601_TO_1970));
    return 1;
}

const luaL_Reg fileDateMethods[] = {
    {"createFromUnixTime", fileDateCreateFromUnixTime},
    {"compare", fileDateCompare},
    {"toUnixTime", fileDateToUnixTime},
    {nullptr, nullptr},
};

} // namespace

void pushFileDate(lua_State* L, core::FileTime time) {
    FileDate* date = nullptr;
    catchAndRaise(L, [&] { date = new FileDate{time}; });
    pushObject(L, date);
}

const ScriptClassDef FILE_DATE_CLASS = {"FileDate", ROOT_CLASS, fileDateMethods, nullptr};
