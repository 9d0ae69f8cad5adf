#include "EngineScript.h"

#include "support/DdsWriter.h"
#include "support/RecordingRenderer.h"
#include "support/ScriptCases.h"
#include "support/ScriptRunState.h"

#include "bindings/EngineHandles.h"

#include "host/Frame.h"
#include "host/HostClasses.h"

#include "engine/Mesh.h"
#include "engine/RenderableMesh.h"
#include "engine/RenderableTexture.h"

#include "core/src/Image.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::EngineScript;
using testing_support::ScriptRunState;
using testing_support::ScriptShader;
using testing_support::ScriptTexture;

namespace {

class RenderableScript : public EngineScript {
protected:
    // Puts an image handle of the core runtime's class into a global.
    void pushImage(const char* name, int width, int height) {
        pushHandle(run.L, "Image", new core::Image(width, height), releaseOwned<core::Image>);
        lua_setglobal(run.L, name);
    }
};

} // namespace

TEST_F(RenderableScript, MeshesAreBuiltThroughTheEnginesRendererFromDrawableMeshesOnly) {
    ok("box = Mesh.createBox(2, 4, 6) r = RenderableMesh.create(box)");
    EXPECT_EQ(callsOf("createRenderableMesh"), 1);
    EXPECT_EQ(run.eval("table.concat(r:getBoundingBox().hsize, ' ', 1, 3)"), "1 2 3");
    EXPECT_EQ(run.eval("r:getSourceData()"), "nil");
    // The box's one segment has the default material, whose handle the table gives.
    EXPECT_EQ(run.eval("#r:getMaterials() .. ' ' .. r:getMaterials()[1]:getName()"), "1 default");
    EXPECT_EQ(run.eval("rawequal(r:getMaterials()[1], Material.findMaterialByName('default'))"), "true");

    ok("r:init(Mesh.createBox(8, 8, 8), true)");
    EXPECT_EQ(run.eval("r:getBoundingBox().hsize[1]"), "4");
    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        {"RenderableMesh.create(5)", "test:1: bad argument #1 to 'create' (Mesh expected, got number)"},
        {"RenderableMesh.create(box, 1)", "test:1: bad argument #2 to 'create' (boolean expected, got number)"},
        {"RenderableMesh.create(Mesh.create(3))", "test:1: Mesh cannot be drawn: 3 vertices without positions"},
        {"r:init(Mesh.create(3))", "test:1: Mesh cannot be drawn: 3 vertices without positions"},
        {"RenderableMesh.load('models/missing.obj')", "test:1: File not found: models/missing.model"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.call), c.error) << c.call;
    }
    // A refused init leaves the renderable as it was.
    EXPECT_EQ(run.eval("r:getBoundingBox().hsize[1]"), "4");
}

TEST_F(RenderableScript, TheKeptSourceIsHandedOutAsACopyThatOutlivesTheRenderable) {
    ok("r = RenderableMesh.create(Mesh.createBox(2, 2, 2), true) a = r:getSourceData() b = r:getSourceData()");
    EXPECT_EQ(run.eval("rawequal(a, b)"), "false");
    ok("a:scale(5)");
    EXPECT_EQ(run.eval("b:getBoundingBox().hsize[1] .. ' ' .. r:getSourceData():getBoundingBox().hsize[1]"), "1 1");
    // The renderable frees its own copy; the script's copy stays whole.
    ok("r:dispose() collectgarbage()");
    EXPECT_EQ(run.eval("a:getBoundingBox().hsize[1] .. ' ' .. a:getNumVertices()"), "5 24");
}

TEST_F(RenderableScript, LoadsShareTheRenderableOfAName) {
    engine::Mesh* loaded = engine::Mesh::createBox(2, 2, 2);
    loaded->setName("models/crate.obj");
    core::Ref<engine::Mesh> keep(loaded);
    ok("first = RenderableMesh.load('models/crate.obj') second = RenderableMesh.load('models/crate.obj', true)");
    EXPECT_EQ(callsOf("createRenderableMesh"), 1);
    EXPECT_EQ(run.eval("tostring(first) == tostring(second)"), "true");
    EXPECT_EQ(run.eval("second:getSourceData()"), "nil");  // the flag of a later load is ignored
    ok("first:dispose() second:dispose()");
    EXPECT_EQ(engine::RenderableMesh::findByName("models/crate.obj"), nullptr);
}

