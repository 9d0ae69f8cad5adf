/*
 * Tests the OpenGL renderer as a whole: how a frame starts and ends, resizing, render targets,
 * screenshots, and which renderer owns the global state. The fixture's tests work on a renderer
 * that is already set up, while the lifetime tests create and destroy their own to follow the
 * active renderer, Graphics, immediate mode and temporary pool from one to another. Those globals
 * belong to the renderer in charge, so the order of creation, init and destruction is what these
 * tests are about. Tests that resize the buffers or change the blit material restore them
 * afterwards.
 */
#include "GLTestRenderer.h"

#include "support/ExceptionMessage.h"
#include "support/SceneFrameChecks.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"

#include "engine/Font.h"
#include "engine/Graphics.h"
#include "engine/ImmediateMode.h"
#include "engine/RenderStats.h"
#include "engine/RenderableTexture.h"
#include "engine/gl/GraphicsGL.h"
#include "engine/gl/ImmediateModeGL.h"
#include "engine/gl/RenderableTextureGL.h"
#include "engine/gl/RendererResourcesGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace testing_support;

TEST_F(GLRendererTest, BeginRenderClearsTheBackBufferToTheClearColourWithAlphaZero) {
    const engine::Color before = renderer->getClearColor();
    renderer->setClearColor(engine::Color(200, 100, 50, 255));
    // A viewport and masks left by other drawing do not limit the clear.
    glViewport(0, 0, 2, 2);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    renderer->beginRender();
    // The frame has been cleared already, so restoring the colour does not change the pixels read
    // below.
    renderer->setClearColor(before);
    const core::Image frame = readBackBuffer(context(), WIDTH, HEIGHT);
    for (const int* at : {(const int[]){0, 0}, (const int[]){WIDTH / 2, HEIGHT / 2}, (const int[]){WIDTH - 1, HEIGHT - 1}}) {
        uint8_t pixel[4];
        frame.getPixel(at[0], at[1], pixel);
        EXPECT_EQ(pixel[0], 200);
        EXPECT_EQ(pixel[1], 100);
        EXPECT_EQ(pixel[2], 50);
    }
    // beginRender has to replace the 2 by 2 viewport left above with one of the full render size.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], WIDTH);
    EXPECT_EQ(viewport[3], HEIGHT);
}

TEST_F(GLRendererTest, BeginRenderZeroesTheStatisticsAndResetsImmediateMode) {
    // Every counter starts at a different non-zero value, so one that is not reset shows up and
    // can be told from the others.
    engine::RenderStats::visibleMeshes = 1;
    engine::RenderStats::visibleLights = 2;
    engine::RenderStats::visibleParticles = 3;
    engine::RenderStats::drawSegments = 4;
    engine::RenderStats::shadowSegments = 5;
    engine::ImmediateMode::pushState();
    engine::ImmediateMode::clipTo(1, 2, 3, 4);
    engine::ImmediateMode::setLineWidth(3.0f);
    // A size other than the window's shows that the new clip comes from the current render size.
    renderer->resizeRenderBuffers(40, 30);
    renderer->beginRender();
    // The old size can return before the checks, because the immediate-mode state made by
    // beginRender keeps the 40 by 30 it was given.
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
    EXPECT_EQ(engine::RenderStats::visibleMeshes, 0);
    EXPECT_EQ(engine::RenderStats::visibleLights, 0);
    EXPECT_EQ(engine::RenderStats::visibleParticles, 0);
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    EXPECT_EQ(engine::RenderStats::shadowSegments, 0);
    // One state of the render size.
    EXPECT_EQ(engine::ImmediateMode::getStateDepth(), 1);
    const engine::ImmediateMode::State& state = engine::ImmediateMode::getState();
    EXPECT_EQ(std::vector<int>(state.clip, state.clip + 4), (std::vector<int>{0, 0, 40, 30}));
    EXPECT_FLOAT_EQ(state.lineWidth, 1.0f);
    EXPECT_EQ(state.blendMode, engine::BLEND_MODE_TRANSLUCENT);
}

