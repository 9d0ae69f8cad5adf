#include "ScriptNumbers.h"

#include <cmath>

namespace {

// The largest magnitude up to which every whole number is a double.
const double EXACT_LIMIT = 9007199254740992.0;

const char* const OUT_OF_RANGE = "number out of range";

// Returns whether value, truncated toward zero, is finite and fits in 32 signed bits, and
// stores the truncated value in out when it does.
bool toInt32(lua_Number value, int32_t& out) {
    const double whole = std::trunc(value);
    // The comparisons are false for NaN, so it is refused with the infinities.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
        return false;
    }
    out = static_cast<int32_t>(whole);
    return true;
}

} // namespace

int32_t checkInt32(lua_State* L, int index) {
    int32_t value = 0;
    if (!toInt32(luaL_checknumber(L, index), value)) {
        luaL_argerror(L, index, OUT_OF_RANGE);
    }
    return value;
}

int32_t checkOptionInt32(lua_State* L, const char* name) {
    int32_t value = 0;
    if (!toInt32(lua_tonumber(L, -1), value)) {
        luaL_argerror(L, 1, lua_pushfstring(L, "option %s: %s", name, OUT_OF_RANGE));
    }
    return value;
}

int32_t optInt32(lua_State* L, int index, int32_t fallback) {
    return lua_isnoneornil(L, index) ? fallback : checkInt32(L, index);
}

uint32_t toLow32Bits(lua_Number value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    if (wrapped < 0.0) {
        wrapped += 4294967296.0;
    }
    return static_cast<uint32_t>(wrapped);
}

int64_t checkWholeNumber(lua_State* L, int index) {
    const double value = std::trunc(luaL_checknumber(L, index));
    if (!(value >= -EXACT_LIMIT && value <= EXACT_LIMIT)) {
        luaL_argerror(L, index, OUT_OF_RANGE);
    }
    return static_cast<int64_t>(value);
}

int64_t checkClampedInteger(lua_State* L, int index) {
    const double value = std::trunc(luaL_checknumber(L, index));
    if (std::isnan(value)) {
        luaL_argerror(L, index, OUT_OF_RANGE);
    }
    return static_cast<int64_t>(value < -EXACT_LIMIT ? -EXACT_LIMIT : value > EXACT_LIMIT ? EXACT_LIMIT : value);
}