TEST_F(RenderableScript, TexturesFromImagesAndFiles) {
    pushImage("picture", 5, 3);
    ok("t = RenderableTexture.create(picture)");
    EXPECT_EQ(run.eval("t:getWidth() .. 'x' .. t:getHeight()"), "5x3");
    EXPECT_EQ(run.run("RenderableTexture.create(Mesh.create())"),
              "test:1: bad argument #1 to 'create' (Image expected, got userdata)");

    files.add("rock.dds", testing_support::ddsFile(testing_support::DdsHeaderFields().size(256, 256).levels(9),
                                                   testing_support::dxt1Levels(256, 9)));
    // Only the file name given: no levels skipped, no colour space, as with 0 and false.
    ok("rock = RenderableTexture.load('rock.dds')");
    ScriptTexture* rock = static_cast<ScriptTexture*>(global<engine::RenderableTexture>("rock"));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->loadedSkipLevels, 0);
    EXPECT_FALSE(rock->loadedSrgb);
    // A texture loaded already comes back whatever is asked, each handle with its own count.
    ok("again = RenderableTexture.load('rock.dds', 2, true)");
    EXPECT_EQ(run.eval("again:getWidth() .. ' ' .. tostring(tostring(again) == tostring(rock))"), "256 true");
    EXPECT_EQ(*core::refCounts.find(rock), 2);
    EXPECT_EQ(run.eval("rawequal(RenderableTexture.getTextureByFilename('rock.dds'), again)"), "true");
    EXPECT_EQ(run.eval("RenderableTexture.getTextureByFilename('sand.dds')"), "nil");
    ok("rock:dispose()");
    EXPECT_EQ(run.eval("again:getWidth()"), "256");

    ok("again:reload()");
    EXPECT_EQ(rock->reloads, 1);
    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        {"again:save('out.dds')", "test:1: cannot write out.dds"},
        {"RenderableTexture.load('sand.dds')", "test:1: File not found: sand.dds"},
        {"RenderableTexture.load('sand.png')", "test:1: Could not find asset processor for file: sand.png"},
        {"RenderableTexture.load('rock.dds', 'x')", "test:1: bad argument #2 to 'load' (number expected, got string)"},
        {"RenderableTexture.load('rock.dds', 0, 1)", "test:1: bad argument #3 to 'load' (boolean expected, got number)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.call), c.error) << c.call;
    }
}

TEST_F(RenderableScript, AShaderWhoseBuildFailsIsFreedBeforeTheError) {
    const int before = ScriptShader::instances();
    ok("s = RenderableShader.createSurfaceShader('rock.fx', nil, 'rock.material.fx')");
    ScriptShader* shader = static_cast<ScriptShader*>(global<engine::RenderableShader>("s"));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->files, (std::vector<std::string>{"rock.fx", "(default)", "rock.material.fx", "(default)",
                                                         "(default)"}));
    ok("p = RenderableShader.createPostProcessShader('blur.fx')");
    EXPECT_EQ(static_cast<ScriptShader*>(global<engine::RenderableShader>("p"))->files, std::vector<std::string>{"blur.fx"});
    EXPECT_EQ(ScriptShader::instances(), before + 2);

    EXPECT_EQ(run.run("RenderableShader.createSurfaceShader('broken.fx')"), "test:1: shader broken.fx failed to compile");
    EXPECT_EQ(ScriptShader::instances(), before + 2);
    EXPECT_EQ(run.run("RenderableShader.createPostProcessShader()"),
              "test:1: bad argument #1 to 'createPostProcessShader' (string expected, got no value)");
    EXPECT_EQ(run.run("RenderableShader.createSurfaceShader('a.fx', 5)"), "ok");  // numbers are strings to Lua
    EXPECT_EQ(run.run("RenderableShader.createSurfaceShader({})"),
              "test:1: bad argument #1 to 'createSurfaceShader' (string expected, got table)");
}

TEST_F(RenderableScript, RenderBuffersAndTemporariesBorrowedForAFrame) {
    ok("target = RenderBuffer.create(64, 32)");
    EXPECT_EQ(run.eval("getmetatable(target).type .. ' ' .. target:getWidth() .. 'x' .. target:getHeight()"),
              "RenderableTexture 64x32");
    ok("a = RenderBuffer.getTemporary(16, 16) b = RenderBuffer.getTemporary(16, 16) text = tostring(a)");
    EXPECT_EQ(run.eval("tostring(a) ~= tostring(b)"), "true");
    EXPECT_EQ(callsOf("createRenderTarget 16x16"), 2);
    // The pool owns its textures: the handles hold no count.
    engine::RenderableTexture* pooled = global<engine::RenderableTexture>("a");
    EXPECT_EQ(*core::refCounts.find(pooled), 1);

    ok("RenderBuffer.release(a)");
    EXPECT_EQ(run.run("a:getWidth()"), "test:1: calling 'getWidth' on bad self (object disposed)");
    // The texture given back is the next one handed out of that size.
    ok("c = RenderBuffer.getTemporary(16, 16)");
    EXPECT_EQ(run.eval("tostring(c) == text"), "true");
    EXPECT_EQ(callsOf("createRenderTarget 16x16"), 2);
    // Collecting a temporary's handle leaves the texture to the pool.
    ok("c = nil collectgarbage()");
    EXPECT_EQ(*core::refCounts.find(pooled), 1);

    EXPECT_EQ(run.run("RenderBuffer.release(5)"),
              "test:1: bad argument #1 to 'release' (RenderableTexture expected, got number)");
    EXPECT_EQ(run.run("RenderBuffer.create(16)"), "test:1: bad argument #2 to 'create' (number expected, got no value)");
}

