// The Direct3D 9 renderer on a real device: capability checks, default resources,
// clears and viewports, render targets, screenshots, resizing and device resets.
#include "D3D9TestRenderer.h"

#include "support/ExceptionMessage.h"
#include "support/SceneFrameChecks.h"
#include "support/TempDir.h"

#include "d3d/DepthBuffer.h"
#include "d3d/SwapChain.h"
#include "d3d/VertexDeclaration.h"

#include "engine/Graphics.h"
#include "engine/ImmediateMode.h"
#include "engine/RenderStats.h"
#include "engine/RenderableTexture.h"
#include "engine/RotationTable.h"
#include "engine/d3d9/GraphicsD3D9.h"
#include "engine/d3d9/RenderableTextureD3D9.h"
#include "engine/d3d9/RendererResourcesD3D9.h"

#include "core/src/FileSystem.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace testing_support;

namespace {

// Returns the first texel of level 0 of a managed A8R8G8B8 texture as 0xAARRGGBB.
uint32_t firstTexel(d3d::Texture2D& texture, int x = 0, int y = 0) {
    const D3DLOCKED_RECT locked = texture.lockRect(0);
    uint32_t texel;
    memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
    texture.unlockRect(0);
    return texel;
}

// Returns the render-target 0 surface of a render texture's level 0.
IDirect3DSurface9* surfaceOf(engine::RenderableTexture& texture) {
    return static_cast<engine::RenderableTextureD3D9&>(texture).getTexture2D()->getSurfaceLevel(0);
}

} // namespace

TEST(RendererD3D9Caps, TheFirstMissingCapabilityNamesWhatFails) {
    D3DCAPS9 good = {};
    good.VertexShaderVersion = D3DVS_VERSION(3, 0);
    good.PixelShaderVersion = D3DPS_VERSION(3, 0);
    good.MaxTextureWidth = 4096;
    good.MaxTextureHeight = 4096;
    good.NumSimultaneousRTs = 4;
    struct Case {
        const char* what;
        void (*change)(D3DCAPS9&);
        bool fp16;
        const char* message;
    };
    const Case cases[] = {
        {"everything", [](D3DCAPS9&) {}, true, nullptr},
        {"vertex 1.1", [](D3DCAPS9& c) { c.VertexShaderVersion = D3DVS_VERSION(1, 1); }, true,
         "Vertex shader version 2.0 or higher required"},
        {"vertex 1.1 and pixel 2.0: vertex first",
         [](D3DCAPS9& c) {
             c.VertexShaderVersion = D3DVS_VERSION(1, 1);
             c.PixelShaderVersion = D3DPS_VERSION(2, 0);
         },
         true, "Vertex shader version 2.0 or higher required"},
        {"pixel 2.0", [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(2, 0); }, true,
         "Pixel shader version 3.0 or higher required"},
        {"512 high", [](D3DCAPS9& c) { c.MaxTextureHeight = 512; }, true,
         "Support for texture size 1024x1024 pixels or higher required"},
        {"one render target with pixel 3.0", [](D3DCAPS9& c) { c.NumSimultaneousRTs = 1; }, true,
         "Device doesn't support multiple render targets"},
        {"no half-float targets", [](D3DCAPS9&) {}, false, "Device can't render to D3DFMT_A16B16G16R16F"},
    };
    for (const Case& c : cases) {
        D3DCAPS9 caps = good;
        c.change(caps);
        const char* missing = engine::missingCapability(caps, c.fp16);
        EXPECT_EQ(std::string(missing ? missing : "none"), std::string(c.message ? c.message : "none")) << c.what;
    }
}

