#include "D3D9Drawing.h"

#include "support/ReferenceScene.h"

#include "d3d/DepthBuffer.h"
#include "d3d/SwapChain.h"

#include "engine/RenderStats.h"
#include "engine/d3d9/DeferredRendererD3D9.h"
#include "engine/d3d9/RendererResourcesD3D9.h"
#include "engine/d3d9/ShadowMapRendererD3D9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace testing_support;

namespace {

// Returns the float of a half-float's bits.
float halfToFloat(uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    }
    return (half & 0x8000) ? -value : value;
}

// Reads a render-target surface of 16-bit channels (four half floats, or two unsigned
// values as G16R16 holds them) as floats, four or two a texel, rows from the top.
std::vector<float> floatsOf(IDirect3DSurface9* surface) {
    IDirect3DDevice9* device = d3d::Device::getInstance()->getD3DDevice();
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    const bool twoChannels = desc.Format == D3DFMT_G16R16 || desc.Format == D3DFMT_G16R16F;
    const int channels = twoChannels ? 2 : 4;
    std::vector<float> values(static_cast<size_t>(desc.Width * desc.Height * channels));
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < desc.Height; ++y) {
                const uint16_t* row =
                    reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (UINT i = 0; i < desc.Width * channels; ++i) {
                    values[y * desc.Width * channels + i] =
                        desc.Format == D3DFMT_G16R16 ? row[i] / 65535.0f : halfToFloat(row[i]);
                }
            }
            copy->UnlockRect();
        }
    } else {
        ADD_FAILURE() << "could not read the surface back";
    }
    if (copy) {
        copy->Release();
    }
    return values;
}

std::vector<float> floatsOf(d3d::Texture2D& texture) {
    IDirect3DSurface9* surface = texture.getSurfaceLevel(0);
    std::vector<float> values = floatsOf(surface);
    surface->Release();
    return values;
}

