#include "EngineSystems.h"

#include "Animation.h"
#include "Model.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"

namespace engine {

namespace {

// Returns whether a search path equal to path is present.
bool hasSearchPath(const char* path) {
    for (const core::String& present : core::searchPaths()) {
        if (present == path) {
            return true;
        }
    }
    return false;
}

// Returns the script name of a render engine, or null for a number without one.
const char* renderEngineName(int renderEngine) {
    switch (renderEngine) {
    case RENDER_ENGINE_D3D9:
        return "d3d9";
    case RENDER_ENGINE_GLES2:
        return "gles2";
    case RENDER_ENGINE_OPENGL:
        return "opengl";
    default:
        return nullptr;
    }
}

} // namespace

EngineSystems::EngineSystems(const RendererConfig& config, int physicsEngine, int audioEngine) {
    if (physicsEngine >= 0) {
        m_physics = createPhysicsEngine(physicsEngine);
    }
    if (audioEngine >= 0) {
        m_audio = createAudioEngine(audioEngine);
    }
    const char* searchPath = config.altShaderPath.c_str();
    const bool addsSearchPath = !config.altShaderPath.isEmpty() && !hasSearchPath(searchPath);
    if (addsSearchPath) {
        core::addSearchPath(searchPath);
    }
    try {
        m_renderer = Renderer::create(config.renderEngine);
        if (!m_renderer) {
            // The factory makes nothing for "gles2" and unknown numbers, and a renderer
            // that does not exist cannot be initialised.
            if (const char* name = renderEngineName(config.renderEngine)) {
                throw core::Exception("render engine \"%s\" makes no renderer", name);
            }
            throw core::Exception("render engine %d makes no renderer", config.renderEngine);
        }
        m_renderer->init(config);
        registerAssetProcessor(AssetProcessor::ASSET_MODEL, "fbx", new ModelAssetProcessor);
        registerAssetProcessor(AssetProcessor::ASSET_MODEL, "obj", new ModelAssetProcessor);
        registerAssetProcessor(AssetProcessor::ASSET_MODEL, "lwo", new ModelAssetProcessor);
        registerAssetProcessor(AssetProcessor::ASSET_ANIMATION, "fbx", new AnimationAssetProcessor);
    } catch (...) {
        // The engines made so far go with the members, in the order audio, physics,
        // renderer; the search path is the one thing outside them.
        if (addsSearchPath) {
            core::removeSearchPath(searchPath);
        }
        throw;
    }
}

EngineSystems::~EngineSystems() {
    m_audio.release();
    m_physics.release();
    m_renderer.release();
}

} // namespace engine
