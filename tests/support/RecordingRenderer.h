#pragma once

#include "engine/Camera.h"
#include "engine/DdsFile.h"
#include "engine/Graphics.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/RenderEntity.h"
#include "engine/RenderWindow.h"
#include "engine/RenderableMesh.h"
#include "engine/RenderableShader.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Image.h"
#include "core/src/Ref.h"

#include <memory>
#include <string>
#include <vector>

// A renderer for tests: it draws nothing, records every call it is given and what it
// is asked to make, and makes simple resources, so that engine code runs without a GPU.

namespace testing_support {

// A renderable mesh with a fixed bounding box and one material per segment.
class TestRenderableMesh : public engine::RenderableMesh {
public:
    explicit TestRenderableMesh(const core::Aabb& bounds = core::Aabb(), int segments = 0) : box(bounds) {
        for (int i = 0; i < segments; ++i) {
            materials.append(core::Ref<engine::Material>(new engine::Material(("segment" + std::to_string(i)).c_str())));
        }
    }
    void init(engine::Mesh*, bool) override { ++initCount; }
    engine::Mesh* getSourceData() override { return nullptr; }
    core::Aabb getBoundingBox() override { return box; }
    core::Array<core::Ref<engine::Material>> getMaterials() override { return materials; }

    core::Aabb box;
    core::Array<core::Ref<engine::Material>> materials;
    int initCount = 0;
};

// A texture of a given size. It loads as every back end does (the asset pipeline, the
// DDS file, the level-skip rule) and keeps the bytes of the levels it kept; from an
// image it takes the image's size. instances() counts the test textures that exist.
class TestTexture : public engine::RenderableTexture {
public:
    TestTexture(int w = 0, int h = 0) : width(w), height(h) { ++instances(); }
    ~TestTexture() override { --instances(); }
    void initFromImage(const core::Image& image) override {
        width = image.getWidth();
        height = image.getHeight();
        firstLevel = 0;
        levels.clear();
        pixels = image;
    }
    void loadFromFile(const char* fileName, int skipLevels, bool srgb) override {
        loadedFrom = fileName;
        std::unique_ptr<engine::DdsFile> file = openNativeFile(fileName);
        const LevelRange range = chooseLevels(*file, skipLevels);
        std::vector<std::string> kept;
        for (int i = 0; i < range.count; ++i) {
            std::string bytes(static_cast<size_t>(file->getLevelSize(range.first + i)), '\0');
            file->readLevel(range.first + i, &bytes[0]);
            kept.push_back(bytes);
        }
        width = range.width;
        height = range.height;
        firstLevel = range.first;
        levels = kept;
        loadedSkipLevels = skipLevels;
        loadedSrgb = srgb;
    }
    void reload() override {}
    void save(const char*) override {}
    int getWidth() override { return width; }
    int getHeight() override { return height; }

    // Returns the number of test textures that exist.
    static int& instances() {
        static int count = 0;
        return count;
    }

    int width;
    int height;
    std::string loadedFrom;
    int loadedSkipLevels = 0;
    bool loadedSrgb = false;
    int firstLevel = 0;
    std::vector<std::string> levels;
    // The image the texture was last made from.
    core::Image pixels;
};

// A shader that keeps the file names it was built from.
class TestShader : public engine::RenderableShader {
public:
    void initSurfaceShader(const char* surface, const char*, const char*, const char*, const char*) override {
        files.push_back(surface ? surface : "(default)");
    }
    void initPostProcessShader(const char* name) override { files.push_back(name); }

    std::vector<std::string> files;
};

// A render window that is nothing but itself.
class TestRenderWindow : public engine::RenderWindow {};

// A Graphics instance that records its calls.
class TestGraphics : public engine::Graphics {
public:
    void setRenderTarget(engine::RenderableTexture*) override { calls.push_back("setRenderTarget"); }
    void setMaterial(engine::Material*) override { calls.push_back("setMaterial"); }
    void clear(const engine::Color&) override { calls.push_back("clear"); }
    void drawRect() override { calls.push_back("drawRect"); }
    void blit(engine::RenderableTexture*, engine::RenderableTexture*, engine::Material*) override {
        calls.push_back("blit");
    }

    std::vector<std::string> calls;
};

// The recording renderer. renderScene "draws" by gathering the nodes whose visible
// entities the camera's frustum reaches, as a back end's render visitor would.
class RecordingRenderer : public engine::Renderer {
public:
    explicit RecordingRenderer(const std::string& rendererName = "renderer") : name(rendererName) {}
    // Notes in destructions() whether the renderer was in charge of the shared frame
    // state when it went, which is when a back end releases that state.
    ~RecordingRenderer() override {
        destructions().push_back(name + (ownsSharedState() ? " in charge" : " not in charge"));
        // As a back end does: the pool of temporaries goes with the renderer in charge.
        if (ownsSharedState()) {
            engine::RenderableTexture::clearTemporaries();
        }
    }

