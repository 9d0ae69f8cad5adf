#include "EngineClasses.h"
#include "Conversions.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/Application.h"
#include "host/Frame.h"
#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/EngineSystems.h"

#include <cstring>

namespace {

// What EngineSystems.create reads from its options: plain values, so that nothing with
// a destructor lives while the options are checked (any check may raise). The shader
// path points into a string that stays on the Lua stack.
struct EngineOptions {
    int width = 1280;
    int height = 720;
    bool windowed = true;
    int verticalSync = engine::VERTICAL_SYNC_ON;
    int multisamples = 0;
    const char* altShaderPath = "";
    bool notebookMode = false;
    bool dontAdjustFrame = false;
    int renderEngine = engine::RENDER_ENGINE_D3D9;
    int physicsEngine = engine::PHYSICS_ENGINE_NULL;
    int audioEngine = engine::AUDIO_ENGINE_NULL;
};

// Raises the argument error of option key for a value of the wrong type.
int optionTypeError(lua_State* L, const char* key, const char* expected) {
    const char* got = luaL_typename(L, -1);
    return luaL_argerror(L, 1, lua_pushfstring(L, "option %s: %s expected, got %s", key, expected, got));
}

// Pushes options[key] and returns whether it is set (not nil); the value stays on top.
bool pushOption(lua_State* L, const char* key) {
    lua_getfield(L, 1, key);
    return !lua_isnil(L, -1);
}

void readInteger(lua_State* L, const char* key, int& value) {
    if (pushOption(L, key)) {
        if (!lua_isnumber(L, -1)) {
            optionTypeError(L, key, "number");
        }
        value = checkOptionInt32(L, key);
    }
    lua_pop(L, 1);
}

void readBoolean(lua_State* L, const char* key, bool& value) {
    if (pushOption(L, key)) {
        if (!lua_isboolean(L, -1)) {
            optionTypeError(L, key, "boolean");
        }
        value = lua_toboolean(L, -1) != 0;
    }
    lua_pop(L, 1);
}

// Reads a string option; the string stays on the stack (it is not popped).
void readString(lua_State* L, const char* key, const char*& value) {
    if (pushOption(L, key)) {
        if (!lua_isstring(L, -1)) {
            optionTypeError(L, key, "string");
        }
        value = lua_tostring(L, -1);
    }
}

// Reads a string option that names a file or folder, refusing one with a NUL byte, which
// would cut the name short; the string stays on the stack.
void readFileName(lua_State* L, const char* key, const char*& value) {
    readString(L, key, value);
    if (lua_isstring(L, -1) && pushFileNameError(L, -1)) {
        luaL_argerror(L, 1, lua_pushfstring(L, "option %s: %s", key, lua_tostring(L, -1)));
    }
}

void readEnum(lua_State* L, const char* key, const EnumEntry* table, int& value) {
    if (pushOption(L, key)) {
        if (!lua_isstring(L, -1)) {
            optionTypeError(L, key, "string");
        }
        const char* name = lua_tostring(L, -1);
        for (const EnumEntry* entry = table;; ++entry) {
            if (!entry->name) {
                luaL_argerror(L, 1, lua_pushfstring(L, "option %s: invalid enum '%s'", key, name));
            }
            if (strcmp(entry->name, name) == 0) {
                value = entry->value;
                break;
            }
        }
    }
    lua_pop(L, 1);
}

void readVerticalSync(lua_State* L, int& value) {
    if (pushOption(L, "verticalSync")) {
        if (lua_isboolean(L, -1)) {
            value = lua_toboolean(L, -1) ? engine::VERTICAL_SYNC_ON : engine::VERTICAL_SYNC_OFF;
        } else if (!lua_isstring(L, -1)) {
            optionTypeError(L, "verticalSync", "boolean or string");
        } else if (strcmp(lua_tostring(L, -1), "triple_buffer") == 0) {
            value = engine::VERTICAL_SYNC_TRIPLE_BUFFER;
        } else {
            luaL_error(L, "invalid vertical sync mode");
        }
    }
    lua_pop(L, 1);
}

// Reads the options table at index 1, in the order of its keys' documentation.
void readOptions(lua_State* L, EngineOptions& options) {
    // The options are read through their metamethods, which run script code.
    checkScriptStack(L);
    readInteger(L, "width", options.width);
    readInteger(L, "height", options.height);
    readBoolean(L, "windowed", options.windowed);
    readVerticalSync(L, options.verticalSync);
    readInteger(L, "multisamples", options.multisamples);
    readFileName(L, "altShaderPath", options.altShaderPath);
    readBoolean(L, "notebookMode", options.notebookMode);
    readBoolean(L, "dontAdjustFrame", options.dontAdjustFrame);
    readEnum(L, "renderEngine", RENDER_ENGINE_OPTIONS, options.renderEngine);
    readEnum(L, "physicsEngine", PHYSICS_ENGINE_OPTIONS, options.physicsEngine);
    readEnum(L, "audioEngine", AUDIO_ENGINE_OPTIONS, options.audioEngine);
}

// Raises "already created" while the host's EngineSystems exists.
void checkNotCreated(lua_State* L) {
    if (theEngineSystems) {
        luaL_error(L, "already created");
    }
}

int engineSystemsCreate(lua_State* L) {
    checkNotCreated(L);
    EngineOptions options;
    if (!lua_isnoneornil(L, 1)) {
        luaL_checktype(L, 1, LUA_TTABLE);
        readOptions(L, options);
        // The options' metamethods run script code, which may have made the engine.
        checkNotCreated(L);
    }
    // The renderer draws into the main Frame's window, and the size comes from or goes
    // to that window: without one there is nothing to draw into.
    if (!theMainFrame) {
        return luaL_error(L, "EngineSystems.create needs the main Frame: create a Frame first");
    }
    core::Window& window = theMainFrame->window;
    if (options.width == 0 || options.height == 0) {
        options.width = window.getWidth();
        options.height = window.getHeight();
    } else if (!options.dontAdjustFrame) {
        window.setClientSize(options.width, options.height);
    }

    char message[LUA_ERROR_CAPACITY];
    engine::EngineSystems* systems = nullptr;
    const bool made = runCatching(
        [&] {
            engine::RendererConfig config;
            config.renderEngine = options.renderEngine;
            config.window = &window;
            config.width = options.width;
            config.height = options.height;
            config.multisamples = options.multisamples;
            config.windowed = options.windowed;
            config.verticalSync = options.verticalSync;
            config.altShaderPath = options.altShaderPath;
            config.notebookMode = options.notebookMode;
            systems = new engine::EngineSystems(config, options.physicsEngine, options.audioEngine);
        },
        message);
    if (!made) {
        lua_pushnil(L);
        lua_pushstring(L, message);
        return 2;
    }
    theEngineSystems = systems;
    // The renderer keeps drawing into the window: a main Frame that the script no longer
    // refers to must not take it away with its handle.
    holdFrameForEngine();
    pushObject(L, systems);
    return 1;
}

int engineSystemsConfigureAssetPipeline(lua_State* L) {
    engine::EngineSystems* systems = checkInstance<engine::EngineSystems>(L, 1);
    const int target = checkEnum(ASSET_PIPELINE_TARGET_OPTIONS, 2, L);
    catchAndRaise(L, [&] { systems->configureAssetPipeline(target); });
    return 0;
}

const luaL_Reg engineSystemsMethods[] = {
    {"create", engineSystemsCreate},
    {"configureAssetPipeline", engineSystemsConfigureAssetPipeline},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef ENGINE_SYSTEMS_CLASS = {"EngineSystems", ROOT_CLASS, engineSystemsMethods, nullptr};
