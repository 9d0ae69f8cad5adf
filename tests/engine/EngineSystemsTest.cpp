/*
 * Checks how EngineSystems builds, exposes and releases the physics, audio and render engines,
 * also when a step fails part of the way. Test doubles registered as the D3D9 and XAudio2 back
 * ends write a line to a shared log when they are destroyed, saying which other engines still
 * exist, and the tests compare that log to prove the release order. After each run the fixture
 * looks for leftover engines, reference counts and search paths. Asset converters are left
 * registered on purpose, so the fixture removes them by hand.
 */
#include "support/ExceptionMessage.h"
#include "support/RecordingRenderer.h"

#include "engine/AssetProcessor.h"
#include "engine/AudioEngineNull.h"
#include "engine/EngineSystems.h"
#include "engine/PhysicsEngine.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::AssetProcessor;
using engine::AudioEngine;
using engine::EngineSystems;
using engine::PhysicsEngine;
using engine::Renderer;
using engine::RendererConfig;
using testing_support::messageOf;
using testing_support::RecordingRenderer;

namespace {

// What each engine saw of the others when it was destroyed, oldest first.
std::vector<std::string>& teardown() {
    // A function-local static is made on first use, so the log exists whenever a destructor writes
    // to it.
    static std::vector<std::string> log;
    return log;
}

// Gives "physics+" for an engine that exists and "physics-" for one that is gone.
std::string alive(const char* what, bool present) { return std::string(what) + (present ? "+" : "-"); }

// A recording renderer that notes which other engines still exist when it goes, and
// whose init can be made to fail.
class OrderRenderer : public RecordingRenderer {
public:
    ~OrderRenderer() override {
        teardown().push_back("renderer " + alive("physics", PhysicsEngine::getCurrent() != nullptr) + " " +
                             alive("audio", AudioEngine::getCurrent() != nullptr));
    }
    void init(const RendererConfig& config) override {
        // The base class runs first, so a failure comes from a renderer that already exists and
        // has recorded its call. Releasing it is then up to the code that made it.
        RecordingRenderer::init(config);
        if (failInit) {
            throw core::Exception("no device for %dx%d", config.width, config.height);
        }
    }
    static Renderer* make() { return new OrderRenderer; }
    // Static because the renderer is created inside EngineSystems, through a factory without
    // arguments, and a test has no object to set it on before init runs.
    static bool failInit;
};
bool OrderRenderer::failInit = false;

// A silent audio engine in the slot of a registered back end, noting the same.
class OrderAudio : public engine::AudioEngineNull {
public:
    ~OrderAudio() override {
        teardown().push_back("audio " + alive("physics", PhysicsEngine::getCurrent() != nullptr) + " " +
                             alive("renderer", Renderer::getActive() != nullptr));
    }
    static AudioEngine* make() { return new OrderAudio; }
};

const char* const MODEL_SOURCES[] = {"fbx", "obj", "lwo"};

class EngineSystemsTest : public testing::Test {
protected:
    void SetUp() override {
        teardown().clear();
        OrderRenderer::failInit = false;
        // This slot is the one a default RendererConfig asks for, so tests that leave renderEngine
        // alone get an OrderRenderer.
        Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, OrderRenderer::make);
        AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, OrderAudio::make);
        // Taken before a test makes any engine, as the level that the count must come back to.
        refsBefore = core::refCounts.count();
    }
    void TearDown() override {
        Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, nullptr);
        AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, nullptr);
        // Converters and the search path live in global registries beyond EngineSystems, so they
        // would leak into later tests. This also runs after tests that registered none.
        for (const char* extension : MODEL_SOURCES) {
            engine::unregisterAssetProcessor(AssetProcessor::ASSET_MODEL, extension);
        }
        engine::unregisterAssetProcessor(AssetProcessor::ASSET_ANIMATION, "fbx");
        core::removeSearchPath("extra/shaders");
    }

    // Checks that nothing of an engine is left anywhere.
    void expectNothingLeft() {
        EXPECT_EQ(PhysicsEngine::getCurrent(), nullptr);
        EXPECT_EQ(AudioEngine::getCurrent(), nullptr);
        EXPECT_EQ(Renderer::getActive(), nullptr);
        // The registered converters hold counts of their own, and outlive the engine.
        int converters = 0;
        for (int type = 0; type < AssetProcessor::ASSET_TYPE_COUNT; ++type) {
            converters += engine::getAssetProcessors(static_cast<AssetProcessor::AssetType>(type)).size();
        }
        // Each registered converter accounts for one count, which is taken off before comparing. A
        // remaining difference means that an engine, or something it held, was not released.
        EXPECT_EQ(core::refCounts.count() - converters, refsBefore);
        // For this reason the check does not suit a test whose shader path stays on after success.
        EXPECT_TRUE(core::searchPaths().isEmpty());
    }

    int refsBefore = 0;
};

} // namespace

