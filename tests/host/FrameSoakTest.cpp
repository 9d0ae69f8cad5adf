// Long runs of frames through the host's main loop on the real renderers: each way of
// drawing (immediate mode alone, a scene alone, both) on Direct3D 9, OpenGL's deferred
// pipeline and the notebook renderer, thousands of frames with no cap on the frame rate
// in a small window. The game keeps its main Frame in no variable that lives past its set-up,
// as many a game does, so the collector takes the Frame's handle at the first full
// collection; the window the engine draws into must stay. At points that the script
// marks, the test reads what the process and the engine hold: nothing may grow.

#include "support/HangGuard.h"
#include "support/SoakGuard.h"
#include "support/TempDir.h"

#include "host/Application.h"
#include "host/LuaBoundary.h"
#include "host/ScriptRun.h"

#include "engine/RenderableMesh.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"
#include "engine/d3d9/RendererD3D9.h"
#include "engine/gl/RendererGL.h"

#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"
#include "core/src/Ref.h"
#include "core/src/System.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the process and the engine hold at one of the script's marks.
struct Sample {
    int frame;
    double scriptKilobytes;  // the script state's memory after a full collection
    long long committedBytes;  // the process's committed memory
    int countedObjects;
    int liveTextures;
    int renderableMeshes;
};

struct Observations {
    std::vector<Sample> samples;
    std::vector<std::string> failures;
};
Observations observed;

// Returns the process's committed memory (Wine counts no private usage apart).
long long committedBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        return -1;
    }
    return static_cast<long long>(counters.PagefileUsage);
}

// soak.sample(frame, kilobytes): records what is held at a frame.
int soakSample(lua_State* L) {
    const int frame = static_cast<int>(luaL_checkinteger(L, 1));
    const double kilobytes = luaL_checknumber(L, 2);
    catchAndRaise(L, [&] {
        observed.samples.push_back({frame, kilobytes, committedBytes(), core::refCounts.count(),
                                    engine::RenderableTexture::getLiveTextures().size(),
                                    engine::RenderableMesh::getLiveList().size()});
    });
    return 0;
}

// soak.fail(message): records an error of the script.
int soakFail(lua_State* L) {
    const char* message = luaL_checkstring(L, 1);
    catchAndRaise(L, [&] { observed.failures.push_back(message); });
    return 0;
}

void registerProbe(lua_State* L) {
    testing_support::setSoakTable(L, soakSample, soakFail);
}

// The game, after a first line that sets CASE. The scene: a floor, a turning box and a
// circling point light that casts shadows, lit by an ambient light too; the overlay: a
// panel, lines of both kinds, a rounded rectangle, a polygon, text and an image, inside a
// clip and a blend mode of their own. Errors go to soak.fail, and the run ends.
const char* const GAME_SCRIPT = R"lua(
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }

local FRAMES = CASE.frames
local MARKS = { [FRAMES / 10] = true, [FRAMES * 4 / 10] = true, [FRAMES * 7 / 10] = true, [FRAMES] = true }
local WIDTH, HEIGHT = 64, 48

local function setUp()
    -- Kept by no variable once set-up is over: only the engine holds the main Frame then.
    local frame = Frame.create({ title = "frame soak", x = 0, y = 0, width = WIDTH, height = HEIGHT,
                                 borderless = true })
    assert(EngineSystems.create({ renderEngine = CASE.renderer, notebookMode = CASE.notebook,
                                  verticalSync = false }))
    frame = nil
    local renderer = Renderer.active()
    renderer:setClearColor({ 20, 30, 50, 255 })

    local scene = Scene.createSimpleScene()
    scene:createMesh(Mesh.createPlane(10, 10))
    local box = scene:createMesh(Mesh.createBox(1, 1, 1))
    box:setPosition(0, 0.5, 3)
    scene:createLight("ambient", { 0.2, 0.2, 0.25 })
    local lamp = scene:createLight("point", { 1.4, 1.2, 1 }, { 0, 2, 3 }, 6)
    lamp:getRenderEntity():setPrimaryLight(true)
    local camera = Camera.create(1.1, HEIGHT / WIDTH, 0.1, 30)
    camera:setPosition(0, 2, -1)
    camera:lookAt(0, 0.5, 3)

    local font = Font.create("fixedsys")
    local image = Image.create(8, 8)
    for i = 0, 7 do
        image:setPixel(i, 7 - i, { 255, 200, 0, 255 })
    end
    local badge = RenderableTexture.create(image)

    local function overlay(frames)
        ImmediateMode.beginDraw()
        ImmediateMode.pushState()
        ImmediateMode.clipTo(2, 2, WIDTH - 2, HEIGHT - 2)
        ImmediateMode.setBlendMode("Translucent")
        ImmediateMode.fillRect(2, 2, 40, 12, { 0, 0, 0, 150 })
        ImmediateMode.drawText(tostring(frames), 4, 3, font, { 255, 255, 255, 255 })
        ImmediateMode.drawLine(0, HEIGHT - 1, WIDTH, 20, { 0, 255, 0, 255 })
        ImmediateMode.drawLineAntialiased(0, 20, WIDTH, HEIGHT - 1, { 255, 0, 0, 255 })
        ImmediateMode.fillRoundedRectAntialiased(44, 4, 16, 10, 3, { 80, 80, 255, 200 })
        ImmediateMode.fillPolygon({ { 30, 30 }, { 40, 44 }, { 20, 44 } }, { 255, 255, 0, 255 })
        ImmediateMode.drawImage(badge, WIDTH - 10, HEIGHT - 10)
        ImmediateMode.popState()
        ImmediateMode.endDraw()
    end

    local frames = 0
    local function step()
        frames = frames + 1
        local t = frames / 30
        lamp:setPosition(1.5 * math.cos(t), 2, 3 + 1.5 * math.sin(t))
        box:setRotation(0, t, 0)
        renderer:beginRender()
        if CASE.scene then
            renderer:renderScene(scene, camera)
        end
        if CASE.immediate then
            overlay(frames)
        end
        renderer:endRender()
        if MARKS[frames] then
            -- What nothing refers to any more is collected first: only what is kept counts.
            collectgarbage("collect")
            collectgarbage("collect")
            soak.sample(frames, collectgarbage("count"))
        end
        if frames == FRAMES then
            sys.exit()
        end
    end
    sys.setMaxFrameRate(1000)
    sys.displayFunc(guarded(step))
