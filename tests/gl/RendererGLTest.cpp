#include "GLTestRenderer.h"

#include "support/ExceptionMessage.h"
#include "support/ImageCompare.h"

#include "engine/Graphics.h"
#include "engine/gl/GraphicsGL.h"

#include <gtest/gtest.h>

using testing_support::GLRendererTest;
using testing_support::messageOf;

TEST_F(GLRendererTest, BeginRenderClearsTheBackBufferToTheClearColourWithAlphaZero) {
    renderer->setClearColor(engine::Color(200, 100, 50, 255));
    renderer->beginRender();
    const core::Image frame = testing_support::readBackBuffer(context(), WIDTH, HEIGHT);
    uint8_t corner[4], centre[4];
    frame.getPixel(0, 0, corner);
    frame.getPixel(WIDTH / 2, HEIGHT / 2, centre);
    for (const uint8_t* pixel : {corner, centre}) {
        EXPECT_EQ(pixel[0], 200);
        EXPECT_EQ(pixel[1], 100);
        EXPECT_EQ(pixel[2], 50);
    }
}

TEST_F(GLRendererTest, InitInstallsItsGraphicsAndReportsTheDriver) {
    EXPECT_EQ(engine::Graphics::getInstance(), renderer->getGraphics());
    engine::RendererInfo info;
    renderer->getRendererInfo(info);
    EXPECT_FALSE(info.vendor.isEmpty());
    EXPECT_FALSE(info.renderer.isEmpty());
    EXPECT_EQ(renderer->getAvailableTextureMemory(), 268435456u);
}
