#pragma once

#include "Frame.h"
#include "LuaObject.h"

#include "core/src/Window.h"

// The script classes of the host's windows: their names and how their handles let go.
ZORVA_SCRIPT_CLASS(Frame, "Frame", releaseCounted<Frame>)
ZORVA_SCRIPT_CLASS(core::Menu, "Menu", releaseCounted<core::Menu>)
ZORVA_SCRIPT_CLASS(core::Cursor, "Cursor", releaseCounted<core::Cursor>)

// Registers the script class Menu (stack: unchanged).
void registerMenuClass(lua_State* L);
// Registers the script class Cursor (stack: unchanged).
void registerCursorClass(lua_State* L);
