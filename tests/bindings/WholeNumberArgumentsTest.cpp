// Every script number that becomes a size, a count or an index: none past the range of
// an int wraps into a small value (2^32 + 1 read as 1) or comes out of an undefined
// conversion (1e300, NaN, infinity).
#include "EngineScript.h"

#include "support/ScriptCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::EngineScript;
using testing_support::badArgument;
using testing_support::withArgument;

namespace {

// Numbers that no 32-bit count or index holds, by their text in a script.
const char* const BEYOND_INT[] = {"2^31", "2^32 + 1", "-2^31 - 1", "1e300", "0/0", "1/0", "-1/0"};

class WholeNumberArguments : public EngineScript {
protected:
    WholeNumberArguments() {
        ok("mesh = Mesh.createBox() material = Material.create('m') light = LightEntity.create('point') "
           "node = Scene.createSimpleScene():addNode() camera = Camera.create(1, 1, 1, 10) "
           "renderer = Renderer.active() menu = Menu.create()");
    }
};

} // namespace

// Calls that turn the number into an int refuse it at its argument; before, RenderBuffer
// and Mesh took 2^32 + 1 as 1 and the others whatever the conversion gave.
TEST_F(WholeNumberArguments, SizesCountsAndIndicesBeyondAnIntAreRefusedAtTheirArgument) {
    struct Case {
        const char* code;
        const char* function;
        int argument;
    };
    const Case cases[] = {
        {"RenderBuffer.create($, 8)", "create", 1},
        {"RenderBuffer.create(8, $)", "create", 2},
        {"RenderBuffer.getTemporary($, 8)", "getTemporary", 1},
        {"RenderBuffer.getTemporary(8, $)", "getTemporary", 2},
        {"Mesh.create($)", "create", 1},
        {"Mesh.createSphere($)", "createSphere", 1},
        {"Mesh.createCone($)", "createCone", 1},
        {"mesh:setNumVertices($)", "setNumVertices", 1},
        {"mesh:addSegment(material, 'triangles', $, 3)", "addSegment", 3},
        {"mesh:addSegment(material, 'triangles', 0, $)", "addSegment", 4},
        {"Scene.createQuadTreeScene(64, $)", "createQuadTreeScene", 2},
        {"RenderableTexture.load('none.dds', $)", "load", 2},
        {"MaterialLibrary.load('none.mat', $)", "load", 2},
        {"Font.load('none.png', $)", "load", 2},
        {"Font.load('none.png', 8, $)", "load", 3},
        {"Font.loadTrueType('none.ttf', $)", "loadTrueType", 2},
        {"light:setShadowMapSize($)", "setShadowMapSize", 1},
        {"light:renderStaticShadowMap(64, 0, $)", "renderStaticShadowMap", 3},
        {"renderer:setSSAOQuality($)", "setSSAOQuality", 1},
        {"renderer:setTextureFilter($)", "setTextureFilter", 1},
        {"renderer:setShadowQuality($)", "setShadowQuality", 1},
        {"renderer:setViewport($, 0, 8, 8)", "setViewport", 1},
        {"renderer:setViewport(0, $, 8, 8)", "setViewport", 2},
        {"renderer:setViewport(0, 0, $, 8)", "setViewport", 3},
        {"renderer:setViewport(0, 0, 8, $)", "setViewport", 4},
        {"Cursor.create('none.png', $, 0)", "create", 2},
        {"Cursor.create('none.png', 0, $)", "create", 3},
        {"sys.sleep($)", "sleep", 1},
    };
    for (const Case& c : cases) {
        for (const char* value : BEYOND_INT) {
            const std::string code = withArgument(c.code, value);
            EXPECT_EQ(run.run(code), badArgument(c.function, c.argument, "number out of range")) << code;
        }
    }
    EXPECT_EQ(callsOf("createRenderTarget"), 0);
    EXPECT_EQ(run.eval("mesh:getNumVertices() .. ' ' .. mesh:getNumSegments()"), "24 1");
}

// Options read from a table say which option was out of range.
TEST_F(WholeNumberArguments, OptionsBeyondAnIntNameTheOption) {
    for (const char* option : {"x", "y", "width", "height"}) {
        for (const char* value : BEYOND_INT) {
            const std::string code = withArgument(std::string("Frame.create({") + option + " = $})", value);
            EXPECT_EQ(run.run(code), badArgument("create", 1, std::string("option ") + option + ": number out of range"))
                << code;
        }
    }
}

// Calls with a range of their own keep their own refusal for any number beyond it,
// infinities included; NaN, which is in no range, is refused as such.
TEST_F(WholeNumberArguments, CallsWithARangeOfTheirOwnKeepTheirMessage) {
    const testing_support::ScriptCase cases[] = {
        {"node:rotateAbout($, 1)", "bad argument #1 to 'rotateAbout' (invalid base vector index)"},
        {"camera:getPlane($)", "bad argument #1 to 'getPlane' (invalid plane index)"},
        {"mesh:getSegment($)", "bad argument #1 to 'getSegment' (invalid mesh segment index)"},
        {"material:setParam('p', {1}, $)", "bad argument #3 to 'setParam' (invalid dimension)"},
        {"light:renderStaticShadowMap($, 0, 0)", "invalid shadow map size"},
        {"menu:addItem($, 'Item')", "bad argument #1 to 'addItem' (menu item ids are 0 to 65535)"},
    };
    for (const testing_support::ScriptCase& c : cases) {
        for (const char* value : {"2^32 + 1", "-2^32 + 1", "1e300", "-1/0", "1/0"}) {
            const std::string code = withArgument(c.code, value);
            EXPECT_EQ(run.run(code), "test:1: " + c.expected) << code;
        }
        const std::string nan = withArgument(c.code, "0/0");
        EXPECT_NE(run.run(nan).find("(number out of range)"), std::string::npos) << nan;
    }
    testing_support::expectValues(run, {
                                           {"sys.getKeyName(2^32 + 65)", "nil"},
                                           {"sys.getKeyName(65)", "A"},
                                           {"sys.mouseDown(2^64)", "false"},
                                           {"sys.mousePressed(-1/0)", "false"},
                                       });
}
