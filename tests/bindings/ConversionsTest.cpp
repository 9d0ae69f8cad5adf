/*
 * Checks the converters between Lua values and the engine's vectors, matrices, colours, boxes and
 * arrays. Small C functions each call a reader on argument 1 and push what it made as plain
 * numbers, or, in writeValues, push fixed native values for the script to inspect. The fixture
 * registers them as Lua globals, and the tests run one-line scripts against tables of expected
 * texts. The writers call the script globals vec and mat.create, so those have to exist before a
 * value is written.
 */
#include "support/LuaTestState.h"

#include "bindings/Conversions.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::LuaTestState;

namespace {

// Pushes each float as a number.
int pushFloats(lua_State* L, const float* values, int count) {
    // A C function may push at least 20 values without lua_checkstack; the longest list here is
    // readMat4's 16, so a longer one would need that call first.
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, values[i]);
    }
    // Returning the count lets a caller hand it straight to Lua as its number of results.
    return count;
}

int readVec3(lua_State* L) {
    const core::Vec3 v = checkVec3(L, 1);
    // Starting at &v.x and taking 3 works because x, y and z lie next to each other in memory; the
    // other readers that pass an address rely on the same layout.
    return pushFloats(L, &v.x, 3);
}
int readVec3Args(lua_State* L) {
    const core::Vec3 v = checkVec3Args(L, 1);
    return pushFloats(L, &v.x, 3);
}
int readVec2(lua_State* L) {
    const core::Vec2 v = checkVec2(L, 1);
    return pushFloats(L, &v.x, 2);
}
int readColor(lua_State* L) {
    const engine::Color c = checkColor(L, 1);
    // The channels are not floats, so they are copied into a float array before they can go
    // through pushFloats.
    const float values[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
    return pushFloats(L, values, 4);
}
int readRange(lua_State* L) {
    const core::Vec2 range = checkRange(L, 1);
    return pushFloats(L, &range.x, 2);
}
int readMat3(lua_State* L) {
    const core::Mat3 m = checkMat3(L, 1);
    // Takes the three rows as nine floats in a row, so padding between rows would shift the later
    // numbers.
    return pushFloats(L, &m.row[0].x, 9);
}
int readMat4x3(lua_State* L) {
    const core::Mat4x3 m = checkMat4x3(L, 1);
    // One number of the basis and the whole translation are enough to show that the rows x, y, z
    // and w land where they belong.
    const float values[4] = {m.basis.row[2].z, m.translation.x, m.translation.y, m.translation.z};
    return pushFloats(L, values, 4);
}
int readMat4(lua_State* L) {
    const core::Mat4 m = checkMat4(L, 1);
    return pushFloats(L, &m.row[0].x, 16);
}
int readSphere(lua_State* L) {
    const core::Sphere s = checkSphere(L, 1);
    const float values[4] = {s.center.x, s.center.y, s.center.z, s.radius};
    return pushFloats(L, values, 4);
}
int readRay(lua_State* L) {
    const core::Ray r = checkRay(L, 1);
    const float values[6] = {r.origin.x, r.origin.y, r.origin.z, r.direction.x, r.direction.y, r.direction.z};
    return pushFloats(L, values, 6);
}
// Returns the box's corners, and the box written back.
int roundTripBox(lua_State* L) {
    const core::Aabb box = checkBox(L, 1);
    const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    pushFloats(L, values, 6);
    pushBox(L, box);
    // Six corner numbers and the table from pushBox, hence seven results; the count from
    // pushFloats alone would lose the corners, since Lua takes the topmost values.
    return 7;
}
int readFloats(lua_State* L) {
    int count = 0;
    const float* values = checkFloatArray(L, 1, count);
    lua_createtable(L, count, 0);
    // Fills the table just created, which has to be on top of the stack again afterwards because
    // return 1 hands back the top value.
    setNumbers(L, values, count);
    return 1;
}
int readBytes(lua_State* L) {
    int count = 0;
    const uint8_t* values = checkByteArray(L, 1, count);
    lua_createtable(L, count, 0);
    setNumbers(L, values, count);
    return 1;
}
// Writes a 3x3 and a 4x3 matrix, a colour and a range.
int writeValues(lua_State* L) {
    // The push order is the result order: the script receives m3, m43, colour, range and ints.
    pushMat3(L, core::Mat3(core::Vec3(1, 2, 3), core::Vec3(4, 5, 6), core::Vec3(7, 8, 9)));
    pushMat4x3(L, core::Mat4x3(core::Mat3(), core::Vec3(10, 20, 30)));
    pushColor(L, engine::Color(1, 2, 3, 255));
    pushRange(L, core::Vec2(10, 50));
    const int32_t ints[3] = {-1, 0, 7};
    lua_createtable(L, 3, 0);
    setNumbers(L, ints, 3);
    return 5;
}

class Conversions : public testing::Test {
protected:
    void SetUp() override {
        const luaL_Reg functions[] = {
            {"readVec3", readVec3},     {"readVec3Args", readVec3Args}, {"readVec2", readVec2},
            {"readColor", readColor},   {"readRange", readRange},       {"readMat3", readMat3},
            {"readMat4x3", readMat4x3}, {"readMat4", readMat4},         {"readSphere", readSphere},
            {"readRay", readRay},       {"roundTripBox", roundTripBox}, {"readFloats", readFloats},
            {"readBytes", readBytes},   {"writeValues", writeValues},
        };
        // Error messages quote the name a function was called by, so the names registered here
        // appear in the expected texts.
        for (const luaL_Reg& f : functions) {
            lua_register(lua.L, f.name, f.func);
        }
        // list counts with select('#') rather than #t, so a nil among the values is not cut off,
        // and uses tostring because table.concat refuses nil and booleans.
        ASSERT_EQ(lua.run("mat = {create = function(x, y, z, w) return {x = x, y = y, z = z, w = w} end} "
                          "function list(...) local t = {...} for i = 1, select('#', ...) do t[i] = tostring(t[i]) end "
                          "return table.concat(t, ' ') end"),
                  "ok");
    }
    // gtest builds a new fixture for each test, so a test may set vec or mat to nil without
    // harming the others.
    LuaTestState lua;
};

} // namespace

