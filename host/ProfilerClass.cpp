#include "CoreClasses.h"
#include "LuaBoundary.h"

#include "bindings/EngineClasses.h"

#include "core/src/Profiler.h"
#include "engine/DebugDraw.h"

namespace {

using core::Profiler;

int profilerBeginFrame(lua_State* L) {
    catchAndRaise(L, [] { Profiler::beginFrame(); });
    return 0;
}

int profilerEndFrame(lua_State* L) {
    Profiler::endFrame();
    return 0;
}

// The profiler keeps a copy of the name (and forgets every block at the end of the run),
// so a name the collector frees is never read again.
int profilerBeginBlock(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    catchAndRaise(L, [&] { Profiler::beginBlock(name); });
    return 0;
}

int profilerEndBlock(lua_State* L) {
    Profiler::endBlock();
    return 0;
}

// Queues the last measured frame's lines as debug texts, drawn with the next scene.
int profilerDraw(lua_State* L) {
    catchAndRaise(L, [] { Profiler::draw(engine::DebugDraw::textSink()); });
    return 0;
}

const luaL_Reg profilerMethods[] = {
    {"beginFrame", profilerBeginFrame},
    {"endFrame", profilerEndFrame},
    {"beginBlock", profilerBeginBlock},
    {"endBlock", profilerEndBlock},
    {"draw", profilerDraw},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef PROFILER_CLASS = {"Profiler", ROOT_CLASS, profilerMethods, nullptr};
