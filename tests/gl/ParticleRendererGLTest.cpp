/*
 * Draws particle scenes with the GL particle renderer and judges the pixels that reach the back
 * buffer. Each test fills a ParticleScene, lets it run to a chosen age and passes it to
 * drawParticles, which starts a frame, draws the entity and reads the window back. The image is
 * then compared with a computed position, with blended colours worked out by hand, or with a
 * stored reference picture. A scene has to be run before it is drawn, since its age decides
 * positions, frames and fades.
 */
#include "GLTestRenderer.h"

#include "support/ImageCompare.h"
#include "support/ParticleScene.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleRandom.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/gl/ParticleRendererGL.h"

#include "core/src/Mat3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace testing_support;
using engine::ParticleEmitter;
using engine::ParticleEntity;

namespace {

// Clears the window to a colour and draws an entity's particles, with depth testing off
// as the translucent passes leave it for them.
core::Image drawParticles(engine::RendererGL& renderer, engine::ParticleRendererGL& particles, ParticleScene& scene,
                          engine::Color clear, bool textured, int width, int height) {
    const engine::Color saved = renderer.getClearColor();
    renderer.setClearColor(clear);
    renderer.beginRender();
    // beginRender has used the colour by now, so the renderer's own one can go back before
    // anything else relies on it.
    renderer.setClearColor(saved);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    particles.draw(scene.camera, *scene.entity, textured);
    return readBackBuffer(*renderer.getContext(), width, height);
}

const engine::Color BLACK(0, 0, 0, 255);

} // namespace

// The shader moves each particle along the same path as the engine's own bounds do.
TEST_F(GLRendererTest, ParticlesAreDrawnWhereTheirPathTakesThemAtTheirAge) {
    engine::ParticleRendererGL particles(context());
    for (const ParticlePathCase& c : PARTICLE_PATH_CASES) {
        ParticleScene scene;
        // The helper both prepares the scene and returns the window position to expect, so it has
        // to run before the draw.
        const core::Vec2 at = runPathCase(scene, c, WIDTH, HEIGHT);
        const core::Image image = drawParticles(*renderer, particles, scene, BLACK, true, WIDTH, HEIGHT);
        // The background passed here has to be the colour the window was cleared to, or the empty
        // pixels would count towards the centre.
        const core::Vec2 drawn = centreOfLit(image, Rgba{0, 0, 0, 255});
        // The tolerance stays under one pixel, so a path that is off by a whole pixel fails.
        EXPECT_NEAR(drawn.x, at.x, 0.75f) << c.what;
        EXPECT_NEAR(drawn.y, at.y, 0.75f) << c.what;
    }
}

