#include "D3D9Drawing.h"

#include "support/ExceptionMessage.h"
#include "support/ReferenceScene.h"
#include "support/SceneFrameChecks.h"

#include "d3d/DepthBuffer.h"
#include "d3d/SwapChain.h"

#include "engine/RenderStats.h"
#include "engine/d3d9/CubeShadowRendererD3D9.h"
#include "engine/d3d9/DeferredRendererD3D9.h"
#include "engine/d3d9/RendererResourcesD3D9.h"
#include "engine/d3d9/ShadowMapRendererD3D9.h"
#include "engine/d3d9/SsaoPassD3D9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

using namespace testing_support;

namespace {

// Scene frames of the deferred pipeline on the shared 64 by 48 renderer. Every test
// starts from the same settings (unblurred shadows, no post pass but tone mapping) and
// puts them back afterwards.
class DeferredFrameD3D9Test : public D3D9RendererTest {
protected:
    // The shadow quality every case starts from: unblurred.
    static constexpr int SHADOW_QUALITY = 0;

    void SetUp() override {
        D3D9RendererTest::SetUp();
        deferred = renderer->getDeferredRenderer();
        ASSERT_TRUE(deferred);
        restoreDeferredFrameSettings(*renderer, WIDTH, HEIGHT, SHADOW_QUALITY);
        reference.reset(new ReferenceScene);
        engine::RenderStats::reset();
    }
    void TearDown() override {
        reference.reset();
        restoreDeferredFrameSettings(*renderer, WIDTH, HEIGHT, SHADOW_QUALITY);
        D3D9RendererTest::TearDown();
    }
    // Draws the reference scene into the frame's target (or a target texture) and
    // returns what render target 0 then holds.
    core::Image frame(engine::RenderableTexture* target = nullptr) {
        renderer->endRender();
        renderer->beginRender();
        renderer->renderScene(reference->scene.get(), reference->camera.get(), target);
        return readBoundTarget();
    }
    int brightnessOf(const core::Image& image, const core::Vec3& world) { return reference->brightnessOf(image, world); }
    Rgba colourOf(const core::Image& image, const core::Vec3& world) { return reference->colourOf(image, world); }
    // Adds a shadow-casting spot light of a cone angle above the box on the left and
    // turns the other lights off but the ambient one.
    engine::LightEntity* addSpotOverTheBox(float angle) {
        reference->point->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
        reference->sun->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
        engine::LightEntity* spot = reference->addLight(engine::LIGHT_SPOT, core::Vec3(-3.0f, 5.0f, -2.0f));
        spot->getOwner()->lookAt(core::Vec3(-0.6f, 0.0f, 0.0f));
        spot->setColor(core::Vec3(4.0f, 4.0f, 4.0f));
        spot->setLightRange(15.0f);
        spot->setSpotAngle(angle);
        spot->setCastShadow(true);
        return spot;
    }

    engine::DeferredRendererD3D9* deferred = nullptr;
    std::unique_ptr<ReferenceScene> reference;
};

const ImageTolerance FRAME_TOLERANCE{6, 8};
// How far, on average over the frame, each colour channel of the reference scene may
// be from the OpenGL renderer's.
const double MEAN_DIFFERENCE_TO_OPENGL = 24.0;
// The spot light whose shadow's edge is looked at closely, and the camera's height above it.
const float SPOT_ANGLE = 2.0f;
const float CAMERA_HEIGHT = 0.5f;

// Returns the perceived brightness of a pixel, 0 to 255, as FXAA weighs colours.
float lumaAt(const core::Image& image, int x, int y) {
    const Rgba p = pixelAt(image, x, y);
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
}

// Returns the largest difference of one colour channel between two pixels.
int largestChannelDifference(const Rgba& a, const Rgba& b) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
        largest = std::max(largest, std::abs(a[c] - b[c]));
    }
    return largest;
}

} // namespace

TEST_F(DeferredFrameD3D9Test, TheReferenceSceneMatchesItsReferenceFrames) {
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene", FRAME_TOLERANCE));
    renderer->setShadowQuality(1);
    engine::RenderStats::reset();
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene-blurred-shadows", FRAME_TOLERANCE));
    // The three opaque meshes in the geometry and material passes, the pane in the
    // translucent pass; the casters once per cube face that sees them.
    EXPECT_EQ(engine::RenderStats::drawSegments, 7);
    EXPECT_GT(engine::RenderStats::shadowSegments, 0);
    // Without meshes only the clear colour is left.
    renderer->setRenderMeshes(false);
    const core::Image empty = frame();
    for (int y = 0; y < HEIGHT; y += 7) {
        for (int x = 0; x < WIDTH; x += 7) {
            EXPECT_EQ(rgbaAt(empty, x, y), 0x000000FFu) << x << ", " << y;
        }
    }
}

