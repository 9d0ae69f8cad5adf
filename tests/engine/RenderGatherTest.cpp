/*
 * Checks how visitors sort the visible entities of a scene into lists, and how the pool of
 * temporary render textures hands them out and takes them back. The gathering tests share a small
 * scene whose nodes stand for one case each, and compare the names of the listed nodes. The pool
 * tests follow textures between the in-use and free lists. The pool is static and goes with the
 * renderer in charge, so their fixture initialises a renderer first and expects an empty pool once
 * it is gone. Profiler, statistics and debug drawing are static too and are cleared where a test
 * depends on them.
 */
#include "SceneHelpers.h"
#include "support/ExceptionMessage.h"
#include "support/RecordingRenderer.h"

#include "engine/Camera.h"
#include "engine/DebugDraw.h"
#include "engine/LightEntity.h"
#include "engine/MeshEntity.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderStats.h"
#include "engine/RenderVisitor.h"
#include "engine/RenderableTexture.h"
#include "engine/ShadowMapVisitor.h"

#include "core/src/Exception.h"
#include "core/src/Frustum.h"
#include "core/src/Profiler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using enginetest::addLightNode;
using enginetest::addMeshNode;
using enginetest::addNamedNode;
using enginetest::cube;
using testing_support::messageOf;
using testing_support::RecordingRenderer;
using testing_support::TestTexture;

namespace {

// A render entity of the particle kind, as a particle entity is to the visitor: it
// draws when it has a system, here a flag; it can be told to fail when asked its bounds.
class ParticleLikeEntity : public engine::RenderEntity {
public:
    explicit ParticleLikeEntity(bool system) : RenderEntity(engine::RENDER_ENTITY_PARTICLES), hasSystem(system) {}
    // The box is placed by the owner's matrix, so the entity must be attached to a node before
    // this is called.
    core::Aabb getWorldBounds() const override {
        if (failBounds) {
            throw core::Exception("bounds failed");
        }
        return core::transformAabb(cube(0.5f), getOwner()->getLocalToWorldMatrix());
    }
    bool isDrawable() const override { return hasSystem; }

    bool hasSystem;
    bool failBounds = false;
};

// Every entity must be attached to a node, whose name is taken. The expected lists are in
// alphabetical order, not the order in which the nodes were added.
template <typename T> std::vector<std::string> namesOf(const core::Array<T*>& entities) {
    std::vector<std::string> names;
    for (const T* entity : entities) {
        names.push_back(entity->getOwner()->getName().c_str());
    }
    return enginetest::names(names);
}

// A scene in front of a camera at the origin looking along +z, with one entity of
// each case.
class GatherTest : public testing::Test {
protected:
    void SetUp() override {
        // Debug lines are static and outlive a test, so they are cleared here and in TearDown;
        // leftovers would upset the line count checked below.
        engine::DebugDraw::clear();
        scene.reset(engine::Scene::createSimpleScene());
        camera.reset(new engine::Camera(1.5707964f, 1.0f, 1.0f, 100.0f));
        addMeshNode(*scene, "mesh", core::Vec3(0, 0, 10));
        addMeshNode(*scene, "behind", core::Vec3(0, 0, -10));
        // Stands where "mesh" does, so only the hidden flag can keep it off the list.
        addMeshNode(*scene, "hidden", core::Vec3(0, 0, 10))->getMeshEntity()->setHidden(true);
        addNamedNode(*scene, "no mesh", core::Vec3(0, 0, 10))->setRenderEntity(new engine::MeshEntity);
        addLightNode(*scene, "point", engine::LIGHT_POINT, core::Vec3(0, 0, 20));
        addLightNode(*scene, "sun", engine::LIGHT_DIRECTIONAL, core::Vec3(0, 0, -50));
        addNamedNode(*scene, "smoke", core::Vec3(0, 0, 10))->setRenderEntity(new ParticleLikeEntity(true));
        addNamedNode(*scene, "no system", core::Vec3(0, 0, 10))->setRenderEntity(new ParticleLikeEntity(false));
        addNamedNode(*scene, "empty", core::Vec3(0, 0, 10));
    }
    void TearDown() override { engine::DebugDraw::clear(); }

