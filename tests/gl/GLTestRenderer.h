#pragma once

// A real OpenGL renderer on a small window for the frame tests, with the shader files
// of the source tree reachable as "shaders/gl/..." and helpers that read frames back.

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

namespace testing_support {

// Mounts the host's files and finds names under the source tree while it lives.
class SourceFiles {
public:
    SourceFiles() {
        core::mount(&m_files);
        core::addSearchPath(ZORVA_SOURCE_DIR);
    }
    ~SourceFiles() {
        core::removeSearchPath(ZORVA_SOURCE_DIR);
        core::unmount(&m_files);
    }

private:
    core::StdFileSystem m_files;
};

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

// A fixture with an initialised GL renderer on a 64 by 48 window.
class GLRendererTest : public testing::Test {
protected:
    static constexpr int WIDTH = 64;
    static constexpr int HEIGHT = 48;

    void SetUp() override {
        m_window.reset(new core::Window(&m_handler));
        m_window->create(nullptr, 0, 0, WIDTH, HEIGHT, 0, "gl test");
        engine::RendererConfig config;
        config.renderEngine = engine::RENDER_ENGINE_OPENGL;
        config.window = m_window.get();
        config.width = WIDTH;
        config.height = HEIGHT;
        config.verticalSync = engine::VERTICAL_SYNC_OFF;
        renderer.reset(new engine::RendererGL);
        renderer->init(config);
        ASSERT_TRUE(renderer->getContext());
    }
    void TearDown() override {
        renderer.reset();
        m_window.reset();
    }

    engine::RenderContextGL& context() { return *renderer->getContext(); }

    SourceFiles m_sources;
    QuietHandler m_handler;
    std::unique_ptr<core::Window> m_window;
    std::unique_ptr<engine::RendererGL> renderer;
};

} // namespace testing_support