// A chain deep enough to exhaust the stack of a walk that recursed once a level: the
// camera at its bottom sees the meshes and lights at its bottom, shadows included.
TEST_F(DeferredFrameD3D9Test, TheReferenceSceneBelowADeepChainDrawsItsReferenceFrame) {
    reference->hangBelowChain(100000);
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene", FRAME_TOLERANCE));
    EXPECT_EQ(engine::RenderStats::visibleMeshes, 4);
    EXPECT_GT(engine::RenderStats::shadowSegments, 0);
}

TEST_F(DeferredFrameD3D9Test, AShadowedPixelIsDarkerThanWithShadowsOff) {
    for (int quality : {0, 1}) {
        renderer->setShadowQuality(quality);
        renderer->setRenderShadows(true);
        const core::Image shadowed = frame();
        renderer->setRenderShadows(false);
        const core::Image unshadowed = frame();
        EXPECT_LT(brightnessOf(shadowed, IN_SHADOW), brightnessOf(unshadowed, IN_SHADOW) - 60) << quality;
        EXPECT_NEAR(brightnessOf(shadowed, OPEN_FLOOR), brightnessOf(unshadowed, OPEN_FLOOR), 6) << quality;
    }
    // Each light adds to the frame: the point light most, on the open floor.
    reference->point->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
    const core::Image withoutPoint = frame();
    EXPECT_TRUE(matchesReference(withoutPoint, "deferred-scene-ambient-directional", FRAME_TOLERANCE));
}

// The colour buffer keeps light above 1, and tone mapping brings it into the frame's
// range without clipping it and without turning any order of brightness around.
TEST_F(DeferredFrameD3D9Test, ABrightLightIsToneMappedIntoRangeKeepingItsOrder) {
    reference->point->setColor(core::Vec3(8.0f, 8.0f, 8.0f));
    const core::Image mapped = frame();
    const std::vector<float> light = floatsOf(*deferred->getColourBuffer());
    struct Sample {
        float light;
        int shown;
    };
    std::vector<Sample> samples;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const Rgba p = pixelAt(mapped, x, y);
            for (int c = 0; c < 3; ++c) {
                samples.push_back(Sample{light[4 * (y * WIDTH + x) + c], p[c]});
            }
        }
    }
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.light < b.light; });
    EXPECT_GT(samples.back().light, 2.0f);
    int aboveOne = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // A byte of rounding either way.
        EXPECT_GE(samples[i].shown, samples[i - 1].shown - 1) << samples[i - 1].light << " then " << samples[i].light;
        if (samples[i].light > 1.0f && samples[i].light < 2.5f) {
            ++aboveOne;
            EXPECT_LT(samples[i].shown, 255) << samples[i].light;
        }
    }
    EXPECT_GT(aboveOne, 20);
}

