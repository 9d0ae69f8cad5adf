/*
 * Lets Lua scripts make bitmap and TrueType fonts and measure text with them. The three functions
 * that make a font read their arguments first, then pass a small lambda to one shared helper,
 * which checks the renderer, runs the lambda inside a catch and pushes a counted handle. The
 * remaining functions take that handle back as argument 1 and return a single value.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Font.h"

#include <cstring>

namespace {

using engine::Font;

// The built-in fonts by script name.
const EnumEntry BUILTIN_FONTS[] = {
    {"fixedsys", engine::BUILTIN_FONT_FIXEDSYS},
    {"consolas", engine::BUILTIN_FONT_CONSOLAS},
    {nullptr, 0},
};

// Makes a font of the engine's renderer (which makes its atlas) and pushes its handle.
template <typename Make> int pushNewFont(lua_State* L, Make make) {
    // The callers have read their arguments by now, so a bad argument is reported ahead of any
    // trouble with the renderer.
    checkUsableRenderer(L);
    Font* font = nullptr;
    catchAndRaise(L, [&] { font = make(); });
    pushCounted(L, font);
    return 1;
}

int fontCreate(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const EnumEntry* entry = BUILTIN_FONTS;
    // The null test must come before strcmp: an unknown name walks on to the closing entry, whose
    // name is null.
    while (entry->name && strcmp(entry->name, name) != 0) {
        ++entry;
    }
    if (!entry->name) {
        return luaL_error(L, "unknown built-in font");
    }
    const int builtin = entry->value;
    return pushNewFont(L, [&] { return new Font(builtin); });
}

int fontLoad(lua_State* L) {
    const char* name = checkFileName(L, 1);
    const int cellWidth = optInt32(L, 2, -1);
    const int spacing = optInt32(L, 3, 0);
    return pushNewFont(L, [&] { return new Font(name, cellWidth, spacing); });
}

int fontLoadTrueType(lua_State* L) {
    const char* name = checkFileName(L, 1);
    const int size = checkInt32(L, 2);
    // The argument count decides, not the value: an explicit nil in third place still goes to
    // checkEnum.
    const int style = lua_gettop(L) >= 3 ? checkEnum(FONT_FLAG_OPTIONS, 3, L) : engine::FONT_STYLE_PLAIN;
    return pushNewFont(L, [&] { return Font::loadTrueType(name, size, style); });
}

int fontGetLineHeight(lua_State* L) {
    lua_pushinteger(L, checkInstance<Font>(L, 1)->getLineHeight());
    return 1;
}

int fontGetMaxBearingY(lua_State* L) {
    lua_pushinteger(L, checkInstance<Font>(L, 1)->getMaxBearing());
    return 1;
}

int fontGetTextWidth(lua_State* L) {
    Font* font = checkInstance<Font>(L, 1);
    lua_pushinteger(L, font->getTextWidth(luaL_checkstring(L, 2)));
    return 1;
}

int fontIsPrintable(lua_State* L) {
    Font* font = checkInstance<Font>(L, 1);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    // The length is in bytes, so an empty string and a two-byte UTF-8 character are both refused.
    if (length != 1) {
        return luaL_error(L, "invalid character");
    }
    // Where char is signed, byte 0xE9 reads as -23; the cast turns it back into 233.
    lua_pushboolean(L, font->isPrintable(static_cast<uint8_t>(text[0])));
    return 1;
}

const luaL_Reg fontMethods[] = {
    {"create", fontCreate},
    {"load", fontLoad},
    {"loadTrueType", fontLoadTrueType},
    {"getLineHeight", fontGetLineHeight},
    {"getMaxBearingY", fontGetMaxBearingY},
    {"getTextWidth", fontGetTextWidth},
    {"isPrintable", fontIsPrintable},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef FONT_CLASS = {"Font", ROOT_CLASS, fontMethods, nullptr};
