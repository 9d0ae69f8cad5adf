/*
 * Lets scripts look up an asset processor by asset type and file name, run it on a file and ask
 * for its file extensions and native file name. The function find takes no handle and returns one,
 * which the other functions expect as argument 1.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"

#include "engine/AssetProcessor.h"

namespace {

using engine::AssetProcessor;

int assetProcessorFind(lua_State* L) {
    // The cast takes the value from checkEnum as it is, so ASSET_TYPE_OPTIONS must agree with the
    // values of AssetType.
    const AssetProcessor::AssetType type = static_cast<AssetProcessor::AssetType>(checkEnum(ASSET_TYPE_OPTIONS, 1, L));
    const char* name = checkFileName(L, 2);
    AssetProcessor* processor = nullptr;
    catchAndRaise(L, [&] { processor = AssetProcessor::find(type, name); });
    // The registry holds it; the handle takes a count of its own, so that the processor
    // outlives a later registration that replaces it.
    pushExistingOrNew(L, processor);
    return 1;
}

int assetProcessorProcessFile(lua_State* L) {
    AssetProcessor* processor = checkInstance<AssetProcessor>(L, 1);
    const char* name = checkFileName(L, 2);
    catchAndRaise(L, [&] { processor->processFile(name); });
    return 0;
}

int assetProcessorGetFileExtension(lua_State* L) {
    pushString(L, checkInstance<AssetProcessor>(L, 1)->getFileExtension());
    return 1;
}

int assetProcessorGetNativeFileExtension(lua_State* L) {
    pushString(L, checkInstance<AssetProcessor>(L, 1)->getNativeFileExtension());
    return 1;
}

int assetProcessorGetNativeFile(lua_State* L) {
    AssetProcessor* processor = checkInstance<AssetProcessor>(L, 1);
    const char* name = checkFileName(L, 2);
    // The string lives in a box on the Lua stack, not in a C++ local: a Lua error raised by a
    // later push may leave by longjmp and skip destructors, while the collector still frees the
    // box.
    core::String* native = pushNativeBox<core::String>(L);
    catchAndRaise(L, [&] { *native = processor->getNativeFile(name); });
    // The box stays below this string on the stack; returning 1 hands over only the top value.
    pushString(L, *native);
    return 1;
}

const luaL_Reg assetProcessorMethods[] = {
    {"find", assetProcessorFind},
    {"processFile", assetProcessorProcessFile},
    {"getFileExtension", assetProcessorGetFileExtension},
    {"getNativeFileExtension", assetProcessorGetNativeFileExtension},
    {"getNativeFile", assetProcessorGetNativeFile},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef ASSET_PROCESSOR_CLASS = {"AssetProcessor", ROOT_CLASS, assetProcessorMethods, nullptr};