// A temporary in use across a resize keeps its image for the rest of the frame; given
// back, or still in use at the frame's end, it leaves the pool, which then holds nothing
// of the old size.
TEST_F(GLRendererTest, TemporariesInUseAtAResizeLeaveThePoolByTheFramesEnd) {
    using engine::RenderableTexture;
    // Counts the textures of one size over both lists of the pool, free and in use; each
    // comparison adds one or nothing.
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
        SCOPED_TRACE(givenBack ? "given back" : "in use at the frame's end");
        renderer->beginRender();
        RenderableTexture* old = RenderableTexture::getTemporary(WIDTH, HEIGHT);
        // The first temporary is still in use, so this takes a second one and frees it. The pool
        // then holds one free and one used texture of the old size, and the resize below drops the
        // free one at once.
        RenderableTexture::releaseTemporary(RenderableTexture::getTemporary(WIDTH, HEIGHT));
        graphics->setRenderTarget(old);
        graphics->clear(engine::Color(255, 128, 0, 255));
        renderer->resizeRenderBuffers(80, 60);
        EXPECT_EQ(pooledOfSize(WIDTH, HEIGHT), 1);
        RenderableTexture* fresh = RenderableTexture::getTemporary(80, 60);
        // Copying out of the old temporary shows that its image survived the resize.
        graphics->blit(old, fresh, nullptr);
        const core::Image copied = readTexture(context(), *static_cast<engine::RenderableTextureGL*>(fresh)->getTexture());
        ASSERT_EQ(copied.getWidth(), 80);
        // Opposite corners of the new size show that the copy was stretched over the whole target.
        for (const int* at : {(const int[]){0, 0}, (const int[]){79, 59}}) {
            uint8_t pixel[4];
            copied.getPixel(at[0], at[1], pixel);
            EXPECT_EQ(pixel[0], 255);
            EXPECT_NEAR(pixel[1], 128, 1);
            EXPECT_EQ(pixel[2], 0);
        }
        if (givenBack) {
            RenderableTexture::releaseTemporary(old);
        }
        // The old temporary was still the render target; the window takes its place before the
        // frame ends.
        graphics->setRenderTarget(nullptr);
        renderer->endRender();
        EXPECT_EQ(pooledOfSize(WIDTH, HEIGHT), 0);
        // The OpenGL frame's end keeps those taken since; they come back when given.
        EXPECT_EQ(RenderableTexture::getTemporariesInUse().size(), 1);
        RenderableTexture::releaseTemporary(fresh);
        EXPECT_EQ(RenderableTexture::getFreeTemporaries().size(), 1);
        // The blit material still refers to the old temporary as its source, so it is cleared for
        // the next round.
        engine::blitMaterialGL->setTexture("sourceTex", nullptr);
        renderer->resizeRenderBuffers(WIDTH, HEIGHT);
        // The 80 by 60 texture was free when the size changed, so this resize has dropped it from
        // the pool.
        EXPECT_TRUE(RenderableTexture::getFreeTemporaries().isEmpty());
    }
}

TEST_F(GLRendererTest, InitMakesTheFrameStateAndTheDefaultFont) {
    // Immediate mode is global, so init has to make this renderer's back end the current one.
    EXPECT_EQ(engine::ImmediateMode::getBackEnd(), renderer->getImmediateMode());
    EXPECT_FALSE(renderer->getImmediateMode()->supportsAntialiasedRoundedRect());
    // The second built-in font, 7 by 13 cells, in a GL texture.
    ASSERT_TRUE(engine::defaultFontGL);
    EXPECT_EQ(engine::defaultFontGL->getLineHeight(), 13);
    EXPECT_EQ(engine::defaultFontGL->getGlyph('A').width, 7);
    // The cast yields null for a texture of another kind, so the assertion below checks its type
    // as well as its presence.
    const engine::RenderableTextureGL* atlas =
        dynamic_cast<engine::RenderableTextureGL*>(engine::defaultFontGL->getTexture());
    ASSERT_TRUE(atlas && atlas->getTexture());
    EXPECT_EQ(atlas->getTexture()->getWidth(), static_cast<int>(engine::Font::ATLAS_WIDTH));
}

