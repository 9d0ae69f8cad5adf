#pragma once

#include "AudioEngine.h"
#include "PhysicsEngine.h"
#include "Renderer.h"

#include "core/src/Ref.h"

namespace engine {

// The asset pipeline targets by number (script name "gles2").
enum AssetPipelineTarget {
    ASSET_PIPELINE_GLES2 = 0,
};

// The engine of one script run: it makes the physics engine, the audio engine and the
// renderer, in that order, and registers the model and animation converters. It owns
// the three engines through counted handles and lets them go in the order audio,
// physics, renderer, also when its construction fails part way.
class EngineSystems {
public:
    // Makes the physics engine (unless physicsEngine is negative), the audio engine
    // (unless audioEngine is negative), adds config.altShaderPath to the search paths,
    // makes and initialises the renderer of config.renderEngine and registers the
    // converters. Throws what the engines throw, and core::Exception "render engine
    // \"%s\" makes no renderer" for a render engine without a renderer of its own;
    // whatever was made by then is released and the search path it added removed.
    EngineSystems(const RendererConfig& config, int physicsEngine, int audioEngine);
    // Releases the audio engine, then the physics engine, then the renderer.
    ~EngineSystems();
    EngineSystems(const EngineSystems&) = delete;
    EngineSystems& operator=(const EngineSystems&) = delete;

    // Registers the texture converter of a target for "tga" sources in place of the
    // renderer's (ASSET_PIPELINE_GLES2); any other number does nothing.
    void configureAssetPipeline(int target);

    // Return the engines, or null for one that was not made.
    Renderer* getRenderer() const { return m_renderer.get(); }
    PhysicsEngine* getPhysicsEngine() const { return m_physics.get(); }
    AudioEngine* getAudioEngine() const { return m_audio.get(); }

private:
    // Declared in this order, so that members made before a failure are destroyed in
    // the order audio, physics, renderer.
    core::Ref<Renderer> m_renderer;
    core::Ref<PhysicsEngine> m_physics;
    core::Ref<AudioEngine> m_audio;
};

} // namespace engine
