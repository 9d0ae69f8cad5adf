/*
 * Lets scripts create and fill native menus through handles. Apart from creation, each method
 * takes its menu from argument 1 and checks its other arguments before changing anything, so a bad
 * argument raises with the menu untouched.
 */
#include "HostClasses.h"
#include "LuaBoundary.h"
#include "ScriptNumbers.h"

#include "bindings/Conversions.h"

namespace {

int menuCreate(lua_State* L) {
    core::Menu* menu = nullptr;
    catchAndRaise(L, [&] { menu = new core::Menu; });
    // The handle takes its own count here; if no handle can be made because the class is not
    // registered, pushHandle gives that count back before raising.
    pushCounted(L, menu);
    return 1;
}

// Returns a menu command id argument; WM_COMMAND carries 16 bits of it.
int checkCommandId(lua_State* L, int index) {
    const int64_t id = checkClampedInteger(L, index);
    // The range is tested before narrowing: 65536 has low 16 bits of 0, so it would otherwise
    // arrive as the command of item 0.
    luaL_argcheck(L, id >= 0 && id <= 0xFFFF, index, "menu item ids are 0 to 65535");
    return static_cast<int>(id);
}

int menuAddItem(lua_State* L) {
    core::Menu* menu = checkInstance<core::Menu>(L, 1);
    const int id = checkCommandId(L, 2);
    const char* caption = checkWindowText(L, 3);
    const char* shortcut = optWindowText(L, 4);
    catchAndRaise(L, [&] { menu->addItem(id, caption, shortcut); });
    return 0;
}

int menuAddSubMenu(lua_State* L) {
    core::Menu* menu = checkInstance<core::Menu>(L, 1);
    // Both menus stay held until this call returns, even if script code disposes a handle
    // meanwhile.
    core::Menu* subMenu = checkInstance<core::Menu>(L, 2);
    const char* caption = checkWindowText(L, 3);
    catchAndRaise(L, [&] { menu->addSubMenu(subMenu, caption); });
    return 0;
}

int menuAddSeparator(lua_State* L) {
    checkInstance<core::Menu>(L, 1)->addSeparator();
    return 0;
}

int menuEnableItem(lua_State* L) {
    core::Menu* menu = checkInstance<core::Menu>(L, 1);
    const int id = checkCommandId(L, 2);
    // lua_toboolean alone would read a missing argument as false and the number 0 as true.
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    menu->enableItem(id, lua_toboolean(L, 3) != 0);
    return 0;
}

const luaL_Reg menuMethods[] = {
    {"create", menuCreate},
    {"addItem", menuAddItem},
    {"addSubMenu", menuAddSubMenu},
    {"addSeparator", menuAddSeparator},
    {"enableItem", menuEnableItem},
    {nullptr, nullptr},
};

} // namespace

void registerMenuClass(lua_State* L) {
    // The root class must be registered first, since a missing base raises.
    registerClass("Menu", L, ROOT_CLASS_KEY, menuMethods, nullptr);
}