// The immediate-mode back end, made after the pipeline, the particle renderer and the
// post passes, fails init when its shaders do not compile: everything made before it
// goes again with the device, and init can be tried again once the file is mended.
TEST(RendererD3D9Init, AFailedInitLeavesNothingHalfMadeAndCanBeTriedAgain) {
    ShaderCopies sources;
    {
        FILE* broken = fopen(ShaderCopies::copyOf("immediate_mode.hlsl").c_str(), "wb");
        ASSERT_TRUE(broken);
        fputs("this is no shader\n", broken);
        fclose(broken);
    }
    QuietWindowHandler handler;
    core::Window window(&handler);
    window.create(nullptr, 0, 0, 64, 48, 0, "d3d9 init test");
    const engine::RendererConfig config = windowConfig(window, 64, 48);
    engine::Graphics* graphicsBefore = engine::Graphics::getInstance();
    engine::RendererD3D9 renderer;
    const std::string failure = messageOf([&] { renderer.init(config); });
    ShaderCopies::restore("immediate_mode.hlsl");
    EXPECT_NE(failure, "<no exception>");
    EXPECT_FALSE(renderer.getContext() || renderer.getResources() || renderer.getDeferredRenderer() ||
                 renderer.getParticleRenderer() || renderer.getSsaoPass() || renderer.getFogPass() ||
                 renderer.getImmediateMode() || renderer.getGraphics() || renderer.getFxaaSource() ||
                 renderer.getDepthBuffer());
    EXPECT_EQ(d3d::Device::getInstance(), nullptr);
    EXPECT_EQ(engine::RendererResourcesD3D9::whiteTexture, nullptr);
    EXPECT_EQ(engine::Graphics::getInstance(), graphicsBefore);
    EXPECT_EQ(messageOf([&] { renderer.beginRender(); }), "The Direct3D 9 renderer is not initialised");

    ASSERT_EQ(messageOf([&] { renderer.init(config); }), "<no exception>");
    EXPECT_TRUE(renderer.getSsaoPass() && renderer.getFogPass());
    EXPECT_EQ(engine::Graphics::getInstance(), renderer.getGraphics());
    renderer.beginRender();
    renderer.endRender();
}

TEST_F(D3D9RendererTest, InitMakesTheDefaultResourcesAndPutsItsGraphicsInPlace) {
    using engine::RendererResourcesD3D9;
    EXPECT_EQ(engine::Graphics::getInstance(), renderer->getGraphics());
    engine::RendererInfo info;
    info.vendor = "x";
    info.renderer = "y";
    renderer->getRendererInfo(info);
    EXPECT_TRUE(info.vendor.isEmpty());
    EXPECT_TRUE(info.renderer.isEmpty());
    ASSERT_TRUE(RendererResourcesD3D9::whiteTexture && RendererResourcesD3D9::flatNormalTexture &&
                RendererResourcesD3D9::rotationTexture);
    EXPECT_EQ(firstTexel(*RendererResourcesD3D9::whiteTexture), 0xFFFFFFFFu);
    EXPECT_EQ(firstTexel(*RendererResourcesD3D9::flatNormalTexture), 0xFF8080FFu);
    EXPECT_EQ(RendererResourcesD3D9::rotationTexture->getWidth(), 32);
    // Texel i holds table byte i; an angle of 0 is cos 1, sin 0.
    const uint8_t* angles = engine::rotationTable();
    for (int i : {0, 1, 33, 1023}) {
        uint8_t rgba[4];
        engine::rotationTexel(angles[i], rgba);
        const uint32_t expected = uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
        EXPECT_EQ(firstTexel(*RendererResourcesD3D9::rotationTexture, i % 32, i / 32), expected) << i;
    }
    uint8_t zero[4];
    engine::rotationTexel(0, zero);
    EXPECT_EQ(zero[3], 255);
    EXPECT_EQ(zero[0], 255);
    EXPECT_EQ(zero[1], 127);
    EXPECT_EQ(zero[2], 127);
    ASSERT_TRUE(RendererResourcesD3D9::sphereMesh && RendererResourcesD3D9::coneMesh);
    EXPECT_GT(RendererResourcesD3D9::sphereMesh->getVertexCount(), 0);
    EXPECT_GT(RendererResourcesD3D9::coneMesh->getVertexCount(), 0);
    EXPECT_TRUE(RendererResourcesD3D9::defaultFont);
    ASSERT_TRUE(RendererResourcesD3D9::copyMaterial);
    EXPECT_EQ(RendererResourcesD3D9::copyMaterial->getShader(), RendererResourcesD3D9::copyShader);
    EXPECT_TRUE(renderer->isReadyToRender());
    EXPECT_GT(renderer->getAvailableTextureMemory(), 0u);
    EXPECT_EQ(messageOf([&] { renderer->renderScene(nullptr, nullptr, nullptr); }),
              "renderScene needs a scene and a camera");
}

