#include "SceneFrameChecks.h"

#include "support/ExceptionMessage.h"
#include "support/ImageCompare.h"

#include "engine/RenderStats.h"
#include "engine/gl/DeferredRendererGL.h"
#include "engine/gl/SsaoPassGL.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace testing_support;

namespace {

// Scene frames of the deferred pipeline on the shared 64 by 48 renderer. Every test
// starts from the same settings (the renderer's default shadow quality, no post pass) and
// puts them back afterwards.
class DeferredFrameTest : public GLRendererTest {
protected:
    // The shadow quality every case starts from: the renderer's default.
    static constexpr int SHADOW_QUALITY = 1;

    void SetUp() override {
        GLRendererTest::SetUp();
        deferred = renderer->getDeferredRenderer();
        ASSERT_TRUE(deferred);
        // Every case starts from these settings, whatever the case before it left.
        restoreDeferredFrameSettings(*renderer, WIDTH, HEIGHT, SHADOW_QUALITY);
        reference.reset(new ReferenceScene);
        engine::RenderStats::reset();
    }
    void TearDown() override {
        reference.reset();
        restoreDeferredFrameSettings(*renderer, WIDTH, HEIGHT, SHADOW_QUALITY);
        GLRendererTest::TearDown();
    }
    // Draws the reference scene into the window (or a target) and returns the window.
    core::Image frame(engine::RenderableTexture* target = nullptr) {
        renderer->beginRender();
        renderer->renderScene(reference->scene.get(), reference->camera.get(), target);
        return readBackBuffer(context(), WIDTH, HEIGHT);
    }
    int brightnessOf(const core::Image& image, const core::Vec3& world) { return reference->brightnessOf(image, world); }
    Rgba colourOf(const core::Image& image, const core::Vec3& world) { return reference->colourOf(image, world); }
    // Reads a half-float texture's level 0 as floats, four per texel, bottom row first.
    std::vector<float> floatsOf(const engine::TextureGL& texture) {
        std::vector<float> values(texture.getWidth() * texture.getHeight() * 4);
        context().setRenderTargets(&texture, nullptr, 0, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, texture.getWidth(), texture.getHeight(), GL_RGBA, GL_FLOAT, values.data());
        context().bindDefaultFramebuffer();
        return values;
    }

    engine::DeferredRendererGL* deferred = nullptr;
    std::unique_ptr<ReferenceScene> reference;
};

} // namespace

TEST_F(DeferredFrameTest, TheReferenceSceneMatchesItsReferenceFrame) {
    renderer->setShadowQuality(0);
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene", ImageTolerance{6, 8}));
    renderer->setShadowQuality(1);
    engine::RenderStats::reset();
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene-blurred-shadows", ImageTolerance{6, 8}));
    // Each mesh segment is counted once per pass that draws it: the three opaque meshes
    // in the geometry and material passes, the pane in the translucent pass; the
    // casters once per cube face that sees them.
    EXPECT_EQ(engine::RenderStats::drawSegments, 7);
    EXPECT_GT(engine::RenderStats::shadowSegments, 0);
    EXPECT_EQ(engine::RenderStats::visibleMeshes, 4);
    EXPECT_EQ(engine::RenderStats::visibleLights, 3);
}

// A chain deep enough to exhaust the stack of a walk that recursed once a level: the
// camera at its bottom sees the meshes and lights at its bottom, shadows included.
TEST_F(DeferredFrameTest, TheReferenceSceneBelowADeepChainDrawsItsReferenceFrame) {
    reference->hangBelowChain(100000);
    renderer->setShadowQuality(0);
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene", ImageTolerance{6, 8}));
    EXPECT_EQ(engine::RenderStats::visibleMeshes, 4);
    EXPECT_GT(engine::RenderStats::shadowSegments, 0);
}

TEST_F(DeferredFrameTest, AShadowedPixelIsDarkerThanWithShadowsOff) {
    for (int quality : {0, 1}) {
        renderer->setShadowQuality(quality);
        renderer->setRenderShadows(true);
        const core::Image shadowed = frame();
        renderer->setRenderShadows(false);
        const core::Image unshadowed = frame();
        EXPECT_LT(brightnessOf(shadowed, IN_SHADOW), brightnessOf(unshadowed, IN_SHADOW) - 60) << quality;
        EXPECT_NEAR(brightnessOf(shadowed, OPEN_FLOOR), brightnessOf(unshadowed, OPEN_FLOOR), 6) << quality;
    }
    // A light that casts no shadow is drawn as with shadows off.
    reference->point->setCastShadow(false);
    const core::Image noCaster = frame();
    EXPECT_TRUE(matchesReference(noCaster, "deferred-scene-no-shadow", ImageTolerance{6, 8}));
}

