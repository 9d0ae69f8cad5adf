// The engine classes that need the main Frame: EngineSystems.create draws into its
// window, and camera controllers take the Frame's input. These tests show windows, so
// they run one at a time with the other tests that do (the "desktop" lock).
#include "support/RecordingRenderer.h"
#include "support/ScriptCases.h"
#include "support/ScriptRunState.h"

#include "bindings/EngineHandles.h"

#include "host/Application.h"
#include "host/Frame.h"
#include "host/HostClasses.h"

#include "engine/AssetProcessor.h"
#include "engine/EngineSystems.h"
#include "engine/Graphics.h"
#include "engine/PhysicsEngine.h"
#include "engine/Renderer.h"

#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using testing_support::RecordingRenderer;
using testing_support::RecordingRendererFactory;
using testing_support::ScriptRunState;

namespace {

typedef std::vector<std::string> Calls;

// A recording renderer whose frame calls can be made to throw.
class FailingRenderer : public RecordingRenderer {
public:
    // Records the call before throwing, so a test can tell from calls that the script reached the
    // renderer and that the error came from there.
    void endRender() override {
        RecordingRenderer::endRender();
        throw core::Exception("device lost for good");
    }
    // Throws after the base class has recorded the call. The formatted text reads "shader surface
    // failed", which is what the script's error must carry.
    void renderScene(engine::Scene* scene, engine::Camera* camera, engine::RenderableTexture* target) override {
        RecordingRenderer::renderScene(scene, camera, target);
        throw core::Exception("shader %s failed", "surface");
    }
    static engine::Renderer* make() { return new FailingRenderer; }
};

// Runs scripts against a real main Frame with a recording renderer behind the engine. Tests create
// the Frame and the engine themselves, in that order, since creation without a Frame is refused.
class EngineWindow : public testing::Test {
protected:
    void TearDown() override {
        // Ending the run must also destroy the engine, which the next line checks. Some tests end
        // the run themselves, so this can be the second call to end().
        run.end();
        EXPECT_EQ(theEngineSystems, nullptr);
        // These registrations outlive the run, so they are taken back by hand; otherwise the next
        // engine in this process would find them still in place.
        for (const char* extension : {"fbx", "obj", "lwo"}) {
            engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_MODEL, extension);
        }
        engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_ANIMATION, "fbx");
    }
    // A failed ASSERT here returns from ok() alone and the test carries on, so tests check
    // pointers again before they rely on what the script made.
    void ok(const std::string& code) { ASSERT_EQ(run.run(code), "ok") << code; }
    // Returns the engine's recording renderer.
    RecordingRenderer* renderer() {
        // Gives null both without an engine and when the engine's renderer is of another type, so
        // a test should assert the result before its first use.
        return theEngineSystems ? dynamic_cast<RecordingRenderer*>(theEngineSystems->getRenderer()) : nullptr;
    }
    // Destroys the run's engine, so that another can be made.
    void dropEngine() {
        delete theEngineSystems;
        // Cleared by hand so that renderer() and the check in TearDown see no engine instead of a
        // deleted one.
        theEngineSystems = nullptr;
    }

    // Declared before run, so it is destroyed after it: the factory is still there while the run
    // tears down an engine that uses its renderer.
    RecordingRendererFactory factory;
    ScriptRunState run;
};

} // namespace