    // The name must exist in the scene, since the node found is used unchecked.
    engine::RenderEntity* entity(const char* name) { return scene->findNode(name)->getRenderEntity(); }

    // Declared before the visitor and so destroyed after it: the visitor's lists hold plain
    // pointers to entities of this scene.
    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::Camera> camera;
    engine::RenderVisitor visitor;
};

} // namespace

TEST_F(GatherTest, ListsTheVisibleEntitiesThatHaveWhatTheyDraw) {
    engine::RenderStats::reset();
    visitor.gather(scene.get(), camera.get());
    EXPECT_EQ(namesOf(visitor.getMeshEntities()), (std::vector<std::string>{"mesh"}));
    // Lights are listed whatever they are; the unbounded sun passes every query.
    EXPECT_EQ(namesOf(visitor.getLightEntities()), (std::vector<std::string>{"point", "sun"}));
    EXPECT_EQ(namesOf(visitor.getParticleEntities()), (std::vector<std::string>{"smoke"}));
    EXPECT_EQ(engine::RenderStats::visibleMeshes, 1);
    EXPECT_EQ(engine::RenderStats::visibleLights, 2);
    EXPECT_EQ(engine::RenderStats::visibleParticles, 1);
    // Gathering draws nothing, so this stays at the 0 set by the reset.
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    // A second gathering starts afresh.
    scene->findNode("mesh")->getMeshEntity()->setHidden(true);
    visitor.gather(scene.get(), camera.get());
    EXPECT_TRUE(visitor.getMeshEntities().isEmpty());
    // There was no reset in between: a gathering sets the count and doesn't add to it.
    EXPECT_EQ(engine::RenderStats::visibleMeshes, 0);
}

// The engine's own particle entities, beside the stand-ins above: one with a system (of
// no emitters yet) is listed, one without is not; both are in view at their node.
TEST_F(GatherTest, ListsRealParticleEntitiesOnlyWithASystem) {
    // Held for the whole test, because the second entity is given the same system later on.
    const core::Ref<engine::ParticleSystem> system(new engine::ParticleSystem);
    const struct {
        const char* name;
        engine::ParticleSystem* system;
    } entities[] = {{"real smoke", system.get()}, {"real without system", nullptr}};
    for (const auto& e : entities) {
        engine::ParticleEntity* particles = new engine::ParticleEntity(e.system);
        addNamedNode(*scene, e.name, core::Vec3(0, 0, 10))->setRenderEntity(particles);
        // Its bounds are the node's position from now on.
        particles->reset();
        // Both boxes shrink to a point in view at z = 10, so only having a system or not can
        // decide the listing.
        ASSERT_FLOAT_EQ(particles->getWorldBounds().min.z, 10.0f);
        ASSERT_FLOAT_EQ(particles->getWorldBounds().max.z, 10.0f);
    }
    visitor.gather(scene.get(), camera.get());
    EXPECT_EQ(namesOf(visitor.getParticleEntities()), (std::vector<std::string>{"real smoke", "smoke"}));
    EXPECT_EQ(engine::RenderStats::visibleParticles, 2);
    // Given a system later, the other one is listed too.
    static_cast<engine::ParticleEntity*>(entity("real without system"))->setParticleSystem(system.get());
    visitor.gather(scene.get(), camera.get());
    EXPECT_EQ(namesOf(visitor.getParticleEntities()),
              (std::vector<std::string>{"real smoke", "real without system", "smoke"}));
}

