// Scripts that do no engine work at all, in a Lua state made as a script run makes it
// and, as the baseline in the same run, in a plain state of the interpreter with its
// stock libraries: a ring of coroutines handing a token round (every step a resume and
// a yield), binary trees built and walked (every node a new table, the work of scripts
// that make many short-lived values, as the engine's vectors are), and the cost of one
// resume. The two states take turns; each figure is the best of a few runs. Prints the
// seconds of both and their ratio, and the process's time in the system per run in each
// (page faults of a heap that keeps giving memory back and taking it again show there).
// Run with scripts/bench.sh.
#include "host/Application.h"
#include "host/ScriptRun.h"

#include "core/src/Clock.h"

#include <lua.hpp>

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const int RUNS = 5;

// Given the ring's size and the token's start: each coroutine takes the token, counts
// it down and yields it back to the loop, which resumes the next. Returns the position
// where the token reached 0.
const char* const COROUTINE_RING = R"(
local size, token = ...
local ring = {}
for i = 1, size do
    ring[i] = coroutine.create(function(t)
        while true do
            t = coroutine.yield(t - 1)
        end
    end)
end
local resume = coroutine.resume
local at = 1
while token > 0 do
    local _, t = resume(ring[at], token)
    token = t
    at = at == size and 1 or at + 1
end
return at
)";

// Given the deepest depth: one tree deeper than that built and dropped, one of that
// depth kept to the end, and between them many smaller trees of every other depth from
// 4 up, each built and walked. Returns the number of nodes walked.
const char* const BINARY_TREES = R"(
local deepest = ...
local function build(depth)
    if depth == 0 then
        return {}
    end
    depth = depth - 1
    return { build(depth), build(depth) }
end
local function count(tree)
    if tree[1] then
        return 1 + count(tree[1]) + count(tree[2])
    end
    return 1
end
local nodes = count(build(deepest + 1))
local kept = build(deepest)
for depth = 4, deepest, 2 do
    for _ = 1, 2 ^ (deepest - depth + 4) do
        nodes = nodes + count(build(depth))
    end
end
return nodes + count(kept)
)";

// Given the count: resumes one coroutine that only yields, that many times.
const char* const RESUMES = R"(
local n = ...
local co = coroutine.create(function()
    while true do
        coroutine.yield()
    end
end)
local resume = coroutine.resume
for _ = 1, n do
    resume(co)
end
return n
)";

struct Timed {
    double seconds;
    double systemSeconds;
    double result;
};

// Returns the seconds the process has spent in the system.
double systemSeconds() {
    FILETIME created, exited, system, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &system, &user);
    ULARGE_INTEGER ticks;
    ticks.LowPart = system.dwLowDateTime;
    ticks.HighPart = system.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) * 1e-7;
}

// Runs the chunk with the two numbers as arguments and returns its time and its result
// (a negative time when it failed).
Timed runOnce(lua_State* L, const char* code, double a, double b) {
    Timed timed = {-1, 0, 0};
    if (luaL_loadbuffer(L, code, strlen(code), "=bench") != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return timed;
    }
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    // Each run starts from the same heap: what the last one left is collected first.
    lua_gc(L, LUA_GCCOLLECT, 0);
    const double systemStart = systemSeconds();
    const int64_t start = core::getPerformanceCounter();
    const int status = lua_pcall(L, 2, 1, 0);
    const double seconds = core::ticksToSeconds(core::getPerformanceCounter() - start);
    timed.systemSeconds = systemSeconds() - systemStart;
    if (status != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
    } else {
        timed.seconds = seconds;
        timed.result = lua_tonumber(L, -1);
    }
    lua_pop(L, 1);
    return timed;
}

// Runs the chunk in both states by turns and prints the best time of each and their
// ratio; with a count, also the time of one of the counted steps in both.
void report(lua_State* engine, lua_State* plain, const char* what, const char* code, double a, double b,
            double steps) {
    double best[2] = {1e30, 1e30};
    double system[2] = {0, 0};
    double results[2] = {0, 0};
    lua_State* states[2] = {engine, plain};
    for (int run = 0; run < RUNS; ++run) {
        for (int which = 0; which < 2; ++which) {
            const Timed timed = runOnce(states[which], code, a, b);
            if (timed.seconds < 0) {
                return;
            }
            best[which] = timed.seconds < best[which] ? timed.seconds : best[which];
            system[which] += timed.systemSeconds / RUNS;
            results[which] = timed.result;
        }
    }
    if (results[0] != results[1]) {
        printf("%-16s the results differ: %.0f in the script run's state, %.0f in the plain one\n", what,
               results[0], results[1]);
    }
    printf("%-16s script run %7.3f s, plain state %7.3f s, ratio %.2f", what, best[0], best[1], best[0] / best[1]);
    if (steps > 0) {
        printf(" (%.1f ns against %.1f ns each)", best[0] * 1e9 / steps, best[1] * 1e9 / steps);
    }
    printf(", in the system %.2f s against %.2f s a run\n", system[0], system[1]);
}

} // namespace

int main() {
    Application application;
    lua_State* engine = startRun(application);
    lua_settop(engine, 0);
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);

    printf("interpreter work, best of %d runs in each state by turns\n", RUNS);
    const double ringSize = 503;
    const double passes = 10000000;
    report(engine, plain, "coroutine-ring", COROUTINE_RING, ringSize, passes, passes);
    const double resumes = 10000000;
    report(engine, plain, "resume", RESUMES, resumes, 0, resumes);
    report(engine, plain, "binary-trees", BINARY_TREES, 15, 0, 0);

    lua_close(plain);
    endRun(engine);
    return 0;
}