TEST_F(DeferredFrameD3D9Test, EachDebugViewShowsItsBufferAndTheFirstSettingWins) {
    struct View {
        const char* reference;
        std::function<void(bool)> set;
        std::function<d3d::Texture2D*()> buffer;
    };
    const std::vector<View> views = {
        {"deferred-normal-buffer", [&](bool on) { renderer->setDrawNormalBuffer(on); },
         [&] { return deferred->getGeometryBuffer(); }},
        {"deferred-glossiness-buffer", [&](bool on) { renderer->setDrawGlossinessBuffer(on); },
         [&] { return deferred->getGlossinessBuffer(); }},
        {"deferred-light-buffer", [&](bool on) { renderer->setDrawLightBuffer(on); },
         [&] { return deferred->getLightBuffer(); }},
        {"deferred-ssao-buffer", [&](bool on) { renderer->setDrawAmbientOcclusionBuffer(on); },
         [&] { return renderer->getSsaoPass()->getSsaoBuffer(); }},
    };
    renderer->setAmbientOcclusion(true);
    for (size_t i = 0; i < views.size(); ++i) {
        views[i].set(true);
        const core::Image shown = frame();
        EXPECT_TRUE(matchesReference(shown, views[i].reference, FRAME_TOLERANCE));
        // The view is its buffer as it is after the frame, channel by channel (as many
        // as the buffer has), clamped to the frame's range: nothing read a buffer while
        // it was drawn into.
        const std::vector<float> values = floatsOf(*views[i].buffer());
        const int channels = static_cast<int>(values.size()) / (WIDTH * HEIGHT);
        int wrong = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const Rgba p = pixelAt(shown, x, y);
                for (int c = 0; c < std::min(channels, 3); ++c) {
                    const float v = std::min(std::max(values[channels * (y * WIDTH + x) + c], 0.0f), 1.0f);
                    wrong += std::fabs(p[c] - v * 255.0f) > 2.0f;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << views[i].reference;
        // Every later view at once changes nothing.
        for (size_t later = i + 1; later < views.size(); ++later) {
            views[later].set(true);
        }
        EXPECT_TRUE(matchesReference(frame(), views[i].reference, FRAME_TOLERANCE)) << i;
        for (const View& view : views) {
            view.set(false);
        }
    }
}

// With a swap chain too, a target texture takes the frame (by FXAA when it is on, from
// the FXAA source that tone mapping drew into), and the window keeps its clear colour.
TEST_F(DeferredFrameD3D9Test, ATargetTextureTakesTheFrameAfterAResizeTooWithFxaaOrWithout) {
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    ASSERT_TRUE(renderer->getSwapChain());
    std::unique_ptr<engine::RenderableTexture> target(renderer->createRenderTarget(WIDTH, HEIGHT));
    d3d::Texture2D& texture = *static_cast<engine::RenderableTextureD3D9*>(target.get())->getTexture2D();
    renderer->setClearColor(engine::Color(10, 20, 30, 255));
    const core::Vec3 onTheBox(-0.6f, 1.2f, -0.3f);
    std::vector<std::vector<float>> drawn;
    for (bool fxaa : {false, true}) {
        SCOPED_TRACE(fxaa ? "FXAA" : "no FXAA");
        renderer->setFXAA(fxaa);
        const core::Image direct = frame();
        EXPECT_GT(colourOf(direct, onTheBox)[0], 100);  // the box's red
        frame(target.get());
        drawn.push_back(floatsOf(texture));
        IDirect3DSurface9* back = nullptr;
        renderer->getSwapChain()->getD3DSwapChain()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        const core::Image window = readSurface(back);
        back->Release();
        EXPECT_EQ(colourOf(window, onTheBox), (Rgba{10, 20, 30, 255}));
        // The window's bytes and the target's half floats hold the same frame.
        int wrong = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const Rgba p = pixelAt(direct, x, y);
                for (int c = 0; c < 3; ++c) {
                    wrong += std::fabs(drawn.back()[4 * (y * WIDTH + x) + c] * 255.0f - p[c]) > 1.5f;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_NE(drawn[0], drawn[1]) << "FXAA changed nothing in the target";
}

TEST_F(DeferredFrameD3D9Test, AResizeRemakesTheScreenTargetsAndAMinimisedWindowDrawsNothing) {
    engine::SsaoPassD3D9& ssao = *renderer->getSsaoPass();
    renderer->resizeRenderBuffers(80, 60);
    EXPECT_EQ(deferred->getColourBuffer()->getWidth(), 80);
    EXPECT_EQ(deferred->getLightBuffer()->getHeight(), 60);
    for (d3d::Texture2D* t : {ssao.getSsaoBuffer(), ssao.getSsaoTemp(), ssao.getDepthCopy()}) {
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getWidth(), 80);
        EXPECT_EQ(t->getHeight(), 60);
    }
    const d3d::DepthBuffer* depthBefore = renderer->getDepthBuffer();
    d3d::SwapChain* swapChainBefore = renderer->getSwapChain();
    renderer->resizeRenderBuffers(0, 0);
    EXPECT_FALSE(deferred->hasTargets());
    EXPECT_FALSE(deferred->getGeometryBuffer());
    EXPECT_FALSE(ssao.getSsaoBuffer() || ssao.getSsaoTemp() || ssao.getDepthCopy());
    renderer->setAmbientOcclusion(true);
    renderer->setFog(true);
    renderer->setFXAA(true);
    // Nothing of no size is made in place of the frame's buffers.
    EXPECT_EQ(renderer->getDepthBuffer(), depthBefore);
    EXPECT_EQ(renderer->getSwapChain(), swapChainBefore);
    renderer->setClearColor(engine::Color(0, 0, 0, 255));
    engine::RenderStats::reset();
    const core::Image minimised = frame();
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    EXPECT_EQ(rgbaAt(minimised, 40, 30), 0x000000FFu);
    EXPECT_FALSE(ssao.getSsaoBuffer());
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    EXPECT_EQ(deferred->getGlossinessBuffer()->getWidth(), WIDTH);
    EXPECT_EQ(ssao.getSsaoBuffer()->getWidth(), WIDTH);
    renderer->setAmbientOcclusion(false);
    renderer->setFog(false);
    renderer->setFXAA(false);
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene", FRAME_TOLERANCE));
}

// A size of no pixels either way is a minimised window: frames go on, drawing nothing.
// A size past the device's limit is refused, and frames go on at the old size.
TEST_F(DeferredFrameD3D9Test, ResizesToNoPixelsMinimiseAndResizesPastTheLimitAreRefused) {
    renderer->endRender();
    expectMinimisedFramesGoOn(*renderer, *reference);
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    d3d::SwapChain* swapChain = renderer->getSwapChain();
    for (const BufferSize& size : SIZES_PAST_THE_LIMIT) {
        expectSizeRefused(messageOf([&] { renderer->resizeRenderBuffers(size.width, size.height); }), size);
        EXPECT_EQ(renderer->getConfig().width, WIDTH);
        EXPECT_EQ(renderer->getConfig().height, HEIGHT);
        EXPECT_EQ(renderer->getSwapChain(), swapChain);
        EXPECT_EQ(deferred->getColourBuffer()->getWidth(), WIDTH);
    }
    renderer->beginRender();
    EXPECT_TRUE(matchesReference(frame(), "deferred-scene", FRAME_TOLERANCE));
}

TEST_F(DeferredFrameD3D9Test, AStaticShadowMapHoldsTheStaticCastersAtItsOwnSize) {
    for (engine::MeshEntity* caster : {reference->floor, reference->box, reference->ball}) {
        caster->setStaticShadow(true);
    }
    const core::Image dynamic = frame();
    struct Case {
        int size;
        // The texel of the face looking down (-y) that sees the floor at (0.9, -3, -2.9)
        // from the light: beyond 1024 both ways in the large map.
        int x;
        int y;
    };
    for (const Case& c : {Case{16, 10, 15}, Case{2048, 1331, 2013}}) {
        std::unique_ptr<engine::RenderableTexture> map(
            renderer->renderStaticShadowMap(reference->point, c.size, 3.0f, 0));
        ASSERT_TRUE(map);
        d3d::TextureCube* cube =
            dynamic_cast<d3d::TextureCube*>(static_cast<engine::RenderableTextureD3D9*>(map.get())->getTexture());
        ASSERT_TRUE(cube);
        EXPECT_EQ(cube->getWidth(), c.size);
        EXPECT_EQ(cube->getPool(), D3DPOOL_MANAGED);
        const D3DLOCKED_RECT locked = cube->lockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
        const int texelBytes = deferred->getShadowFormat() == D3DFMT_A16B16G16R16F ? 8 : 4;
        const uint16_t* texel = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                  c.y * locked.Pitch + c.x * texelBytes);
        const float distance = deferred->getShadowFormat() == D3DFMT_G16R16 ? texel[0] / 65535.0f : halfToFloat(texel[0]);
        cube->unlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
        EXPECT_NEAR(distance, std::sqrt(0.81f + 9.0f + 8.41f) / 10.0f, 0.05f) << c.size;
    }
    // A light with a baked map shadows as with one drawn every frame.
    reference->point->setStaticShadowMap(renderer->renderStaticShadowMap(reference->point, 64, 0.0f, 0));
    const core::Image baked = frame();
    EXPECT_NEAR(brightnessOf(baked, IN_SHADOW), brightnessOf(dynamic, IN_SHADOW), 12);
    EXPECT_NEAR(brightnessOf(baked, OPEN_FLOOR), brightnessOf(dynamic, OPEN_FLOOR), 6);
}

// A face too small for the cube blur is averaged down from a larger one, channel by
// channel, in either encoding of the shadow formats (rows here longer than their texels).
TEST(ShadowFaceAverageTest, EachTexelIsTheMeanOfTheBlockItCovers) {
    struct Case {
        bool halfFloats;
        uint16_t texels[4][2];  // a 2 by 2 face of two channels
        uint16_t mean[2];
    };
    const Case cases[] = {
        // 0.25, 0.5, 0.5, 0.75 and 0.0625, 0.25, 0.25, 0.5625 as half floats
        {true, {{0x3400, 0x2C00}, {0x3800, 0x3400}, {0x3800, 0x3400}, {0x3A00, 0x3880}}, {0x3800, 0x3480}},
        // nothing within range; a mean that is no normal half
        {true, {{0x3C00, 0x0004}, {0x3C00, 0}, {0x3C00, 0}, {0x3C00, 0}}, {0x3C00, 0x0001}},
        // fractions of 65535, rounded
        {false, {{0, 100}, {65535, 100}, {65535, 300}, {65535, 301}}, {49151, 200}},
    };
    for (const Case& c : cases) {
        uint16_t from[2][3 * 2] = {};
        for (int i = 0; i < 4; ++i) {
            from[i / 2][(i % 2) * 2] = c.texels[i][0];
            from[i / 2][(i % 2) * 2 + 1] = c.texels[i][1];
        }
        uint16_t to[2] = {};
        engine::averageShadowFace(reinterpret_cast<const uint8_t*>(from), static_cast<int>(sizeof(from[0])), 2,
                                  reinterpret_cast<uint8_t*>(to), static_cast<int>(sizeof(to)), 1, 2, c.halfFloats);
        EXPECT_EQ(to[0], c.mean[0]) << c.halfFloats;
        EXPECT_EQ(to[1], c.mean[1]) << c.halfFloats;
    }
}

// Static shadow maps of the smallest and the largest size a script may ask for. A slab
// beside the point light fills the -x face of its cube, so that even a face of one
// texel holds what hides the floor on the left; the open floor below the light, seen
// through the -y face, stays lit.
TEST_F(DeferredFrameD3D9Test, StaticShadowMapsOfOneTexelAndOf2048ShadowWhatTheirCastersHide) {
    engine::MeshEntity* slab = reference->addMesh(engine::Mesh::createBox(0.1f, 1.2f, 1.2f),
                                                  core::Vec3(2.5f, 3.0f, 0.0f), 1.0f,
                                                  reference->material("slab", 200, 200, 200));
    for (engine::MeshEntity* entity : {reference->floor, reference->box, reference->ball, slab}) {
        entity->setStaticShadow(true);
    }
    renderer->setRenderShadows(false);
    const core::Image unshadowed = frame();
    renderer->setRenderShadows(true);
    for (const int size : {1, 2048}) {
        core::Ref<engine::RenderableTexture> map(renderer->renderStaticShadowMap(reference->point, size, 3.0f, 0));
        ASSERT_TRUE(map) << size;
        d3d::TextureCube* cube =
            dynamic_cast<d3d::TextureCube*>(static_cast<engine::RenderableTextureD3D9*>(map.get())->getTexture());
        ASSERT_TRUE(cube) << size;
        EXPECT_EQ(cube->getWidth(), size);
        reference->point->setStaticShadowMap(map.get());
        const core::Image baked = frame();
        reference->point->setStaticShadowMap(nullptr);
        EXPECT_LT(brightnessOf(baked, IN_SHADOW), brightnessOf(unshadowed, IN_SHADOW) - 60) << size;
        EXPECT_NEAR(brightnessOf(baked, OPEN_FLOOR), brightnessOf(unshadowed, OPEN_FLOOR), 10) << size;
    }
}

TEST_F(DeferredFrameD3D9Test, ASpotLightLightsItsConeAndItsCastersShadowIt) {
    engine::LightEntity* spot = addSpotOverTheBox(0.8f);
    const core::Vec3 besideBox(-0.6f, 0.0f, -1.5f);  // inside the cone, outside the box's shadow
    const core::Vec3 underBoxEdge(0.4f, 0.0f, 0.0f);  // inside the cone, in the box's shadow
    const core::Vec3 outsideCone(2.2f, 0.0f, -2.2f);
    struct Case {
        float sharpness;
        const char* reference;
    };
    for (const Case& c : {Case{1.0f, "deferred-spot-hard"}, Case{2.5f, "deferred-spot-hard"},
                          Case{0.0f, "deferred-spot-soft"}}) {
        spot->setSpotSharpness(c.sharpness);
        renderer->setRenderShadows(true);
        const core::Image shadowed = frame();
        EXPECT_TRUE(matchesReference(shadowed, c.reference, FRAME_TOLERANCE)) << c.sharpness;
        renderer->setRenderShadows(false);
        const core::Image unshadowed = frame();
        spot->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
        const core::Image dark = frame();
        spot->setColor(core::Vec3(4.0f, 4.0f, 4.0f));
        EXPECT_GT(brightnessOf(shadowed, besideBox), brightnessOf(dark, besideBox) + 60) << c.sharpness;
        EXPECT_NEAR(brightnessOf(shadowed, outsideCone), brightnessOf(dark, outsideCone), 6) << c.sharpness;
        EXPECT_LT(brightnessOf(shadowed, underBoxEdge), brightnessOf(unshadowed, underBoxEdge) - 60) << c.sharpness;
    }
}

TEST_F(DeferredFrameD3D9Test, CascadedShadowsDarkenWhereTheSunIsHiddenAndEndAtTheShadowDistance) {
    reference->point->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
    reference->sun->setColor(core::Vec3(1.5f, 1.5f, 1.5f));
    reference->sun->setCastShadow(true);
    // The sun shines from the left and above: the box shadows the floor on its right.
    reference->sun->getOwner()->setLocalTranslation(core::Vec3(-4.0f, 4.0f, 0.0f));
    reference->sun->getOwner()->lookAt(core::Vec3(0.5f, 0.0f, 0.0f));
    const core::Vec3 behindBox(0.7f, 0.0f, -0.3f);
    renderer->setRenderShadows(false);
    const core::Image unshadowed = frame();
    renderer->setRenderShadows(true);
    const core::Image shadowed = frame();
    EXPECT_TRUE(matchesReference(shadowed, "deferred-cascades", FRAME_TOLERANCE));
    EXPECT_LT(brightnessOf(shadowed, behindBox), brightnessOf(unshadowed, behindBox) - 60);
    EXPECT_NEAR(brightnessOf(shadowed, OPEN_FLOOR), brightnessOf(unshadowed, OPEN_FLOOR), 8);

    // The splits run from the camera's near distance to the shadow distance.
    reference->sun->setMaxShadowDistance(6.0f);
    float splits[5];
    context().camera = reference->camera.get();
    deferred->computeCascadeSplits(*reference->sun, splits);
    context().camera = nullptr;
    EXPECT_FLOAT_EQ(splits[0], 0.5f);
    EXPECT_FLOAT_EQ(splits[4], 6.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(splits[i], splits[i + 1]) << i;
    }
    // Beyond it the sun lights nothing; the far floor (10 away) is as without the sun.
    const core::Image shortShadows = frame();
    reference->sun->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
    const core::Image noSun = frame();
    EXPECT_NEAR(brightnessOf(shortShadows, FAR_FLOOR), brightnessOf(noSun, FAR_FLOOR), 6);
    EXPECT_GT(brightnessOf(shortShadows, OPEN_FLOOR), brightnessOf(noSun, OPEN_FLOOR) + 60);
}

// A game's caster programs, written to the constants that every caster is drawn with:
// the view-projection, the view matrix (into the light's view, or its clip space for a
// cascade) and the inverse range; not the world matrix and light position that the
// stock programs read.
const char* const OWN_CASTER_SOURCE = R"(
float4x4 g_viewProjMatrix;
float4x4 g_viewMatrix;
float g_invLightRange;
sampler2D g_diffuseMap;

struct CasterOut {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 view : TEXCOORD1;
};

CasterOut shadow_vs(float3 position : POSITION, float2 uv : TEXCOORD0) {
    CasterOut o;
    o.position = mul(g_viewProjMatrix, float4(position, 1));
    o.uv = uv;
    o.view = mul(g_viewMatrix, float4(position, 1));
    return o;
}

float4 shadow_ps(float2 uv : TEXCOORD0, float4 view : TEXCOORD1) : COLOR {
#ifdef ALPHA_TEST
    clip(tex2D(g_diffuseMap, uv).a - 0.5);
#endif
    float d = length(view.xyz) * g_invLightRange;
    return float4(d, d * d, 0, 1);
}

float4 shadow_dirlight_ps(float2 uv : TEXCOORD0, float4 view : TEXCOORD1) : COLOR {
#ifdef ALPHA_TEST
    clip(tex2D(g_diffuseMap, uv).a - 0.5);
#endif
    return view.z / view.w;
}
)";