TEST_F(EngineWindow, CreateReadsItsOptionsAndSizesTheMainWindow) {
    // No Frame exists yet, so creation raises an error instead of returning nil and a message.
    EXPECT_EQ(run.run("EngineSystems.create()"),
              "test:1: EngineSystems.create needs the main Frame: create a Frame first");
    ok("frame = Frame.create({width = 320, height = 200})");
    struct Case {
        const char* options;
        int width, height;
        bool windowed;
        int verticalSync;
        const char* windowSize;
    };
    // The order matters, because the Frame is shared and each case starts from the window size the
    // last one left. The third case keeps the window at 1280x720 through dontAdjustFrame while the
    // renderer gets 800x600; the fourth resizes it to 640x480, and the fifth, with height = 0,
    // takes both dimensions from that window. For verticalSync, false gives 0, the default 1 and
    // 'triple_buffer' 2.
    const Case cases[] = {
        {"", 1280, 720, true, 1, "1280x720"},
        {"{width = 0}", 1280, 720, true, 1, "1280x720"},  // the window's size from the case before
        {"{width = 800, height = 600, dontAdjustFrame = true, windowed = false}", 800, 600, false, 1, "1280x720"},
        {"{width = 640, height = 480, verticalSync = 'triple_buffer', multisamples = 4}", 640, 480, true, 2, "640x480"},
        {"{height = 0, verticalSync = false, renderEngine = 'd3d9', physicsEngine = 'null', audioEngine = 'null'}",
         640, 480, true, 0, "640x480"},
    };
    for (const Case& c : cases) {
        ok(std::string("systems = EngineSystems.create(") + c.options + ")");
        ASSERT_NE(renderer(), nullptr) << c.options;
        EXPECT_EQ(renderer()->config.width, c.width) << c.options;
        EXPECT_EQ(renderer()->config.height, c.height) << c.options;
        EXPECT_EQ(renderer()->config.windowed, c.windowed) << c.options;
        EXPECT_EQ(renderer()->config.verticalSync, c.verticalSync) << c.options;
        // Compares addresses: the renderer must be given the main Frame's own window, not another
        // of the same size.
        EXPECT_EQ(renderer()->config.window, &theMainFrame->window) << c.options;
        EXPECT_EQ(run.eval("frame:getSize()[1] .. 'x' .. frame:getSize()[2]"), c.windowSize) << c.options;
        // Creating the engine asks nothing of the renderer beyond a single init.
        EXPECT_EQ(renderer()->calls, Calls{"init"});
        // The pattern keeps only the leading letters of the text, so whatever follows the class
        // name does not matter.
        EXPECT_EQ(run.eval("tostring(systems):match('^%a+')"), "EngineSystems");
        EXPECT_EQ(run.run("EngineSystems.create()"), "test:1: already created");
        ok("systems = nil collectgarbage()");  // the handle does not own the engine
        ASSERT_NE(theEngineSystems, nullptr);
        // The engine has outlived its handle, so it must be destroyed here or the next case would
        // fail with "already created".
        dropEngine();
    }
    ok("EngineSystems.create({multisamples = 2, altShaderPath = 'shaders/extra', notebookMode = true})");
    EXPECT_EQ(renderer()->config.multisamples, 2);
    EXPECT_STREQ(renderer()->config.altShaderPath.c_str(), "shaders/extra");
    EXPECT_TRUE(renderer()->config.notebookMode);
    dropEngine();
    // The altShaderPath option put this folder on the search path, where it would stay after the
    // engine and affect file lookups in later tests.
    core::removeSearchPath("shaders/extra");
}

// A game whose main Frame is a local of its set-up loses the Frame's handle to the
// collector (or disposes it); the engine draws into that window on, so the window stays
// as long as the engine does and goes with the run, which it does not end. (Before the
// engine exists, losing the main Frame ends the program, as the Frame tests check.)
class EngineKeepsTheMainFrame : public EngineWindow, public testing::WithParamInterface<const char*> {};

TEST_P(EngineKeepsTheMainFrame, WhileTheEngineDrawsIntoItsWindow) {
    ok("frame = Frame.create({width = 64, height = 48}) EngineSystems.create()");
    Frame* main = theMainFrame;
    ASSERT_NE(main, nullptr);
    // The raw handle is taken now because the Frame may be gone after run.end(), when the last
    // window check still needs something to ask Windows about.
    const HWND window = static_cast<HWND>(main->window.getHandle());
    ok(GetParam());
    // Neither way of letting go may replace or clear the main Frame while the engine is using its
    // window.
    EXPECT_EQ(theMainFrame, main);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(run.application.quit);
    run.end();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(run.application.quit);
}

