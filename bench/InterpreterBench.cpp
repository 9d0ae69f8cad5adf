// Scripts that do no engine work at all (bench/interpreter/*.lua), in a Lua state made
// as a script run makes it and, as the baseline in the same run, in a plain state of the
// interpreter with its stock libraries: coroutines (a ring handing a token round, one
// resume, short-lived coroutines made and finished), a game's vectors made and dropped
// every frame, and the allocation-heavy programs of the interpreter's benchmark suite,
// written for this bench from their well-known algorithms: tables grown by doubling to
// millions of slots, trees and vectors of short-lived tables, strings by the million.
// The two states take turns, the first of each round changing, and every run starts
// from a collected heap. Prints the median seconds of both, the median of the rounds'
// ratios with the lowest and highest, the ratio of the best runs (the steadier figure
// where other programs share the machine: they only ever add time), and the median time
// in the system of a run in each (page faults of a heap that gives memory back and
// takes it again show there).
//
//   interpreter_bench [ROUNDS] [NAME...]   ROUNDS rounds (default 5), only the NAMEs
//
// Run with scripts/bench.sh.
#include "host/Application.h"
#include "host/ScriptRun.h"

#include "core/src/Clock.h"

#include <lua.hpp>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A script of bench/interpreter/, NAME.lua, with its arguments.
struct Benchmark {
    const char* name;
    double arguments[3];
    // The steps counted for a time per step, or 0.
    double steps;
};

const Benchmark BENCHMARKS[] = {
    {"coroutine-ring", {503, 1e7, 0}, 1e7},
    {"resume", {1e7, 0, 0}, 1e7},
    {"coroutine-churn", {1e6, 0, 0}, 1e6},
    {"frame-vectors", {2000, 5000, 0}, 2000 * 5000},
    {"binary-trees", {15, 0, 0}, 0},
    {"array3d", {256, 2, 0}, 0},
    {"nsieve", {9, 0, 0}, 0},
    {"euler14-bit", {1 << 22, 0, 0}, 0},
    {"k-nucleotide", {500000, 0, 0}, 0},
    {"fasta", {2500000, 0, 0}, 0},
    {"ray", {6, 160, 4}, 0},
};

// What a run took: the seconds on the clock, and the seconds that its thread spent in
// the system.
struct Times {
    double seconds;
    double systemSeconds;
};

double toSeconds(const FILETIME& time) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) * 1e-7;
}

// Returns the times of the calling thread so far (the clock's seconds from any start).
Times timesSoFar() {
    FILETIME created, exited, system, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &system, &user);
    return {core::ticksToSeconds(core::getPerformanceCounter()), toSeconds(system)};
}

// Loads the benchmark's chunk (stack: +1 on success, 0 after printing the error).
bool load(lua_State* L, const Benchmark& benchmark) {
    const std::string path = std::string(ZORVA_SOURCE_DIR "/bench/interpreter/") + benchmark.name + ".lua";
    if (luaL_loadfile(L, path.c_str()) != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Runs the benchmark once and returns its times, and its result in result; false when
// it failed. The heap is collected before the clocks start and after they stop, so that
// no run pays for the garbage of the last one, in its own state or the other.
bool runOnce(lua_State* L, const Benchmark& benchmark, Times& times, double& result) {
    if (!load(L, benchmark)) {
        return false;
    }
    for (double argument : benchmark.arguments) {
        lua_pushnumber(L, argument);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    const Times start = timesSoFar();
    const int status = lua_pcall(L, 3, 1, 0);
    const Times end = timesSoFar();
    times = {end.seconds - start.seconds, end.systemSeconds - start.systemSeconds};
    if (status != 0) {
        fprintf(stderr, "%s: %s\n", benchmark.name, lua_tostring(L, -1));
    } else {
        result = lua_tonumber(L, -1);
    }
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return status == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the benchmark in both states by turns and prints what the file's comment says.
void report(lua_State* engine, lua_State* plain, const Benchmark& benchmark, int rounds) {
    std::vector<double> seconds[2], system[2], ratios;
    double results[2] = {0, 0};
    lua_State* states[2] = {engine, plain};
    for (int round = 0; round < rounds; ++round) {
        Times pair[2];
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            if (!runOnce(states[which], benchmark, pair[which], results[which])) {
                return;
            }
            seconds[which].push_back(pair[which].seconds);
            system[which].push_back(pair[which].systemSeconds);
        }
        ratios.push_back(pair[0].seconds / pair[1].seconds);
    }
    if (results[0] != results[1]) {
        printf("%-15s the results differ: %.17g in the script run's state, %.17g in the plain one\n",
               benchmark.name, results[0], results[1]);
    }
    const double engineSeconds = median(seconds[0]);
    const double plainSeconds = median(seconds[1]);
    printf("%-15s script run %6.3f s, plain state %6.3f s, ratio %.3f (%.3f to %.3f), of the best runs %.3f",
           benchmark.name, engineSeconds, plainSeconds, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()),
           *std::min_element(seconds[0].begin(), seconds[0].end()) /
               *std::min_element(seconds[1].begin(), seconds[1].end()));
    if (benchmark.steps > 0) {
        printf(", %.1f ns against %.1f ns a step", engineSeconds * 1e9 / benchmark.steps,
               plainSeconds * 1e9 / benchmark.steps);
    }
    printf(", in the system %.2f s against %.2f s\n", median(system[0]), median(system[1]));
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    int first = 1;
    if (argc > 1 && atoi(argv[1]) > 0) {
        rounds = atoi(argv[1]);
        first = 2;
    }
    Application application;
    lua_State* engine = startRun(application);
    lua_settop(engine, 0);
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);

    printf("interpreter work, medians of %d rounds, each a run in each state by turns\n", rounds);
    for (const Benchmark& benchmark : BENCHMARKS) {
        bool chosen = first >= argc;
        for (int i = first; i < argc; ++i) {
            chosen = chosen || strcmp(argv[i], benchmark.name) == 0;
        }
        if (chosen) {
            report(engine, plain, benchmark, rounds);
        }
    }

    lua_close(plain);
    endRun(engine);
    return 0;
}