TEST_F(Conversions, ReadersTakeTableSlotsAndFields) {
    struct Case { const char* expression; const char* value; };
    const Case cases[] = {
        {"list(readVec3({1, 2}))", "1 2 0"},
        {"list(readVec3({1, 2, 3, 4, 5}))", "1 2 3"},
        {"list(readVec3({'4', 'x', true}))", "4 0 0"},
        {"list(readVec3({x = 1, y = 2}))", "0 0 0"},
        {"list(readVec2({7, 8, 9}))", "7 8"},
        {"list(readVec3Args(1, '2', 3))", "1 2 3"},
        {"list(readVec3Args({4, 5, 6}))", "4 5 6"},
        {"list(readColor({255, 256, -1, 1.9}))", "255 0 255 1"},
        {"list(readColor({-1.5, 511, 1e12, 0 / 0}))", "255 255 0 0"},
        {"list(readRange({10}))", "10 0"},
        {"list(readMat3({x = {1, 2, 3}, y = {4, 5, 6}, z = {7, 8, 9}}))", "1 2 3 4 5 6 7 8 9"},
        {"list(readMat4x3({x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 2}, w = {7, 8, 9}}))", "2 7 8 9"},
        {"list(readMat4({x = {1, 2, 3, 4}, y = {}, z = {0, 0, 1}, w = {5, 6, 7, 8}}))",
         "1 2 3 4 0 0 0 0 0 0 1 0 5 6 7 8"},
        {"list(readSphere({pos = {1, 2, 3}, radius = '4'}))", "1 2 3 4"},
        {"list(readRay({pos = {1, 2, 3}, dir = {0, 0, 5}}))", "1 2 3 0 0 5"},
        {"table.concat(readFloats({1.5, 'x', 3}), ' ')", "1.5 0 3"},
        {"#readFloats({})", "0"},
        {"table.concat(readBytes({255, 256, -1, 1.9}), ' ')", "255 0 255 1"},
    };
    // Slots go by position, so {x = 1, y = 2} reads as zeros; numeric strings count and other
    // values give 0. Colours and bytes drop the fraction and keep the low eight bits: 256 gives 0,
    // -1.5 becomes -1 and then 255, and 1e12 gives 0 as it is a multiple of 256.
    for (const Case& c : cases) {
        EXPECT_EQ(lua.eval(c.expression), c.value) << c.expression;
    }
}

