// A long script run on the real Direct3D 9 renderer, through the host's own main loop
// and its restart: a textured, lit and shadowed scene with overlays, drawn for many
// frames, resized up and back and restarted once. At points that the script marks, the
// test reads what the engine and the device hold (the live-texture list, the pool of
// temporary render targets, the live renderable meshes, the shaders, the counted
// objects, the device's default-pool resources and references, and its available
// texture memory), and checks that nothing grows: neither later in a run nor in the run
// after the restart at the same point; and that each run's device is let go entirely.

#include "support/DdsWriter.h"
#include "support/SoakGuard.h"
#include "support/TempDir.h"

#include "host/Application.h"
#include "host/LuaBoundary.h"
#include "host/ScriptRun.h"

#include "engine/EngineSystems.h"
#include "engine/RenderableMesh.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"
#include "engine/d3d9/RendererD3D9.h"

#include "d3d/Device.h"

#include "core/src/Array.h"
#include "core/src/Clock.h"
#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"
#include "core/src/Ref.h"
#include "core/src/System.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Shaders are no resource with a list of its own, so the test counts their
// constructions and destructions: the linker sends the engine's calls of the base
// constructor and destructor of engine::RenderableShader, and of the constructors and
// destructors of the device's vertex and pixel shaders, through these wrappers (the
// --wrap options of this test program). The program's own code is unchanged.
namespace {
int liveShaders = 0;
int liveDeviceShaders = 0;
} // namespace

extern "C" {
void __real__ZN6engine16RenderableShaderC2Ev(void* self);
void __real__ZN6engine16RenderableShaderD2Ev(void* self);
void __real__ZN3d3d12VertexShaderC1EPKcS2_PKNS_12ShaderMacrosEbS2_(void* self, const char* source, const char* entry,
                                                                   const void* macros, bool fromFile,
                                                                   const char* includeFolder);
void __real__ZN3d3d12VertexShaderD1Ev(void* self);
void __real__ZN3d3d11PixelShaderC1EPKcS2_PKNS_12ShaderMacrosEbS2_(void* self, const char* source, const char* entry,
                                                                  const void* macros, bool fromFile,
                                                                  const char* includeFolder);
void __real__ZN3d3d11PixelShaderD1Ev(void* self);

void __wrap__ZN6engine16RenderableShaderC2Ev(void* self) {
    __real__ZN6engine16RenderableShaderC2Ev(self);
    ++liveShaders;
}
void __wrap__ZN6engine16RenderableShaderD2Ev(void* self) {
    --liveShaders;
    __real__ZN6engine16RenderableShaderD2Ev(self);
}
// A shader that fails to compile throws out of its constructor and is not counted.
void __wrap__ZN3d3d12VertexShaderC1EPKcS2_PKNS_12ShaderMacrosEbS2_(void* self, const char* source, const char* entry,
                                                                   const void* macros, bool fromFile,
                                                                   const char* includeFolder) {
    __real__ZN3d3d12VertexShaderC1EPKcS2_PKNS_12ShaderMacrosEbS2_(self, source, entry, macros, fromFile,
                                                                  includeFolder);
    ++liveDeviceShaders;
}
void __wrap__ZN3d3d12VertexShaderD1Ev(void* self) {
    --liveDeviceShaders;
    __real__ZN3d3d12VertexShaderD1Ev(self);
}
void __wrap__ZN3d3d11PixelShaderC1EPKcS2_PKNS_12ShaderMacrosEbS2_(void* self, const char* source, const char* entry,
                                                                  const void* macros, bool fromFile,
                                                                  const char* includeFolder) {
    __real__ZN3d3d11PixelShaderC1EPKcS2_PKNS_12ShaderMacrosEbS2_(self, source, entry, macros, fromFile,
                                                                 includeFolder);
    ++liveDeviceShaders;
}
void __wrap__ZN3d3d11PixelShaderD1Ev(void* self) {
    --liveDeviceShaders;
    __real__ZN3d3d11PixelShaderD1Ev(self);
}
}

