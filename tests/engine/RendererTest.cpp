/*
 * Exercises the state that renderers share: which one is active, whose Graphics is in place, and
 * which factory serves each engine number. Constructing a renderer makes it active, while init is
 * what puts its Graphics in place and gives it charge. Destroying the active renderer hands the
 * active place back to an earlier one that is still alive. RecordingRenderer logs its calls and,
 * in a static list, whether it was in charge when destroyed, so several tests delete renderers by
 * hand to fix the order they compare.
 */
#include "SceneHelpers.h"
#include "support/ExceptionMessage.h"
#include "support/RecordingRenderer.h"

#include "engine/Camera.h"
#include "engine/Graphics.h"
#include "engine/LightEntity.h"
#include "engine/MeshEntity.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using core::Vec3;
using engine::Graphics;
using engine::Renderer;
using testing_support::RecordingRenderer;

namespace {

typedef std::vector<std::string> Log;

// Returns null, as a factory whose back end cannot be allocated does.
Renderer* failToMake() { return nullptr; }

// Keeps the factories and the destruction log of one test from reaching the next.
class RendererTest : public testing::Test {
protected:
    // The log is static, and a renderer that lives until the end of a test body writes to it as it
    // goes, so it is emptied before each test.
    void SetUp() override { RecordingRenderer::destructions().clear(); }
    // Registering null makes a back end unavailable again, which the create test expects of both
    // at its start.
    void TearDown() override {
        Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, nullptr);
        Renderer::registerBackEnd(engine::RENDER_ENGINE_OPENGL, nullptr);
    }
};

} // namespace

TEST_F(RendererTest, SettingsAndConfigurationStartAtTheirDefaults) {
    // No init is called, so these are the values the constructor leaves.
    RecordingRenderer renderer;
    EXPECT_TRUE(renderer.getClearColor() == engine::Color(50, 50, 50, 255));
    const bool onByDefault[] = {renderer.getDiffuseMapping(), renderer.getNormalMapping(), renderer.getRenderMeshes(),
                                renderer.getRenderShadows()};
    const bool offByDefault[] = {renderer.getWireframe(), renderer.getAmbientOcclusion(), renderer.getFog(),
                                 renderer.getFXAA(), renderer.getDrawNormalBuffer(), renderer.getDrawGlossinessBuffer(),
                                 renderer.getDrawLightBuffer(), renderer.getDrawAmbientOcclusionBuffer(),
                                 renderer.getDrawStats()};
    for (bool on : onByDefault) {
        EXPECT_TRUE(on);
    }
    for (bool on : offByDefault) {
        EXPECT_FALSE(on);
    }
    EXPECT_EQ(renderer.getSSAOQuality(), 1);
    EXPECT_EQ(renderer.getTextureFilter(), 2);
    EXPECT_EQ(renderer.getShadowQuality(), 1);
    EXPECT_TRUE(mathtest::near(renderer.getFogColor(), Vec3()));
    EXPECT_FLOAT_EQ(renderer.getFogRange().x, 0);
    EXPECT_FLOAT_EQ(renderer.getFogRange().y, 0);

    const engine::RendererConfig config;
    EXPECT_EQ(config.renderEngine, engine::RENDER_ENGINE_D3D9);
    EXPECT_EQ(config.window, nullptr);
    EXPECT_EQ(config.width, 1280);
    EXPECT_EQ(config.height, 720);
    EXPECT_EQ(config.multisamples, 0);
    EXPECT_TRUE(config.windowed);
    EXPECT_EQ(config.verticalSync, engine::VERTICAL_SYNC_ON);
    EXPECT_TRUE(config.altShaderPath.isEmpty());
    EXPECT_FALSE(config.notebookMode);
}