TEST_F(GLRendererTest, InitInstallsItsGraphicsAndReportsTheDriver) {
    EXPECT_EQ(engine::Graphics::getInstance(), renderer->getGraphics());
    engine::RendererInfo info;
    renderer->getRendererInfo(info);
    EXPECT_FALSE(info.vendor.isEmpty());
    EXPECT_FALSE(info.renderer.isEmpty());
    // The amount reported is exactly 256 MB, that is 256 * 1024 * 1024 bytes.
    EXPECT_EQ(renderer->getAvailableTextureMemory(), 268435456u);
    EXPECT_TRUE(renderer->isReadyToRender());
}

TEST_F(GLRendererTest, RenderTargetsAreHalfFloatTexturesOfOneLevel) {
    std::unique_ptr<engine::RenderableTexture> target(renderer->createRenderTarget(20, 10));
    const engine::TextureGL* gl = static_cast<engine::RenderableTextureGL*>(target.get())->getTexture();
    ASSERT_TRUE(gl);
    EXPECT_EQ(target->getWidth(), 20);
    EXPECT_EQ(target->getHeight(), 10);
    EXPECT_EQ(gl->getLevels(), 1);
    glBindTexture(GL_TEXTURE_2D, gl->getName());
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGBA16F);
    // A colour beyond 1 survives in a half-float target.
    context().setRenderTargets(gl, nullptr, 0, 0);
    glClearColor(2.5f, 0.25f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    float pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel);
    EXPECT_FLOAT_EQ(pixel[0], 2.5f);
    EXPECT_FLOAT_EQ(pixel[1], 0.25f);
    // The delete matters only if the call wrongly succeeds; it then keeps the texture from
    // leaking.
    EXPECT_EQ(messageOf([&] { delete renderer->createRenderTarget(0, 10); }), "Invalid texture size 0x10 with 1 levels");
}

TEST_F(GLRendererTest, AScreenshotHoldsThePresentedFrame) {
    TempDir dir;
    // Shared through a counted handle, as the blit material holds it by one.
    const core::Ref<engine::RenderableTextureGL> source(new engine::RenderableTextureGL);
    {
        core::Image image(4, 4);
        for (int i = 0; i < 16; ++i) {
            // Red rises by 16 from texel to texel while green falls, up to 240 and 15 for the
            // last, so all sixteen differ and a flipped or shifted picture cannot match.
            const uint8_t rgba[4] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 90, 255};
            image.setPixel(i % 4, i / 4, rgba);
        }
        source->initFromImage(image);
    }
    renderer->setClearColor(engine::Color(0, 0, 80, 255));
    renderer->beginRender();
    // The left half of the window shows the texture (nearest texels, 16 by 12 each).
    engine::Graphics::getInstance()->setRenderTarget(nullptr);
    glViewport(0, 0, WIDTH / 2, HEIGHT);
    // The material is shared, so its filter is set back to the linear one further down.
    engine::blitMaterialGL->setTextureFilter("sourceTex", 0);
    engine::blitMaterialGL->setTexture("sourceTex", source.get());
    engine::Graphics::getInstance()->setMaterial(engine::blitMaterialGL);
    engine::Graphics::getInstance()->drawRect();
    renderer->endRender();
    // The number signs stand for a counter that moves on to the next name: two calls with the same
    // pattern write 01 and 02 rather than one file twice.
    renderer->saveScreenShot((dir / "shot-##.png").c_str());
    renderer->saveScreenShot((dir / "shot-##.png").c_str());
    const core::Image first = readHostImage(dir / "shot-01.png");
    const core::Image second = readHostImage(dir / "shot-02.png");
    EXPECT_EQ(first.getWidth(), WIDTH);
    EXPECT_EQ(second.getWidth(), WIDTH);
    EXPECT_TRUE(matchesReference(first, "screenshot"));
    // Takes the texture out of the shared material, which would otherwise keep it alive after this
    // test.
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
    engine::blitMaterialGL->setTextureFilter("sourceTex", engine::TEXTURE_FILTER_LINEAR_MIP_NEAREST);
    EXPECT_EQ(messageOf([&] { renderer->saveScreenShot(""); }), "No file name for the screenshot");
    // A name too long for the host is refused by name, counter and all.
    const std::string tooLong = dir / std::string(600, 'n');
    // Without number signs the name is used as it stands, so it appears unchanged in the message;
    // with them, the message shows the number that was tried.
    EXPECT_EQ(messageOf([&] { renderer->saveScreenShot((tooLong + ".png").c_str()); }),
              "Error saving: " + tooLong + ".png");
    EXPECT_EQ(messageOf([&] { renderer->saveScreenShot((tooLong + "-##.png").c_str()); }),
              "Error saving: " + tooLong + "-01.png");
}

