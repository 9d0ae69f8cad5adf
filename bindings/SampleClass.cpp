/*
 * Lets scripts load a sample from a file, reload one they hold and look one up by file name;
 * loading and reloading run inside catchAndRaise, so a C++ exception becomes a Lua error.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/Sample.h"

namespace {

using engine::Sample;

int sampleLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    // Declared outside the lambda so that the handle is made after the exception handling has
    // ended; a failed load raises before pushCounted is reached.
    Sample* sample = nullptr;
    catchAndRaise(L, [&] { sample = Sample::load(name); });
    pushCounted(L, sample);
    return 1;
}

int sampleReload(lua_State* L) {
    Sample* sample = checkInstance<Sample>(L, 1);
    catchAndRaise(L, [&] { sample->reload(); });
    return 0;
}

int sampleGetSampleByFilename(lua_State* L) {
    pushExistingOrNew(L, engine::getSampleByFilename(checkFileName(L, 1)));
    return 1;
}

const luaL_Reg sampleMethods[] = {
    {"load", sampleLoad},
    {"reload", sampleReload},
    {"getSampleByFilename", sampleGetSampleByFilename},
    {nullptr, nullptr},
};

// Samples have no properties: an empty list, so that handles take no property handlers.
const char* const sampleProperties[] = {nullptr};

} // namespace

const ScriptClassDef SAMPLE_CLASS = {"Sample", ROOT_CLASS, sampleMethods, sampleProperties};
