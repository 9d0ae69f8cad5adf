#include "CoreClasses.h"
#include "ScriptNumbers.h"

#include "core/src/Random.h"

#include <cstdint>

namespace {

// The generator behind the scripts' math.random: made with its default seeding when the
// process starts, and kept from run to run.
core::Random scriptRandom;

// One over 4294967295, so that the largest output gives exactly 1.
const double UNIT = 2.3283064370807974e-10;

// Returns a whole number from lo to hi, both included (lo <= hi).
double randomBetween(int64_t lo, int64_t hi) {
    const int64_t n = hi - lo + 1;
    if (n <= 0x80000000LL) {
        return static_cast<double>(lo + static_cast<int64_t>((scriptRandom.next() >> 1) % static_cast<uint32_t>(n)));
    }
    // Wider ranges than one output covers take two: 62 random bits.
    const uint64_t high = scriptRandom.next() >> 1;
    const uint64_t bits = (high << 31) | (scriptRandom.next() >> 1);
    return static_cast<double>(lo + static_cast<int64_t>(bits % static_cast<uint64_t>(n)));
}

int mathRandom(lua_State* L) {
    int64_t lo = 1;
    int64_t hi = 1;
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, static_cast<float>(scriptRandom.next() * UNIT));
        return 1;
    case 1:
        hi = checkWholeNumber(L, 1);
        break;
    case 2:
        lo = checkWholeNumber(L, 1);
        hi = checkWholeNumber(L, 2);
        break;
    default:
        return luaL_error(L, "invalid number of arguments");
    }
    // Either order names the same range.
    if (hi < lo) {
        const int64_t swap = lo;
        lo = hi;
        hi = swap;
    }
    lua_pushnumber(L, randomBetween(lo, hi));
    return 1;
}

int mathRandomSeed(lua_State* L) {
    scriptRandom.seed(toLow32Bits(luaL_checknumber(L, 1)));
    return 0;
}

} // namespace

void registerRandomFunctions(lua_State* L) {
    lua_getglobal(L, "math");
    lua_pushcfunction(L, mathRandom);
    lua_setfield(L, -2, "random");
    lua_pushcfunction(L, mathRandomSeed);
    lua_setfield(L, -2, "randomseed");
    lua_pop(L, 1);
}
