#include "SceneHelpers.h"
#include "support/RecordingRenderer.h"

#include "engine/BlendMode.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/TranslucentItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing_support::TestRenderableMesh;

namespace {

// Every test mesh here has two segments (the entity may carry fewer materials).
int twoSegments(const engine::MeshEntity&) { return 2; }

// A particle-kind entity, which is always sorted in.
class Particles : public engine::RenderEntity {
public:
    Particles() : RenderEntity(engine::RENDER_ENTITY_PARTICLES) {}
    core::Aabb getWorldBounds() const override { return core::Aabb(); }
};

class TranslucentTest : public testing::Test {
protected:
    TranslucentTest() : scene(engine::Scene::createSimpleScene()) {}

    // Adds a mesh entity at a depth along +z with materials of the given blend modes
    // (fewer than two leave the rest to the default material).
    engine::MeshEntity* addMesh(const char* name, float z, std::vector<int> blendModes) {
        engine::Node* node = enginetest::addNamedNode(*scene, name, core::Vec3(0.0f, 0.0f, z));
        engine::MeshEntity* entity = new engine::MeshEntity(new TestRenderableMesh(enginetest::cube(1.0f), 0));
        core::Array<core::Ref<engine::Material>> materials;
        for (int mode : blendModes) {
            materials.append(core::Ref<engine::Material>(new engine::Material(name)));
            materials.back()->setBlendMode(mode);
        }
        entity->setMaterials(materials);
        node->setRenderEntity(entity);
        meshes.append(entity);
        return entity;
    }
    engine::RenderEntity* addParticles(const char* name, float z) {
        engine::Node* node = enginetest::addNamedNode(*scene, name, core::Vec3(0.0f, 0.0f, z));
        Particles* entity = new Particles;
        node->setRenderEntity(entity);
        particles.append(entity);
        return entity;
    }
    // Returns the names of the sorted items seen from a camera at the origin.
    std::vector<std::string> sortedNames(const core::Mat4x3& worldToView = core::Mat4x3()) {
        engine::gatherTranslucentItems(items, worldToView, meshes, particles, twoSegments);
        std::vector<std::string> names;
        for (const engine::TranslucentItem& item : items) {
            names.push_back(item.entity->getOwner()->getName().c_str());
        }
        return names;
    }

    std::unique_ptr<engine::Scene> scene;
    core::Array<engine::MeshEntity*> meshes;
    core::Array<engine::RenderEntity*> particles;
    core::Array<engine::TranslucentItem> items;
};

} // namespace

TEST_F(TranslucentTest, MeshesWithATranslucentSegmentAndEveryParticleEntityAreSortedFarthestFirst) {
    addMesh("opaque", 5.0f, {engine::BLEND_MODE_OPAQUE, engine::BLEND_MODE_OPAQUE});
    addMesh("glass", 3.0f, {engine::BLEND_MODE_OPAQUE, engine::BLEND_MODE_TRANSLUCENT});
    addMesh("glow", 9.0f, {engine::BLEND_MODE_ADDITIVE, engine::BLEND_MODE_ADDITIVE});
    addParticles("smoke", 6.0f);
    addParticles("sparks", -2.0f);
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"glow", "smoke", "glass", "sparks"}));
}

TEST_F(TranslucentTest, SegmentsWithoutAMaterialAreDrawnWithTheDefaultOne) {
    engine::MeshEntity* short1 = addMesh("short", 1.0f, {engine::BLEND_MODE_OPAQUE});
    EXPECT_EQ(engine::segmentMaterial(*short1, 1), engine::Material::getDefault());
    EXPECT_EQ(engine::segmentMaterial(*short1, 0)->getName(), core::String("short"));
    EXPECT_TRUE(sortedNames().empty());
    // The default material turned translucent makes the short entity translucent.
    engine::Material::getDefault()->setBlendMode(engine::BLEND_MODE_MODULATIVE);
    const std::vector<std::string> names = sortedNames();
    engine::Material::getDefault()->setBlendMode(engine::BLEND_MODE_OPAQUE);
    EXPECT_EQ(names, (std::vector<std::string>{"short"}));
}

TEST_F(TranslucentTest, TheCameraAndTheSortOffsetDecideTheDepth) {
    engine::MeshEntity* a = addMesh("a", 2.0f, {engine::BLEND_MODE_TRANSLUCENT});
    addMesh("b", 8.0f, {engine::BLEND_MODE_TRANSLUCENT});
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"b", "a"}));
    // Seen from z = 20 looking back (half a turn about y), a is the farther.
    engine::Camera camera(1.5707964f, 0.75f, 0.1f, 100.0f);
    camera.setLocalTransform(core::Mat4x3(core::Mat3(core::Vec3(-1, 0, 0), core::Vec3(0, 1, 0), core::Vec3(0, 0, -1)),
                                          core::Vec3(0.0f, 0.0f, 20.0f)));
    EXPECT_EQ(sortedNames(camera.getWorldToLocalMatrix()), (std::vector<std::string>{"a", "b"}));
    EXPECT_FLOAT_EQ(items[0].depth, 18.0f);
    EXPECT_FLOAT_EQ(items[1].depth, 12.0f);
    // From the origin again, an offset of 10 puts a behind b.
    a->setSortOffset(10.0f);
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FLOAT_EQ(items[0].depth, 12.0f);
}