TEST_F(EngineSystemsTest, MakesTheNullPhysicsTheSilentAudioAndAnInitialisedRenderer) {
    RendererConfig config;
    config.width = 800;
    config.height = 600;
    {
        // The inner block ends the life of the engines before the check for leftovers.
        EngineSystems systems(config, engine::PHYSICS_ENGINE_NULL, engine::AUDIO_ENGINE_NULL);
        ASSERT_NE(systems.getPhysicsEngine(), nullptr);
        ASSERT_NE(systems.getAudioEngine(), nullptr);
        EXPECT_EQ(PhysicsEngine::getCurrent(), systems.getPhysicsEngine());
        EXPECT_EQ(AudioEngine::getCurrent(), systems.getAudioEngine());
        EXPECT_NE(dynamic_cast<engine::AudioEngineNull*>(systems.getAudioEngine()), nullptr);

        auto* renderer = dynamic_cast<OrderRenderer*>(systems.getRenderer());
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(Renderer::getActive(), renderer);
        // Comparing the whole list shows that init was called once and that construction made no
        // other recorded call.
        EXPECT_EQ(renderer->calls, std::vector<std::string>{"init"});
        EXPECT_EQ(renderer->config.width, 800);
        EXPECT_EQ(renderer->config.height, 600);
        EXPECT_EQ(renderer->getViewport().width, 800);

        // The engines are held through counted handles: one count each.
        for (void* engineObject : {static_cast<void*>(renderer), static_cast<void*>(systems.getPhysicsEngine()),
                                   static_cast<void*>(systems.getAudioEngine())}) {
            // Counts are looked up by the object's address. Fatal, because the result is
            // dereferenced on the next line.
            ASSERT_NE(core::refCounts.find(engineObject), nullptr);
            EXPECT_EQ(*core::refCounts.find(engineObject), 1);
        }

        for (const char* extension : MODEL_SOURCES) {
            const std::string source = std::string("models/a.") + extension;
            AssetProcessor* processor = AssetProcessor::find(AssetProcessor::ASSET_MODEL, source.c_str());
            EXPECT_STREQ(processor->getNativeFileExtension().c_str(), "model") << extension;
        }
        EXPECT_STREQ(AssetProcessor::find(AssetProcessor::ASSET_ANIMATION, "a.fbx")->getNativeFileExtension().c_str(),
                     "animation");
        // Converters are found by type and extension together: "obj" is registered for models, but
        // that does not make it an animation source.
        EXPECT_EQ(messageOf([] { AssetProcessor::find(AssetProcessor::ASSET_ANIMATION, "a.obj"); }),
                  "Could not find asset processor for file: a.obj");
    }
    expectNothingLeft();
    // The converters outlive the engine.
    EXPECT_STREQ(AssetProcessor::find(AssetProcessor::ASSET_MODEL, "a.obj")->getNativeFileExtension().c_str(), "model");
}

TEST_F(EngineSystemsTest, ReleasesAudioThenPhysicsThenTheRenderer) {
    {
        EngineSystems systems(RendererConfig(), engine::PHYSICS_ENGINE_NULL, engine::AUDIO_ENGINE_XAUDIO2);
    }
    // The null physics engine writes no line of its own. Its place follows from the other two:
    // still there when the audio goes, gone when the renderer does.
    EXPECT_EQ(teardown(), (std::vector<std::string>{"audio physics+ renderer+", "renderer physics- audio-"}));
    expectNothingLeft();
}

TEST_F(EngineSystemsTest, NegativeNumbersSkipAnEngine) {
    struct Case { int physics; int audio; bool hasPhysics; bool hasAudio; };
    // Number 0 selects the null engine, which is a real object, while -1 leaves the pointer null.
    // There is no such choice for the renderer, which is made in each case.
    const Case cases[] = {{-1, 0, false, true}, {0, -1, true, false}, {-1, -1, false, false}};
    for (const Case& c : cases) {
        {
            EngineSystems systems(RendererConfig(), c.physics, c.audio);
            EXPECT_EQ(systems.getPhysicsEngine() != nullptr, c.hasPhysics) << c.physics << " " << c.audio;
            EXPECT_EQ(systems.getAudioEngine() != nullptr, c.hasAudio) << c.physics << " " << c.audio;
            EXPECT_NE(systems.getRenderer(), nullptr);
        }
        expectNothingLeft();
    }
}

TEST_F(EngineSystemsTest, AFailedStepReleasesEverythingMadeBeforeIt) {
    struct Case {
        const char* label;
        int renderEngine;
        int physics;
        int audio;
        bool failInit;
        const char* message;
        // The log expected after the failure. In the gles2 case audio and physics existed but no
        // renderer did, so the audio line says "renderer-". When init fails the renderer was
        // already made, so it leaves a line too. The null engines leave none.
        std::vector<std::string> teardown;
    };
    const Case cases[] = {
        {"physx", engine::RENDER_ENGINE_D3D9, engine::PHYSICS_ENGINE_PHYSX, 0, false, "Invalid physics engine", {}},
        {"fmod", engine::RENDER_ENGINE_D3D9, 0, engine::AUDIO_ENGINE_FMOD, false, "Invalid audio engine", {}},
        {"openal", engine::RENDER_ENGINE_D3D9, 0, engine::AUDIO_ENGINE_OPENAL, false, "Invalid audio engine", {}},
        {"gles2", engine::RENDER_ENGINE_GLES2, 0, engine::AUDIO_ENGINE_XAUDIO2, false,
         "render engine \"gles2\" makes no renderer", {"audio physics+ renderer-"}},
        {"unknown number", 7, 0, 0, false, "render engine 7 makes no renderer", {}},
        {"opengl not built", engine::RENDER_ENGINE_OPENGL, 0, 0, false,
         "render engine \"opengl\" is not available", {}},
        {"init fails", engine::RENDER_ENGINE_D3D9, 0, engine::AUDIO_ENGINE_XAUDIO2, true, "no device for 1280x720",
         {"audio physics+ renderer+", "renderer physics- audio-"}},
    };
    for (const Case& c : cases) {
        teardown().clear();
        OrderRenderer::failInit = c.failInit;
        RendererConfig config;
        config.renderEngine = c.renderEngine;
        // Set in every case, so that the check for leftovers also shows that a failed construction
        // takes its search path away again.
        config.altShaderPath = "extra/shaders";
        // When a constructor throws, the object's own destructor does not run. What was made so
        // far must be released by the members already built or by the constructor itself.
        EXPECT_EQ(messageOf([&] { EngineSystems systems(config, c.physics, c.audio); }), c.message) << c.label;
        EXPECT_EQ(teardown(), c.teardown) << c.label;
        expectNothingLeft();
        // After a failure not even the model converters remain, unlike after a successful run.
        EXPECT_TRUE(engine::getAssetProcessors(AssetProcessor::ASSET_MODEL).isEmpty()) << c.label;
    }
}

TEST_F(EngineSystemsTest, TheShaderPathIsAddedOnceAndAPathThatWasThereStays) {
    RendererConfig config;
    config.altShaderPath = "extra/shaders";
    {
        EngineSystems systems(config, 0, 0);
        ASSERT_EQ(core::searchPaths().size(), 1);
        EXPECT_STREQ(core::searchPaths()[0].c_str(), "extra/shaders");
    }
    // Search paths carry over into later runs.
    EXPECT_EQ(core::searchPaths().size(), 1);

    // The path is still present from the run above. A failed construction may take back only a
    // path that it added itself, otherwise it would remove one that others rely on.
    OrderRenderer::failInit = true;
    EXPECT_EQ(messageOf([&] { EngineSystems systems(config, 0, 0); }), "no device for 1280x720");
    EXPECT_EQ(core::searchPaths().size(), 1);  // present before, so not taken away
}