TEST_F(Conversions, BoxesTurnIntoCornersAndBack) {
    ASSERT_EQ(lua.run("a, b, c, d, e, f, box = roundTripBox({pos = {1, 1, 1}, hsize = {2, 3, 4}})"), "ok");
    // Corners are pos minus and plus hsize: 1 - 2 = -1 and 1 + 2 = 3 on x, 1 - 4 = -3 and 1 + 4 =
    // 5 on z.
    EXPECT_EQ(lua.eval("list(a, b, c, d, e, f)"), "-1 -2 -3 3 4 5");
    EXPECT_EQ(lua.eval("list(unpack(box.pos)) .. ' / ' .. list(unpack(box.hsize))"), "1 1 1 0 / 2 3 4 0");
}

TEST_F(Conversions, MalformedValuesRaiseTheFormsTypeError) {
    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        {"readVec3(5)", "test:1: bad argument #1 to 'readVec3' (vec expected, got number)"},
        {"readVec3Args('x')", "test:1: bad argument #1 to 'readVec3Args' (vec expected, got string)"},
        {"readVec3Args(1, 2)", "test:1: bad argument #3 to 'readVec3Args' (number expected, got no value)"},
        {"readColor('red')", "test:1: bad argument #1 to 'readColor' (color expected, got string)"},
        {"readRange()", "test:1: bad argument #1 to 'readRange' (range expected, got no value)"},
        {"readMat3({1, 2, 3})", "test:1: bad argument #2 to 'readMat3' (vec expected, got nil)"},
        {"readMat3(nil)", "test:1: bad argument #1 to 'readMat3' (mat expected, got nil)"},
        {"readMat4x3({x = {}, y = {}, z = {}})", "test:1: bad argument #2 to 'readMat4x3' (vec expected, got nil)"},
        {"readSphere({pos = {0, 0, 0}})", "test:1: bad argument #2 to 'readSphere' (number expected, got nil)"},
        {"readSphere({radius = 1})", "test:1: bad argument #2 to 'readSphere' (vec expected, got nil)"},
        {"roundTripBox({pos = {}, hsize = 3})", "test:1: bad argument #2 to 'roundTripBox' (vec expected, got number)"},
        {"readRay(true)", "test:1: bad argument #1 to 'readRay' (ray expected, got boolean)"},
        {"readFloats(7)", "test:1: bad argument #1 to 'readFloats' (table expected, got number)"},
    };
    // A bad field is reported under the stack slot it was fetched into, so with a single table
    // argument the message says #2 although the caller passed no second argument.
    for (const Case& c : cases) {
        EXPECT_EQ(lua.run(c.call), c.error) << c.call;
    }
}

TEST_F(Conversions, WritersBuildValuesThroughTheScriptsConstructors) {
    ASSERT_EQ(lua.run("m3, m43, colour, range, ints = writeValues()"), "ok");
    // A 3x3 matrix reaches the script as four rows of four, filled up with zeros and a last row of
    // 0 0 0 1.
    EXPECT_EQ(lua.eval("list(unpack(m3.x)) .. ' | ' .. list(unpack(m3.z)) .. ' | ' .. list(unpack(m3.w))"),
              "1 2 3 0 | 7 8 9 0 | 0 0 0 1");
    EXPECT_EQ(lua.eval("list(unpack(m43.y)) .. ' | ' .. list(unpack(m43.w))"), "0 1 0 0 | 10 20 30 1");
    EXPECT_EQ(lua.eval("list(unpack(colour))"), "1 2 3 255");
    // Unlike a vector, a range is not padded to four slots.
    EXPECT_EQ(lua.eval("list(unpack(range)) .. ' ' .. #range"), "10 50 2");
    EXPECT_EQ(lua.eval("list(unpack(ints))"), "-1 0 7");
    // Without the scripts' constructors, writing a vector is calling nil.
    ASSERT_EQ(lua.run("vec = nil"), "ok");
    // The call is made from C, so Lua has no script line to put before this message.
    EXPECT_EQ(lua.run("writeValues()"), "attempt to call a nil value");
    // vec has to work again here, so that the missing mat is the failure that is met.
    ASSERT_EQ(lua.run("function vec(...) return {...} end mat = nil"), "ok");
    EXPECT_NE(lua.run("writeValues()").find("attempt to index"), std::string::npos);
}