// Scene frames of the deferred pipeline on the shared 64 by 48 renderer. Every test
// starts from the renderer's default settings and puts them back afterwards.
class DeferredFrameD3D9Test : public D3D9RendererTest {
protected:
    void SetUp() override {
        D3D9RendererTest::SetUp();
        deferred = renderer->getDeferredRenderer();
        ASSERT_TRUE(deferred);
        reference.reset(new ReferenceScene);
        engine::RenderStats::reset();
    }
    void TearDown() override {
        reference.reset();
        renderer->setRenderShadows(true);
        renderer->setShadowQuality(0);
        renderer->setRenderMeshes(true);
        renderer->setDrawNormalBuffer(false);
        renderer->setDrawGlossinessBuffer(false);
        renderer->setDrawLightBuffer(false);
        renderer->setViewport(0, 0, WIDTH, HEIGHT);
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

    engine::DeferredRendererD3D9* deferred = nullptr;
    std::unique_ptr<ReferenceScene> reference;
};

// A floor point in the box's shadow from the point light and one far from everything.
const core::Vec3 IN_SHADOW(-1.7f, 0.0f, 0.1f);
const core::Vec3 OPEN_FLOOR(1.6f, 0.0f, -2.4f);

const ImageTolerance FRAME_TOLERANCE{6, 8};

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

TEST_F(DeferredFrameD3D9Test, TheColourBufferKeepsLightAboveOne) {
    reference->point->setColor(core::Vec3(8.0f, 8.0f, 8.0f));
    frame();
    float brightest = 0.0f;
    for (float v : floatsOf(*deferred->getColourBuffer())) {
        brightest = v > brightest ? v : brightest;
    }
    EXPECT_GT(brightest, 2.0f);
}

TEST_F(DeferredFrameD3D9Test, EachDebugViewShowsItsBufferAndTheFirstSettingWins) {
    struct View {
        const char* reference;
        std::function<void(bool)> set;
    };
    const std::vector<View> views = {
        {"deferred-normal-buffer", [&](bool on) { renderer->setDrawNormalBuffer(on); }},
        {"deferred-glossiness-buffer", [&](bool on) { renderer->setDrawGlossinessBuffer(on); }},
        {"deferred-light-buffer", [&](bool on) { renderer->setDrawLightBuffer(on); }},
    };
    for (size_t i = 0; i < views.size(); ++i) {
        views[i].set(true);
        const core::Image shown = frame();
        EXPECT_TRUE(matchesReference(shown, views[i].reference, FRAME_TOLERANCE));
        // Every later view at once changes nothing.
        for (size_t later = i + 1; later < views.size(); ++later) {
            views[later].set(true);
        }
        EXPECT_TRUE(matchesReference(frame(), views[i].reference, FRAME_TOLERANCE)) << i;
        for (const View& view : views) {
            view.set(false);
        }
    }
    // The view of the light buffer, read straight after the frame that drew it, and the
    // light buffer itself agree where the ball is: nothing read the buffer while it was
    // being drawn into.
    renderer->setDrawLightBuffer(true);
    const core::Image lightView = frame();
    const std::vector<float> light = floatsOf(*deferred->getLightBuffer());
    int x = 0;
    int y = 0;
    reference->pixelOf(core::Vec3(1.4f, 0.9f, 0.0f), WIDTH, HEIGHT, x, y);
    uint8_t p[4];
    lightView.getPixel(x, y, p);
    const float red = light[4 * (y * WIDTH + x)];
    EXPECT_NEAR(p[0], std::min(red, 1.0f) * 255.0f, 2.0f);
}

TEST_F(DeferredFrameD3D9Test, ATargetTextureTakesTheFrameAfterAResizeToo) {
    const core::Image direct = frame();
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    ASSERT_TRUE(renderer->getSwapChain());
    std::unique_ptr<engine::RenderableTexture> target(renderer->createRenderTarget(WIDTH, HEIGHT));
    renderer->setClearColor(engine::Color(10, 20, 30, 255));
    frame(target.get());
    const std::vector<float> drawn =
        floatsOf(*static_cast<engine::RenderableTextureD3D9*>(target.get())->getTexture2D());
    // The window keeps its clear colour; the target holds the frame.
    IDirect3DSurface9* back = nullptr;
    renderer->getSwapChain()->getD3DSwapChain()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    const core::Image window = readSurface(back);
    back->Release();
    EXPECT_EQ(rgbaAt(window, WIDTH / 2, HEIGHT / 2) & 0xFFFFFF00u, 0x0A141E00u);
    int x = 0;
    int y = 0;
    reference->pixelOf(core::Vec3(-0.6f, 1.2f, -0.3f), WIDTH, HEIGHT, x, y);
    uint8_t p[4];
    direct.getPixel(x, y, p);
    // The box's red, written as sRGB into the window and as it is into the half floats.
    const float red = drawn[4 * (y * WIDTH + x)];
    const float encoded = red <= 0.0031308f ? red * 12.92f : 1.055f * std::pow(red, 1.0f / 2.4f) - 0.055f;
    EXPECT_GT(p[0], 100);
    EXPECT_NEAR(encoded * 255.0f, p[0], 24.0f);
}

TEST_F(DeferredFrameD3D9Test, AResizeRemakesTheScreenTargetsAndAMinimisedWindowDrawsNothing) {
    renderer->resizeRenderBuffers(80, 60);
    EXPECT_EQ(deferred->getColourBuffer()->getWidth(), 80);
    EXPECT_EQ(deferred->getLightBuffer()->getHeight(), 60);
    const d3d::DepthBuffer* depthBefore = renderer->getDepthBuffer();
    d3d::SwapChain* swapChainBefore = renderer->getSwapChain();
    renderer->resizeRenderBuffers(0, 0);
    EXPECT_FALSE(deferred->hasTargets());
    EXPECT_FALSE(deferred->getGeometryBuffer());
    // Nothing of no size is made in place of the frame's buffers.
    EXPECT_EQ(renderer->getDepthBuffer(), depthBefore);
    EXPECT_EQ(renderer->getSwapChain(), swapChainBefore);
    renderer->setClearColor(engine::Color(0, 0, 0, 255));
    engine::RenderStats::reset();
    const core::Image minimised = frame();
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    EXPECT_EQ(rgbaAt(minimised, 40, 30), 0x000000FFu);
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    EXPECT_EQ(deferred->getGlossinessBuffer()->getWidth(), WIDTH);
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

TEST_F(DeferredFrameD3D9Test, ASpotLightLightsItsConeAndItsCastersShadowIt) {
    // A spot light above the box on the left, the other lights off but the ambient one.
    reference->point->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
    reference->sun->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
    engine::LightEntity* spot = reference->addLight(engine::LIGHT_SPOT, core::Vec3(-3.0f, 5.0f, -2.0f));
    spot->getOwner()->lookAt(core::Vec3(-0.6f, 0.0f, 0.0f));
    spot->setColor(core::Vec3(4.0f, 4.0f, 4.0f));
    spot->setLightRange(15.0f);
    spot->setSpotAngle(0.8f);
    spot->setCastShadow(true);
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
    const core::Vec3 openFloor(1.6f, 0.0f, -2.4f);
    renderer->setRenderShadows(false);
    const core::Image unshadowed = frame();
    renderer->setRenderShadows(true);
    const core::Image shadowed = frame();
    EXPECT_TRUE(matchesReference(shadowed, "deferred-cascades", FRAME_TOLERANCE));
    EXPECT_LT(brightnessOf(shadowed, behindBox), brightnessOf(unshadowed, behindBox) - 60);
    EXPECT_NEAR(brightnessOf(shadowed, openFloor), brightnessOf(unshadowed, openFloor), 8);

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
    const core::Vec3 farFloor(0.3f, 0.0f, 3.6f);
    const core::Image shortShadows = frame();
    reference->sun->setColor(core::Vec3(0.0f, 0.0f, 0.0f));
    const core::Image noSun = frame();
    EXPECT_NEAR(brightnessOf(shortShadows, farFloor), brightnessOf(noSun, farFloor), 6);
    EXPECT_GT(brightnessOf(shortShadows, openFloor), brightnessOf(noSun, openFloor) + 60);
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
