#pragma once

// The engine of a script run made without a window, for the script classes that reach
// the renderer: its renderer records what it is asked and makes resources that behave
// as a back end's do where the classes can tell (renderables keep their mesh's bounds,
// materials and, when asked, a copy of the mesh of their own; textures that refuse to
// be saved; shaders that refuse a file named "broken.fx"; a Graphics instance that says
// what it was given). Tests drive the classes through Lua in that run.
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"
#include "support/ScriptRunState.h"

#include "bindings/EngineHandles.h"

#include "host/Application.h"

#include "engine/AssetProcessor.h"
#include "engine/EngineSystems.h"
#include "engine/Material.h"

#include "core/src/Exception.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// A renderable that keeps what a back end keeps of its mesh: its bounds, its segments'
// materials and, when asked, a copy of it that it owns outright, as the back ends do.
// (Defined apart, so that this header does not bring the mesh's declarations into the
// files that include the immediate mode's.)
class KeepingRenderableMesh : public TestRenderableMesh {
public:
    KeepingRenderableMesh();
    ~KeepingRenderableMesh() override;
    void init(engine::Mesh* mesh, bool keepSource) override;
    engine::Mesh* getSourceData() override { return source.get(); }

    core::ScopedPtr<engine::Mesh> source;
};

// A texture whose save fails and whose reloads are counted.
class ScriptTexture : public TestTexture {
public:
    ScriptTexture(int w = 0, int h = 0) : TestTexture(w, h) {}
    void save(const char* fileName) override { throw core::Exception("cannot write %s", fileName); }
    void reload() override { ++reloads; }

    int reloads = 0;
};

// A shader that fails to build from "broken.fx"; instances() counts the live ones.
class ScriptShader : public TestShader {
public:
    ScriptShader() { ++instances(); }
    ~ScriptShader() override { --instances(); }
    void initSurfaceShader(const char* surface, const char* geometry, const char* material, const char* unlit,
                           const char* shadow) override {
        if (surface && std::string(surface) == "broken.fx") {
            throw core::Exception("shader %s failed to compile", surface);
        }
        TestShader::initSurfaceShader(surface, geometry, material, unlit, shadow);
        for (const char* name : {geometry, material, unlit, shadow}) {
            files.push_back(name ? name : "(default)");
        }
    }
    static int& instances() {
        static int count = 0;
        return count;
    }
};

// A Graphics instance that says what each call was given: textures by their size.
class DescribingGraphics : public engine::Graphics {
public:
    void setRenderTarget(engine::RenderableTexture* target) override { calls.push_back("target " + describe(target)); }
    void setMaterial(engine::Material* material) override {
        calls.push_back(std::string("material ") + (material ? material->getName().c_str() : "none"));
    }
    void clear(const engine::Color& c) override {
        calls.push_back("clear " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) +
                        " " + std::to_string(c.a));
    }
    void drawRect() override { calls.push_back("drawRect"); }
    void blit(engine::RenderableTexture* source, engine::RenderableTexture* destination,
              engine::Material* material) override {
        calls.push_back("blit " + describe(source) + " to " + describe(destination) + " with " +
                        (material ? material->getName().c_str() : "copy"));
    }

    std::vector<std::string> calls;

private:
    static std::string describe(engine::RenderableTexture* texture) {
        return texture ? std::to_string(texture->getWidth()) + "x" + std::to_string(texture->getHeight())
                       : "back buffer";
    }
};

class ScriptRenderer : public RecordingRenderer {
public:
    ScriptRenderer() : RecordingRenderer("script") {}
    void init(const engine::RendererConfig& c) override {
        RecordingRenderer::init(c);
        setGraphics(&describing);
    }
    engine::RenderableMesh* createRenderableMesh() override {
        calls.push_back("createRenderableMesh");
        return new KeepingRenderableMesh;
    }
    engine::RenderableTexture* createRenderableTexture() override {
        calls.push_back("createRenderableTexture");
        return new ScriptTexture;
    }
    engine::RenderableShader* createRenderableShader() override {
        calls.push_back("createRenderableShader");
        return new ScriptShader;
    }
    engine::RenderableTexture* createRenderTarget(int width, int height) override {
        calls.push_back("createRenderTarget " + std::to_string(width) + "x" + std::to_string(height));
        return new ScriptTexture(width, height);
    }
    static engine::Renderer* make() { return new ScriptRenderer; }

    DescribingGraphics describing;
};

// Takes back what a script run's engine with a ScriptRenderer leaves registered once it
// has gone: the ScriptRenderer as the Direct3D 9 back end, the "dds" texture mapping, and
// the model and animation processors that the engine registers.
inline void unregisterScriptEngine() {
    engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, nullptr);
    engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "dds");
    for (const char* extension : {"fbx", "obj", "lwo"}) {
        engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_MODEL, extension);
    }
    engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_ANIMATION, "fbx");
}

// Defines the globals that calls take as table arguments: BOX, SPHERE and RAY (shapes
// about the origin, as queries take them) and M3, M43 and M4 (a rotation, an affine and a
// projection matrix, as the scripts' mat.create makes them).
const char* const SHAPES_AND_MATRICES =
    "BOX = {pos = {0, 0, 0}, hsize = {5, 5, 5}} "
    "SPHERE = {pos = {0, 0, 0}, radius = 5} "
    "RAY = {pos = {0, 0, -10}, dir = {0, 0, 1}} "
    "M3 = {x = {0, 1, 0}, y = {-1, 0, 0}, z = {0, 0, 1}} "
    "M43 = {x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {4, 5, 6}} "
    "M4 = {x = {1, 0, 0, 0}, y = {0, 1, 0, 0}, z = {0, 0, 1, 1}, w = {0, 0, -1, 0}}";

// A script run whose engine (null physics, silent audio) draws through a ScriptRenderer,
// with the files of files as the only mounted file system and DDS files read through
// the name-only "dds" mapping.
class EngineScript : public testing::Test {
protected:
    EngineScript() {
        engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, ScriptRenderer::make);
        mounts.only({&files});
        engine::RendererConfig config;
        config.width = 64;
        config.height = 48;
        theEngineSystems = new engine::EngineSystems(config, 0, 0);
        engine::registerAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "dds", "dds");
    }
    ~EngineScript() override {
        run.end();
        unregisterScriptEngine();
    }

    void ok(const std::string& code) { ASSERT_EQ(run.run(code), "ok") << code; }
    ScriptRenderer* renderer() { return static_cast<ScriptRenderer*>(theEngineSystems->getRenderer()); }
    // Returns how many times the renderer was asked for a call: the call itself, or (given
    // only its name) the call with any arguments.
    long callsOf(const std::string& call) {
        long count = 0;
        for (const std::string& asked : renderer()->calls) {
            count += asked == call || asked.compare(0, call.size() + 1, call + " ") == 0 ? 1 : 0;
        }
        return count;
    }
    // Returns the object behind the handle in a global.
    template <typename T> T* global(const char* name) {
        lua_getglobal(run.L, name);
        T* object = toObject<T>(run.L, -1);
        lua_pop(run.L, 1);
        return object;
    }

    MemoryFileSystem files;
    MountScope mounts;
    ScriptRunState run;
};

} // namespace testing_support