TEST_F(GLRendererTest, ScenesNeedASceneAndACamera) {
    // Missing arguments are reported by an exception instead of being dereferenced, and each entry
    // point has its own message.
    EXPECT_EQ(messageOf([&] { renderer->renderScene(nullptr, nullptr, nullptr); }),
              "Cannot gather entities without a scene and a camera");
    EXPECT_EQ(messageOf([&] { renderer->renderStaticShadowMap(nullptr, 64, 0.0f, 0); }),
              "No light for the static shadow map");
}

TEST_F(GLRendererTest, APassNeverReadsTheTargetItDrawsInto) {
    // Shared through a counted handle, as the blit material holds it by one.
    const core::Ref<engine::RenderableTexture> target(renderer->createRenderTarget(8, 8));
    // Sampling a texture while drawing into it has undefined results in GL, so the blit is refused
    // instead.
    EXPECT_EQ(messageOf([&] { engine::Graphics::getInstance()->blit(target.get(), target.get(), nullptr); }),
              "Texture sourceTex is also the render target it is drawn into");
    // Undoes what the refused blit may have left set, so that neither the framebuffer nor the
    // material refers to the texture when it goes.
    context().bindDefaultFramebuffer();
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
}

TEST_F(GLRendererTest, ResolutionsAreListedOnceEachInAscendingOrder) {
    core::Array<engine::Resolution> resolutions;
    renderer->enumerateResolutions(resolutions);
    ASSERT_GT(resolutions.size(), 0);
    for (int i = 1; i < resolutions.size(); ++i) {
        // The comparison is strict, so it rejects a repeated size as well as a wrong order: 800 by
        // 600 may come before 800 by 720, but not before itself.
        const engine::Resolution& a = resolutions[i - 1];
        const engine::Resolution& b = resolutions[i];
        EXPECT_TRUE(a.width < b.width || (a.width == b.width && a.height < b.height)) << i;
    }
}

TEST_F(GLRendererTest, ResizingChangesTheSizeThatFramesAndTheWindowTargetUse) {
    renderer->resizeRenderBuffers(32, 24);
    EXPECT_EQ(renderer->getConfig().width, 32);
    EXPECT_EQ(renderer->getConfig().height, 24);
    // The base's viewport is the scripts' to set.
    EXPECT_EQ(renderer->getViewport().width, WIDTH);
    renderer->beginRender();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 24);
    // Choosing the window as the target also has to give the new size, not the one the window was
    // created with.
    engine::Graphics::getInstance()->setRenderTarget(nullptr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    // Other checks count on WIDTH and HEIGHT, so the size is put back.
    renderer->resizeRenderBuffers(WIDTH, HEIGHT);
}

