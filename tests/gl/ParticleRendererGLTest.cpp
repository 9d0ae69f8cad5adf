#include "GLTestRenderer.h"

#include "support/ImageCompare.h"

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

// A particle entity on a node, whose emitters each put out their particles at once at
// one point, white and living 10 s, seen by a camera at the origin looking along +z (90
// degrees across, aspect 0.75, as the 64 by 48 window).
class ParticleScene {
public:
    ParticleScene()
        : scene(engine::Scene::createSimpleScene()), camera(1.5707964f, 0.75f, 0.5f, 100.0f),
          system(new engine::ParticleSystem) {
        node = scene->addNode();
        engine::ParticleRandom::setState(1);
    }
    // Adds an emitter of count particles of a size at a point.
    ParticleEmitter& add(const core::Vec3& at, float size, int count = 1) {
        core::Ref<ParticleEmitter> emitter(new ParticleEmitter);
        emitter->spawnBurst = true;
        emitter->maxParticles = count;
        emitter->boxMin = at;
        emitter->boxMax = at;
        emitter->lifetime = core::Vec2(10.0f, 10.0f);
        emitter->size = core::Vec2(size, size);
        emitter->color0 = core::Vec3(1.0f, 1.0f, 1.0f);
        system->addParticleEmitter(emitter.get());
        return *emitter;
    }
    // Binds the entity to the system and lets its particles age by seconds.
    ParticleEntity& run(float seconds) {
        entity = new ParticleEntity(system.get());
        node->setRenderEntity(entity.get());
        entity->update(seconds);
        return *entity;
    }
    // Returns where a world point shows in the window, in pixels from the top left.
    core::Vec2 project(const core::Vec3& point, int width, int height) {
        const core::Vec4 clip = core::Vec4(point, 1.0f) * camera.getViewProjectionMatrix();
        return core::Vec2((clip.x / clip.w + 1.0f) * 0.5f * width, (1.0f - clip.y / clip.w) * 0.5f * height);
    }

    std::unique_ptr<engine::Scene> scene;
    engine::Node* node;
    engine::Camera camera;
    core::Ref<engine::ParticleSystem> system;
    core::Ref<ParticleEntity> entity;
};

// Returns a texture of an image of a size whose pixel (x, y) is colour(x, y).
template <typename Colour> core::Ref<engine::RenderableTexture> textureOf(int width, int height, Colour colour) {
    core::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba rgba = colour(x, y);
            image.setPixel(x, y, rgba.data());
        }
    }
    return core::Ref<engine::RenderableTexture>(engine::RenderableTexture::create(image));
}

// Returns the centre of the pixels that differ from a colour (-1, -1 for none).
core::Vec2 centreOfLit(const core::Image& image, const Rgba& background) {
    double sx = 0;
    double sy = 0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            if (pixelAt(image, x, y) != background) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    }
    return n ? core::Vec2(static_cast<float>(sx / n), static_cast<float>(sy / n)) : core::Vec2(-1.0f, -1.0f);
}

// Clears the window to a colour and draws an entity's particles, with depth testing off
// as the translucent passes leave it for them.
core::Image drawParticles(engine::RendererGL& renderer, engine::ParticleRendererGL& particles, ParticleScene& scene,
                          engine::Color clear, bool textured, int width, int height) {
    const engine::Color saved = renderer.getClearColor();
    renderer.setClearColor(clear);
    renderer.beginRender();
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
    const struct {
        const char* what;
        core::Vec3 start;
        float speed;
        core::Vec3 gravity;
        float drag;
        bool clamp;
        bool objectSpace;
        core::Vec3 nodeMove;  // after emission
        float age;
    } cases[] = {
        {"at rest", {0.5f, -0.5f, 4.0f}, 0.0f, {0, 0, 0}, 0.0f, false, false, {0, 0, 0}, 1.0f},
        {"thrown up under gravity", {0.0f, -0.5f, 4.0f}, 2.0f, {0, -2, 0}, 0.0f, false, false, {0, 0, 0}, 0.75f},
        {"with drag", {-1.0f, -1.0f, 4.0f}, 3.0f, {1, 0, 0}, 1.5f, false, false, {0, 0, 0}, 1.0f},
        {"held on the ground plane", {0.5f, 0.3f, 4.0f}, 0.0f, {0, -4, 0}, 0.0f, true, false, {0, 0, 0}, 1.0f},
        {"in the node's space", {0.0f, 0.0f, 4.0f}, 0.0f, {0, 0, 0}, 0.0f, false, true, {-1.0f, 0.5f, 0}, 0.5f},
    };
    for (const auto& c : cases) {
        ParticleScene scene;
        ParticleEmitter& emitter = scene.add(c.start, 0.3f);
        emitter.velocity = core::Vec2(c.speed, c.speed);
        emitter.gravity = c.gravity;
        emitter.airResistance = c.drag;
        emitter.clampToGroundPlane = c.clamp;
        emitter.objectSpace = c.objectSpace;
        ParticleEntity& entity = scene.run(c.age);
        scene.node->setLocalTranslation(c.nodeMove);
        const engine::Particle& particle = entity.getInstances()[0]->getParticles()[0];
        const core::Vec3 expected = emitter.getDisplacement(particle, scene.node->getLocalToWorldMatrix());
        const core::Vec2 at = scene.project(expected, WIDTH, HEIGHT);
        const core::Image image = drawParticles(*renderer, particles, scene, BLACK, true, WIDTH, HEIGHT);
        const core::Vec2 drawn = centreOfLit(image, Rgba{0, 0, 0, 255});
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
    const engine::Color dark(100, 0, 0, 255);
    const struct {
        const char* what;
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
        scene.run(1.0f);
        const core::Image image = drawParticles(*renderer, particles, scene, c.clear, c.textured, WIDTH, HEIGHT);
        const Rgba centre = pixelAt(image, WIDTH / 2, HEIGHT / 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centre[k], c.expected[k], 3) << c.what << ", channel " << k;
        }
    }
}