TEST_F(DeferredFrameTest, FogMovesColoursTowardTheFogColourWithDistance) {
    const core::Image clear = frame();
    renderer->setFog(true);
    renderer->setFogColor(core::Vec3(0.0f, 0.0f, 1.0f));
    renderer->setFogRange(core::Vec2(4.0f, 12.0f));
    const core::Image fogged = frame();
    const int nearGain = colourOf(fogged, NEAR_FLOOR)[2] - colourOf(clear, NEAR_FLOOR)[2];
    const int farGain = colourOf(fogged, FAR_FLOOR)[2] - colourOf(clear, FAR_FLOOR)[2];
    EXPECT_GE(nearGain, 0);
    EXPECT_GT(farGain, nearGain + 20);
    EXPECT_LT(colourOf(fogged, FAR_FLOOR)[0], colourOf(clear, FAR_FLOOR)[0]);
    EXPECT_TRUE(matchesReference(fogged, "deferred-fog", ImageTolerance{6, 8}));
    // A range of no length is a step at its start: everything beyond is fog, and
    // nothing turns into the nonsense of a division by zero.
    renderer->setFogRange(core::Vec2(6.0f, 6.0f));
    const core::Image step = frame();
    EXPECT_EQ(colourOf(step, FAR_FLOOR), (Rgba{0, 0, 204, 255}));  // tone-mapped fog blue
    EXPECT_EQ(colourOf(step, NEAR_FLOOR), colourOf(clear, NEAR_FLOOR));
}

TEST_F(DeferredFrameTest, AmbientOcclusionDarkensACreaseAndLeavesAnOpenPlane) {
    const core::Image plain = frame();
    renderer->setAmbientOcclusion(true);
    for (int quality : {0, 1}) {
        renderer->setSSAOQuality(quality);
        const core::Image occluded = frame();
        EXPECT_LT(brightnessOf(occluded, CREASE), brightnessOf(plain, CREASE) - 30) << quality;
        EXPECT_NEAR(brightnessOf(occluded, OPEN_FLOOR), brightnessOf(plain, OPEN_FLOOR), 6) << quality;
        EXPECT_TRUE(matchesReference(occluded, quality ? "deferred-ssao-high" : "deferred-ssao", ImageTolerance{6, 8}));
        // The occlusion buffer's view shows the raw estimate: dark in the creases.
        renderer->setDrawAmbientOcclusionBuffer(true);
        const core::Image raw = frame();
        renderer->setDrawAmbientOcclusionBuffer(false);
        EXPECT_TRUE(matchesReference(raw, quality ? "deferred-ssao-high-buffer" : "deferred-ssao-buffer",
                                     ImageTolerance{6, 8}));
    }
}

// With ambient occlusion off its view shows none, not what the last occluded frame (or a
// resize) left in the buffer.
TEST_F(DeferredFrameTest, WithAmbientOcclusionOffItsViewShowsNoOcclusion) {
    renderer->setDrawAmbientOcclusionBuffer(true);
    renderer->setAmbientOcclusion(true);
    EXPECT_LT(colourOf(frame(), CREASE)[0], 200);
    renderer->setAmbientOcclusion(false);
    for (bool resized : {false, true}) {
        SCOPED_TRACE(resized ? "after a resize" : "after an occluded frame");
        if (resized) {
            renderer->resizeRenderBuffers(WIDTH, HEIGHT);
        }
        const core::Image shown = frame();
        int notWhite = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const Rgba p = pixelAt(shown, x, y);
                notWhite += p[0] != 255 || p[1] != 255 || p[2] != 255;
            }
        }
        EXPECT_EQ(notWhite, 0);
    }
}

TEST_F(DeferredFrameTest, ToneMappingBringsABrightColourBufferIntoRange) {
    reference->point->setColor(core::Vec3(8.0f, 8.0f, 8.0f));
    Target target(*renderer, WIDTH, HEIGHT);
    frame(target.texture.get());
    float brightest = 0.0f;
    for (float v : floatsOf(*deferred->getColourBuffer())) {
        brightest = v > brightest ? v : brightest;
    }
    EXPECT_GT(brightest, 2.0f);
    const std::vector<float> mapped = floatsOf(target.gl());
    float highest = 0.0f;
    for (float v : mapped) {
        EXPECT_GE(v, 0.0f);
        highest = v > highest ? v : highest;
    }
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest, 0.9f);
}