TEST(RendererGLLifetime, TheFactoryMakesItAndOnlyItsOwnGraphicsIsClearedAtTheEnd) {
    SourceFiles sources;
    // The factory below finds the OpenGL back end through this registration, so it has to come
    // first.
    engine::registerRendererGL();
    QuietHandler handler;
    core::Window window(&handler);
    window.create(nullptr, 0, 0, 32, 32, 0, "gl lifetime");
    engine::RendererConfig config;
    config.window = &window;
    config.width = 32;
    config.height = 32;
    std::unique_ptr<engine::Renderer> first(engine::Renderer::create(engine::RENDER_ENGINE_OPENGL));
    ASSERT_TRUE(dynamic_cast<engine::RendererGL*>(first.get()));
    // Being created is enough to become the active renderer; the Graphics below arrives with init.
    EXPECT_EQ(engine::Renderer::getActive(), first.get());
    first->init(config);
    engine::Graphics* firstGraphics = engine::Graphics::getInstance();
    EXPECT_EQ(firstGraphics, static_cast<engine::RendererGL*>(first.get())->getGraphics());

    // A second renderer that a script makes and drops leaves the first in place.
    {
        // The second one is never initialised, so it becomes active without replacing Graphics.
        // When it is destroyed, the first becomes active again.
        std::unique_ptr<engine::Renderer> second(engine::Renderer::create(engine::RENDER_ENGINE_OPENGL));
        EXPECT_EQ(engine::Renderer::getActive(), second.get());
    }
    EXPECT_EQ(engine::Graphics::getInstance(), firstGraphics);
    EXPECT_EQ(engine::Renderer::getActive(), first.get());

    // One that was set up on its own window and then dropped leaves the first drawing.
    {
        // This one is fully set up and does replace Graphics, so its end has to leave the first
        // renderer able to draw again.
        WindowedRenderer other(16, 16);
        EXPECT_NE(engine::Graphics::getInstance(), firstGraphics);
    }
    // A texture of the first renderer that outlives it is let go of without its context.
    core::Ref<engine::RenderableTexture> survivor(first->createRenderTarget(4, 4));
    first->setClearColor(engine::Color(0, 255, 0, 255));
    // Nothing here makes the first renderer's context current by hand, although another context
    // was in use in between; the green pixel shows that drawing still reaches the first window.
    first->beginRender();
    EXPECT_EQ(pixelAt(readBackBuffer(*static_cast<engine::RendererGL*>(first.get())->getContext(), 32, 32), 5, 5),
              (Rgba{0, 255, 0, 255}));
    // Destroys the renderer while survivor still holds one of its textures.
    first.reset();
    // The texture's link to its renderer has been cut, so releasing it on the next line does not
    // reach for a context that is gone.
    EXPECT_EQ(survivor->getRenderer(), nullptr);
    survivor = nullptr;
    EXPECT_EQ(engine::Graphics::getInstance(), nullptr);
    EXPECT_EQ(engine::Renderer::getActive(), nullptr);
    // The global resources are reset to null with their renderer rather than left dangling.
    EXPECT_EQ(engine::whiteTextureGL, nullptr);
    EXPECT_EQ(engine::blitMaterialGL, nullptr);
    EXPECT_EQ(engine::defaultFontGL, nullptr);
    // Takes the factory out again, so the registration does not outlast this test.
    engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_OPENGL, nullptr);
}