TEST_F(DeferredFrameD3D9Test, AGamesCasterProgramsReadingTheViewMatrixCastTheStockShadow) {
    {
        std::ofstream source(ShaderCopies::copyOf("own_caster.hlsl"), std::ios::binary | std::ios::trunc);
        source << OWN_CASTER_SOURCE;
    }
    core::Ref<engine::RenderableShaderD3D9> own(new engine::RenderableShaderD3D9);
    own->initSurfaceShader(nullptr, nullptr, nullptr, nullptr, "shaders/d3d9/own_caster.hlsl");
    enum Light { POINT, SPOT, CASCADES };
    struct Case {
        Light light;
        const char* name;
        core::Vec3 inShadow;
    };
    for (const Case& c : {Case{POINT, "point", IN_SHADOW}, Case{SPOT, "spot", core::Vec3(0.4f, 0.0f, 0.0f)},
                          Case{CASCADES, "cascades", core::Vec3(0.7f, 0.0f, -0.3f)}}) {
        reference.reset(new ReferenceScene);
        if (c.light == SPOT) {
            addSpotOverTheBox(0.8f);
        } else if (c.light == CASCADES) {
            // The sun of the cascade test, from the left and above, alone.
            reference->point->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
            reference->sun->setColor(core::Vec3(1.5f, 1.5f, 1.5f));
            reference->sun->setCastShadow(true);
            reference->sun->getOwner()->setLocalTranslation(core::Vec3(-4.0f, 4.0f, 0.0f));
            reference->sun->getOwner()->lookAt(core::Vec3(0.5f, 0.0f, 0.0f));
        }
        renderer->setRenderShadows(true);
        const core::Image stock = frame();
        for (const core::Ref<engine::Material>& material : reference->materials) {
            material->setShader(own.get());
        }
        const core::Image owned = frame();
        renderer->setRenderShadows(false);
        const core::Image unshadowed = frame();
        EXPECT_TRUE(matchesImage(owned, stock, std::string("own-caster-") + c.name, FRAME_TOLERANCE)) << c.name;
        EXPECT_LT(brightnessOf(owned, c.inShadow), brightnessOf(unshadowed, c.inShadow) - 60) << c.name;
    }
}