namespace {

// What a run holds at one point.
struct Holdings {
    int liveTextures;          // the live-texture list: loaded textures and textures of images
    int pooledTextures;        // the pool of temporary render targets, free and in use
    int renderableMeshes;      // the live renderable meshes
    int shaders;               // engine shaders (surface and full-screen shaders)
    int deviceShaders;         // the device's vertex and pixel shaders
    int countedObjects;        // objects shared through counted handles, of every kind
    int defaultPoolResources;  // the device's resources that a reset recreates
    int deviceReferences;      // the device's references: every object made on it holds one
    uint32_t availableTextureMemory;
};

// One counter of Holdings with its name; growth of a count is a leak. The device's own
// counts also change once by design: the first resize moves the frames from the
// device's back buffer to a swap chain of the renderer's, which stays.
struct Count {
    const char* name;
    int Holdings::*field;
    bool ofDevice;
};
const Count COUNTS[] = {
    {"live textures", &Holdings::liveTextures, false},
    {"pooled render targets", &Holdings::pooledTextures, false},
    {"renderable meshes", &Holdings::renderableMeshes, false},
    {"shaders", &Holdings::shaders, false},
    {"device shaders", &Holdings::deviceShaders, false},
    {"counted objects", &Holdings::countedObjects, false},
    {"default-pool resources", &Holdings::defaultPoolResources, true},
    {"device references", &Holdings::deviceReferences, true},
};

struct Sample {
    int run;
    std::string label;
    Holdings holdings;
};

// What the probe saw over the whole test. The probe is the script's "soak" table, which
// a registrar puts into every run's state.
struct Observations {
    int runsStarted = 0;
    std::vector<Sample> samples;
    std::vector<std::string> failures;
    // One reference to each run's device, taken at its first sample and given back when
    // the run is over: what that leaves is what the run failed to release.
    IDirect3DDevice9* heldDevice = nullptr;
    std::vector<unsigned long> referencesLeftAfterRun;
};
Observations observed;

// Gives back the reference held to the last run's device, noting what remains of it.
void releaseHeldDevice() {
    if (observed.heldDevice) {
        observed.referencesLeftAfterRun.push_back(observed.heldDevice->Release());
        observed.heldDevice = nullptr;
    }
}

// Reads what the run holds now; throws core::Exception when there is no renderer.
Holdings readHoldings() {
    engine::Renderer* renderer = theEngineSystems ? theEngineSystems->getRenderer() : nullptr;
    d3d::Device* device = d3d::Device::getInstance();
    if (!renderer || !device) {
        throw core::Exception("soak.sample needs the run's Direct3D 9 renderer");
    }
    IDirect3DDevice9* d3dDevice = device->getD3DDevice();
    if (!observed.heldDevice) {
        observed.heldDevice = d3dDevice;
        observed.heldDevice->AddRef();
    }
    Holdings h;
    h.liveTextures = engine::RenderableTexture::getLiveTextures().size();
    h.pooledTextures = engine::RenderableTexture::getFreeTemporaries().size() +
                       engine::RenderableTexture::getTemporariesInUse().size();
    h.renderableMeshes = engine::RenderableMesh::getLiveList().size();
    h.shaders = liveShaders;
    h.deviceShaders = liveDeviceShaders;
    h.countedObjects = core::refCounts.count();
    h.defaultPoolResources = device->getDeviceLostHandlers().size();
    d3dDevice->AddRef();
    // Not counting the test's own reference.
    h.deviceReferences = static_cast<int>(d3dDevice->Release()) - 1;
    h.availableTextureMemory = renderer->getAvailableTextureMemory();
    return h;
}

// soak.sample(label): records what the run holds under the label (raises without a renderer).
int soakSample(lua_State* L) {
    const char* label = luaL_checkstring(L, 1);
    catchAndRaise(L, [&] { observed.samples.push_back({observed.runsStarted, label, readHoldings()}); });
    return 0;
}

// soak.fail(message): records a failure of the script.
int soakFail(lua_State* L) {
    const char* message = luaL_checkstring(L, 1);
    catchAndRaise(L, [&] {
        observed.failures.push_back("run " + std::to_string(observed.runsStarted) + ": " + message);
    });
    return 0;
}

// Called at the start of every run, after the previous run's engine is gone.
void registerProbe(lua_State* L) {
    releaseHeldDevice();
    ++observed.runsStarted;
    testing_support::setSoakTable(L, soakSample, soakFail);
}

// The points at which the script samples, in their order.
const char* const LABELS[] = {"first", "grown", "restored", "late"};

// The game: a floor, a crate, a ball and a cone with diffuse and normal maps, one of
// them through a surface shader of its own; an ambient light, a directional light, a
// circling point light and a spot light, all but the ambient one casting shadows; each
// frame the scene drawn into a frame-sized temporary render target as well (as a game's
// own screen effect would take one), and an overlay of a translucent panel, text, that
// picture made small and an image. Every tenth frame it replaces a node
// with a mesh, a material and a texture of its own, as a game makes and drops things.
// The frame grows at frame 20 and shrinks back at frame 60. Errors go to soak.fail.
const char* const GAME_SCRIPT = R"lua(
function vec(x, y, z, w) return { x or 0, y or 0, z or 0, w or 0 } end
mat = { create = function(x, y, z, w) return { x = x, y = y, z = z, w = w } end }

local run = tonumber(sys.args().run or "1")
local FRAMES = 150
local width, height = 160, 120
local RESIZES = { [20] = { 224, 168 }, [60] = { 160, 120 } }
local SAMPLES = { [15] = "first", [40] = "grown", [80] = "restored", [FRAMES] = "late" }

local function main()
    local frame = Frame.create({ title = "soak", x = 0, y = 0, width = width, height = height, borderless = true })
    assert(EngineSystems.create({ width = width, height = height, verticalSync = false }))
    local renderer = Renderer.active()
    renderer:setClearColor({ 20, 30, 50, 255 })
    renderer:setRenderShadows(true)