// A resize lets go of the free temporaries, which would otherwise stay at sizes no frame
// asks for any more; one still in use stays, and a handle kept to one that went says
// so instead of reaching a destroyed texture.
TEST_F(RenderableScript, ResizingLetsGoOfTheFreeTemporaries) {
    ok("old = RenderBuffer.getTemporary(64, 48) busy = RenderBuffer.getTemporary(8, 8)");
    // As the frame's end gives it back.
    engine::RenderableTexture::releaseTemporary(global<engine::RenderableTexture>("old"));
    ok("Renderer.active():resizeRenderBuffers(96, 64)");
    EXPECT_TRUE(engine::RenderableTexture::getFreeTemporaries().isEmpty());
    EXPECT_EQ(run.run("old:getWidth()"), "test:1: calling 'getWidth' on bad self (object disposed)");
    EXPECT_EQ(run.eval("busy:getWidth()"), "8");
    EXPECT_EQ(engine::RenderableTexture::getTemporariesInUse().size(), 1);
    ok("again = RenderBuffer.getTemporary(64, 48)");
    EXPECT_EQ(callsOf("createRenderTarget 64x48"), 2);
}

// Sizes beyond the range of an int are refused, not wrapped into a small size.
TEST_F(RenderableScript, ResizesBeyondTheRangeOfAnIntAreRefused) {
    const testing_support::ScriptCase cases[] = {
        {"Renderer.active():resizeRenderBuffers(2^32 + 32, 24)", "#1"},
        {"Renderer.active():resizeRenderBuffers(32, -2^32 - 24)", "#2"},
        {"Renderer.active():resizeRenderBuffers(0/0, 24)", "#1"},
    };
    for (const testing_support::ScriptCase& c : cases) {
        EXPECT_EQ(run.run(c.code),
                  "test:1: bad argument " + c.expected + " to 'resizeRenderBuffers' (number out of range)")
            << c.code;
    }
    EXPECT_EQ(callsOf("resizeRenderBuffers 32x24"), 0);
}

// One in use at a resize leaves the pool when it is given back, or at the frame's end
// with its handle, which then says so.
TEST_F(RenderableScript, TemporariesInUseAtAResizeGoWhenGivenBackOrAtTheFramesEnd) {
    ok("given = RenderBuffer.getTemporary(64, 48) kept = RenderBuffer.getTemporary(64, 48)");
    ok("r = Renderer.active() r:resizeRenderBuffers(96, 64)");
    ok("later = RenderBuffer.getTemporary(96, 64)");
    ok("RenderBuffer.release(given)");
    EXPECT_TRUE(engine::RenderableTexture::getFreeTemporaries().isEmpty());
    EXPECT_EQ(engine::RenderableTexture::getTemporariesInUse().size(), 2);
    ok("r:endRender()");
    EXPECT_EQ(run.run("kept:getWidth()"), "test:1: calling 'getWidth' on bad self (object disposed)");
    EXPECT_EQ(run.eval("later:getWidth()"), "96");
    EXPECT_EQ(engine::RenderableTexture::getTemporariesInUse().size(), 1);
    ok("RenderBuffer.release(later)");
    EXPECT_EQ(engine::RenderableTexture::getFreeTemporaries().size(), 1);
}

TEST_F(RenderableScript, RenderWindowsForFrames) {
    Frame* frame = new Frame;
    pushCounted(run.L, frame);
    lua_setglobal(run.L, "frame");
    ok("w = RenderWindow.create(frame)");
    EXPECT_EQ(callsOf("createRenderWindow"), 1);
    EXPECT_EQ(run.eval("tostring(w):match('^%a+')"), "RenderWindow");
    EXPECT_EQ(run.run("RenderWindow.create(w)"), "test:1: bad argument #1 to 'create' (Frame expected, got userdata)");
}

// Without the engine's renderer no resource is made: a renderer that a script made has
// no device, and without any the engine says what is missing.
TEST(RenderableScriptWithoutEngine, ResourcesNeedTheEnginesRenderer) {
    testing_support::RecordingRendererFactory factory;
    ScriptRunState run;
    ASSERT_EQ(run.run("box = Mesh.createBox()"), "ok");
    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        {"RenderableMesh.create(box)", "test:1: No active renderer to make a renderable mesh"},
        {"RenderBuffer.create(4, 4)", "test:1: Cannot make a render buffer: there is no renderer"},
        {"RenderBuffer.getTemporary(4, 4)", "test:1: Cannot make a temporary render texture of 4 by 4: there is no renderer"},
        {"RenderableShader.createPostProcessShader('x.fx')", "test:1: Cannot make a shader: there is no renderer"},
        {"Font.create('fixedsys')", "test:1: Cannot make font fixedsys: there is no renderer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.call), c.error) << c.call;
    }
    ASSERT_EQ(run.run("made = Renderer.create('d3d9')"), "ok");
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.call), "test:1: renderer not initialized") << c.call;
    }
    EXPECT_EQ(run.run("LightEntity.create('point'):renderStaticShadowMap(64, 1, 0)"), "test:1: renderer not initialized");
    EXPECT_EQ(run.run("MeshEntity.create(box)"), "test:1: renderer not initialized");
}