TEST_F(DeferredFrameD3D9Test, CascadeCullingPlanesKeepTheSliceAndWhatShadowsIt) {
    reference->sun->setCastShadow(true);
    engine::Camera& camera = *reference->camera;
    core::Plane planes[engine::ShadowMapRendererD3D9::MAX_CASCADE_PLANES];
    const int count =
        engine::ShadowMapRendererD3D9::computeCascadeCullingPlanes(*reference->sun, camera, 2.0f, 5.0f, planes);
    ASSERT_GT(count, 0);
    ASSERT_LE(count, engine::ShadowMapRendererD3D9::MAX_CASCADE_PLANES);
    core::Vec3 corners[8];
    engine::cascadeSliceCorners(camera, 2.0f, 5.0f, corners);
    const core::Vec3 toward = reference->sun->getOwner()->getLocalToWorldMatrix().basis.row[2];
    const core::Vec3 centre = (corners[0] + corners[6]) * 0.5f;
    for (int i = 0; i < count; ++i) {
        for (const core::Vec3& corner : corners) {
            EXPECT_GE(planes[i].distance(corner), -1e-3f) << i;
        }
        // A caster up the light from the slice stays; one off to the side does not.
        EXPECT_GE(planes[i].distance(centre - toward * 8.0f), -1e-3f) << i;
    }
    const core::Vec3 side = core::cross(toward, core::Vec3(0.0f, 1.0f, 0.0f)) * 40.0f;
    bool culled = false;
    for (int i = 0; i < count; ++i) {
        culled = culled || planes[i].distance(centre + side) < 0.0f;
    }
    EXPECT_TRUE(culled);
}

