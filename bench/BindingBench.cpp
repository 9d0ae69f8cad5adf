// The cost of a call from a script into the engine: a tight Lua loop calling
// Node.setPosition with three numbers and with a vec table, and Node.getPosition, in a
// Lua state set up as a script run sets it up; and, as the baseline in the same run,
// minimal hand-written functions doing the same store and load on a plain C++ object
// behind a userdata (the getter building its result through vec too). Prints
// nanoseconds per call for both and their ratio. Run with scripts/bench.sh.
#include "StepTimer.h"

#include "host/Application.h"
#include "host/ScriptRun.h"

#include <lua.hpp>

#include <cstdio>

namespace {

const int CALLS = 1000000;

struct Position {
    float x, y, z;
};

Position* plainObject(lua_State* L) {
    return *static_cast<Position**>(lua_touserdata(L, 1));
}

int plainSetPosition(lua_State* L) {
    Position* p = plainObject(L);
    if (lua_isnumber(L, 2)) {
        p->x = static_cast<float>(lua_tonumber(L, 2));
        p->y = static_cast<float>(lua_tonumber(L, 3));
        p->z = static_cast<float>(lua_tonumber(L, 4));
        return 0;
    }
    lua_rawgeti(L, 2, 1);
    lua_rawgeti(L, 2, 2);
    lua_rawgeti(L, 2, 3);
    p->x = static_cast<float>(lua_tonumber(L, -3));
    p->y = static_cast<float>(lua_tonumber(L, -2));
    p->z = static_cast<float>(lua_tonumber(L, -1));
    return 0;
}

int plainGetPosition(lua_State* L) {
    const Position* p = plainObject(L);
    lua_getglobal(L, "vec");
    lua_pushnumber(L, p->x);
    lua_pushnumber(L, p->y);
    lua_pushnumber(L, p->z);
    lua_pushnumber(L, 0);
    lua_call(L, 4, 1);
    return 1;
}

// Runs a loop chunk (given the function, the object and the count) and returns the
// nanoseconds per call, the best of a few runs.
double nanosecondsPerCall(lua_State* L, const char* loop, const char* function, const char* object) {
    char code[512];
    snprintf(code, sizeof code, "local f, o, n = %s, %s, %d local v = {1, 2, 3} %s", function, object, CALLS, loop);
    if (luaL_loadstring(L, code) != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return 0;
    }
    const int chunk = lua_gettop(L);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const double seconds = bench::secondsPerStep(
            [&] {
                lua_pushvalue(L, chunk);
                if (lua_pcall(L, 0, 0, 0) != 0) {
                    fprintf(stderr, "%s\n", lua_tostring(L, -1));
                    lua_pop(L, 1);
                }
            },
            0.05);
        best = seconds < best ? seconds : best;
    }
    lua_settop(L, chunk - 1);
    return best * 1e9 / CALLS;
}

// Prints the time per call of a loop over the engine's function and over the minimal one.
void report(lua_State* L, const char* what, const char* loop, const char* engineFunction, const char* plainFunction) {
    const double engine = nanosecondsPerCall(L, loop, engineFunction, "node");
    const double plain = nanosecondsPerCall(L, loop, plainFunction, "plain");
    printf("%-30s %7.1f ns per call, minimal function %7.1f ns, ratio %.2f\n", what, engine, plain, engine / plain);
}

} // namespace

int main() {
    Application application;
    lua_State* L = startRun(application);
    lua_settop(L, 0);
    Position position = {0, 0, 0};
    *static_cast<Position**>(lua_newuserdata(L, sizeof(Position*))) = &position;
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, plainSetPosition);
    lua_setfield(L, -2, "setPosition");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plain");
    lua_register(L, "plainSet", plainSetPosition);
    lua_register(L, "plainGet", plainGetPosition);
    if (luaL_dostring(L, "function vec(x, y, z, w) return {x, y, z, w} end "
                         "scene = Scene.createSimpleScene() node = scene:addNode()") != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return 1;
    }
    printf("binding calls, %d per loop, best of 5\n", CALLS);
    report(L, "Node.setPosition(numbers)", "for i = 1, n do f(o, i, 2, 3) end", "Node.setPosition", "plainSet");
    report(L, "Node.setPosition(vec)", "for i = 1, n do v[1] = i f(o, v) end", "Node.setPosition", "plainSet");
    report(L, "Node.getPosition", "for i = 1, n do f(o) end", "Node.getPosition", "plainGet");
    // As scripts mostly write it: the method found through the handle's class, which for a
    // class with properties is a function, against a plain method table.
    report(L, "node:setPosition(numbers)", "for i = 1, n do o:setPosition(i, 2, 3) end", "nil", "nil");
    endRun(L);
    return 0;
}