TEST_F(GatherTest, DrawsTheBoundsOfVisibleBoundedEntitiesThatAskForThem) {
    // "smoke" is in view too but doesn't ask for its bounds, so it must add no lines.
    for (const char* name : {"mesh", "hidden", "no mesh", "sun", "no system", "behind"}) {
        entity(name)->setDrawBounds(true);
    }
    visitor.gather(scene.get(), camera.get());
    // "mesh" and "no system" (bounded, visible, in view) draw a box of twelve edges each:
    // not the hidden one, not the unbounded ones, not the one out of view.
    EXPECT_EQ(engine::DebugDraw::getLines().size(), 24);
    const core::Aabb box = entity("mesh")->getWorldBounds();
    bool found = false;
    for (const engine::DebugDraw::Line& line : engine::DebugDraw::getLines()) {
        // One edge must start exactly at the box's lowest corner, which checks where the lines are
        // and not just how many.
        found = found || (line.from.x == box.min.x && line.from.y == box.min.y && line.from.z == box.min.z);
        EXPECT_EQ(line.colour, engine::DebugDraw::WHITE);
    }
    EXPECT_TRUE(found);
}

TEST_F(GatherTest, AnExceptionInsideClosesTheProfilerBlock) {
    // Static, so the lambda can read it without a capture. The test moves this clock by hand,
    // which makes the measured times exact.
    static float now = 0.0f;
    core::Profiler::reset();
    core::Profiler::setClock([] { return now; });
    ParticleLikeEntity* smoke = static_cast<ParticleLikeEntity*>(entity("smoke"));
    // Drawing the bounds means asking for them, which then throws in the middle of the gathering.
    smoke->setDrawBounds(true);
    smoke->failBounds = true;
    core::Profiler::beginFrame();
    EXPECT_EQ(messageOf([&] { visitor.gather(scene.get(), camera.get()); }), "bounds failed");
    // The second passes after the exception has left gather. A block still open would be charged
    // with it, and the unclassified time would be 0.
    now += 1.0f;
    core::Profiler::endFrame();
    ASSERT_EQ(core::Profiler::getBlocks().size(), 1);
    EXPECT_STREQ(core::Profiler::getBlocks()[0].name.c_str(), "Gather entities");
    EXPECT_EQ(core::Profiler::getBlocks()[0].calls, 1);
    // The second after the failure was spent outside every block.
    EXPECT_FLOAT_EQ(core::Profiler::getUnclassified(), 1.0f);
    // The clock is static as well, so it is put back before other tests use the profiler.
    core::Profiler::setClock(nullptr);
    core::Profiler::reset();
}

TEST_F(GatherTest, NeedsASceneAndACameraButNoRenderer) {
    // Gives the last check its meaning: a gathering that succeeds with no active renderer doesn't
    // need one.
    ASSERT_EQ(engine::Renderer::getActive(), nullptr);
    EXPECT_EQ(messageOf([&] { visitor.gather(nullptr, camera.get()); }),
              "Cannot gather entities without a scene and a camera");
    EXPECT_EQ(messageOf([&] { visitor.gather(scene.get(), nullptr); }),
              "Cannot gather entities without a scene and a camera");
    EXPECT_EQ(messageOf([&] { visitor.gather(scene.get(), camera.get()); }), "<no exception>");
}

TEST_F(GatherTest, ShadowCastersAreVisibleMeshEntitiesThatCastShadows) {
    // In view like "mesh", so only the shadow flag keeps it out.
    addMeshNode(*scene, "no shadow", core::Vec3(0, 0, 10))->getMeshEntity()->setCastShadow(false);
    engine::ShadowMapVisitor casters;
    casters.gather(scene.get(), camera->getPlanes(), 6);
    EXPECT_EQ(namesOf(casters.getMeshEntities()), (std::vector<std::string>{"mesh"}));
    // A spot light's pyramid from behind the camera, looking back along -z.
    core::Plane planes[6];
    core::Mat4x3 turned;
    // Negating both x and z is a half turn around y; negating z alone would mirror the frame.
    turned.basis.row[0] = core::Vec3(-1, 0, 0);
    turned.basis.row[2] = core::Vec3(0, 0, -1);
    core::computeSpotLightFrustum(planes, 1.0f, 0.1f, 50.0f, turned);
    // The same visitor again: "mesh" from the first gathering must be gone, and "behind" at z =
    // -10 is now in view.
    casters.gather(scene.get(), planes, 6);
    EXPECT_EQ(namesOf(casters.getMeshEntities()), (std::vector<std::string>{"behind"}));
    EXPECT_EQ(messageOf([&] { casters.gather(nullptr, planes, 6); }),
              "Cannot gather shadow casters without a scene and planes");
}

