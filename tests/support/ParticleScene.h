#pragma once

// Particle scenes for the renderers' particle tests: an entity whose emitters put out
// their particles at once, seen by a camera, and the helpers that check the frames.

#include "support/ImageCompare.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleRandom.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderableTexture.h"
#include "engine/Scene.h"

#include "core/src/Image.h"
#include "core/src/Ref.h"

#include <memory>

namespace testing_support {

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
    engine::ParticleEmitter& add(const core::Vec3& at, float size, int count = 1) {
        core::Ref<engine::ParticleEmitter> emitter(new engine::ParticleEmitter);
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
    engine::ParticleEntity& run(float seconds) {
        entity = new engine::ParticleEntity(system.get());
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
    core::Ref<engine::ParticleEntity> entity;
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
inline core::Vec2 centreOfLit(const core::Image& image, const Rgba& background) {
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

// Particles moved by their emitter's motion settings, to be drawn where the engine's
// own bounds take them.
struct ParticlePathCase {
    const char* what;
    core::Vec3 start;
    float speed;
    core::Vec3 gravity;
    float drag;
    bool clamp;
    bool objectSpace;
    core::Vec3 nodeMove;  // after emission
    float age;
};
const ParticlePathCase PARTICLE_PATH_CASES[] = {
    {"at rest", {0.5f, -0.5f, 4.0f}, 0.0f, {0, 0, 0}, 0.0f, false, false, {0, 0, 0}, 1.0f},
    {"thrown up under gravity", {0.0f, -0.5f, 4.0f}, 2.0f, {0, -2, 0}, 0.0f, false, false, {0, 0, 0}, 0.75f},
    {"with drag", {-1.0f, -1.0f, 4.0f}, 3.0f, {1, 0, 0}, 1.5f, false, false, {0, 0, 0}, 1.0f},
    {"held on the ground plane", {0.5f, 0.3f, 4.0f}, 0.0f, {0, -4, 0}, 0.0f, true, false, {0, 0, 0}, 1.0f},
    {"in the node's space", {0.0f, 0.0f, 4.0f}, 0.0f, {0, 0, 0}, 0.0f, false, true, {-1.0f, 0.5f, 0}, 0.5f},
};

// Gives a scene one small particle of a path case, aged, and returns where it must show
// in a window of a size, in pixels from the top left.
inline core::Vec2 runPathCase(ParticleScene& scene, const ParticlePathCase& c, int width, int height) {
    engine::ParticleEmitter& emitter = scene.add(c.start, 0.3f);
    emitter.velocity = core::Vec2(c.speed, c.speed);
    emitter.gravity = c.gravity;
    emitter.airResistance = c.drag;
    emitter.clampToGroundPlane = c.clamp;
    emitter.objectSpace = c.objectSpace;
    engine::ParticleEntity& entity = scene.run(c.age);
    scene.node->setLocalTranslation(c.nodeMove);
    const engine::Particle& particle = entity.getInstances()[0]->getParticles()[0];
    return scene.project(emitter.getDisplacement(particle, scene.node->getLocalToWorldMatrix()), width, height);
}

// Fills a scene with textured, turned, colour-keyed, animated and faint particles and
// ages them a second: the renderers' particle frame, drawn over (40, 40, 80).
inline void runFacingScene(ParticleScene& scene) {
    const core::Ref<engine::RenderableTexture> quadrants = textureOf(8, 8, [](int x, int y) {
        return x < 4 ? (y < 4 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255})
                     : (y < 4 ? Rgba{0, 255, 0, 255} : Rgba{255, 255, 255, 255});
    });
    // Four frames of 8 by 8, two per row: red, green, then blue, yellow.
    const core::Ref<engine::RenderableTexture> frames = textureOf(16, 16, [](int x, int y) {
        const Rgba colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        return colours[(y / 8) * 2 + x / 8];
    });
    engine::ParticleEmitter& turned = scene.add(core::Vec3(-1.3f, 0.55f, 4.0f), 1.4f);
    turned.texture = quadrants.get();
    turned.rotationSpeed = 0.7853982f;
    engine::ParticleEmitter& keyed = scene.add(core::Vec3(0.0f, 0.55f, 4.0f), 1.2f);
    keyed.blendMode = engine::PARTICLE_BLEND_ADDITIVE;
    keyed.colorAnimation = true;
    keyed.color0 = core::Vec3(1, 0, 0);
    keyed.color1 = core::Vec3(0, 1, 0);
    keyed.color2 = core::Vec3(0, 0, 1);
    keyed.color3 = core::Vec3(1, 1, 1);
    keyed.lifetime = core::Vec2(2.0f, 2.0f);
    engine::ParticleEmitter& animated = scene.add(core::Vec3(1.3f, 0.55f, 4.0f), 1.2f);
    animated.texture = frames.get();
    animated.frameSize = 8;
    animated.frameCount = 4;
    animated.frameRate = 2.0f;
    engine::ParticleEmitter& faint = scene.add(core::Vec3(0.0f, -0.9f, 4.0f), 1.6f);
    faint.opacity = 0.5f;
    scene.run(1.0f);
}

} // namespace testing_support