TEST_F(DeferredFrameTest, ATargetTakesTheToneMappedImageAndTheWindowKeepsItsClear) {
    const core::Image direct = frame();
    renderer->setClearColor(engine::Color(10, 20, 30, 255));
    Target target(*renderer, WIDTH, HEIGHT);
    const core::Image window = frame(target.texture.get());
    renderer->setClearColor(engine::Color(0, 0, 0, 255));
    EXPECT_EQ(pixelAt(window, WIDTH / 2, HEIGHT / 2), (Rgba{10, 20, 30, 255}));
    EXPECT_TRUE(
        matchesReference(readTexture(context(), target.gl()), "deferred-scene-blurred-shadows", ImageTolerance{6, 8}));
    EXPECT_TRUE(matchesReference(direct, "deferred-scene-blurred-shadows", ImageTolerance{6, 8}));
}

TEST_F(DeferredFrameTest, EachDebugViewShowsItsBuffer) {
    struct View {
        std::function<void(bool)> set;
        std::function<const engine::TextureGL*()> buffer;
        float brightness;
    };
    const std::vector<View> views = {
        {[&](bool on) { renderer->setDrawNormalBuffer(on); }, [&] { return deferred->getGeometryBuffer(); }, 1.0f},
        {[&](bool on) { renderer->setDrawGlossinessBuffer(on); }, [&] { return deferred->getGlossinessBuffer(); },
         0.01f},
        {[&](bool on) { renderer->setDrawLightBuffer(on); }, [&] { return deferred->getLightBuffer(); }, 1.0f},
        {[&](bool on) { renderer->setDrawAmbientOcclusionBuffer(on); },
         [&] { return renderer->getSsaoPass()->getSsaoBuffer(); }, 1.0f},
    };
    renderer->setAmbientOcclusion(true);
    for (size_t i = 0; i < views.size(); ++i) {
        views[i].set(true);
        const core::Image shown = frame();
        views[i].set(false);
        const std::vector<float> values = floatsOf(*views[i].buffer());
        int wrong = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const Rgba p = pixelAt(shown, x, HEIGHT - 1 - y);
                for (int c = 0; c < 3; ++c) {
                    float v = values[(y * WIDTH + x) * 4 + c] * views[i].brightness;
                    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
                    wrong += std::abs(p[c] - v * 255.0f) > 3.0f;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "view " << i;
    }
    // With two views asked for, the first of normal, glossiness, light and occlusion shows.
    renderer->setDrawLightBuffer(true);
    renderer->setDrawNormalBuffer(true);
    const core::Image both = frame();
    renderer->setDrawLightBuffer(false);
    renderer->setDrawNormalBuffer(true);
    EXPECT_TRUE(matchesReference(both, "deferred-normal-view"));
    EXPECT_TRUE(matchesReference(frame(), "deferred-normal-view"));
}

TEST_F(DeferredFrameTest, MeshesOffDrawsNoMeshAndWireframeChangesNothing) {
    const core::Image normal = frame();
    renderer->setWireframe(true);
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene-blurred-shadows", ImageTolerance{6, 8}));
    renderer->setWireframe(false);
    renderer->setRenderMeshes(false);
    engine::RenderStats::reset();
    const core::Image empty = frame();
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    for (int y = 0; y < HEIGHT; y += 4) {
        for (int x = 0; x < WIDTH; x += 4) {
            EXPECT_EQ(brightnessAt(empty, x, y), 0) << x << ", " << y;
        }
    }
    EXPECT_GT(brightnessOf(normal, OPEN_FLOOR), 0);
}

// The pipeline carries every setting the Direct3D 9 one carries (the clear colour and the
// wireframe flag too, which it does not apply).
TEST_F(DeferredFrameTest, ThePipelineTakesEverySettingOfTheRenderer) {
    expectThePipelineTakesEverySetting(*renderer, *deferred, [&] { frame(); });
}

// Diffuse mapping off draws the surfaces with a white texture instead of their own.
TEST_F(DeferredFrameTest, DiffuseMappingOffDrawsTheSurfacesWithoutTheirTexture) {
    expectDiffuseMappingOffDropsTheTexture(*reference, *renderer, [&] { return frame(); });
}

// Particles are sorted with the translucent meshes; with meshes off they still show.
TEST_F(DeferredFrameTest, ParticlesAreDrawnInDepthOrderWithTheTranslucentMeshes) {
    ReferenceScene::PaneParticles at;
    const core::Image sorted = expectParticlesSortedWithThePane(*reference, [&] { return frame(); }, at);
    EXPECT_TRUE(matchesReference(sorted, "deferred-particles", ImageTolerance{6, 8}));
    expectParticlesWithoutMeshes(*reference, *renderer, [&] { return frame(); }, at, sorted, OPEN_FLOOR);
}

TEST_F(DeferredFrameTest, DebugTextsQueuedBeforeASceneShowInItsFrame) {
    const core::Image texted = expectDebugTextsInTheFrame(*reference, [&] { return frame(); }, NEAR_FLOOR);
    EXPECT_TRUE(matchesReference(texted, "deferred-debug-text", ImageTolerance{6, 8}));
}

TEST_F(DeferredFrameTest, OnlyAmbientDirectionalAndPointLightsLight) {
    // A scene lit by spot lights alone has a black light buffer.
    reference->ambient->setColor(core::Vec3());
    reference->point->setColor(core::Vec3());
    reference->sun->setColor(core::Vec3());
    engine::LightEntity* spot = reference->addLight(engine::LIGHT_SPOT, core::Vec3(0.0f, 4.0f, -2.0f));
    spot->getOwner()->lookAt(core::Vec3(0.0f, 0.0f, 0.0f));
    spot->setLightRange(20.0f);
    frame();
    for (float v : floatsOf(*deferred->getLightBuffer())) {
        ASSERT_EQ(v, 0.0f);
    }
    // A directional light that casts shadows is drawn as one that does not.
    reference->sun->setColor(core::Vec3(0.6f, 0.6f, 0.6f));
    const core::Image plain = frame();
    reference->sun->setCastShadow(true);
    const core::Image casting = frame();
    EXPECT_TRUE(matchesReference(casting, "deferred-directional", ImageTolerance{6, 8}));
    EXPECT_TRUE(matchesReference(plain, "deferred-directional", ImageTolerance{6, 8}));
}

TEST_F(DeferredFrameTest, PointLightsReachingPastTheFarPlaneOrAroundTheCameraAreLit) {
    // A light around the camera (the scissor covers everything) and one whose sphere
    // passes the far plane (no stencil) still light what they reach.
    reference->ambient->setColor(core::Vec3());
    reference->sun->setColor(core::Vec3());
    reference->point->setCastShadow(false);
    reference->point->getOwner()->setLocalTranslation(core::Vec3(0.0f, 3.0f, -5.5f));
    const core::Image around = frame();
    EXPECT_GT(brightnessOf(around, NEAR_FLOOR), 60);
    reference->point->getOwner()->setLocalTranslation(core::Vec3(0.0f, 2.0f, 2.0f));
    reference->point->setLightRange(40.0f);
    const core::Image past = frame();
    EXPECT_GT(brightnessOf(past, FAR_FLOOR), 60);
    EXPECT_GT(brightnessOf(past, NEAR_FLOOR), 30);
    // A light of no range reaches nothing.
    reference->point->setLightRange(0.0f);
    const core::Image none = frame();
    EXPECT_EQ(brightnessOf(none, FAR_FLOOR), 0);
}

TEST_F(DeferredFrameTest, ShadowCubesComeInSizeClassesUpTo256) {
    // A light asking for 512 renders into the 256 cube; the light's shadow leaves
    // distances below the cleared 1 in it.
    reference->point->setShadowMapSize(512);
    frame();
    const engine::TextureCubeGL* cube = deferred->getShadowCube(8);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->getWidth(), 256);
    context().setCubeFaceRenderTarget(*cube, 1, 0, 0);  // -X: toward the box and the floor
    std::vector<uint16_t> texels(256 * 256 * 2);
    glReadPixels(0, 0, 256, 256, GL_RG, GL_UNSIGNED_SHORT, texels.data());
    context().bindDefaultFramebuffer();
    int covered = 0;
    for (size_t i = 0; i < texels.size(); i += 2) {
        covered += texels[i] < 60000;
    }
    EXPECT_GT(covered, 1000);
    EXPECT_EQ(deferred->getShadowCube(3), nullptr);
    EXPECT_EQ(deferred->getShadowCube(4)->getWidth(), 16);
}