// The immediate-mode back end and the pool of temporary render textures serve the frames
// of the renderer in charge: another renderer's end leaves them alone.
TEST(RendererGLLifetime, TheImmediateModeAndThePoolGoOnlyWithTheRendererInCharge) {
    SourceFiles sources;
    using engine::ImmediateMode;
    using engine::RenderableTexture;
    std::unique_ptr<WindowedRenderer> first(new WindowedRenderer(16, 16));
    EXPECT_EQ(ImmediateMode::getBackEnd(), first->renderer->getImmediateMode());
    RenderableTexture::getTemporary(4, 4);
    // Moves the 4 by 4 texture to the free list. The 8 by 8 one taken next cannot reuse it, so the
    // pool holds one free texture and one in use, which the checks below count.
    RenderableTexture::releaseTemporaries();
    RenderableTexture::getTemporary(8, 8);
    // One that is made and dropped without being set up.
    delete new engine::RendererGL;
    // Dropping a renderer that was not set up must touch neither the back end nor the pool of the
    // one in charge.
    EXPECT_EQ(ImmediateMode::getBackEnd(), first->renderer->getImmediateMode());
    EXPECT_EQ(RenderableTexture::getFreeTemporaries().size(), 1);
    EXPECT_EQ(RenderableTexture::getTemporariesInUse().size(), 1);
    // One that is set up later takes charge; the first's end then leaves its frame state.
    std::unique_ptr<WindowedRenderer> second(new WindowedRenderer(16, 16));
    EXPECT_EQ(ImmediateMode::getBackEnd(), second->renderer->getImmediateMode());
    first.reset();
    EXPECT_EQ(ImmediateMode::getBackEnd(), second->renderer->getImmediateMode());
    // The same two textures are still counted after the first renderer's end, because the second
    // is in charge by then.
    EXPECT_EQ(RenderableTexture::getFreeTemporaries().size(), 1);
    EXPECT_EQ(RenderableTexture::getTemporariesInUse().size(), 1);
    // This one is in charge, so its end clears the back end and empties both lists, including the
    // texture still in use.
    second.reset();
    EXPECT_EQ(ImmediateMode::getBackEnd(), nullptr);
    EXPECT_TRUE(RenderableTexture::getFreeTemporaries().isEmpty());
    EXPECT_TRUE(RenderableTexture::getTemporariesInUse().isEmpty());
}

TEST(RendererGLLifetime, InitWithoutAWindowFailsWithAClearMessage) {
    SourceFiles sources;
    engine::RendererGL renderer;
    engine::RendererConfig config;
    // The configuration is left as constructed, with no window given.
    EXPECT_EQ(messageOf([&] { renderer.init(config); }), "OpenGL set-up failed: there is no window to draw into");
    // The failed init must not leave its Graphics installed.
    EXPECT_EQ(engine::Graphics::getInstance(), nullptr);
}

// Sizes past the largest textures, render buffers and viewport of the context are refused
// before GL is asked (the driver aborted the process on 2^31 - 1 by 2^31 - 1).
TEST_F(GLRendererTest, TexturesAndRenderTargetsPastTheLimitAreRefusedBeforeGLIsAsked) {
    expectTexturesPastTheLimitRefused(*renderer);
    // The refusals come from the engine's own size check, so GL has recorded no error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // An ordinary texture made afterwards shows that the refusals have left the renderer usable.
    const core::Ref<engine::RenderableTexture> fits(engine::RenderableTexture::create(core::Image(4, 2)));
    EXPECT_EQ(fits->getWidth(), 4);
}

// A renderer set up at a size past the largest buffers fails before it makes any.
TEST(RendererGLLifetime, AnInitPastTheLargestBuffersIsRefusedBeforeAnyIsMade) {
    SourceFiles sources;
    QuietHandler handler;
    core::Window window(&handler);
    window.create(nullptr, 0, 0, 32, 32, 0, "gl too large");
    for (const BufferSize& size : SIZES_PAST_THE_LIMIT) {
        engine::RendererConfig config;
        config.window = &window;
        config.width = size.width;
        config.height = size.height;
        // A new renderer for each size, so that one failed init cannot influence the next; the
        // window is shared.
        engine::RendererGL renderer;
        expectSizeRefused(messageOf([&] { renderer.init(config); }), size, "make the render buffers of");
    }
}