TEST_F(RendererTest, InitKeepsItsConfigAndPutsItsGraphicsInPlace) {
    EXPECT_EQ(Renderer::getActive(), nullptr);
    std::unique_ptr<RecordingRenderer> renderer(new RecordingRenderer);
    EXPECT_EQ(Renderer::getActive(), renderer.get());
    engine::RendererConfig config;
    config.width = 640;
    config.height = 480;
    config.altShaderPath = "extra/shaders";
    {
        // The config handed to init dies at the end of this block, so the path compared below must
        // be held by the renderer itself.
        const engine::RendererConfig copy(config);
        renderer->init(copy);
    }
    EXPECT_STREQ(renderer->config.altShaderPath.c_str(), "extra/shaders");
    // The viewport starts at (0, 0) and takes its size from the config.
    const engine::Viewport& viewport = renderer->getViewport();
    EXPECT_EQ(viewport.x, 0);
    EXPECT_EQ(viewport.y, 0);
    EXPECT_EQ(viewport.width, 640);
    EXPECT_EQ(viewport.height, 480);
    EXPECT_EQ(Graphics::getInstance(), &renderer->graphics);
    EXPECT_TRUE(renderer->inCharge());
    renderer.reset();
    EXPECT_EQ(Renderer::getActive(), nullptr);
    EXPECT_EQ(Graphics::getInstance(), nullptr);
    EXPECT_EQ(RecordingRenderer::destructions(), (Log{"renderer in charge"}));
}

TEST_F(RendererTest, CreateMakesTheBackEndOfANumber) {
    // Stays active through the failed attempts below, so each can be shown to leave the active
    // renderer alone.
    RecordingRenderer live("live");
    struct Case {
        int engine;
        const char* message;
    };
    const Case unavailable[] = {
        {engine::RENDER_ENGINE_D3D9, "render engine \"d3d9\" is not available"},
        {engine::RENDER_ENGINE_OPENGL, "render engine \"opengl\" is not available"},
    };
    // A known engine without a registered factory makes create throw.
    for (const Case& c : unavailable) {
        EXPECT_FALSE(Renderer::hasBackEnd(c.engine)) << c.message;
        EXPECT_EQ(testing_support::messageOf([&] { Renderer::create(c.engine); }), c.message);
        EXPECT_EQ(Renderer::getActive(), &live);
    }
    // These numbers give null instead of an exception. The cast makes each element an int, since
    // the list's type is deduced from elements that must agree.
    for (int number : {int(engine::RENDER_ENGINE_GLES2), 3, -1, 100}) {
        EXPECT_FALSE(Renderer::hasBackEnd(number)) << number;
        EXPECT_EQ(Renderer::create(number), nullptr) << number;
        EXPECT_EQ(Renderer::getActive(), &live) << number;
    }

    // A factory's null is passed on to the caller without an exception, and the active renderer
    // stays as it was.
    Renderer::registerBackEnd(engine::RENDER_ENGINE_OPENGL, failToMake);
    EXPECT_EQ(Renderer::create(engine::RENDER_ENGINE_OPENGL), nullptr);
    EXPECT_EQ(Renderer::getActive(), &live);

    Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, RecordingRenderer::make);
    EXPECT_TRUE(Renderer::hasBackEnd(engine::RENDER_ENGINE_D3D9));
    std::unique_ptr<Renderer> made(Renderer::create(engine::RENDER_ENGINE_D3D9));
    ASSERT_NE(made, nullptr);
    // The cast holds because the factory just registered makes a RecordingRenderer.
    EXPECT_EQ(static_cast<RecordingRenderer*>(made.get())->name, "made");
    // Construction alone took the active place from live; no init was needed.
    EXPECT_EQ(Renderer::getActive(), made.get());
    EXPECT_EQ(Renderer::create(engine::RENDER_ENGINE_GLES2), nullptr);
    EXPECT_EQ(Renderer::getActive(), made.get());
}

