/*
 * Gives scripts a Cursor class with two constructors, one for system cursors by name and one for
 * an image file with a hotspot. Both check their Lua arguments first, build the core::Cursor
 * inside catchAndRaise and then push it as a counted handle.
 */
#include "HostClasses.h"
#include "LuaBoundary.h"
#include "ScriptNumbers.h"

#include "bindings/Conversions.h"

#include "core/src/Image.h"

namespace {

const EnumEntry systemCursors[] = {
    {"arrow", core::Cursor::ARROW},
    {"ibeam", core::Cursor::IBEAM},
    {"wait", core::Cursor::WAIT},
    {"hand", core::Cursor::HAND},
    {"split_horizontal", core::Cursor::SIZE_WE},
    {"split_vertical", core::Cursor::SIZE_NS},
    {nullptr, 0},
};

int cursorCreateSystemCursor(lua_State* L) {
    const int index = checkEnum(systemCursors, 1, L);
    core::Cursor* cursor = nullptr;
    catchAndRaise(L, [&] { cursor = new core::Cursor(index); });
    pushCounted(L, cursor);
    return 1;
}

int cursorCreate(lua_State* L) {
    const char* path = checkFileName(L, 1);
    const int hotspotX = checkInt32(L, 2);
    const int hotspotY = checkInt32(L, 3);
    core::Cursor* cursor = nullptr;
    // The image is local to the lambda, so it is destroyed before pushCounted, where a Lua error
    // could jump past its destructor.
    catchAndRaise(L, [&] {
        const core::Image image(path);
        cursor = new core::Cursor(image, hotspotX, hotspotY);
    });
    pushCounted(L, cursor);
    return 1;
}

const luaL_Reg cursorMethods[] = {
    {"createSystemCursor", cursorCreateSystemCursor},
    {"create", cursorCreate},
    {nullptr, nullptr},
};

} // namespace

void registerCursorClass(lua_State* L) {
    registerClass("Cursor", L, ROOT_CLASS_KEY, cursorMethods, nullptr);
}