// The first script collects twice because Lua runs a userdata's finalizer in one cycle and frees
// its memory in a later one. The name function goes by index, so the order of the two values must
// match "Collected" and "Disposed".
INSTANTIATE_TEST_SUITE_P(LettingGoOfTheHandle, EngineKeepsTheMainFrame,
                         testing::Values("frame = nil collectgarbage() collectgarbage()", "frame:dispose()"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Collected" : "Disposed");
                         });

TEST_F(EngineWindow, BadOptionsRaiseAndFailedEnginesGiveNilAndTheMessage) {
    ok("frame = Frame.create()");
    struct Case { const char* options; const char* error; };
    // These are mistakes in the call itself, so they raise, and the message names the option at
    // fault. The first number is 4294967360, whose low 32 bits are 64, a plausible width if it
    // were merely truncated.
    const Case cases[] = {
        {"5", "test:1: bad argument #1 to 'create' (table expected, got number)"},
        {"{width = 'wide'}", "test:1: bad argument #1 to 'create' (option width: number expected, got string)"},
        // Not wrapped into 64 by 48, nor left to an undefined conversion.
        {"{width = 2^32 + 64}", "test:1: bad argument #1 to 'create' (option width: number out of range)"},
        {"{height = -2^32 + 48}", "test:1: bad argument #1 to 'create' (option height: number out of range)"},
        {"{multisamples = 0/0}", "test:1: bad argument #1 to 'create' (option multisamples: number out of range)"},
        {"{windowed = 1}", "test:1: bad argument #1 to 'create' (option windowed: boolean expected, got number)"},
        {"{verticalSync = 'double'}", "test:1: invalid vertical sync mode"},
        {"{verticalSync = 1}", "test:1: invalid vertical sync mode"},
        {"{verticalSync = {}}",
         "test:1: bad argument #1 to 'create' (option verticalSync: boolean or string expected, got table)"},
        {"{renderEngine = 'D3D9'}", "test:1: bad argument #1 to 'create' (option renderEngine: invalid enum 'D3D9')"},
        {"{audioEngine = true}", "test:1: bad argument #1 to 'create' (option audioEngine: string expected, got boolean)"},
        // Cut at its NUL byte, the name would add the folder "shaders" to the search path.
        {"{altShaderPath = 'shaders\\0x'}",
         "test:1: bad argument #1 to 'create' (option altShaderPath: file name \"shaders\\0x\" holds a NUL byte)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(std::string("EngineSystems.create(") + c.options + ")"), c.error) << c.options;
    }
    // The expected reason is built by the shared helper from the same 32768 letters that the
    // script makes with string.rep.
    EXPECT_EQ(run.run("EngineSystems.create({altShaderPath = string.rep('n', 32768)})"),
              "test:1: bad argument #1 to 'create' (option altShaderPath: " +
                  testing_support::tooLongReason(std::string(32768, 'n')) + ")");
    struct Failure { const char* options; const char* message; };
    // Here the options are well formed but the engine asked for cannot be made. The script gets
    // nil and a message and keeps running, so these go through ok().
    const Failure failures[] = {
        {"{physicsEngine = 'physx'}", "Invalid physics engine"},
        {"{audioEngine = 'fmod'}", "Invalid audio engine"},
        {"{audioEngine = 'openal'}", "Invalid audio engine"},
        {"{renderEngine = 'gles2'}", "render engine \"gles2\" makes no renderer"},
        {"{renderEngine = 'opengl'}", "render engine \"opengl\" is not available"},
    };
    for (const Failure& f : failures) {
        ok(std::string("a, b = EngineSystems.create(") + f.options + ")");
        EXPECT_EQ(run.eval("a"), "nil") << f.options;
        EXPECT_EQ(run.eval("b"), f.message) << f.options;
        // A failed creation must leave none of these globals set, whichever subsystem refused, or
        // the final creation would not start clean.
        EXPECT_EQ(theEngineSystems, nullptr);
        EXPECT_EQ(engine::PhysicsEngine::getCurrent(), nullptr);
        EXPECT_EQ(engine::Renderer::getActive(), nullptr);
    }
    // A failed attempt leaves the way open for another.
    ok("assert(EngineSystems.create())");
    EXPECT_NE(theEngineSystems, nullptr);
}

// Checks that a second creation is noticed even when it begins while the first is still reading
// its table.
TEST_F(EngineWindow, CreateCalledFromItsOwnOptionsMakesOneEngine) {
    ok("frame = Frame.create()");
    // The options' __index makes the engine while the outer call reads them: the outer
    // one is then a second creation.
    EXPECT_EQ(run.run("EngineSystems.create(setmetatable({}, {__index = function() "
                      "  if not inner then inner = EngineSystems.create() end end}))"),
              "test:1: already created");
    lua_getglobal(run.L, "inner");
    // The engine made inside __index is the one that survives; the outer call must not replace it.
    EXPECT_EQ(toObject<engine::EngineSystems>(run.L, -1), theEngineSystems);
    lua_pop(run.L, 1);
    ASSERT_NE(renderer(), nullptr);
    // One init shows that the outer call was refused before it set up a renderer of its own.
    EXPECT_EQ(renderer()->calls, Calls{"init"});
}

TEST_F(EngineWindow, RendererClassOnTheEnginesRenderer) {
    EXPECT_EQ(run.run("Renderer.active()"), "test:1: engine not initialized");
    ok("frame = Frame.create() EngineSystems.create({width = 64, height = 48}) r = Renderer.active()");
    // rawequal skips any __eq metamethod, so both calls must return the very same userdata, not
    // two handles to one renderer.
    EXPECT_EQ(run.eval("rawequal(r, Renderer.active())"), "true");
    EXPECT_EQ(run.run("Renderer.create('d3d9')"), "test:1: renderer already created");

    // Settings.
    ok("r:setFogRange({10, 50}) r:setFogColor(0.5, 0.25, 1) r:setTextureFilter(7) r:setViewport(1, 2, 30, 40) "
       "r.AmbientOcclusion = true r.SSAOQuality = 3 r.DrawStats = true");
    // The values go in as a table or as separate numbers and come back as a table. A colour given
    // as three numbers reads back with 0 as its fourth.
    EXPECT_EQ(run.eval("table.concat(r:getFogRange(), ' ') .. ' ' .. #r:getFogRange()"), "10 50 2");
    EXPECT_EQ(run.eval("table.concat(r:getFogColor(), ' ')"), "0.5 0.25 1 0");
    EXPECT_EQ(run.eval("r:getTextureFilter() .. ' ' .. r:getSSAOQuality() .. ' ' .. tostring(r:getAmbientOcclusion())"),
              "7 3 true");
    const engine::Viewport& viewport = renderer()->getViewport();
    // Packs four fields into one comparison by giving each its own weight: 1 + 2 * 10 + 30 * 100 +
    // 40 * 10000 = 403021. Swapping x and y would give 12 instead of 21 in the low digits and
    // fail.
    EXPECT_EQ(viewport.x + viewport.y * 10 + viewport.width * 100 + viewport.height * 10000, 1 + 20 + 3000 + 400000);
    EXPECT_TRUE(renderer()->getDrawStats());
    EXPECT_EQ(run.run("r:setClearColor(5)"), "test:1: bad argument #1 to 'setClearColor' (color expected, got number)");

    // The device calls reach the renderer.
    ok("info = r:getRendererInfo() modes = r:enumerateResolutions() memory = r:getAvailableTextureMemory() "
       "ready = r:isReadyToRender() r:resizeRenderBuffers(32, 24) r:setRenderWindow(nil) r:saveScreenShot('shot.png')");
    EXPECT_EQ(run.eval("info.vendor .. ' ' .. info.renderer"), "tests made");
    EXPECT_EQ(run.eval("#modes .. ' ' .. modes[1][1] .. 'x' .. modes[1][2]"), "1 640x480");
    EXPECT_EQ(run.eval("memory .. ' ' .. tostring(ready)"), "268435456 true");
    // An explicit nil was accepted above, but leaving the argument out is an error, so the binding
    // tells the two apart.
    EXPECT_EQ(run.run("r:setRenderWindow()"),
              "test:1: bad argument #1 to 'setRenderWindow' (RenderWindow expected, got no value)");

    // A frame: the scene is gathered through the camera.
    renderer()->calls.clear();
    ok("scene = Scene.createSimpleScene() camera = Camera.create(math.pi / 2, 1, 1, 100) "
       "box = scene:createMesh(Mesh.createBox()) box:setName('box') box:setPosition(0, 0, 10) "
       "behind = scene:createMesh(Mesh.createBox()) behind:setName('behind') behind:setPosition(0, 0, -10) "
       "r:beginRender() r:renderScene(scene, camera) r:renderScene(scene, camera, 42) r:endRender()");
    // Each of the two meshes gets one renderable, and the extra argument 42 does not stop the
    // second renderScene from being made.
    EXPECT_EQ(renderer()->calls, (Calls{"createRenderableMesh", "createRenderableMesh", "beginRender", "renderScene",
                                        "renderScene", "endRender"}));
    // Both boxes are in the scene, but only the one at z = 10 is drawn; the one at z = -10 lies
    // behind the camera, which looks along +z.
    EXPECT_EQ(renderer()->drawn, std::vector<std::string>{"box"});
    EXPECT_EQ(run.run("r:renderScene(scene, box)"), "test:1: bad argument #2 to 'renderScene' (Camera expected, got userdata)");
    EXPECT_EQ(run.run("r:renderSceneAndSimulatePhysics(scene, camera, scene)"),
              "test:1: bad argument #3 to 'renderSceneAndSimulatePhysics' (DynamicsWorld expected, got userdata)");
}

TEST_F(EngineWindow, ARendererThatScriptsMakeIsNeverInitialisedAndLeavesTheEnginesAlone) {
    ok("made = Renderer.create('d3d9') none = Renderer.create('gles2')");
    // An engine name with no renderer behind it gives nil here, not an error.
    EXPECT_EQ(run.eval("tostring(none) .. ' ' .. tostring(made):match('^%a+')"), "nil Renderer");
    // Before the engine exists, the device calls are refused.
    EXPECT_EQ(run.run("made:beginRender()"), "test:1: engine not initialized");
    ok("made.Fog = true");  // the settings are plain fields
    ok("frame = Frame.create() EngineSystems.create()");
    engine::Renderer* active = engine::Renderer::getActive();
    // The engine has its own renderer, and the one the script made earlier has not become the
    // active one.
    ASSERT_EQ(active, theEngineSystems->getRenderer());
    // The arguments are all acceptable, so each refusal can only come from the state of the
    // renderer. The message differs from the earlier one because an engine now exists, though this
    // renderer was never initialised.
    const char* const deviceCalls[] = {"beginRender()", "endRender()", "getRendererInfo()", "enumerateResolutions()",
                                       "isReadyToRender()", "resizeRenderBuffers(1, 1)", "saveScreenShot('x.png')",
                                       "getAvailableTextureMemory()", "setRenderWindow(nil)",
                                       "renderScene(Scene.createSimpleScene(), Camera.create(1, 1, 1, 2))"};
    for (const char* call : deviceCalls) {
        EXPECT_EQ(run.run(std::string("made:") + call), "test:1: renderer not initialized") << call;
    }
    // Letting it go leaves the engine's renderer active and in charge.
    ok("made:dispose()");
    // Only the script's renderer is gone so far, and it reports that it was not in charge when
    // destroyed.
    EXPECT_EQ(RecordingRenderer::destructions(), std::vector<std::string>{"made not in charge"});
    EXPECT_EQ(engine::Renderer::getActive(), active);
    EXPECT_TRUE(static_cast<RecordingRenderer*>(active)->inCharge());
    EXPECT_NE(engine::Graphics::getInstance(), nullptr);
    // The run's end destroys the engine.
    run.end();
    // The log is in order of destruction: the script's renderer first, then the engine's, which
    // was still in charge when the run ended.
    EXPECT_EQ(RecordingRenderer::destructions(), (std::vector<std::string>{"made not in charge", "made in charge"}));
    EXPECT_EQ(engine::Renderer::getActive(), nullptr);
}

TEST_F(EngineWindow, RendererExceptionsBecomeLuaErrors) {
    // Replaces the back end set up by the fixture's factory; it has to happen before
    // EngineSystems.create, which makes the renderer.
    engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, FailingRenderer::make);
    ok("frame = Frame.create() EngineSystems.create() r = Renderer.active() "
       "scene = Scene.createSimpleScene() camera = Camera.create(1, 1, 1, 10)");
    // The C++ exception must be turned into a Lua error with the script's position in front, and
    // the run must stay usable for the next script.
    EXPECT_EQ(run.run("r:beginRender() r:endRender()"), "test:1: device lost for good");
    EXPECT_EQ(run.run("r:renderScene(scene, camera)"), "test:1: shader surface failed");
    // Both failing calls are listed, since FailingRenderer records before it throws.
    EXPECT_EQ(renderer()->calls, (Calls{"init", "beginRender", "endRender", "renderScene"}));
}