TEST_F(RendererTest, DestroyingASecondRendererLeavesTheLiveOneInCharge) {
    RecordingRenderer* live = new RecordingRenderer("live");
    live->init(engine::RendererConfig());
    RecordingRenderer* second = new RecordingRenderer("second");  // never initialised
    EXPECT_EQ(Renderer::getActive(), second);
    // second was active but never put its Graphics in place, so deleting it gives the active place
    // back to live and leaves live's Graphics where it was.
    delete second;
    EXPECT_EQ(Renderer::getActive(), live);
    EXPECT_EQ(Graphics::getInstance(), &live->graphics);
    EXPECT_TRUE(live->inCharge());

    // A renderer made while another is active and given up again: the same.
    Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, RecordingRenderer::make);
    delete Renderer::create(engine::RENDER_ENGINE_D3D9);
    EXPECT_EQ(Renderer::getActive(), live);
    EXPECT_EQ(Graphics::getInstance(), &live->graphics);

    delete live;
    EXPECT_EQ(Renderer::getActive(), nullptr);
    EXPECT_EQ(Graphics::getInstance(), nullptr);
    // Only the live renderer was in charge of what a back end releases when it goes.
    EXPECT_EQ(RecordingRenderer::destructions(), (Log{"second not in charge", "made not in charge", "live in charge"}));
}

TEST_F(RendererTest, ALaterInitTakesChargeAndTheEarlierRendererLetsGoOfNothing) {
    RecordingRenderer* first = new RecordingRenderer("first");
    first->init(engine::RendererConfig());
    RecordingRenderer* second = new RecordingRenderer("second");
    second->init(engine::RendererConfig());
    EXPECT_EQ(Graphics::getInstance(), &second->graphics);
    // first is still alive, but the later init took charge from it.
    EXPECT_FALSE(first->inCharge());
    // Deleting the earlier renderer must clear neither the active renderer nor the Graphics, since
    // both are second's by now.
    delete first;
    EXPECT_EQ(Renderer::getActive(), second);
    EXPECT_EQ(Graphics::getInstance(), &second->graphics);
    delete second;
    EXPECT_EQ(Graphics::getInstance(), nullptr);
    EXPECT_EQ(RecordingRenderer::destructions(), (Log{"first not in charge", "second in charge"}));
}

TEST_F(RendererTest, TheDoubleRecordsAFrame) {
    RecordingRenderer renderer;
    renderer.init(engine::RendererConfig());
    std::unique_ptr<engine::Scene> scene(engine::Scene::createQuadTreeScene(200, 5));
    enginetest::addMeshNode(*scene, "ahead", Vec3(0, 0, 20));
    enginetest::addMeshNode(*scene, "behind", Vec3(0, 0, -20));
    enginetest::addMeshNode(*scene, "hidden", Vec3(0, 0, 30))->getRenderEntity()->setHidden(true);
    enginetest::addLightNode(*scene, "sun", engine::LIGHT_DIRECTIONAL, Vec3());
    // The camera stands at the origin, looks along +z and sees from 1 to 100. So ahead at z 20 is
    // in view and behind at z -20 is not, while hidden at z 30 is in range but left out by its
    // flag. The directional sun reaches everything.
    std::unique_ptr<engine::Camera> camera(new engine::Camera(1.5f, 1, 1, 100));
    core::Ref<engine::RenderableTexture> target(renderer.createRenderTarget(64, 48));

    // The question is recorded too, which is why isReadyToRender appears in the expected calls.
    if (renderer.isReadyToRender()) {
        renderer.beginRender();
        renderer.renderScene(scene.get(), camera.get(), nullptr);
        renderer.renderScene(scene.get(), camera.get(), target.get());
        renderer.endRender();
    }
    EXPECT_EQ(renderer.calls, (Log{"init", "createRenderTarget 64x48", "isReadyToRender", "beginRender", "renderScene",
                                   "renderScene to target", "endRender"}));
    // The scene was rendered twice, yet each name is expected once: the list does not pile up from
    // one renderScene to the next.
    EXPECT_EQ(enginetest::names(renderer.drawn), (Log{"ahead", "sun"}));
}