    local scene = Scene.createQuadTreeScene(64, 4)
    local function material(name, diffuse, normal)
        local m = Material.create(name)
        m:setDiffuseMap(RenderableTexture.load("textures/" .. diffuse .. ".dds"))
        if normal then
            m:setNormalMap(RenderableTexture.load("textures/" .. normal .. ".dds"))
        end
        return m
    end
    local function place(mesh, withMaterial, x, y, z)
        local node = scene:createMesh(mesh)
        node:getRenderEntity():setMaterial(withMaterial)
        node:setPosition(x, y, z)
        return node
    end
    local tiles = material("tiles", "tiles", "tiles_normal")
    local stone = material("stone", "stone")
    local custom = material("custom", "stone")
    custom:setShader(RenderableShader.createSurfaceShader())

    local floorMesh = Mesh.createPlane(20, 20)
    floorMesh:computeTangentVectors()
    place(floorMesh, tiles, 0, 0, 6)
    local crateMesh = Mesh.createBox(1.5, 1.5, 1.5)
    crateMesh:computeTangentVectors()
    local crate = place(crateMesh, tiles, -1.5, 0.75, 6)
    place(Mesh.createSphere(3), stone, 1.5, 1, 5)
    place(Mesh.createCone(16), custom, 0, 0.5, 9)

    scene:createLight("ambient", { 0.1, 0.1, 0.12 })
    scene:createLight("directional", { 0.3, 0.3, 0.35 }, { 0.4, -1, 0.6 }):getRenderEntity():setCastShadow(true)
    local spot = scene:createLight("spot", { 1.5, 1.5, 1.5 }, { 0, -1, 0.3 }, 12, 0.8)
    spot:setPosition(0, 5, 4)
    spot:getRenderEntity():setCastShadow(true)
    local lamp = scene:addNode()
    local light = LightEntity.create("point")
    light:setLightColor(2, 1.6, 1.2)
    light:setLightRange(10)
    light:setCastShadow(true)
    light:setShadowMapSize(128)
    lamp:setRenderEntity(light)

    local font = Font.create("fixedsys")
    local image = Image.create(8, 8)
    for i = 0, 7 do
        image:setPixel(i, i, { 255, 200, 0, 255 })
    end
    local badge = RenderableTexture.create(image)

