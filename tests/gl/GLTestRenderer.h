#pragma once

// A real OpenGL renderer on a small window for the frame tests, with the shader files
// of the source tree reachable as "shaders/gl/..." and helpers that read frames back.

#include "support/Pixels.h"
#include "support/SourceFiles.h"

#include "engine/gl/GLFunctions.h"
#include "engine/gl/RenderContextWGL.h"
#include "engine/gl/RendererGL.h"
#include "engine/gl/RenderableTextureGL.h"
#include "engine/gl/TextureGL.h"

#include "core/src/Event.h"
#include "core/src/FileSystem.h"
#include "core/src/Image.h"
#include "core/src/StdFileSystem.h"
#include "core/src/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The tests call the fetched GL entry points by their GL names.
#define ZORVA_USE_GL_ENTRY(type, name) using engine::name;
ZORVA_GL_ENTRY_POINTS(ZORVA_USE_GL_ENTRY)
#undef ZORVA_USE_GL_ENTRY

namespace testing_support {

// A window that ignores its events.
class QuietHandler : public core::EventHandler {};

// Reads the colour of a GL texture's level 0 into a top-down image (GL rows run from
// the bottom); channels are clamped to 0..1 and turned into bytes.
inline core::Image readTexture(engine::RenderContextGL& context, const engine::TextureGL& texture) {
    context.setRenderTargets(&texture, nullptr, 0, 0);
    core::Image image(texture.getWidth(), texture.getHeight());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, texture.getWidth(), texture.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE, image.getPixels());
    image.flipVertical();
    return image;
}

// Reads the back buffer's lower-left width by height pixels into a top-down image.
inline core::Image readBackBuffer(engine::RenderContextGL& context, int width, int height) {
    context.bindDefaultFramebuffer();
    core::Image image(width, height);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, image.getPixels());
    image.flipVertical();
    return image;
}

// Makes a GL renderer on a new window of a size, in notebook mode when asked; the window
// lives as long as the renderer.
class WindowedRenderer {
public:
    WindowedRenderer(int width, int height, bool notebookMode = false) : m_window(&m_handler) {
        m_window.create(nullptr, 0, 0, width, height, 0, "gl test");
        engine::RendererConfig config;
        config.renderEngine = engine::RENDER_ENGINE_OPENGL;
        config.window = &m_window;
        config.width = width;
        config.height = height;
        config.verticalSync = engine::VERTICAL_SYNC_OFF;
        config.notebookMode = notebookMode;
        renderer.reset(new engine::RendererGL);
        renderer->init(config);
    }
    ~WindowedRenderer() { renderer.reset(); }

    QuietHandler m_handler;
    core::Window m_window;
    std::unique_ptr<engine::RendererGL> renderer;
};

// A fixture whose tests share one initialised GL renderer on a 64 by 48 window (making
// a context takes seconds under Wine), in notebook mode when NOTEBOOK is set; each test
// starts with it current, drawing into the window with no program, no blending and the
// render size as viewport.
template <bool NOTEBOOK> class SharedGLRendererTest : public testing::Test {
protected:
    static constexpr int WIDTH = 64;
    static constexpr int HEIGHT = 48;

    static void SetUpTestSuite() {
        s_sources = new SourceFiles;
        s_shared = new WindowedRenderer(WIDTH, HEIGHT, NOTEBOOK);
    }
    static void TearDownTestSuite() {
        delete s_shared;
        s_shared = nullptr;
        delete s_sources;
        s_sources = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_shared && s_shared->renderer->getContext());
        renderer = s_shared->renderer.get();
        ASSERT_TRUE(renderer->getContext()->makeCurrent());
        context().forgetCachedState();
        context().bindDefaultFramebuffer();
        glViewport(0, 0, WIDTH, HEIGHT);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        engine::clearGLErrors();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    engine::RenderContextWGL& context() { return *renderer->getContext(); }

    engine::RendererGL* renderer = nullptr;

private:
    static SourceFiles* s_sources;
    static WindowedRenderer* s_shared;
};

template <bool NOTEBOOK> SourceFiles* SharedGLRendererTest<NOTEBOOK>::s_sources = nullptr;
template <bool NOTEBOOK> WindowedRenderer* SharedGLRendererTest<NOTEBOOK>::s_shared = nullptr;

// The shared renderer of the deferred pipeline.
using GLRendererTest = SharedGLRendererTest<false>;

} // namespace testing_support