TEST(RenderStats, TheOverlayQueuesFourWhiteLines) {
    engine::DebugDraw::clear();
    engine::RenderStats::reset();
    engine::RenderStats::visibleMeshes = 3;
    engine::RenderStats::visibleLights = 2;
    // Has no line of its own in the overlay, so the four expected texts leave it out.
    engine::RenderStats::visibleParticles = 9;
    engine::RenderStats::drawSegments = 17;
    engine::RenderStats::shadowSegments = 40;
    RecordingRenderer renderer;
    // The overlay goes into DebugDraw's static queue, which is read back here and cleared at the
    // end for the tests that follow.
    renderer.drawStats();
    const core::Array<engine::DebugDraw::TextItem>& texts = engine::DebugDraw::getTexts();
    ASSERT_EQ(texts.size(), 4);
    // The labels are padded to 18 characters, so the numbers line up in one column.
    const char* expected[4] = {"Visible meshes:   3", "Visible lights:   2", "Draw segments:    17",
                               "Shadow segments:  40"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(texts[i].text.c_str(), expected[i]);
        EXPECT_FLOAT_EQ(texts[i].position.x, 50.0f);
        EXPECT_FLOAT_EQ(texts[i].position.y, 120.0f + 12.0f * i);
        EXPECT_EQ(texts[i].colour, engine::DebugDraw::WHITE);
    }
    engine::DebugDraw::clear();
}

namespace {

typedef engine::RenderableTexture Texture;

// A renderer whose render targets can fail as a device's can.
class PoolRenderer : public RecordingRenderer {
public:
    Texture* createRenderTarget(int width, int height) override {
        // Throws before the base class is reached, so a failed request creates no texture.
        if (fail) {
            throw core::Exception("Out of video memory");
        }
        return RecordingRenderer::createRenderTarget(width, height);
    }
    bool fail = false;
};

// Plain pointers compare by identity, in the order of the list. They hold no reference, so they
// are good only while something else keeps the textures alive.
std::vector<Texture*> listed(const core::Array<core::Ref<Texture>>& list) {
    std::vector<Texture*> textures;
    for (const core::Ref<Texture>& texture : list) {
        textures.push_back(texture.get());
    }
    return textures;
}

class TemporaryTest : public testing::Test {
protected:
    // The renderer is initialised, so it is in charge of the pool.
    void SetUp() override {
        renderer.reset(new PoolRenderer);
        renderer->init(engine::RendererConfig());
    }
    // Destroying the renderer must empty the pool, including textures that a test left in use, so
    // that the next test starts with none.
    void TearDown() override {
        renderer.reset();
        EXPECT_TRUE(Texture::getFreeTemporaries().isEmpty());
        EXPECT_TRUE(Texture::getTemporariesInUse().isEmpty());
    }
    std::unique_ptr<PoolRenderer> renderer;
};

} // namespace