end

guarded(setUp)()
)lua";

struct SoakCase {
    const char* name;
    const char* renderer;
    bool notebook;
    bool scene;
    bool immediate;
    int frames;  // a multiple of 10
};

void PrintTo(const SoakCase& c, std::ostream* out) { *out << c.name; }

// Frames of a case: a scene frame costs the software rasteriser of the test machines
// some ten times an overlay's, so scenes run for fewer frames, still well past the
// first full collection and the first turn of the renderers' vertex rings.
const int IMMEDIATE_FRAMES = 10000;
const int SCENE_FRAMES = 2000;

const SoakCase CASES[] = {
    {"Direct3D9ImmediateModeOnly", "d3d9", false, false, true, IMMEDIATE_FRAMES},
    {"Direct3D9SceneOnly", "d3d9", false, true, false, SCENE_FRAMES},
    {"Direct3D9SceneAndImmediateMode", "d3d9", false, true, true, SCENE_FRAMES},
    {"OpenGLImmediateModeOnly", "opengl", false, false, true, IMMEDIATE_FRAMES},
    {"OpenGLSceneOnly", "opengl", false, true, false, SCENE_FRAMES},
    {"OpenGLSceneAndImmediateMode", "opengl", false, true, true, SCENE_FRAMES},
    {"NotebookImmediateModeOnly", "opengl", true, false, true, IMMEDIATE_FRAMES},
    {"NotebookSceneOnly", "opengl", true, true, false, SCENE_FRAMES},
    {"NotebookSceneAndImmediateMode", "opengl", true, true, true, SCENE_FRAMES},
};

// Copies the renderers' shader files into the game's folder.
void copyShaders(const testing_support::TempDir& game) {
    for (const char* folder : {"shaders/d3d9", "shaders/gl"}) {
        core::createPath((game / folder).c_str());
        core::Array<core::String> files;
        core::findFiles((std::string(ZORVA_SOURCE_DIR "/") + folder).c_str(), "*", files, false);
        for (const core::String& file : files) {
            core::copyFile(file.c_str(),
                           (game / (std::string(folder) + "/" + core::stripPath(file.c_str()).c_str())).c_str());
        }
    }
}

std::string caseLine(const SoakCase& c) {
    return std::string("CASE = { renderer = \"") + c.renderer + "\", notebook = " + (c.notebook ? "true" : "false") +
           ", scene = " + (c.scene ? "true" : "false") + ", immediate = " + (c.immediate ? "true" : "false") +
           ", frames = " + std::to_string(c.frames) + " }\n";
}

void printSamples() {
    printf("%6s %12s %15s %8s %9s %7s\n", "frame", "script KB", "committed bytes", "counted", "textures", "meshes");
    for (const Sample& s : observed.samples) {
        printf("%6d %12.1f %15lld %8d %9d %7d\n", s.frame, s.scriptKilobytes, s.committedBytes, s.countedObjects,
               s.liveTextures, s.renderableMeshes);
    }
    fflush(stdout);
}

class FrameSoak : public testing::TestWithParam<SoakCase> {};

} // namespace

// The frames go on to the last. From the first mark on no engine object is added and
// the script state's memory stays (but for what its own counting allocates); from the
// second on, once the device's buffers have been renamed as often as they will be, the
// process's memory grows by no more than a little, which a resource left behind by
// every frame or batch would exceed.
TEST_P(FrameSoak, FramesGoOnWithoutGrowing) {
    const SoakCase& c = GetParam();
    engine::registerRendererD3D9();
    engine::registerRendererGL();
    addScriptRegistrar(registerProbe);
    testing_support::TempDir game;
    game.write("init.lua", caseLine(c) + testing_support::SOAK_GUARD_LUA + GAME_SCRIPT);
    copyShaders(game);

    const core::String previous = core::getCurrentDirectory();
    core::setCurrentDirectory(game.path().c_str());
    {
        testing_support::HangGuard guard(std::string("the frames of ") + c.name, 270);
        Application application;
        application.run();
    }
    core::setCurrentDirectory(previous.c_str());
    printSamples();

    ASSERT_TRUE(observed.failures.empty()) << observed.failures.front();
    ASSERT_EQ(observed.samples.size(), 4u) << "the frames stopped before frame " << c.frames;
    EXPECT_EQ(observed.samples.back().frame, c.frames);
    const Sample& first = observed.samples[0];
    const Sample& settled = observed.samples[1];
    ASSERT_GT(first.committedBytes, 0);
    for (const Sample& later : observed.samples) {
        const std::string where = "at frame " + std::to_string(later.frame);
        EXPECT_LE(later.countedObjects, first.countedObjects) << where;
        EXPECT_LE(later.liveTextures, first.liveTextures) << where;
        EXPECT_LE(later.renderableMeshes, first.renderableMeshes) << where;
        EXPECT_LE(later.scriptKilobytes, first.scriptKilobytes + 16.0) << where;
        if (later.frame > settled.frame) {
            EXPECT_LE(later.committedBytes, settled.committedBytes + 256 * 1024) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, FrameSoak, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });
