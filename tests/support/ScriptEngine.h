#pragma once

#include "support/RecordingRenderer.h"
#include "support/ScriptRunState.h"

#include "host/Application.h"
#include "host/LuaObject.h"

#include "engine/AssetProcessor.h"
#include "engine/AudioEngine.h"
#include "engine/EngineSystems.h"
#include "engine/PhysicsEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// A script run whose engine can be made as EngineSystems.create makes it, but without
// the main Frame's window (the recording renderer draws into none), so that the cases
// show no window. The run's end destroys the engine, as the host's does.
class ScriptEngineTest : public testing::Test {
protected:
    void TearDown() override {
        run.end();
        for (const char* extension : {"fbx", "obj", "lwo"}) {
            engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_MODEL, extension);
        }
        engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_ANIMATION, "fbx");
    }

    // Makes the run's engine with the given physics and audio engines.
    void startEngine(int physicsEngine = engine::PHYSICS_ENGINE_NULL, int audioEngine = engine::AUDIO_ENGINE_NULL) {
        engine::RendererConfig config;
        theEngineSystems = new engine::EngineSystems(config, physicsEngine, audioEngine);
    }
    // Runs code that must succeed.
    void ok(const std::string& code) { ASSERT_EQ(run.run(code), "ok") << code; }
    // Returns the object behind the handle of class T in a global (null once disposed).
    template <typename T> T* global(const char* name) {
        lua_getglobal(run.L, name);
        // Read without the class check, which raises outside a protected call.
        const ScriptHandle* handle = static_cast<const ScriptHandle*>(lua_touserdata(run.L, -1));
        lua_pop(run.L, 1);
        return handle ? static_cast<T*>(handle->object) : nullptr;
    }

    RecordingRendererFactory factory;
    ScriptRunState run;
};

} // namespace testing_support