    local function makeCamera()
        local camera = Camera.create(1.1, height / width, 0.2, 60)
        camera:setPosition(0, 2.2, 0)
        camera:lookAt(0, 0.5, 6)
        return camera
    end
    local camera = makeCamera()

    local churned
    local function churn()
        if churned then
            scene:removeNode(churned)
        end
        local m = Material.create("churn")
        m:setDiffuseMap(RenderableTexture.create(Image.create(16, 16)))
        churned = place(Mesh.createSphere(1), m, 0, 2, 7)
    end

    local frames = 0
    local function draw()
        renderer:beginRender()
        local copy = RenderBuffer.getTemporary(width, height)
        renderer:renderScene(scene, camera, copy)
        renderer:renderScene(scene, camera)
        ImmediateMode.beginDraw()
        ImmediateMode.setBlendMode("Translucent")
        ImmediateMode.fillRect(4, 4, 100, 18, { 0, 0, 0, 150 })
        ImmediateMode.drawText(string.format("run %d frame %d", run, frames), 8, 6, font, { 255, 255, 255, 255 })
        ImmediateMode.drawImage(copy, width - 68, height - 52, 0, 0, width, height, 64, 48, { 255, 255, 255, 255 })
        ImmediateMode.drawImage(badge, width - 12, 4)
        ImmediateMode.endDraw()
        renderer:endRender()
    end

    local function step()
        frames = frames + 1
        for _ in function() return frame:pollEvents() end do
        end
        local t = frames / 30
        lamp:setPosition(2.5 * math.cos(t), 2.5, 6 + 2.5 * math.sin(t))
        crate:setRotation(0, t, 0)
        if frames % 10 == 0 then
            churn()
        end
        local size = RESIZES[frames]
        if size then
            width, height = size[1], size[2]
            renderer:resizeRenderBuffers(width, height)
            renderer:setViewport(0, 0, width, height)
            camera = makeCamera()
        end
        draw()
        if SAMPLES[frames] then
            -- What nothing refers to any more is collected first: only what is kept counts.
            collectgarbage("collect")
            collectgarbage("collect")
            soak.sample(SAMPLES[frames])
        end
        if frames == FRAMES then
            if run == 1 then
                sys.restart({ run = "2" })
            else
                sys.exit()
            end
        end
    end

    sys.displayFunc(guarded(step))
end

guarded(main)()
)lua";

// Writes the game into a folder: its script, its textures and the renderer's shader
// files (whose compiled-shader cache the first run writes beside them and the second reads).
void writeGame(const testing_support::TempDir& game) {
    game.write("init.lua", std::string(testing_support::SOAK_GUARD_LUA) + GAME_SCRIPT);
    core::createPath((game / "textures").c_str());
    using testing_support::DdsHeaderFields;
    const std::string texture = testing_support::ddsFile(DdsHeaderFields().size(64, 64).levels(7),
                                                         testing_support::dxt1Levels(64, 7));
    for (const char* name : {"tiles", "tiles_normal", "stone"}) {
        game.write(std::string("textures/") + name + ".dds", texture);
    }
    core::Array<core::String> shaders;
    core::findFiles(ZORVA_SOURCE_DIR "/shaders/d3d9", "*.hlsl", shaders, false);
    for (const core::String& shader : shaders) {
        core::copyFile(shader.c_str(), (game / "shaders/d3d9/" + core::stripPath(shader.c_str()).c_str()).c_str());
    }
}

const Sample* findSample(int run, const char* label) {
    for (const Sample& sample : observed.samples) {
        if (sample.run == run && sample.label == label) {
            return &sample;
        }
    }
    return nullptr;
}

// Expects no count of later to be above that of earlier; with withDevice also the
// device's counts, and no less available texture memory.
void expectNoGrowth(const Sample& earlier, const Sample& later, bool withDevice) {
    const std::string where = "run " + std::to_string(later.run) + " at '" + later.label + "' against run " +
                              std::to_string(earlier.run) + " at '" + earlier.label + "'";
    for (const Count& count : COUNTS) {
        if (withDevice || !count.ofDevice) {
            EXPECT_LE(later.holdings.*count.field, earlier.holdings.*count.field) << count.name << ", " << where;
        }
    }
    if (withDevice) {
        EXPECT_GE(later.holdings.availableTextureMemory, earlier.holdings.availableTextureMemory)
            << "available texture memory, " << where;
    }
}

