// Static functions that queue debug shapes and texts for the next rendered scene.
#include "Conversions.h"
#include "EngineClasses.h"

#include "host/LuaBoundary.h"

#include "engine/DebugDraw.h"

namespace {

using engine::DebugDraw;

// The number of rings and half meridians of the spheres that scripts draw.
const int SPHERE_SEGMENTS = 4;

// Every function reads its arguments first and then queues inside the catch: queueing
// grows the lists.

int debugDrawLine(lua_State* L) {
    const core::Vec3 from = checkVec3(L, 1);
    const core::Vec3 to = checkVec3(L, 2);
    const engine::Color colour = optColor(L, 3);
    catchAndRaise(L, [&] { DebugDraw::drawLine(from, to, colour); });
    return 0;
}

int debugDrawBox(lua_State* L) {
    const core::Vec3 min = checkVec3(L, 1);
    const core::Vec3 max = checkVec3(L, 2);
    const core::Mat4x3 transform = lua_gettop(L) >= 3 ? checkMat4x3(L, 3) : core::Mat4x3();
    const engine::Color colour = optColor(L, 4);
    catchAndRaise(L, [&] { DebugDraw::drawBox(min, max, transform, colour); });
    return 0;
}

int debugDrawSphere(lua_State* L) {
    const core::Vec3 centre = checkVec3(L, 1);
    const float radius = static_cast<float>(luaL_checknumber(L, 2));
    const engine::Color colour = optColor(L, 3);
    catchAndRaise(L, [&] { DebugDraw::drawSphere(centre, radius, colour, SPHERE_SEGMENTS); });
    return 0;
}

// Scripts give the radius first; the engine takes the height first.
int debugDrawCapsule(lua_State* L) {
    const float radius = static_cast<float>(luaL_checknumber(L, 1));
    const float height = static_cast<float>(luaL_checknumber(L, 2));
    const core::Mat4x3 transform = checkMat4x3(L, 3);
    const engine::Color colour = optColor(L, 4);
    catchAndRaise(L, [&] { DebugDraw::drawCapsule(height, radius, transform, colour); });
    return 0;
}

int debugDrawBase(lua_State* L) {
    const core::Mat4x3 transform = checkMat4x3(L, 1);
    const float length = static_cast<float>(luaL_optnumber(L, 2, 1.0));
    catchAndRaise(L, [&] { DebugDraw::drawBase(transform, length); });
    return 0;
}

int debugDrawText(lua_State* L) {
    const char* text = luaL_checkstring(L, 1);
    const core::Vec2 position = checkVec2(L, 2);
    const engine::Color colour = optColor(L, 3);
    catchAndRaise(L, [&] { DebugDraw::drawText(text, position, colour); });
    return 0;
}

int debugDrawText3D(lua_State* L) {
    const char* text = luaL_checkstring(L, 1);
    const core::Vec3 position = checkVec3(L, 2);
    const engine::Color colour = optColor(L, 3);
    catchAndRaise(L, [&] { DebugDraw::drawText3D(text, position, colour); });
    return 0;
}

const luaL_Reg debugDrawFunctions[] = {
    {"drawLine", debugDrawLine},
    {"drawBox", debugDrawBox},
    {"drawSphere", debugDrawSphere},
    {"drawCapsule", debugDrawCapsule},
    {"drawBase", debugDrawBase},
    {"drawText", debugDrawText},
    {"drawText3D", debugDrawText3D},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef DEBUG_DRAW_CLASS = {"DebugDraw", ROOT_CLASS, debugDrawFunctions, nullptr};