TEST_F(EngineWindow, ACameraControllerTakesItsKeysFromTheFramesQueue) {
    ok("frame = Frame.create() camera = Camera.create(1, 1, 1, 100) controls = CameraControls.create(camera, 2)");
    lua_getglobal(run.L, "frame");
    Frame* frame = toObject<Frame>(run.L, -1);
    lua_pop(run.L, 1);
    HWND window = static_cast<HWND>(frame->window.getHandle());
    // Polls until the queue gives nil, so it empties the queue as it counts the W key events, and
    // each count covers only what came since the last.
    const auto keysQueued = [&] {
        run.run("keys = 0 for e in function() return frame:pollEvents() end do "
                "if e.type == 'key' and e.key == 'W' then keys = keys + 1 end end");
        return run.eval("keys");
    };
    pumpFrames();
    // SendMessage runs the window procedure before it returns, so the key has been handled by the
    // next line. The last argument holds a repeat count of 1 and scan code 0x11, the W key.
    SendMessageA(window, WM_KEYDOWN, 'W', 0x00110001);
    // The controller has taken the key, so it never shows up among the events the script polls.
    EXPECT_EQ(keysQueued(), "0");
    // Held W moves the camera forward.
    ok("controls:update(0.5)");
    EXPECT_NE(run.eval("camera:getPosition()[3]"), "0");
    // The two top bits, set in 0xC0110001, mark a key that was down and is now released. Without
    // this message W would still count as held.
    SendMessageA(window, WM_KEYUP, 'W', 0xC0110001);
    // The right button turns on relative mouse mode in the main Frame's window.
    SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(frame->window.getMouseMotionMode(), core::Window::MOTION_RELATIVE);
    SendMessageA(window, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(frame->window.getMouseMotionMode(), core::Window::MOTION_NORMAL);

    // With the controller gone, the same key press must reach the Frame's queue again, so the
    // count below is 1 where it was 0.
    ok("controls:dispose()");
    pumpFrames();
    SendMessageA(window, WM_KEYDOWN, 'W', 0x00110001);
    EXPECT_EQ(keysQueued(), "1");
}