    // Returns a new recording renderer (a back-end factory).
    static engine::Renderer* make() { return new RecordingRenderer("made"); }
    // Returns the log of destructions, oldest first.
    static std::vector<std::string>& destructions() {
        static std::vector<std::string> log;
        return log;
    }
    // Returns whether this renderer is in charge of the shared frame state.
    bool inCharge() const { return ownsSharedState(); }

    void init(const engine::RendererConfig& c) override {
        calls.push_back("init");
        config = c;
        setViewport(0, 0, c.width, c.height);
        setGraphics(&graphics);
    }
    void getRendererInfo(engine::RendererInfo& info) override {
        calls.push_back("getRendererInfo");
        info.vendor = "tests";
        info.renderer = name.c_str();
    }
    void resizeRenderBuffers(int width, int height) override {
        calls.push_back("resizeRenderBuffers " + std::to_string(width) + "x" + std::to_string(height));
        // As the back ends do.
        engine::RenderableTexture::retireTemporaries();
    }
    bool isReadyToRender() override {
        calls.push_back("isReadyToRender");
        return true;
    }
    void setRenderWindow(engine::RenderWindow*) override { calls.push_back("setRenderWindow"); }
    void beginRender() override { calls.push_back("beginRender"); }
    void renderScene(engine::Scene* scene, engine::Camera* camera, engine::RenderableTexture* target) override {
        calls.push_back(target ? "renderScene to target" : "renderScene");
        Gatherer gatherer;
        scene->queryFrustum(camera->getPlanes(), 6, gatherer);
        drawn = gatherer.names;
    }
    engine::RenderableTexture* renderStaticShadowMap(engine::LightEntity*, int size, float, int) override {
        calls.push_back("renderStaticShadowMap " + std::to_string(size));
        return new TestTexture(size, size);
    }
    void endRender() override {
        calls.push_back("endRender");
        engine::RenderableTexture::dropRetiredTemporaries();
    }
    void saveScreenShot(const char* fileName) override { calls.push_back(std::string("saveScreenShot ") + fileName); }
    engine::RenderableMesh* createRenderableMesh() override {
        calls.push_back("createRenderableMesh");
        return new TestRenderableMesh;
    }
    engine::RenderableTexture* createRenderableTexture() override {
        calls.push_back("createRenderableTexture");
        return new TestTexture;
    }
    engine::RenderableShader* createRenderableShader() override {
        calls.push_back("createRenderableShader");
        return new TestShader;
    }
    engine::RenderWindow* createRenderWindow(core::Window*) override {
        calls.push_back("createRenderWindow");
        return new TestRenderWindow;
    }
    engine::RenderableTexture* createRenderTarget(int width, int height) override {
        calls.push_back("createRenderTarget " + std::to_string(width) + "x" + std::to_string(height));
        return new TestTexture(width, height);
    }
    void enumerateResolutions(core::Array<engine::Resolution>& resolutions) override {
        calls.push_back("enumerateResolutions");
        resolutions.append(engine::Resolution{640, 480});
    }
    uint32_t getAvailableTextureMemory() override { return 256u << 20; }

    std::string name;
    std::vector<std::string> calls;
    engine::RendererConfig config;
    TestGraphics graphics;
    // The names of the nodes drawn by the last renderScene, in visiting order.
    std::vector<std::string> drawn;

private:
    struct Gatherer : engine::NodeVisitor {
        void visit(engine::Node* node) override {
            const engine::RenderEntity* entity = node->getRenderEntity();
            if (entity && !entity->isHidden()) {
                names.push_back(node->getName().c_str());
            }
        }
        std::vector<std::string> names;
    };
};

// Makes the recording renderer the renderer factory's Direct3D 9 back end while it
// exists (renderers it makes are named "made"), with an empty destruction log.
class RecordingRendererFactory {
public:
    RecordingRendererFactory() {
        RecordingRenderer::destructions().clear();
        engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, RecordingRenderer::make);
    }
    ~RecordingRendererFactory() { engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, nullptr); }
    RecordingRendererFactory(const RecordingRendererFactory&) = delete;
    RecordingRendererFactory& operator=(const RecordingRendererFactory&) = delete;
};

} // namespace testing_support