void printSamples() {
    printf("%-4s %-9s", "run", "point");
    for (const Count& count : COUNTS) {
        printf(" %s |", count.name);
    }
    printf(" texture memory\n");
    for (const Sample& sample : observed.samples) {
        printf("%-4d %-9s", sample.run, sample.label.c_str());
        for (const Count& count : COUNTS) {
            printf(" %*d |", static_cast<int>(strlen(count.name)), sample.holdings.*count.field);
        }
        printf(" %u\n", sample.holdings.availableTextureMemory);
    }
    fflush(stdout);
}

} // namespace

TEST(Soak, AScriptRunOnDirect3D9HoldsNoMoreAfterFramesResizesAndARestart) {
    if (!engine::Renderer::hasBackEnd(engine::RENDER_ENGINE_D3D9)) {
        engine::registerRendererD3D9();
    }
    addScriptRegistrar(registerProbe);
    testing_support::TempDir game;
    writeGame(game);

    // The renderer unloads the Direct3D library when it goes; the test keeps it loaded
    // while it holds a device of it.
    HMODULE library = LoadLibraryA("d3d9.dll");
    const core::String previous = core::getCurrentDirectory();
    core::setCurrentDirectory(game.path().c_str());
    const int64_t start = core::getPerformanceCounter();
    {
        Application application;
        application.run();
    }
    const double seconds = core::ticksToSeconds(core::getPerformanceCounter() - start);
    core::setCurrentDirectory(previous.c_str());
    releaseHeldDevice();
    FreeLibrary(library);
    printf("the two runs took %.1f s\n", seconds);
    printSamples();

    EXPECT_TRUE(observed.failures.empty()) << observed.failures.front();
    ASSERT_EQ(observed.runsStarted, 2);
    for (int run : {1, 2}) {
        for (const char* label : LABELS) {
            ASSERT_TRUE(findSample(run, label)) << "run " << run << " did not reach '" << label << "'";
        }
    }
    // The probe sees what it measures: the engine's resources, and the device's memory
    // going to the larger buffers.
    const Sample& first = *findSample(1, "first");
    EXPECT_GE(first.holdings.liveTextures, 5);  // three loaded, two of images, the font's
    EXPECT_GE(first.holdings.pooledTextures, 1);
    EXPECT_GT(first.holdings.shaders, 0);
    EXPECT_GT(first.holdings.deviceShaders, 0);
    EXPECT_GT(first.holdings.defaultPoolResources, 0);
    EXPECT_GT(first.holdings.deviceReferences, 0);
    EXPECT_LT(findSample(1, "grown")->holdings.availableTextureMemory, first.holdings.availableTextureMemory);

    // Within a run nothing grows: what the engine holds from the first sample on, what
    // the device holds once the first resize has made the swap chain. Shrinking gives
    // back the memory that growing took. In the second run, wherever the first one
    // sampled, nothing is held that was not held then.
    for (int run : {1, 2}) {
        const Sample& first = *findSample(run, "first");
        const Sample& grown = *findSample(run, "grown");
        const Sample& restored = *findSample(run, "restored");
        const Sample& late = *findSample(run, "late");
        for (const Sample* later : {&grown, &restored, &late}) {
            expectNoGrowth(first, *later, false);
        }
        expectNoGrowth(grown, restored, true);
        expectNoGrowth(restored, late, true);
        EXPECT_GT(restored.holdings.availableTextureMemory, grown.holdings.availableTextureMemory) << "run " << run;
    }
    for (const char* label : LABELS) {
        expectNoGrowth(*findSample(1, label), *findSample(2, label), true);
    }
    // Each run's device went with the run: the test's reference was the last.
    EXPECT_EQ(observed.referencesLeftAfterRun, (std::vector<unsigned long>{0, 0}));
}