TEST_F(D3D9RendererTest, BeginRenderClearsTheViewportFromTheOriginAndResetsTheFrameState) {
    renderer->setClearColor(engine::Color(200, 100, 50, 255));
    renderer->endRender();
    renderer->beginRender();
    // A second frame with a smaller viewport clears only its part; x and y are not used.
    renderer->setViewport(10, 10, 40, 20);
    renderer->setClearColor(engine::Color(20, 160, 240, 255));
    engine::RenderStats::drawSegments = 5;
    renderer->endRender();
    renderer->beginRender();
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    EXPECT_EQ(engine::ImmediateMode::getState().clip[2], WIDTH);
    const core::Image frame = readBoundTarget();
    EXPECT_TRUE(matchesReference(frame, "clear-viewport"));
    EXPECT_EQ(rgbaAt(frame, 0, 0), 0x14A0F0FFu);
    EXPECT_EQ(rgbaAt(frame, 39, 19), 0x14A0F0FFu);
    EXPECT_EQ(rgbaAt(frame, 40, 19), 0xC86432FFu);
    EXPECT_EQ(rgbaAt(frame, 0, 20), 0xC86432FFu);
}

TEST_F(D3D9RendererTest, RenderTargetsAreHalfFloatTexturesThatGraphicsDrawsAndBlits) {
    // Shared through a counted handle, as the copy material holds it by one.
    const core::Ref<engine::RenderableTexture> target(renderer->createRenderTarget(32, 24));
    d3d::Texture2D* texture = static_cast<engine::RenderableTextureD3D9*>(target.get())->getTexture2D();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getFormat(), D3DFMT_A16B16G16R16F);
    EXPECT_EQ(texture->getD3DTexture2D()->GetLevelCount(), 1u);
    EXPECT_EQ(texture->getPool(), D3DPOOL_DEFAULT);
    EXPECT_EQ(target->getWidth(), 32);
    EXPECT_EQ(target->getHeight(), 24);
    engine::Graphics* graphics = engine::Graphics::getInstance();
    graphics->setRenderTarget(target.get());
    graphics->clear(engine::Color(255, 128, 0, 255));
    // Drawn into the frame through the copy material, which keeps pointing at the source.
    graphics->blit(target.get(), nullptr, nullptr);
    EXPECT_EQ(engine::RendererResourcesD3D9::copyMaterial->getParam(0).texture.get(), target.get());
    const core::Image frame = readBoundTarget();
    EXPECT_TRUE(matchesReference(frame, "render-target-blit"));
    EXPECT_EQ(rgbaAt(frame, 31, 23), 0xFF8000FFu);
    EXPECT_EQ(messageOf([&] { delete renderer->createRenderTarget(0, 4); }), "Invalid render target size 0x4");
    engine::Material plain("no shader");
    EXPECT_EQ(messageOf([&] { graphics->setMaterial(&plain); }), "Material no shader has no shader to draw with");
    engine::RendererResourcesD3D9::copyMaterial->setTexture("g_sourceTex", nullptr);
}

