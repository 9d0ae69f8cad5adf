#include "support/LuaTestState.h"
#include "support/ScriptRunState.h"

#include "core/src/System.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing_support::ScriptRunState;

namespace {

// The stack that the scripts run on in the executable (ZORVA_SCRIPT_STACK_RESERVE in
// host/WinMain.cpp): a fiber of that reserve.
const size_t SCRIPT_STACK = 64u << 20;
// A smaller stack for nesting without end, which on the scripts' stack takes some 600,000
// levels (and seconds) to refuse; this one still holds tens of thousands.
const size_t RUNAWAY_STACK = 8u << 20;

// Defines chain(n): n generators, each a coroutine.wrap over the one before, the first
// yielding 1, 2 and 3; returns the sum of what the last one yields, each value having
// passed up through every level.
const char* const CHAIN = "function chain(n)\n"
                          "  local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
                          "  for _ = 2, n do\n"
                          "    local inner = gen\n"
                          "    gen = coroutine.wrap(function() for v in inner do coroutine.yield(v) end end)\n"
                          "  end\n"
                          "  local sum = 0\n"
                          "  for v in gen do sum = sum + v end\n"
                          "  return sum\n"
                          "end";

} // namespace

TEST(CoroutineNesting, OrdinaryUsePrintsWhatAPlainStatePrints) {
    // Each case writes with p() what it sees; both states run it under the same chunk
    // name, so positions in messages agree too.
    const char* const prelude = "local out = {}\n"
                                "local function p(...)\n"
                                "  local n = select('#', ...)\n"
                                "  out[#out + 1] = n .. ':'\n"
                                "  for i = 1, n do out[#out + 1] = tostring((select(i, ...))) end\n"
                                "end\n";
    const char* const cases[] = {
        // A generator in a for loop.
        "for v in coroutine.wrap(function() for i = 1, 4 do coroutine.yield(i * i) end end) do p(v) end",
        // Values in both directions, and the results of the last resume.
        "local co = coroutine.create(function(a, b)\n"
        "  local c = coroutine.yield(a + b)\n"
        "  local d, e = coroutine.yield(c * 2)\n"
        "  return d, e, 'end'\n"
        "end)\n"
        "p(coroutine.resume(co, 1, 2)) p(coroutine.resume(co, 10)) p(coroutine.resume(co, 'x', nil))\n"
        "p(coroutine.resume(co))",
        // Status through a coroutine's life, and of the one that resumed another.
        "local outer\n"
        "local inner = coroutine.create(function() p(coroutine.status(outer)) end)\n"
        "outer = coroutine.create(function() p(coroutine.status(outer)) coroutine.resume(inner) coroutine.yield() end)\n"
        "p(coroutine.status(outer)) coroutine.resume(outer) p(coroutine.status(outer), coroutine.status(inner))\n"
        "coroutine.resume(outer) p(coroutine.status(outer))",
        // Counts of results: nils kept, none at all.
        "local co = coroutine.create(function(...) coroutine.yield() coroutine.yield(nil, nil) return ... end)\n"
        "p(select('#', coroutine.resume(co, 1, nil, 3))) p(select('#', coroutine.resume(co)))\n"
        "p(coroutine.resume(co)) p(select('#', coroutine.resume(co)))",
        // An error inside a coroutine, then resuming the dead one.
        "local co = coroutine.create(function() local x = nil; return x.field end)\n"
        "p(coroutine.resume(co)) p(coroutine.status(co)) p(coroutine.resume(co))",
        // An error inside a wrap function comes out with the caller's position.
        "local f = coroutine.wrap(function() error('inside') end)\n"
        "p(pcall(f)) p(pcall(f))",
        // Wrong arguments.
        "p(pcall(coroutine.resume, 1)) p(pcall(coroutine.resume)) p(pcall(coroutine.wrap, 1))\n"
        "p(pcall(coroutine.status, {}))",
        // A coroutine resuming itself.
        "local co\n"
        "co = coroutine.create(function() p(coroutine.resume(co)) end)\n"
        "p(coroutine.resume(co))",
        // Yielding outside any coroutine.
        "p(pcall(coroutine.yield, 1))",
        // The running coroutine and whether it can yield.
        "p(coroutine.running()) p(coroutine.isyieldable())\n"
        "local co\n"
        "co = coroutine.create(function() p(coroutine.running() == co, coroutine.isyieldable()) end)\n"
        "coroutine.resume(co)",
        // An error value that is not a string comes out as it is, by either function.
        "local e = {}\n"
        "p(select(2, coroutine.resume(coroutine.create(function() error(e) end))) == e)\n"
        "p(select(2, pcall(coroutine.wrap(function() error(e) end))) == e)\n"
        "p(pcall(coroutine.wrap(function() error() end)))",
        // Yields across pcall and a metamethod, but not across a library function's call.
        "local co = coroutine.wrap(function()\n"
        "  p(pcall(function() coroutine.yield('in pcall') error('after') end))\n"
        "  local t = setmetatable({}, {__index = function(_, k) return coroutine.yield(k) end})\n"
        "  p(t.key)\n"
        "  p(pcall(table.sort, {3, 1, 2}, function(a, b) coroutine.yield() return a < b end))\n"
        "end)\n"
        "p(co()) p(co()) p(co('looked up'))",
        // Generators over generators, and an error that comes up through three levels.
        "local function map(gen, f) return coroutine.wrap(function() for v in gen do coroutine.yield(f(v)) end end) end\n"
        "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
        "for v in map(map(gen, function(v) return v + 1 end), function(v) return v * 10 end) do p(v) end\n"
        "local failing = coroutine.wrap(function() error('deep') end)\n"
        "p(pcall(map(map(failing, tostring), tostring)))",
    };
    ScriptRunState run;
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    for (const char* c : cases) {
        const std::string code = std::string(prelude) + c + "\nreturn table.concat(out, ' ')";
        std::string results[2];
        lua_State* states[2] = {run.L, plain};
        for (int i = 0; i < 2; ++i) {
            lua_State* L = states[i];
            if (luaL_loadbuffer(L, code.data(), code.size(), "=case") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
                results[i] = std::string("failed: ") + lua_tostring(L, -1);
            } else {
                results[i] = lua_tostring(L, -1);
            }
            lua_pop(L, 1);
        }
        EXPECT_EQ(results[0], results[1]) << c;
        EXPECT_EQ(results[0].find("failed: "), std::string::npos) << results[0];
    }
    lua_close(plain);
}