// Both renderers draw the reference scene alike where they draw the same things (no
// FXAA, no spot lights, no shadows of directional lights): the OpenGL frame is its
// frame test's reference image. The light passes differ in their shadow filtering and
// specular details, so the frames agree on average, not pixel for pixel.
TEST_F(DeferredFrameD3D9Test, TheFrameAgreesWithTheOpenGLFrameOfTheSameScene) {
    renderer->setShadowQuality(1);
    const core::Image own = frame();
    const std::string path = openGLReference("deferred-scene-blurred-shadows");
    const core::Image gl = readHostImage(path);
    ASSERT_EQ(gl.getWidth(), WIDTH) << path;
    ASSERT_EQ(gl.getHeight(), HEIGHT) << path;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const Rgba a = pixelAt(own, x, y);
            const Rgba b = pixelAt(gl, x, y);
            for (int c = 0; c < 3; ++c) {
                sum[c] += std::abs(a[c] - b[c]);
            }
        }
    }
    const char* names[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        const double mean = sum[c] / (WIDTH * HEIGHT);
        std::printf("Direct3D 9 against OpenGL: mean absolute difference of %s %.2f\n", names[c], mean);
        EXPECT_LT(mean, MEAN_DIFFERENCE_TO_OPENGL) << names[c];
    }
}

