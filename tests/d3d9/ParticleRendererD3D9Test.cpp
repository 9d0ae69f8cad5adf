#include "D3D9TestRenderer.h"

#include "support/ImageCompare.h"
#include "support/ParticleScene.h"

#include "engine/d3d9/ParticleRendererD3D9.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;
using engine::ParticleEmitter;

namespace {

const engine::Color BLACK(0, 0, 0, 255);

// Particles drawn with the renderer's own particle renderer, from the scene's camera,
// with blending on and depth off as the translucent pass leaves them.
class D3D9ParticleTest : public D3D9RendererTest {
protected:
    engine::ParticleRendererD3D9& particles() { return *renderer->getParticleRenderer(); }

    // Clears the frame to a colour and draws the scene's entity.
    core::Image draw(ParticleScene& scene, engine::Color clear, bool diffuseMapping) {
        renderer->endRender();
        renderer->setClearColor(clear);
        renderer->beginRender();
        device().setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device().setRenderState(D3DRS_ZENABLE, FALSE);
        device().setRenderState(D3DRS_ZWRITEENABLE, FALSE);
        context().camera = &scene.camera;
        particles().render(*scene.entity, diffuseMapping);
        context().camera = nullptr;
        return readBoundTarget();
    }
};

} // namespace

// The vertex program moves each particle along the path the engine's own bounds take.
TEST_F(D3D9ParticleTest, ParticlesAreDrawnWhereTheirPathTakesThemAtTheirAge) {
    for (const ParticlePathCase& c : PARTICLE_PATH_CASES) {
        ParticleScene scene;
        const core::Vec2 at = runPathCase(scene, c, WIDTH, HEIGHT);
        const core::Vec2 drawn = centreOfLit(draw(scene, BLACK, true), Rgba{0, 0, 0, 255});
        EXPECT_NEAR(drawn.x, at.x, 0.75f) << c.what;
        EXPECT_NEAR(drawn.y, at.y, 0.75f) << c.what;
    }
}

// What shapes a particle's colour: its texture or the white one (diffuse mapping off,
// or no texture), the colour keys (Color0 throughout without colour animation), its
// fades and opacity, and the emitter's blending. One large particle covers the centre.
TEST_F(D3D9ParticleTest, ParticleColourComesFromTextureKeysFadesAndBlending) {
    const core::Ref<engine::RenderableTexture> red = textureOf(4, 4, [](int, int) { return Rgba{255, 0, 0, 255}; });
    const engine::Color dark(100, 0, 0, 255);
    const struct {
        const char* what;
        engine::RenderableTexture* texture;
        bool diffuseMapping;
        bool colorAnimation;
        float fadeIn, fadeOut, opacity;
        int blendMode;
        engine::Color clear;
        Rgba expected;
    } cases[] = {
        {"its texture", red.get(), true, false, 0, 0, 1, 0, BLACK, {255, 0, 0, 255}},
        {"diffuse mapping off", red.get(), false, false, 0, 0, 1, 0, BLACK, {255, 0, 255, 255}},
        {"no texture", nullptr, true, false, 0, 0, 1, 0, BLACK, {255, 0, 255, 255}},
        // Half-way through the life: between Color1 (green) and Color2 (blue) when keyed.
        {"colour keys", nullptr, true, true, 0, 0, 1, 0, BLACK, {0, 128, 128, 255}},
        {"Color0 without colour animation", nullptr, true, false, 0, 0, 1, 0, BLACK, {255, 0, 255, 255}},
        {"half faded in", nullptr, true, false, 2, 0, 1, 0, BLACK, {128, 0, 128, 255}},
        {"half faded out", nullptr, true, false, 0, 2, 1, 0, BLACK, {128, 0, 128, 255}},
        {"translucent", nullptr, true, false, 0, 0, 0.5f, 0, dark, {178, 0, 128, 255}},
        {"additive", nullptr, true, false, 0, 0, 0.5f, 1, dark, {228, 0, 128, 255}},
    };
    for (const auto& c : cases) {
        ParticleScene scene;
        ParticleEmitter& emitter = scene.add(core::Vec3(0.0f, 0.0f, 4.0f), 2.0f);
        emitter.lifetime = core::Vec2(2.0f, 2.0f);
        emitter.texture = c.texture;
        emitter.colorAnimation = c.colorAnimation;
        emitter.color0 = core::Vec3(1, 0, 1);
        emitter.color1 = core::Vec3(0, 1, 0);
        emitter.color2 = core::Vec3(0, 0, 1);
        emitter.color3 = core::Vec3(1, 1, 1);
        emitter.fadeIn = c.fadeIn;
        emitter.fadeOut = c.fadeOut;
        emitter.opacity = c.opacity;
        emitter.blendMode = c.blendMode;
        scene.run(1.0f);
        const Rgba centre = pixelAt(draw(scene, c.clear, c.diffuseMapping), WIDTH / 2, HEIGHT / 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centre[k], c.expected[k], 3) << c.what << ", channel " << k;
        }
    }
}

// The vertex ring holds 1 MB: 5,461 particles of 192 bytes. An instance of more is left
// out of the frame, while the entity's other instances are still drawn.
TEST_F(D3D9ParticleTest, AnInstanceOfMoreParticlesThanTheRingHoldsIsNotDrawn) {
    for (const int count : {5461, 6000}) {
        ParticleScene scene;
        scene.add(core::Vec3(-1.0f, 0.0f, 4.0f), 1.0f, count);
        scene.add(core::Vec3(1.0f, 0.0f, 4.0f), 1.0f);
        scene.run(0.5f);
        ASSERT_EQ(scene.entity->getInstances()[0]->getAliveCount(), count);
        const core::Image image = draw(scene, BLACK, true);
        EXPECT_EQ(pixelAt(image, 24, HEIGHT / 2), count <= 5461 ? (Rgba{255, 255, 255, 255}) : (Rgba{0, 0, 0, 255}))
            << count;
        EXPECT_EQ(pixelAt(image, 40, HEIGHT / 2), (Rgba{255, 255, 255, 255})) << count;
    }
}

// Textured, turned, colour-keyed and animated particles: the drawing of the OpenGL
// renderer's particle frame, which this one matches but at the particles' rims (this
// device puts pixel centres on integer coordinates, half a pixel from OpenGL's, and
// filters the texture frames).
TEST_F(D3D9ParticleTest, ParticlesFaceTheCameraWithTheirTexturesColoursAndFrames) {
    ParticleScene scene;
    runFacingScene(scene);
    const core::Image image = draw(scene, engine::Color(40, 40, 80, 255), true);
    EXPECT_TRUE(matchesReference(image, "particles"));
    const std::string gl = openGLReference("particles");
    EXPECT_TRUE(matchesImage(image, readHostImage(gl), "d3d9-vs-gl-particles", ImageTolerance{24, 140}, gl));
}