TEST_F(DeferredFrameTest, StaticShadowMapsAreCubesOfTheSizeClassesAndReplaceTheRenderedShadow) {
    for (int size : {8, 100, 512, 2048}) {
        EXPECT_EQ(messageOf([&] { delete renderer->renderStaticShadowMap(reference->point, size, 0.0f, 0); }),
                  "No depth buffer for static shadow map")
            << size;
    }
    // Only the static casters go into the map: with the box not marked, its shadow is
    // missing from a frame lit through the map, although the box is there.
    const core::Image withShadow = frame();
    core::Ref<engine::RenderableTexture> baked(renderer->renderStaticShadowMap(reference->point, 128, 5.0f, 0));
    ASSERT_TRUE(baked.get());
    EXPECT_EQ(baked->getWidth(), 128);
    EXPECT_EQ(static_cast<engine::RenderableTextureGL*>(baked.get())->getTexture()->getTarget(),
              static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    reference->point->setStaticShadowMap(baked.get());
    const core::Image unmarked = frame();
    EXPECT_GT(brightnessOf(unmarked, IN_SHADOW), brightnessOf(withShadow, IN_SHADOW) + 60);
    reference->box->setStaticShadow(true);
    baked = renderer->renderStaticShadowMap(reference->point, 128, 5.0f, 0);
    reference->point->setStaticShadowMap(baked.get());
    const core::Image marked = frame();
    EXPECT_NEAR(brightnessOf(marked, IN_SHADOW), brightnessOf(withShadow, IN_SHADOW), 30);
    // A texture that is not a cube is no shadow map: the light renders its own.
    reference->point->setStaticShadowMap(renderer->createRenderTarget(8, 8));
    EXPECT_NEAR(brightnessOf(frame(), IN_SHADOW), brightnessOf(withShadow, IN_SHADOW), 6);
    reference->point->setStaticShadowMap(nullptr);
}

TEST_F(DeferredFrameTest, ResizingRemakesTheTargetsAndAMinimisedWindowDrawsNothing) {
    renderer->resizeRenderBuffers(32, 24);
    EXPECT_EQ(deferred->getWidth(), 32);
    EXPECT_EQ(deferred->getColourBuffer()->getWidth(), 32);
    EXPECT_EQ(deferred->getGeometryBuffer()->getHeight(), 24);
    EXPECT_EQ(renderer->getSsaoPass()->getSsaoBuffer()->getWidth(), 32);
    renderer->setViewport(0, 0, 32, 24);
    renderer->setAmbientOcclusion(true);
    renderer->beginRender();
    renderer->renderScene(reference->scene.get(), reference->camera.get(), nullptr);
    const core::Image small = readBackBuffer(context(), 32, 24);
    EXPECT_GT(brightnessAt(small, 16, 20), 0);

    // Minimised: no zero-sized targets, no error, nothing drawn.
    renderer->resizeRenderBuffers(0, 0);
    EXPECT_TRUE(deferred->hasTargets());
    engine::RenderStats::reset();
    renderer->beginRender();
    renderer->renderScene(reference->scene.get(), reference->camera.get(), nullptr);
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    renderer->setViewport(0, 0, WIDTH, HEIGHT);
    renderer->setAmbientOcclusion(false);
    EXPECT_EQ(deferred->getWidth(), WIDTH);
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene-blurred-shadows", ImageTolerance{6, 8}));
}

// A size of no pixels either way is a minimised window, as on Direct3D 9: frames go on,
// drawing nothing. A size past the device's limit is refused, and frames go on at the
// old size.
TEST_F(DeferredFrameTest, ResizesToNoPixelsMinimiseAndResizesPastTheLimitAreRefused) {
    expectMinimisedFramesGoOn(*renderer, *reference);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    for (const BufferSize& size : SIZES_PAST_THE_LIMIT) {
        expectSizeRefused(messageOf([&] { renderer->resizeRenderBuffers(size.width, size.height); }), size);
        EXPECT_EQ(renderer->getConfig().width, WIDTH);
        EXPECT_EQ(renderer->getConfig().height, HEIGHT);
        EXPECT_EQ(deferred->getWidth(), WIDTH);
    }
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene-blurred-shadows", ImageTolerance{6, 8}));
}

TEST_F(DeferredFrameTest, AViewportDrawsTheSceneIntoItsCornerOfTheWindow) {
    renderer->setViewport(0, 0, WIDTH / 2, HEIGHT / 2);
    renderer->setClearColor(engine::Color(0, 0, 90, 255));
    const core::Image cornered = frame();
    renderer->setClearColor(engine::Color(0, 0, 0, 255));
    EXPECT_TRUE(matchesReference(cornered, "deferred-viewport", ImageTolerance{6, 8}));
}