TEST_F(DeferredFrameD3D9Test, AmbientOcclusionDarkensTheCreaseBeforeTheBoxAndLeavesTheOpenFloor) {
    const core::Image plain = frame();
    renderer->setAmbientOcclusion(true);
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        renderer->setSSAOQuality(quality);
        const core::Image occluded = frame();
        EXPECT_LT(brightnessOf(occluded, CREASE), brightnessOf(plain, CREASE) - 30);
        EXPECT_NEAR(brightnessOf(occluded, OPEN_FLOOR), brightnessOf(plain, OPEN_FLOOR), 6);
        EXPECT_TRUE(matchesReference(occluded, quality ? "deferred-ssao-high" : "deferred-ssao", FRAME_TOLERANCE));
    }
}

// With ambient occlusion off its view shows none, not what the last occluded frame (or a
// resize) left in the buffer.
TEST_F(DeferredFrameD3D9Test, WithAmbientOcclusionOffItsViewShowsNoOcclusion) {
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
                notWhite += (rgbaAt(shown, x, y) & 0xFFFFFF00u) != 0xFFFFFF00u;
            }
        }
        EXPECT_EQ(notWhite, 0);
    }
}

TEST_F(DeferredFrameD3D9Test, FogMovesFarPixelsTowardTheFogColourAndLeavesNearOnes) {
    const core::Image clear = frame();
    renderer->setFog(true);
    renderer->setFogColor(core::Vec3(0.0f, 0.0f, 1.0f));
    struct Case {
        float start;
        float end;
        const char* reference;
    };
    // The near floor lies about 5 from the camera, the far floor about 10. A range of
    // no length is a step at its start: beyond it everything is the fog colour.
    for (const Case& c : {Case{6.0f, 14.0f, "deferred-fog"}, Case{6.0f, 6.0f, nullptr}}) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        renderer->setFogRange(core::Vec2(c.start, c.end));
        const core::Image fogged = frame();
        EXPECT_TRUE(nearColour(colourOf(fogged, NEAR_FLOOR), colourOf(clear, NEAR_FLOOR), 2));
        const Rgba distant = colourOf(fogged, FAR_FLOOR);
        EXPECT_GT(distant[2], colourOf(clear, FAR_FLOOR)[2] + 40);
        EXPECT_LT(distant[0], colourOf(clear, FAR_FLOOR)[0]);
        if (c.reference) {
            EXPECT_TRUE(matchesReference(fogged, c.reference, FRAME_TOLERANCE));
        } else {
            // The fog's blue tone-mapped (1 - e^-1.6) and encoded for the display.
            EXPECT_TRUE(nearColour(distant, Rgba{0, 0, 231, 255}, 1));
        }
    }
}

