/*
 * Lists the class records defined in each class's own file and registers them in array order,
 * followed by the random functions.
 */
#include "CoreClasses.h"

#include "bindings/EngineClasses.h"

const ScriptClassDef* const CORE_CLASSES[] = {
    &FILE_SYSTEM_CLASS,
    &ARCHIVE_FILE_SYSTEM_CLASS,
    &INPUT_STREAM_CLASS,
    &OUTPUT_STREAM_CLASS,
    &FILE_INPUT_STREAM_CLASS,
    &FILE_OUTPUT_STREAM_CLASS,
    &BYTE_ARRAY_INPUT_STREAM_CLASS,
    &BYTE_ARRAY_OUTPUT_STREAM_CLASS,
    &FILE_DATE_CLASS,
    &DIRECTORY_WATCHER_CLASS,
    &IMAGE_CLASS,
    &PROFILER_CLASS,
};

// Counted here, where the array's size is known; the header's declaration leaves it open.
const int CORE_CLASS_COUNT = static_cast<int>(sizeof CORE_CLASSES / sizeof CORE_CLASSES[0]);

void registerCoreClasses(lua_State* L) {
    registerScriptClasses(L, CORE_CLASSES, CORE_CLASS_COUNT);
    registerRandomFunctions(L);
}