TEST(CoroutineNesting, ChainsOfGeneratorsNestAsDeepAsTheStackHolds) {
    auto body = [] {
        ScriptRunState run;
        ASSERT_EQ(run.run(CHAIN), "ok");
        for (const char* n : {"1001", "20000", "100000"}) {
            EXPECT_EQ(run.eval(std::string("chain(") + n + ")"), "6") << n;
        }
    };
    ASSERT_TRUE(core::runOnFiber(SCRIPT_STACK, body));
}

TEST(CoroutineNesting, RunawayNestingByAnyRouteEndsInAnErrorPcallCatches) {
    // Each case nests without end; depth counts the levels it reached. The functions
    // are the same by every route, so every route meets the same check.
    const char* const cases[] = {
        "local function nest() depth = depth + 1 coroutine.wrap(nest)() end nest()",
        "local function nest() depth = depth + 1 assert(coroutine.resume(coroutine.create(nest))) end nest()",
        // The rethrow that adds a position at each level.
        "local function nest() depth = depth + 1\n"
        "  local ok, e = coroutine.resume(coroutine.create(nest)) if not ok then error(e) end\n"
        "end nest()",
        "local resume = select(2, debug.getupvalue(coroutine.resume, 1)) or coroutine.resume\n"
        "local function nest() depth = depth + 1 assert(resume(coroutine.create(nest))) end nest()",
        "local resume = debug.getregistry()._LOADED.coroutine.resume\n"
        "local function nest() depth = depth + 1 local ok, e = resume(coroutine.create(nest)) "
        "if not ok then error(e, 0) end end nest()",
        "local wrap = package.loaded.coroutine.wrap\n"
        "local function nest() depth = depth + 1 wrap(nest)() end nest()",
    };
    auto body = [&] {
        ScriptRunState run;
        for (const char* c : cases) {
            ASSERT_EQ(run.run("depth = 0"), "ok");
            const std::string message = run.eval(std::string("select(2, pcall(function() ") + c + " end))");
            EXPECT_THAT(message, testing::EndsWith("C stack overflow")) << c;
            // Thousands of levels, each adding its position, left a message of at most
            // about 4 KB.
            EXPECT_LE(message.size(), 4200u) << c;
            EXPECT_GT(std::stoi(run.eval("depth")), 20000) << c;
        }
        // The script goes on, with room for its work.
        ASSERT_EQ(run.run(CHAIN), "ok");
        EXPECT_EQ(run.eval("chain(1001)"), "6");
    };
    ASSERT_TRUE(core::runOnFiber(RUNAWAY_STACK, body));
}