TEST_F(D3D9RendererTest, AScreenshotHoldsThePresentedFrameUnderAUniqueName) {
    TempDir dir;
    renderer->setClearColor(engine::Color(30, 200, 90, 255));
    renderer->endRender();
    renderer->beginRender();
    renderer->endRender();
    const std::string pattern = dir / "shot-##.png";
    dir.write("shot-00.png", "taken");
    renderer->saveScreenShot(pattern.c_str());
    ASSERT_TRUE(core::fileExists((dir / "shot-01.png").c_str()));
    const core::Image shot = readHostImage(dir / "shot-01.png");
    ASSERT_EQ(shot.getWidth(), WIDTH);
    ASSERT_EQ(shot.getHeight(), HEIGHT);
    EXPECT_EQ(rgbaAt(shot, WIDTH / 2, HEIGHT / 2) & 0xFFFFFF00u, 0x1EC85A00u);
    // A name too long for the host is refused by name, counter and all.
    const std::string tooLong = dir / std::string(600, 'n');
    EXPECT_EQ(messageOf([&] { renderer->saveScreenShot((tooLong + ".png").c_str()); }),
              "Error saving: " + tooLong + ".png");
    EXPECT_EQ(messageOf([&] { renderer->saveScreenShot((tooLong + "-##.png").c_str()); }),
              "Error saving: " + tooLong + "-01.png");
    renderer->beginRender();
}