// What shapes a particle's colour: its texture or the white one, its frame, fades and
// opacity, and the emitter's blending. One large particle covers the window's centre.
TEST_F(GLRendererTest, ParticleColourComesFromTextureFrameFadesAndBlending) {
    engine::ParticleRendererGL particles(context());
    const core::Ref<engine::RenderableTexture> red = textureOf(4, 4, [](int, int) { return Rgba{255, 0, 0, 255}; });
    // Two frames side by side: red, then green.
    const core::Ref<engine::RenderableTexture> frames =
        textureOf(4, 4, [](int x, int) { return x < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255}; });
    // A background with some red shows how much of the destination each blend keeps. Translucent
    // at opacity 0.5 halves it: 100 * 0.5 = 50 red, and 255 * 0.5 = 128 blue. Additive keeps it
    // whole: 100 + 255 * 0.5 * 0.5 = 164 red.
    const engine::Color dark(100, 0, 0, 255);
    // The expected colours hold for particles one second old. Fading in over 2 seconds is then
    // half done, so white on black gives 128; a frame rate of 1 has reached frame 1; a quarter of
    // 255 rounds to 64. Without a frame count, a rate of 5 still shows frame 0.
    const struct {
        const char* what;
        // A plain pointer: the handles red and frames above keep the textures alive for the whole
        // loop.
        engine::RenderableTexture* texture;
        bool textured;
        int frameSize, frameCount;
        float frameRate, fadeIn, fadeOut, opacity;
        int blendMode;
        core::Vec3 colour;
        engine::Color clear;
        Rgba expected;
    } cases[] = {
        {"its texture", red.get(), true, 0, 0, 0, 0, 0, 1, 0, {1, 1, 1}, BLACK, {255, 0, 0, 255}},
        {"not textured", red.get(), false, 0, 0, 0, 0, 0, 1, 0, {1, 1, 1}, BLACK, {255, 255, 255, 255}},
        {"no texture", nullptr, true, 0, 0, 0, 0, 0, 1, 0, {1, 1, 1}, BLACK, {255, 255, 255, 255}},
        {"frame 0 without a frame count", frames.get(), true, 2, 0, 5, 0, 0, 1, 0, {1, 1, 1}, BLACK, {255, 0, 0, 255}},
        {"frame 1 after a second", frames.get(), true, 2, 2, 1, 0, 0, 1, 0, {1, 1, 1}, BLACK, {0, 255, 0, 255}},
        {"half faded in", nullptr, true, 0, 0, 0, 2, 0, 1, 0, {1, 1, 1}, BLACK, {128, 128, 128, 255}},
        {"half faded out", nullptr, true, 0, 0, 0, 0, 18, 1, 0, {1, 1, 1}, BLACK, {128, 128, 128, 255}},
        {"a quarter opaque", nullptr, true, 0, 0, 0, 0, 0, 0.25f, 0, {1, 1, 1}, BLACK, {64, 64, 64, 255}},
        {"translucent", nullptr, true, 0, 0, 0, 0, 0, 0.5f, 0, {0, 0, 1}, dark, {50, 0, 128, 255}},
        {"additive", nullptr, true, 0, 0, 0, 0, 0, 0.5f, 1, {0.5f, 0.5f, 1}, dark, {164, 64, 128, 255}},
    };
    for (const auto& c : cases) {
        ParticleScene scene;
        ParticleEmitter& emitter = scene.add(core::Vec3(0.0f, 0.0f, 4.0f), 2.0f);
        emitter.texture = c.texture;
        emitter.frameSize = c.frameSize;
        emitter.frameCount = c.frameCount;
        emitter.frameRate = c.frameRate;
        emitter.fadeIn = c.fadeIn;
        emitter.fadeOut = c.fadeOut;
        emitter.opacity = c.opacity;
        emitter.blendMode = c.blendMode;
        emitter.color0 = c.colour;
        // The age that the table's fades and frames are worked out for.
        scene.run(1.0f);
        const core::Image image = drawParticles(*renderer, particles, scene, c.clear, c.textured, WIDTH, HEIGHT);
        const Rgba centre = pixelAt(image, WIDTH / 2, HEIGHT / 2);
        // Red, green and blue are compared, with room for rounding in the blend; the table's alpha
        // is not.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centre[k], c.expected[k], 3) << c.what << ", channel " << k;
        }
    }
}

// The client vertex memory holds 1 MB: 5,461 particles of 192 bytes. An instance of
// more is left out of the frame, while the entity's other instances are still drawn.
TEST_F(GLRendererTest, AnInstanceOfMoreParticlesThanTheVertexMemoryHoldsIsNotDrawn) {
    engine::ParticleRendererGL particles(context());
    // The last count that fits and the first that does not: 5461 * 192 = 1,048,512 bytes is within
    // 1,048,576, while 5462 * 192 = 1,048,704 is past it.
    for (const int count : {5461, 5462}) {
        ParticleScene scene;
        scene.add(core::Vec3(-1.0f, 0.0f, 4.0f), 1.0f, count);
        scene.add(core::Vec3(1.0f, 0.0f, 4.0f), 1.0f);
        scene.run(0.5f);
        // Every particle has to be alive at once, or the larger count would not reach the limit
        // and the test would prove nothing.
        ASSERT_EQ(scene.entity->getInstances()[0]->getAliveCount(), count);
        const core::Image image = drawParticles(*renderer, particles, scene, BLACK, true, WIDTH, HEIGHT);
        // Column 24 is sampled for the large instance at x = -1, column 40 for the single particle
        // at x = 1.
        const Rgba left = pixelAt(image, 24, HEIGHT / 2);
        const Rgba right = pixelAt(image, 40, HEIGHT / 2);
        // The parentheses keep the macro from taking the commas inside the braces as argument
        // separators.
        EXPECT_EQ(left, count <= 5461 ? (Rgba{255, 255, 255, 255}) : (Rgba{0, 0, 0, 255})) << count;
        EXPECT_EQ(right, (Rgba{255, 255, 255, 255})) << count;
    }
}

// Textured, turned, colour-keyed and animated particles, checked by eye once.
TEST_F(GLRendererTest, ParticlesFaceTheCameraWithTheirTexturesColoursAndFrames) {
    engine::ParticleRendererGL particles(context());
    ParticleScene scene;
    runFacingScene(scene);
    const core::Image image =
        drawParticles(*renderer, particles, scene, engine::Color(40, 40, 80, 255), true, WIDTH, HEIGHT);
    EXPECT_TRUE(matchesReference(image, "particles"));
}