TEST_F(TemporaryTest, FreeTexturesOfTheSizeAreReusedFrontFirst) {
    Texture* a = Texture::getTemporary(64, 32);
    Texture* b = Texture::getTemporary(64, 32);
    Texture* c = Texture::getTemporary(32, 64);
    EXPECT_EQ(listed(Texture::getTemporariesInUse()), (std::vector<Texture*>{a, b, c}));
    // Released in another order than taken: the free list keeps the order of release, b, a, c.
    Texture::releaseTemporary(b);
    Texture::releaseTemporary(a);
    Texture::releaseTemporary(c);
    EXPECT_EQ(listed(Texture::getFreeTemporaries()), (std::vector<Texture*>{b, a, c}));
    // Of two free 64 by 32 textures the one nearer the front; another size never.
    EXPECT_EQ(Texture::getTemporary(64, 32), b);
    EXPECT_EQ(listed(Texture::getFreeTemporaries()), (std::vector<Texture*>{a, c}));
    // No free texture is 16 by 16, so the renderer has to make one, and a and c stay free.
    Texture* d = Texture::getTemporary(16, 16);
    EXPECT_NE(d, a);
    EXPECT_NE(d, c);
    EXPECT_EQ(d->getWidth(), 16);
    EXPECT_EQ(renderer->calls.back(), "createRenderTarget 16x16");
}

TEST_F(TemporaryTest, ReleasingMovesOnlyTexturesInUse) {
    Texture* a = Texture::getTemporary(8, 8);
    Texture* b = Texture::getTemporary(8, 8);
    Texture::releaseTemporary(a);
    // Finds the texture no longer in use and does nothing; listed twice, it could be handed to two
    // users at once.
    Texture::releaseTemporary(a);
    // Didn't come from the pool and lives on the stack, so the pool must not take it over.
    TestTexture stranger(8, 8);
    Texture::releaseTemporary(&stranger);
    Texture::releaseTemporary(nullptr);
    EXPECT_EQ(listed(Texture::getFreeTemporaries()), (std::vector<Texture*>{a}));
    // The free texture is 8 by 8, so this is a third one. Releasing the rest then appends b and c
    // behind a, in the order they were taken.
    Texture* c = Texture::getTemporary(4, 4);
    Texture::releaseTemporaries();
    EXPECT_TRUE(Texture::getTemporariesInUse().isEmpty());
    EXPECT_EQ(listed(Texture::getFreeTemporaries()), (std::vector<Texture*>{a, b, c}));
}

TEST_F(TemporaryTest, ClearingDestroysWhatNothingElseHolds) {
    const int before = TestTexture::instances();
    Texture::getTemporary(8, 8);
    core::Ref<Texture> kept(Texture::getTemporary(8, 8));
    Texture::releaseTemporaries();
    // Reuses the first texture from the front of the free list, so two exist and not three. The
    // clearing then meets one in use and one free, which is the kept one.
    Texture::getTemporary(8, 8);
    EXPECT_EQ(TestTexture::instances(), before + 2);
    Texture::clearTemporaries();
    EXPECT_TRUE(Texture::getFreeTemporaries().isEmpty());
    EXPECT_TRUE(Texture::getTemporariesInUse().isEmpty());
    // Only the kept texture survives, through the test's own reference; letting go of that
    // destroys it.
    EXPECT_EQ(TestTexture::instances(), before + 1);
    kept.release();
    EXPECT_EQ(TestTexture::instances(), before);
}

