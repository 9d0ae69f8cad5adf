#pragma once

// The small reference scene of the scene-pipeline tests and the frame benchmarks of
// every renderer: a grey floor with a red box, a green ball and a translucent blue
// pane, lit by an ambient light, a shadow-casting point light on the right and a dim
// directional light, seen from above and in front. Its textures and meshes are made by
// the active renderer (with its context current).

#include "support/Pixels.h"

#include "engine/BlendMode.h"
#include "engine/Camera.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleRandom.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderableMesh.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"

#include "core/src/Image.h"
#include "core/src/Mat3.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace testing_support {

// Returns a 1 by 1 texture of a colour, made by the active renderer.
inline engine::RenderableTexture* solidColourTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    core::Image image(1, 1);
    const uint8_t rgba[4] = {r, g, b, a};
    image.setPixel(0, 0, rgba);
    engine::RenderableTexture* texture = engine::Renderer::getActive()->createRenderableTexture();
    texture->initFromImage(image);
    return texture;
}

// Returns a renderable of the active renderer for a mesh, which it deletes.
inline engine::RenderableMesh* activeRenderableOf(engine::Mesh* mesh) {
    const std::unique_ptr<engine::Mesh> owned(mesh);
    std::unique_ptr<engine::RenderableMesh> renderable(engine::Renderer::getActive()->createRenderableMesh());
    renderable->init(owned.get(), false);
    return renderable.release();
}

struct ReferenceScene {
    ReferenceScene(float aspect = 0.75f)
        : scene(engine::Scene::createSimpleScene()), camera(new engine::Camera(1.0f, aspect, 0.5f, 30.0f)) {
        camera->setLocalTranslation(core::Vec3(0.0f, 3.0f, -6.0f));
        camera->lookAt(core::Vec3(0.0f, 0.5f, 0.0f));

        floor = addMesh(engine::Mesh::createPlane(8.0f, 8.0f, 1.0f, 1.0f), core::Vec3(0.0f, 0.0f, 0.0f), 1.0f,
                        material("reference floor", 180, 180, 180));
        box = addMesh(engine::Mesh::createBox(1.2f, 1.2f, 1.2f), core::Vec3(-0.6f, 0.6f, 0.0f), 1.0f,
                      material("reference box", 220, 60, 50));
        ball = addMesh(engine::Mesh::createSphere(2), core::Vec3(1.4f, 0.6f, 0.3f), 0.6f,
                       material("reference ball", 60, 200, 80));
        engine::Material* glass = material("reference pane", 60, 90, 255, 128);
        glass->setBlendMode(engine::BLEND_MODE_TRANSLUCENT);
        glass->setDoubleSided(true);
        pane = addMesh(engine::Mesh::createBox(0.8f, 0.8f, 0.05f), core::Vec3(0.5f, 0.5f, -1.6f), 1.0f, glass);

        ambient = addLight(engine::LIGHT_AMBIENT, core::Vec3(0.0f, 5.0f, 0.0f));
        ambient->setColor(core::Vec3(0.2f, 0.2f, 0.22f));
        point = addLight(engine::LIGHT_POINT, core::Vec3(3.0f, 3.0f, 0.0f));
        point->setColor(core::Vec3(2.0f, 1.9f, 1.7f));
        point->setLightRange(10.0f);
        point->setCastShadow(true);
        point->setShadowMapSize(64);
        sun = addLight(engine::LIGHT_DIRECTIONAL, core::Vec3(0.0f, 4.0f, -4.0f));
        sun->setColor(core::Vec3(0.15f, 0.15f, 0.25f));
        sun->getOwner()->lookAt(core::Vec3(0.5f, 0.0f, 0.0f));
    }