// FXAA changes only pixels where the tone-mapped frame has contrast, and there mixes
// in a neighbour: the new colour lies within the colours around the pixel.
TEST_F(DeferredFrameD3D9Test, FxaaSoftensEdgesOfTheFrameAndLeavesTheRest) {
    const core::Image hard = frame();
    renderer->setFXAA(true);
    const core::Image soft = frame();
    int changed = 0;
    for (int y = 1; y < HEIGHT - 1; ++y) {
        for (int x = 1; x < WIDTH - 1; ++x) {
            const Rgba before = pixelAt(hard, x, y);
            const Rgba after = pixelAt(soft, x, y);
            if (largestChannelDifference(before, after) <= 1) {
                continue;
            }
            ++changed;
            float low = lumaAt(hard, x, y);
            float high = low;
            Rgba least = before;
            Rgba most = before;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const Rgba n = pixelAt(hard, x + dx, y + dy);
                    if (dx == 0 || dy == 0) {
                        low = std::min(low, lumaAt(hard, x + dx, y + dy));
                        high = std::max(high, lumaAt(hard, x + dx, y + dy));
                    }
                    for (int c = 0; c < 3; ++c) {
                        least[c] = std::min(least[c], n[c]);
                        most[c] = std::max(most[c], n[c]);
                    }
                }
            }
            EXPECT_GT(high - low, 255.0f / 16.0f - 1.0f) << "a pixel without contrast changed at " << x << ", " << y;
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(after[c], least[c] - 1) << x << ", " << y;
                EXPECT_LE(after[c], most[c] + 1) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(changed, 20);
    EXPECT_LT(changed, WIDTH * HEIGHT / 4);
    EXPECT_TRUE(matchesReference(soft, "deferred-fxaa", FRAME_TOLERANCE));
}

TEST_F(DeferredFrameD3D9Test, ThePipelineTakesEverySettingOfTheRenderer) {
    expectThePipelineTakesEverySetting(*renderer, *deferred, [&] { frame(); });
}

// Diffuse mapping off draws the surfaces with a white texture instead of their own.
TEST_F(DeferredFrameD3D9Test, DiffuseMappingOffDrawsTheSurfacesWithoutTheirTexture) {
    expectDiffuseMappingOffDropsTheTexture(*reference, *renderer, [&] { return frame(); });
}

// Particles are sorted with the translucent meshes; with meshes off they still show.
TEST_F(DeferredFrameD3D9Test, ParticlesAreDrawnInDepthOrderWithTheTranslucentMeshes) {
    ReferenceScene::PaneParticles at;
    const core::Image sorted = expectParticlesSortedWithThePane(*reference, [&] { return frame(); }, at);
    EXPECT_TRUE(matchesReference(sorted, "deferred-particles", FRAME_TOLERANCE));
    expectParticlesWithoutMeshes(*reference, *renderer, [&] { return frame(); }, at, sorted, OPEN_FLOOR);
}

// The blur of ShadowQuality 1 turns the steps of the spot shadow map into ramps (their
// mean stays), and so widens the shadow's edge on the floor.
TEST_F(DeferredFrameD3D9Test, ShadowQualityOneSoftensTheEdgeOfASpotShadow) {
    addSpotOverTheBox(SPOT_ANGLE);
    // Close above the shadow's far edge (the box's top edge at x = 0 throws it to x = 0.95),
    // where a texel of the shadow map covers about a pixel.
    reference->camera->setLocalTranslation(core::Vec3(0.95f, CAMERA_HEIGHT, 0.3f));
    reference->camera->lookAt(core::Vec3(0.95f, 0.0f, 0.8f));
    struct Result {
        float largestStep;
        double mean;
        int penumbra;
        int low;
        int high;
    };
    std::vector<Result> results;
    for (int quality : {0, 1}) {
        renderer->setShadowQuality(quality);
        const core::Image shown = frame();
        const std::vector<float> map = floatsOf(*deferred->getShadowMap());
        const int channels = static_cast<int>(map.size()) / (engine::DeferredRendererD3D9::SHADOW_MAP_SIZE *
                                                              engine::DeferredRendererD3D9::SHADOW_MAP_SIZE);
        Result r{0.0f, 0.0, 0, 255 * 3, 0};
        for (size_t i = 0; i < map.size(); i += channels) {
            r.mean += map[i];
            if ((i / channels) % engine::DeferredRendererD3D9::SHADOW_MAP_SIZE != 0) {
                r.largestStep = std::max(r.largestStep, std::fabs(map[i] - map[i - channels]));
            }
        }
        r.mean /= static_cast<double>(map.size() / channels);
        std::vector<int> row;
        for (int x = 0; x < WIDTH; ++x) {
            row.push_back(brightnessAt(shown, x, HEIGHT / 2));
            r.low = std::min(r.low, row.back());
            r.high = std::max(r.high, row.back());
        }
        for (int b : row) {
            r.penumbra += b > r.low + (r.high - r.low) / 10 && b < r.high - (r.high - r.low) / 10;
        }
        results.push_back(r);
        EXPECT_TRUE(matchesReference(shown, quality ? "deferred-spot-edge-blurred" : "deferred-spot-edge",
                                     FRAME_TOLERANCE));
    }
    EXPECT_LT(results[1].largestStep, results[0].largestStep * 0.3f);
    EXPECT_NEAR(results[1].mean, results[0].mean, 1e-3);
    EXPECT_GE(results[1].penumbra, results[0].penumbra + 6);
    EXPECT_NEAR(results[1].low, results[0].low, 12);
    EXPECT_NEAR(results[1].high, results[0].high, 12);
}