TEST_F(D3D9RendererTest, AScreenshotOfAWindowPartlyOffTheScreenIsClipped) {
    TempDir dir;
    renderer->setClearColor(engine::Color(250, 250, 250, 255));
    renderer->endRender();
    HWND window = context().getWindow();
    RECT before;
    GetWindowRect(window, &before);
    POINT client = {0, 0};
    ClientToScreen(window, &client);
    // The client area's left 20 columns lie left of the screen.
    const int shift = client.x - before.left + 20;
    SetWindowPos(window, nullptr, -shift, before.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    renderer->beginRender();
    renderer->endRender();
    const std::string path = dir / "clipped.png";
    renderer->saveScreenShot(path.c_str());
    SetWindowPos(window, nullptr, before.left, before.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const core::Image shot = readHostImage(path);
    ASSERT_EQ(shot.getWidth(), WIDTH);
    EXPECT_EQ(rgbaAt(shot, 5, HEIGHT / 2), 0x000000FFu) << "off the screen: black";
    renderer->setClearColor(engine::Color(0, 0, 0, 255));
    renderer->beginRender();
}

TEST_F(D3D9RendererTest, AResizeGoesToASwapChainThatKeepsVerticalSyncOffAndTheBoundTarget) {
    std::unique_ptr<engine::RenderableTexture> target(renderer->createRenderTarget(16, 16));
    engine::Graphics::getInstance()->setRenderTarget(target.get());
    renderer->resizeRenderBuffers(80, 60);
    // The target the caller set stays bound through the resize.
    IDirect3DSurface9* bound = boundTarget();
    IDirect3DSurface9* own = surfaceOf(*target);
    EXPECT_EQ(bound, own);
    bound->Release();
    own->Release();
    d3d::SwapChain* swapChain = renderer->getSwapChain();
    ASSERT_TRUE(swapChain);
    EXPECT_EQ(swapChain->getWidth(), 80);
    EXPECT_EQ(swapChain->getHeight(), 60);
    D3DPRESENT_PARAMETERS parameters;
    ASSERT_EQ(swapChain->getD3DSwapChain()->GetPresentParameters(&parameters), D3D_OK);
    EXPECT_EQ(parameters.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
    EXPECT_EQ(renderer->getDepthBuffer()->getWidth(), 80);
    EXPECT_EQ(renderer->getFxaaSource()->getHeight(), 60);
    EXPECT_EQ(renderer->getConfig().width, 80);

    // The next frame goes to the swap chain, with the immediate-mode state of its size.
    renderer->endRender();
    renderer->setViewport(0, 0, 80, 60);
    renderer->setClearColor(engine::Color(90, 10, 200, 255));
    renderer->beginRender();
    EXPECT_EQ(engine::ImmediateMode::getState().clip[2], 80);
    EXPECT_EQ(engine::ImmediateMode::getState().clip[3], 60);
    IDirect3DSurface9* back = nullptr;
    swapChain->getD3DSwapChain()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    bound = boundTarget();
    EXPECT_EQ(bound, back);
    bound->Release();
    const core::Image frame = readSurface(back);
    back->Release();
    ASSERT_EQ(frame.getWidth(), 80);
    EXPECT_EQ(rgbaAt(frame, 79, 59) & 0xFFFFFF00u, 0x5A0AC800u);

    // A second resize while the swap chain's back buffer is bound binds the new one's.
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    d3d::SwapChain* second = renderer->getSwapChain();
    second->getD3DSwapChain()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    bound = boundTarget();
    EXPECT_EQ(bound, back);
    bound->Release();
    back->Release();
    renderer->setViewport(0, 0, WIDTH, HEIGHT);
}

// A temporary in use across a resize keeps its image for the rest of the frame; given
// back, or handed back by the frame's end, it leaves the pool, which then holds nothing
// of the old size.
TEST_F(D3D9RendererTest, TemporariesInUseAtAResizeLeaveThePoolByTheFramesEnd) {
    using engine::RenderableTexture;
    const auto pooledOfSize = [](int width, int height) {
        int count = 0;
        for (const auto* list : {&RenderableTexture::getFreeTemporaries(), &RenderableTexture::getTemporariesInUse()}) {
            for (const core::Ref<RenderableTexture>& texture : *list) {
                count += texture->getWidth() == width && texture->getHeight() == height;
            }
        }
        return count;
    };
    engine::Graphics* graphics = engine::Graphics::getInstance();
    for (bool givenBack : {true, false}) {
        SCOPED_TRACE(givenBack ? "given back" : "handed back by the frame's end");
        RenderableTexture* old = RenderableTexture::getTemporary(WIDTH, HEIGHT);
        RenderableTexture::releaseTemporary(RenderableTexture::getTemporary(WIDTH, HEIGHT));
        graphics->setRenderTarget(old);
        graphics->clear(engine::Color(255, 128, 0, 255));
        const auto redOf = [](RenderableTexture* texture) {
            return floatsOf(*static_cast<engine::RenderableTextureD3D9*>(texture)->getTexture2D())[0];
        };
        renderer->resizeRenderBuffers(80, 60);
        EXPECT_EQ(pooledOfSize(WIDTH, HEIGHT), 1);
        RenderableTexture* fresh = RenderableTexture::getTemporary(80, 60);
        graphics->blit(old, fresh, nullptr);
        const std::vector<float> copied = floatsOf(*static_cast<engine::RenderableTextureD3D9*>(fresh)->getTexture2D());
        ASSERT_EQ(copied.size(), 4u * 80 * 60);
        EXPECT_FLOAT_EQ(copied[4 * (80 * 59 + 79)], 1.0f);
        EXPECT_NEAR(copied[1], 128.0f / 255.0f, 0.002f);
        EXPECT_FLOAT_EQ(redOf(old), 1.0f);
        if (givenBack) {
            RenderableTexture::releaseTemporary(old);
        }
        graphics->setRenderTarget(nullptr);
        renderer->endRender();
        EXPECT_EQ(pooledOfSize(WIDTH, HEIGHT), 0);
        EXPECT_EQ(RenderableTexture::getFreeTemporaries().size(), 1);
        EXPECT_EQ(RenderableTexture::getFreeTemporaries()[0].get(), fresh);
        EXPECT_TRUE(RenderableTexture::getTemporariesInUse().isEmpty());
        engine::RendererResourcesD3D9::copyMaterial->setTexture("g_sourceTex", nullptr);
        renderer->resizeRenderBuffers(WIDTH, HEIGHT);
        EXPECT_TRUE(RenderableTexture::getFreeTemporaries().isEmpty());
        renderer->beginRender();
    }
}

// Frames in which the window is resized, as when its edge is dragged: a render target
// cleared before the resize holds its image after it, a copy of it into a target of the
// new size reaches that target, and the frames after go to the new swap chain. Each
// resize from the second on releases the swap chain the frame before was drawn into.
TEST_F(D3D9RendererTest, DrawingGoesOnInTheFrameOfAResize) {
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{80, 60}, {WIDTH, HEIGHT}, {96, 72}, {80, 60}, {72, 54}, {WIDTH, HEIGHT}};
    engine::Graphics* graphics = engine::Graphics::getInstance();
    const core::Ref<engine::RenderableTexture> drawn(renderer->createRenderTarget(WIDTH, HEIGHT));
    const auto floatsOfTarget = [](engine::RenderableTexture& target) {
        return floatsOf(*static_cast<engine::RenderableTextureD3D9&>(target).getTexture2D());
    };
    for (int frame = 0; frame < static_cast<int>(sizeof(sizes) / sizeof(sizes[0])); ++frame) {
        SCOPED_TRACE(frame);
        const Size size = sizes[frame];
        // Each frame's own green, so that an image left from the frame before shows.
        const uint8_t green = static_cast<uint8_t>(40 * frame);
        graphics->setRenderTarget(drawn.get());
        graphics->clear(engine::Color(255, green, 0, 255));
        renderer->resizeRenderBuffers(size.width, size.height);
        renderer->setViewport(0, 0, size.width, size.height);

        // Drawn from first, as a game does: a read-back first would hide a draw that is lost.
        const core::Ref<engine::RenderableTexture> copy(renderer->createRenderTarget(size.width, size.height));
        graphics->blit(drawn.get(), copy.get(), nullptr);
        const std::vector<float> copied = floatsOfTarget(*copy);
        const size_t last = 4 * (static_cast<size_t>(size.width) * size.height - 1);
        EXPECT_FLOAT_EQ(copied[last], 1.0f);
        EXPECT_NEAR(copied[last + 1], green / 255.0f, 0.002f);
        const std::vector<float> kept = floatsOfTarget(*drawn);
        EXPECT_FLOAT_EQ(kept[0], 1.0f);
        EXPECT_NEAR(kept[1], green / 255.0f, 0.002f);

        graphics->setRenderTarget(nullptr);
        renderer->endRender();
        renderer->setClearColor(engine::Color(10, green, 30, 255));
        renderer->beginRender();
    }
    engine::RendererResourcesD3D9::copyMaterial->setTexture("g_sourceTex", nullptr);
    // Read only now: under Wine reading a swap chain's back buffer back moves the device's
    // drawing off that swap chain, so that its release at the next resize would do no harm.
    const core::Image last = readBoundTarget();
    ASSERT_EQ(last.getWidth(), WIDTH);
    EXPECT_EQ(rgbaAt(last, WIDTH - 1, HEIGHT - 1), 0x0AC81EFFu);
}

TEST_F(D3D9RendererTest, AFrameAfterADeviceResetDrawsWithTheResourcesRestored) {
    const core::Ref<engine::RenderableTexture> target(renderer->createRenderTarget(8, 8));
    renderer->endRender();
    ASSERT_TRUE(device().reset());
    EXPECT_TRUE(renderer->isReadyToRender());
    renderer->setClearColor(engine::Color(10, 20, 30, 255));
    renderer->beginRender();
    // Managed textures keep their texels; default-pool ones are made again, empty.
    EXPECT_EQ(firstTexel(*engine::RendererResourcesD3D9::whiteTexture), 0xFFFFFFFFu);
    ASSERT_TRUE(static_cast<engine::RenderableTextureD3D9*>(target.get())->getTexture2D()->getD3DTexture2D());
    engine::Graphics* graphics = engine::Graphics::getInstance();
    graphics->setRenderTarget(target.get());
    graphics->clear(engine::Color(0, 255, 255, 255));
    graphics->blit(target.get(), nullptr, nullptr);
    const core::Image frame = readBoundTarget();
    EXPECT_TRUE(matchesReference(frame, "after-reset"));
    EXPECT_EQ(rgbaAt(frame, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(rgbaAt(frame, WIDTH - 1, HEIGHT - 1), 0x00FFFFFFu);
    engine::RendererResourcesD3D9::copyMaterial->setTexture("g_sourceTex", nullptr);
}

// Sizes past the device's largest textures are refused before the device is asked.
TEST_F(D3D9RendererTest, TexturesAndRenderTargetsPastTheLimitAreRefusedBeforeTheDeviceIsAsked) {
    expectTexturesPastTheLimitRefused(*renderer);
    const core::Ref<engine::RenderableTexture> fits(engine::RenderableTexture::create(core::Image(4, 2)));
    EXPECT_EQ(fits->getWidth(), 4);
}