// Whichever way a texture in use at a resize comes back, the pool keeps nothing of the
// old size; one taken after the resize returns to the free list as usual.
TEST_F(TemporaryTest, TexturesInUseAtARetirementLeaveThePoolWhenHandedBack) {
    struct Case {
        const char* name;
        // Gets two textures that were in use at the retirement and one taken after it. Whichever
        // way is used, fresh must end up alone in the free list.
        std::function<void(Texture* old, Texture* reused, Texture* fresh)> handBack;
    };
    const std::vector<Case> cases = {
        {"one by one",
         [](Texture* old, Texture* reused, Texture* fresh) {
             // The new texture goes back between the two retired ones, so the pool has to tell
             // them apart by texture and not by order.
             Texture::releaseTemporary(reused);
             Texture::releaseTemporary(fresh);
             Texture::releaseTemporary(old);
         }},
        {"all at the frame's end", [](Texture*, Texture*, Texture*) { Texture::releaseTemporaries(); }},
        {"dropped at the frame's end, then the new one",
         [](Texture*, Texture*, Texture* fresh) {
             // Takes old and reused out of the in-use list without their being released, which
             // leaves just fresh.
             Texture::dropRetiredTemporaries();
             EXPECT_EQ(Texture::getTemporariesInUse().size(), 1);
             Texture::releaseTemporary(fresh);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = TestTexture::instances();
        Texture* old = Texture::getTemporary(64, 48);
        // Makes a second texture, since old is still in use, and frees it so that the next request
        // gets it from the free list. That way a reused texture is retired as well as a newly made
        // one.
        Texture::releaseTemporary(Texture::getTemporary(64, 48));
        Texture* reused = Texture::getTemporary(64, 48);
        EXPECT_EQ(Texture::getFreeTemporaries().size(), 0);
        // Free at the retirement, so it leaves the pool at once, while the two in use are only
        // counted as retired.
        Texture::releaseTemporary(Texture::getTemporary(32, 32));
        Texture::retireTemporaries();
        EXPECT_TRUE(Texture::getFreeTemporaries().isEmpty());
        EXPECT_EQ(Texture::getRetiredTemporaryCount(), 2);
        Texture* fresh = Texture::getTemporary(96, 64);
        // Retired textures keep their place in the in-use list until they are handed back.
        EXPECT_EQ(listed(Texture::getTemporariesInUse()).front(), old);
        // Destroys old and reused, so those two pointers must not be followed afterwards.
        c.handBack(old, reused, fresh);
        EXPECT_TRUE(Texture::getTemporariesInUse().isEmpty());
        EXPECT_EQ(listed(Texture::getFreeTemporaries()), (std::vector<Texture*>{fresh}));
        EXPECT_EQ(Texture::getRetiredTemporaryCount(), 0);
        // Of the four textures made in this round only fresh is left.
        EXPECT_EQ(TestTexture::instances(), before + 1);
        // Empties the pool, so the next way of handing back starts from the same state.
        Texture::clearTemporaries();
    }
    // A texture that something else holds leaves the pool but lives on.
    core::Ref<Texture> held(Texture::getTemporary(8, 8));
    Texture::retireTemporaries();
    Texture::releaseTemporary(held.get());
    EXPECT_TRUE(Texture::getFreeTemporaries().isEmpty());
    EXPECT_EQ(held->getWidth(), 8);
    // Emptying the pool forgets which textures were in use at the resize.
    Texture::getTemporary(8, 8);
    Texture::retireTemporaries();
    Texture::clearTemporaries();
    // This may get the address of the texture just destroyed. A leftover mark for that address
    // would make the pool drop it on release and not list it as free.
    Texture* later = Texture::getTemporary(8, 8);
    Texture::releaseTemporary(later);
    EXPECT_EQ(listed(Texture::getFreeTemporaries()), (std::vector<Texture*>{later}));
}

TEST_F(TemporaryTest, FailuresPassOnAndLeaveThePoolAsItWas) {
    renderer->fail = true;
    EXPECT_EQ(messageOf([] { Texture::getTemporary(8, 8); }), "Out of video memory");
    // A texture that couldn't be made must leave no entry behind.
    EXPECT_TRUE(Texture::getTemporariesInUse().isEmpty());
}

// The pool goes with the renderer in charge; without any renderer a new temporary is refused.
TEST(TemporaryWithoutRenderer, IsRefused) {
    {
        // Destroyed at the end of this block with a texture still in use, which has to leave the
        // pool with it.
        RecordingRenderer renderer;
        engine::RendererConfig config;
        renderer.init(config);
        Texture::getTemporary(8, 8);
    }
    EXPECT_TRUE(Texture::getTemporariesInUse().isEmpty());
    // The refusal below depends on the destroyed renderer no longer being the active one.
    ASSERT_EQ(engine::Renderer::getActive(), nullptr);
    EXPECT_EQ(messageOf([] { Texture::getTemporary(8, 8); }),
              "Cannot make a temporary render texture of 8 by 8: there is no renderer");
}