    // Returns a new material with a diffuse colour, kept alive by the scene.
    engine::Material* material(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        engine::Material* m = new engine::Material(name);
        materials.push_back(core::Ref<engine::Material>(m));
        m->setDiffuseMap(solidColourTexture(r, g, b, a));
        return m;
    }
    // Adds a node at a position, uniformly scaled, with a mesh entity of a mesh (which
    // it deletes) drawn with a material.
    engine::MeshEntity* addMesh(engine::Mesh* mesh, const core::Vec3& position, float scale,
                                engine::Material* withMaterial) {
        engine::Node* node = scene->addNode();
        node->setLocalTranslation(position);
        node->setLocalBasis(core::Mat3(core::Vec3(scale, 0, 0), core::Vec3(0, scale, 0), core::Vec3(0, 0, scale)));
        engine::MeshEntity* entity = new engine::MeshEntity(activeRenderableOf(mesh));
        entity->setMaterial(withMaterial);
        node->setRenderEntity(entity);
        return entity;
    }
    // Adds a node at a position with a particle entity whose one particle of a size and
    // colour was just emitted there (untextured, opaque, at rest).
    engine::ParticleEntity* addParticle(const core::Vec3& position, float size, const core::Vec3& colour) {
        core::Ref<engine::ParticleSystem> system(new engine::ParticleSystem);
        particleSystems.push_back(system);
        core::Ref<engine::ParticleEmitter> emitter(new engine::ParticleEmitter);
        emitter->spawnBurst = true;
        emitter->maxParticles = 1;
        emitter->lifetime = core::Vec2(10.0f, 10.0f);
        emitter->size = core::Vec2(size, size);
        emitter->color0 = colour;
        system->addParticleEmitter(emitter.get());
        engine::Node* node = scene->addNode();
        node->setLocalTranslation(position);
        engine::ParticleRandom::setState(1);
        engine::ParticleEntity* entity = new engine::ParticleEntity(system.get());
        node->setRenderEntity(entity);
        entity->update(0.01f);
        return entity;
    }
    // Where two particles stand that are seen through the translucent pane: one between
    // the camera and the pane, one behind the pane (in front of the box).
    struct PaneParticles {
        core::Vec3 nearer;
        core::Vec3 farther;
    };
    // Adds the two, red, and returns where they are.
    PaneParticles addParticlesAroundPane() {
        const core::Vec3 eye = camera->getLocalToWorldMatrix().translation;
        const core::Vec3 nearer = eye + (core::Vec3(0.25f, 0.25f, -1.6f) - eye) * 0.85f;
        const core::Vec3 farther = eye + (core::Vec3(0.75f, 0.75f, -1.6f) - eye) * 1.15f;
        addParticle(nearer, 0.35f, core::Vec3(1.0f, 0.15f, 0.15f));
        addParticle(farther, 0.35f, core::Vec3(1.0f, 0.15f, 0.15f));
        return PaneParticles{nearer, farther};
    }
    engine::LightEntity* addLight(int type, const core::Vec3& position) {
        engine::Node* node = scene->addNode();
        node->setLocalTranslation(position);
        engine::LightEntity* light = new engine::LightEntity(type);
        node->setRenderEntity(light);
        return light;
    }
    // Hangs the camera and every node of the scene below the bottom of a new chain of
    // depth nodes of the scene, built as a script builds one, each added below the one
    // before. Its links go up one unit and down one by turns, so that for an even depth
    // the frame stays the same while every world transform is worked out through the chain.
    void hangBelowChain(int depth) {
        const std::vector<engine::Node*> hung(scene->getNodes().begin(), scene->getNodes().end());
        engine::Node* bottom = nullptr;
        for (int i = 0; i < depth; ++i) {
            engine::Node* link = scene->addNode();
            link->setLocalTranslation(core::Vec3(0.0f, i % 2 ? -1.0f : 1.0f, 0.0f));
            link->addTo(bottom);
            bottom = link;
        }
        for (engine::Node* node : hung) {
            node->addTo(bottom);
        }
        camera->addTo(bottom);
    }
    // Returns the pixel of a frame of a size where a world point shows.
    // A point outside the frame is a fault of the test, which would read another pixel.
    void pixelOf(const core::Vec3& world, int width, int height, int& x, int& y) {
        const core::Vec3 p = camera->projectWorldPoint(world);
        x = static_cast<int>(p.x * width);
        y = static_cast<int>(p.y * height);
        if (x < 0 || y < 0 || x >= width || y >= height) {
            ADD_FAILURE() << "the point (" << world.x << ", " << world.y << ", " << world.z << ") shows at (" << x
                          << ", " << y << "), outside the " << width << "x" << height << " frame";
            x = std::min(std::max(x, 0), width - 1);
            y = std::min(std::max(y, 0), height - 1);
        }
    }
    // Returns the colour of a frame where a world point shows: red, green, blue, alpha.
    Rgba colourOf(const core::Image& frame, const core::Vec3& world) {
        int x = 0;
        int y = 0;
        pixelOf(world, frame.getWidth(), frame.getHeight(), x, y);
        return pixelAt(frame, x, y);
    }
    // Returns the brightness (the sum of the colour bytes) of a frame where a world point shows.
    int brightnessOf(const core::Image& frame, const core::Vec3& world) {
        const Rgba p = colourOf(frame, world);
        return p[0] + p[1] + p[2];
    }

    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::Camera> camera;
    std::vector<core::Ref<engine::Material>> materials;
    std::vector<core::Ref<engine::ParticleSystem>> particleSystems;
    engine::MeshEntity* floor;
    engine::MeshEntity* box;
    engine::MeshEntity* ball;
    engine::MeshEntity* pane;
    engine::LightEntity* ambient;
    engine::LightEntity* point;
    engine::LightEntity* sun;
};

// Points on the scene's floor: one in the box's shadow from the point light, one far
// from everything, one in the crease in front of the box, one near and one far along
// the floor.
const core::Vec3 IN_SHADOW(-1.7f, 0.0f, 0.1f);
const core::Vec3 OPEN_FLOOR(1.6f, 0.0f, -2.4f);
const core::Vec3 CREASE(-0.6f, 0.0f, -0.65f);
const core::Vec3 NEAR_FLOOR(-0.3f, 0.0f, -2.0f);
const core::Vec3 FAR_FLOOR(0.3f, 0.0f, 3.6f);

} // namespace testing_support