// The client vertex memory holds 1 MB: 5,461 particles of 192 bytes. An instance of
// more is left out of the frame, while the entity's other instances are still drawn.
TEST_F(GLRendererTest, AnInstanceOfMoreParticlesThanTheVertexMemoryHoldsIsNotDrawn) {
    engine::ParticleRendererGL particles(context());
    for (const int count : {5461, 5462}) {
        ParticleScene scene;
        scene.add(core::Vec3(-1.0f, 0.0f, 4.0f), 1.0f, count);
        scene.add(core::Vec3(1.0f, 0.0f, 4.0f), 1.0f);
        scene.run(0.5f);
        ASSERT_EQ(scene.entity->getInstances()[0]->getAliveCount(), count);
        const core::Image image = drawParticles(*renderer, particles, scene, BLACK, true, WIDTH, HEIGHT);
        const Rgba left = pixelAt(image, 24, HEIGHT / 2);
        const Rgba right = pixelAt(image, 40, HEIGHT / 2);
        EXPECT_EQ(left, count <= 5461 ? (Rgba{255, 255, 255, 255}) : (Rgba{0, 0, 0, 255})) << count;
        EXPECT_EQ(right, (Rgba{255, 255, 255, 255})) << count;
    }
}

// Textured, turned, colour-keyed and animated particles, checked by eye once.
TEST_F(GLRendererTest, ParticlesFaceTheCameraWithTheirTexturesColoursAndFrames) {
    engine::ParticleRendererGL particles(context());
    const core::Ref<engine::RenderableTexture> quadrants = textureOf(8, 8, [](int x, int y) {
        return x < 4 ? (y < 4 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255})
                     : (y < 4 ? Rgba{0, 255, 0, 255} : Rgba{255, 255, 255, 255});
    });
    // Four frames of 8 by 8, two per row: red, green, then blue, yellow.
    const core::Ref<engine::RenderableTexture> frames = textureOf(16, 16, [](int x, int y) {
        const Rgba colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        return colours[(y / 8) * 2 + x / 8];
    });
    ParticleScene scene;
    ParticleEmitter& turned = scene.add(core::Vec3(-1.3f, 0.55f, 4.0f), 1.4f);
    turned.texture = quadrants.get();
    turned.rotationSpeed = 0.7853982f;
    ParticleEmitter& keyed = scene.add(core::Vec3(0.0f, 0.55f, 4.0f), 1.2f);
    keyed.blendMode = engine::PARTICLE_BLEND_ADDITIVE;
    keyed.colorAnimation = true;
    keyed.color0 = core::Vec3(1, 0, 0);
    keyed.color1 = core::Vec3(0, 1, 0);
    keyed.color2 = core::Vec3(0, 0, 1);
    keyed.color3 = core::Vec3(1, 1, 1);
    keyed.lifetime = core::Vec2(2.0f, 2.0f);
    ParticleEmitter& animated = scene.add(core::Vec3(1.3f, 0.55f, 4.0f), 1.2f);
    animated.texture = frames.get();
    animated.frameSize = 8;
    animated.frameCount = 4;
    animated.frameRate = 2.0f;
    ParticleEmitter& faint = scene.add(core::Vec3(0.0f, -0.9f, 4.0f), 1.6f);
    faint.opacity = 0.5f;
    scene.run(1.0f);
    const core::Image image =
        drawParticles(*renderer, particles, scene, engine::Color(40, 40, 80, 255), true, WIDTH, HEIGHT);
    EXPECT_TRUE(matchesReference(image, "particles"));
}
