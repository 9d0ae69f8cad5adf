// Static functions over the engine's immediate-mode front end. The drawing functions
// need ImmediateMode.beginDraw first; the state and shape functions do not.
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"
#include "OptionTables.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Font.h"
#include "engine/ImmediateMode.h"
#include "engine/RenderableTexture.h"

#include "core/src/Vec2.h"

#include <climits>
#include <cstdint>

namespace {

using engine::ImmediateMode;

const char NOT_BEGUN[] = "ImmediateMode.beginDraw() not called";
const char POLYGON_NOT_BEGUN[] = "beginDraw not called";

// Whether the script run called beginDraw and not yet endDraw is kept in the run's own
// state, under this key's address, so that a run that ended while drawing leaves the
// next run to begin afresh.
const char DRAWING_BEGUN_KEY = 0;

void setDrawingBegun(lua_State* L, bool begun) {
    lua_pushlightuserdata(L, const_cast<char*>(&DRAWING_BEGUN_KEY));
    lua_pushboolean(L, begun);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Raises message unless drawing has begun.
void checkDrawingBegun(lua_State* L, const char* message) {
    lua_pushlightuserdata(L, const_cast<char*>(&DRAWING_BEGUN_KEY));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool begun = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (!begun) {
        luaL_error(L, "%s", message);
    }
}

// Returns the integer at index (pixels), clamped into the range of int.
int checkPixel(lua_State* L, int index) {
    const int64_t value = checkClampedInteger(L, index);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// Returns a + b, kept within the range of int.
int addPixels(int a, int b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

int immediateSetTransform(lua_State* L) {
    const core::Mat4 transform = checkMat4(L, 1);
    catchAndRaise(L, [&] { ImmediateMode::setTransform(transform); });
    return 0;
}

int immediateSetIdentityTransform(lua_State* L) {
    catchAndRaise(L, [] { ImmediateMode::setIdentityTransform(); });
    return 0;
}

int immediateSetLineWidth(lua_State* L) {
    const float width = static_cast<float>(luaL_checknumber(L, 1));
    catchAndRaise(L, [&] { ImmediateMode::setLineWidth(width); });
    return 0;
}

int immediateSetBlendMode(lua_State* L) {
    const int mode = checkEnum(BLEND_MODE_OPTIONS, 1, L);
    catchAndRaise(L, [&] { ImmediateMode::setBlendMode(mode); });
    return 0;
}

int immediateClipTo(lua_State* L) {
    int corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = checkPixel(L, i + 1);
    }
    catchAndRaise(L, [&] { ImmediateMode::clipTo(corners[0], corners[1], corners[2], corners[3]); });
    return 0;
}

int immediateResetClip(lua_State* L) {
    catchAndRaise(L, [] { ImmediateMode::resetClip(); });
    return 0;
}

int immediateGetClipRect(lua_State* L) {
    int rect[4];
    ImmediateMode::getClipRect(rect);
    for (int value : rect) {
        lua_pushinteger(L, value);
    }
    return 4;
}

int immediatePushState(lua_State* L) {
    catchAndRaise(L, [] { ImmediateMode::pushState(); });
    return 0;
}

int immediatePopState(lua_State* L) {
    bool popped = false;
    catchAndRaise(L, [&] { popped = ImmediateMode::popState(); });
    if (!popped) {
        return luaL_error(L, "can't pop empty stack");
    }
    return 0;
}

int immediateBeginDraw(lua_State* L) {
    catchAndRaise(L, [] { ImmediateMode::beginDraw(); });
    setDrawingBegun(L, true);
    return 0;
}

int immediateEndDraw(lua_State* L) {
    char message[LUA_ERROR_CAPACITY];
    const bool ended = runCatching([] { ImmediateMode::endDraw(); }, message);
    // The front end has left drawing whether or not the back end's last batch failed.
    setDrawingBegun(L, false);
    if (!ended) {
        return luaL_error(L, "%s", message);
    }
    return 0;
}

int immediateBeginShape(lua_State* L) {
    const int type = checkEnum(SHAPE_PRIMITIVE_OPTIONS, 1, L);
    const bool threeD = checkBoolean(L, 2);
    catchAndRaise(L, [&] { ImmediateMode::beginShape(type, threeD); });
    return 0;
}

int immediateVertexPosition(lua_State* L) {
    const float x = static_cast<float>(luaL_checknumber(L, 1));
    const float y = static_cast<float>(luaL_checknumber(L, 2));
    catchAndRaise(L, [&] { ImmediateMode::vertexPosition(x, y); });
    return 0;
}

int immediateVertexColor(lua_State* L) {
    ImmediateMode::vertexColor(checkColor(L, 1));
    return 0;
}

int immediateVertexTexcoord(lua_State* L) {
    const float u = static_cast<float>(luaL_checknumber(L, 1));
    const float v = static_cast<float>(luaL_checknumber(L, 2));
    ImmediateMode::vertexTexcoord(u, v);
    return 0;
}

int immediateEndShape(lua_State*) {
    ImmediateMode::endShape();
    return 0;
}

// The drawing functions: each tests that drawing has begun before it reads anything,
// then reads every argument, then draws inside the catch (batches grow).

int immediateDrawPoint(lua_State* L) {
    checkDrawingBegun(L, NOT_BEGUN);
    const int x = checkPixel(L, 1);
    const int y = checkPixel(L, 2);
    const engine::Color colour = optColor(L, 3);
    catchAndRaise(L, [&] { ImmediateMode::drawPoint(x, y, colour); });
    return 0;
}

// Draws a line through two points of pixels with colour from argument 5 on.
template <void (*Draw)(int, int, int, int, engine::Color)> int drawSegment(lua_State* L) {
    checkDrawingBegun(L, NOT_BEGUN);
    int ends[4];
    for (int i = 0; i < 4; ++i) {
        ends[i] = checkPixel(L, i + 1);
    }
    const engine::Color colour = optColor(L, 5);
    catchAndRaise(L, [&] { Draw(ends[0], ends[1], ends[2], ends[3], colour); });
    return 0;
}

// Scripts give the rectangle's corner and size; the engine's outline takes two corners.
int immediateDrawRect(lua_State* L) {
    checkDrawingBegun(L, NOT_BEGUN);
    const int x = checkPixel(L, 1);
    const int y = checkPixel(L, 2);
    const int width = checkPixel(L, 3);
    const int height = checkPixel(L, 4);
    const engine::Color colour = optColor(L, 5);
    const int right = addPixels(x, width);
    const int bottom = addPixels(y, height);
    catchAndRaise(L, [&] { ImmediateMode::drawRect(x, y, right, bottom, colour); });
    return 0;
}

int immediateFillRect(lua_State* L) {
    checkDrawingBegun(L, NOT_BEGUN);
    int rect[4];
    for (int i = 0; i < 4; ++i) {
        rect[i] = checkPixel(L, i + 1);
    }
    const engine::Color colour = optColor(L, 5);
    catchAndRaise(L, [&] { ImmediateMode::fillRect(rect[0], rect[1], rect[2], rect[3], colour); });
    return 0;
}

// Fills a rectangle of corner and size with rounded corners of a radius.
template <void (*Fill)(int, int, int, int, float, engine::Color)> int fillRounded(lua_State* L) {
    checkDrawingBegun(L, NOT_BEGUN);
    int rect[4];
    for (int i = 0; i < 4; ++i) {
        rect[i] = checkPixel(L, i + 1);
    }
    const float radius = static_cast<float>(luaL_checknumber(L, 5));
    const engine::Color colour = optColor(L, 6);
    catchAndRaise(L, [&] { Fill(rect[0], rect[1], rect[2], rect[3], radius, colour); });
    return 0;
}

int immediateFillPolygon(lua_State* L) {
    checkDrawingBegun(L, POLYGON_NOT_BEGUN);
    luaL_checktype(L, 1, LUA_TTABLE);
    const size_t length = lua_objlen(L, 1);
    if (length > static_cast<size_t>(INT_MAX) / sizeof(core::Vec2)) {
        return luaL_argerror(L, 1, "table too long");
    }
    const int count = static_cast<int>(length);
    const engine::Color colour = optColor(L, 2);
    // The points go into a buffer that Lua owns (nothing to free when a point is bad).
    core::Vec2* points = static_cast<core::Vec2*>(lua_newuserdata(L, static_cast<size_t>(count) * sizeof(core::Vec2) + 1));
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, 1, i + 1);
        points[i] = checkVec2(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    catchAndRaise(L, [&] { ImmediateMode::fillPolygon(points, count, colour); });
    return 0;
}

int immediateDrawText(lua_State* L) {
    checkDrawingBegun(L, NOT_BEGUN);
    const char* text = luaL_checkstring(L, 1);
    const int x = checkPixel(L, 2);
    const int y = checkPixel(L, 3);
    const engine::Font* font = checkInstance<engine::Font>(L, 4);
    const engine::Color colour = optColor(L, 5);
    catchAndRaise(L, [&] { ImmediateMode::drawText(text, x, y, font, colour, INT_MAX); });
    return 0;
}

// The form follows the number of arguments: the whole texture (fewer than 8), a source
// rectangle at its own size (8 or 9) or scaled (10 or more).
int immediateDrawImage(lua_State* L) {
    checkDrawingBegun(L, NOT_BEGUN);
    const int arguments = lua_gettop(L);
    engine::RenderableTexture* texture = checkInstance<engine::RenderableTexture>(L, 1);
    const int x = checkPixel(L, 2);
    const int y = checkPixel(L, 3);
    if (arguments >= 8) {
        int source[4];
        for (int i = 0; i < 4; ++i) {
            source[i] = checkPixel(L, i + 4);
        }
        if (arguments >= 10) {
            const int width = checkPixel(L, 8);
            const int height = checkPixel(L, 9);
            const engine::Color colour = checkColor(L, 10);
            const int flags = arguments >= 11 ? checkPixel(L, 11) : 0;
            catchAndRaise(L, [&] {
                ImmediateMode::drawImageRectScaled(texture, x, y, source[0], source[1], source[2], source[3], width,
                                                   height, colour, flags);
            });
            return 0;
        }
        const engine::Color colour = checkColor(L, 8);
        const int flags = arguments >= 9 ? checkPixel(L, 9) : 0;
        catchAndRaise(L, [&] {
            ImmediateMode::drawImageRect(texture, x, y, source[0], source[1], source[2], source[3], colour, flags);
        });
        return 0;
    }
    const engine::Color colour = optColor(L, 4);
    const int flags = arguments >= 5 ? checkPixel(L, 5) : 0;
    catchAndRaise(L, [&] { ImmediateMode::drawImage(texture, x, y, colour, flags); });
    return 0;
}

const luaL_Reg immediateModeFunctions[] = {
    {"setTransform", immediateSetTransform},
    {"setIdentityTransform", immediateSetIdentityTransform},
    {"setLineWidth", immediateSetLineWidth},
    {"setBlendMode", immediateSetBlendMode},
    {"clipTo", immediateClipTo},
    {"resetClip", immediateResetClip},
    {"getClipRect", immediateGetClipRect},
    {"pushState", immediatePushState},
    {"popState", immediatePopState},
    {"beginDraw", immediateBeginDraw},
    {"endDraw", immediateEndDraw},
    {"beginShape", immediateBeginShape},
    {"vertexPosition", immediateVertexPosition},
    {"vertexColor", immediateVertexColor},
    {"vertexTexcoord", immediateVertexTexcoord},
    {"endShape", immediateEndShape},
    {"drawPoint", immediateDrawPoint},
    {"drawLine", drawSegment<&ImmediateMode::drawLine>},
    {"drawLineAntialiased", drawSegment<&ImmediateMode::drawLineAntialiased>},
    {"drawRect", immediateDrawRect},
    {"fillRect", immediateFillRect},
    {"fillRoundedRect", fillRounded<&ImmediateMode::fillRoundedRect>},
    {"fillRoundedRectAntialiased", fillRounded<&ImmediateMode::fillRoundedRectAntialiased>},
    {"fillPolygon", immediateFillPolygon},
    {"drawText", immediateDrawText},
    {"drawImage", immediateDrawImage},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef IMMEDIATE_MODE_CLASS = {"ImmediateMode", ROOT_CLASS, immediateModeFunctions, nullptr};
