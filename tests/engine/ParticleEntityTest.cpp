/*
 * Emission, ageing, motion, bounds and mesh sampling of particles are checked here by running real
 * entities over chosen time steps and comparing the outcome with numbers worked out by hand. In
 * the fixture tests a test first shapes the shared emitter, then binds a fresh system and entity
 * to a scene node, then runs steps and reads the entity's first instance. The random generator is
 * global, so it is set to state 1 before each of those tests, which makes the draws repeatable.
 * The remaining tests look at the generator, at reloads seen through an in-memory file system, and
 * at the area distribution that picks triangles on a mesh.
 */
#include "core/MathAsserts.h"
#include "support/MemoryFileSystem.h"

#include "engine/Mesh.h"
#include "engine/MeshCDF.h"
#include "engine/Node.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleRandom.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/Skeleton.h"

#include "core/src/Aabb.h"
#include "core/src/Mat3.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using core::Mat3;
using core::Mat4x3;
using core::Vec2;
using core::Vec3;
using engine::MeshCDF;
using engine::Particle;
using engine::ParticleEmitter;
using engine::ParticleEmitterInstance;
using engine::ParticleEntity;
using engine::ParticleRandom;
using engine::ParticleSystem;
using mathtest::isFinite;
using mathtest::near;

namespace {

typedef core::Ref<ParticleEmitter> EmitterRef;
typedef core::Ref<ParticleEntity> EntityRef;

// Returns the live particles of an instance.
std::vector<Particle> liveParticles(const ParticleEmitterInstance& instance) {
    std::vector<Particle> live;
    for (const Particle& particle : instance.getParticles()) {
        if (particle.age >= 0.0f) {
            live.push_back(particle);
        }
    }
    return live;
}

// An entity on a node of a scene, running a system of one emitter that the test shapes
// before it calls bind. Draws start from the generator's first state.
class ParticleEntityTest : public testing::Test {
protected:
    // The lifetime of 100 seconds outlasts the steps of the tests that don't shorten it, so there
    // a particle leaves only by being replaced. Setting the state here keeps one test's draws from
    // shifting those of the next.
    ParticleEntityTest() : scene(engine::Scene::createSimpleScene()), emitter(new ParticleEmitter) {
        node = scene->addNode();
        emitter->maxParticles = 100;
        emitter->lifetime = Vec2(100, 100);
        ParticleRandom::setState(1);
    }

    // Binds the entity to a new system of the emitter and puts it on the node.
    ParticleEntity& bind() {
        // The emitter has to be in the system before the entity is made, because an entity creates
        // its instances when it is bound and doesn't notice later additions to the list. A second
        // call replaces both system and entity, so counts start from zero again and references
        // taken from the old instance must not be used.
        system = new ParticleSystem;
        system->addParticleEmitter(emitter.get());
        entity = new ParticleEntity(system.get());
        node->setRenderEntity(entity.get());
        return *entity;
    }
    // Needs a bind() first, since entity is null until then. With one emitter in the system, index
    // 0 is its instance.
    const ParticleEmitterInstance& instance() const { return *entity->getInstances()[0]; }
    void run(const std::vector<float>& steps) {
        for (float dt : steps) {
            entity->update(dt);
        }
    }

    // Members are destroyed in reverse order, so the handles to the entity, system and emitter are
    // dropped before the scene goes. The node is a plain pointer obtained from the scene, and is
    // not released here.
    std::unique_ptr<engine::Scene> scene;
    engine::Node* node;
    EmitterRef emitter;
    core::Ref<ParticleSystem> system;
    EntityRef entity;
};

TEST(ParticleRandomTest, DrawsTheRuntimesSequenceFromStateOne) {
    ParticleRandom::setState(1);
    // The box emission test relies on the first nine of these values in this order, so a change to
    // the generator shows up there as well.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) {
        EXPECT_EQ(ParticleRandom::next(), value);
    }
    // Going back to state 1 makes the next draw 41 again; unit() consumes one draw and divides it
    // by 32767, about 0.00125 here.
    ParticleRandom::setState(1);
    EXPECT_FLOAT_EQ(ParticleRandom::unit(), 41.0f / 32767.0f);
}

TEST_F(ParticleEntityTest, TheRateGivesTheSameCountHoweverTheTimeIsSplit) {
    // At 10 particles a second, steps of 0.25 are each worth 2.5 particles. Rounding down every
    // step alone would give 4 * 2 = 8, so the fraction must carry over to reach 10. A single step
    // of 0.05 is worth half a particle and emits none. An emission time of 0.5 stops the count at
    // 5, while 0 and negative values set no limit: 2 seconds give 20.
    const struct {
        float emissionTime;
        std::vector<float> steps;
        int expected;
    } cases[] = {
        {0.0f, {1.0f}, 10},
        {0.0f, {0.5f, 0.5f}, 10},
        {0.0f, {0.25f, 0.25f, 0.25f, 0.25f}, 10},
        {0.0f, {0.125f, 0.375f, 0.0625f, 0.4375f}, 10},
        {0.0f, {0.05f}, 0},
        {0.5f, {1.0f}, 5},
        {0.5f, {0.25f, 0.25f, 0.25f, 0.25f}, 5},
        {-1.0f, {0.5f, 1.5f}, 20},
    };
    for (const auto& c : cases) {
        emitter->emissionRate = 10.0f;
        emitter->emissionTime = c.emissionTime;
        // Binding inside the loop gives each case its own instance, with no count or fraction left
        // from the case before.
        bind();
        run(c.steps);
        // The lifetime is long and the capacity of 100 is not reached, so the number emitted, the
        // number alive and the slots with an age of zero or more must all agree.
        EXPECT_EQ(instance().getEmittedCount(), c.expected) << c.emissionTime << " over " << c.steps.size();
        EXPECT_EQ(instance().getAliveCount(), c.expected);
        EXPECT_EQ(static_cast<int>(liveParticles(instance()).size()), c.expected);
    }
}

TEST_F(ParticleEntityTest, ABurstEmitsItsCapacityOnce) {
    // The burst fills all 100 slots in the first update, however short the step. The second run
    // adds a whole second and must leave the emitted count as it was.
    emitter->spawnBurst = true;
    bind();
    run({0.01f});
    EXPECT_EQ(instance().getAliveCount(), 100);
    run({0.5f, 0.5f});
    EXPECT_EQ(instance().getEmittedCount(), 100);
    EXPECT_EQ(instance().getParticles().size(), 100);
}

TEST_F(ParticleEntityTest, AFullEmitterReplacesRandomLiveParticles) {
    // The numbers are chosen to fill the emitter exactly: 128 * 0.0625 = 8. The next step is worth
    // 128 * 0.078125 = 10 more, which brings the emitted count to 18 while the slots stay at 8.
    emitter->maxParticles = 8;
    emitter->emissionRate = 128.0f;
    bind();
    run({0.0625f});
    ASSERT_EQ(liveParticles(instance()).size(), 8u);
    run({0.078125f});
    EXPECT_EQ(instance().getEmittedCount(), 18);
    EXPECT_EQ(instance().getAliveCount(), 8);
    EXPECT_EQ(instance().getParticles().size(), 8);
    // Replaced particles are new (aged one step), the others have aged both steps.
    int replaced = 0;
    // A new particle has age 0.078125 and an old one 0.0625 + 0.078125 = 0.140625, so 0.1
    // separates them. Ten replacements fall on eight slots and may hit the same slot more than
    // once, so only the range 1 to 8 is certain.
    for (const Particle& particle : instance().getParticles()) {
        EXPECT_GE(particle.age, 0.0f);
        replaced += particle.age < 0.1f;
    }
    EXPECT_GT(replaced, 0);
    EXPECT_LE(replaced, 8);
}

TEST_F(ParticleEntityTest, AnEmitterOfNoCapacityEmitsNothing) {
    // The two steps would be worth 200 particles. With no slot to put them in they aren't counted
    // as emitted either, and the bounds stay a point at the node, here the origin.
    emitter->maxParticles = 0;
    emitter->emissionRate = 1000.0f;
    bind();
    run({0.1f, 0.1f});
    EXPECT_EQ(instance().getEmittedCount(), 0);
    EXPECT_TRUE(instance().getParticles().isEmpty());
    EXPECT_TRUE(near(entity->getWorldBounds().max, Vec3()));
}

TEST_F(ParticleEntityTest, AParticleLivesThroughItsLifetimeAndItsSlotIsUsedAgain) {
    emitter->maxParticles = 1;
    emitter->spawnBurst = true;
    emitter->lifetime = Vec2(1, 1);
    bind();
    // Four steps of 0.25 add up to exactly 1.0 in floating point, so this hits the boundary: a
    // particle whose age equals its lifetime is still alive, and it dies only once the age goes
    // beyond.
    run({0.25f, 0.25f, 0.25f, 0.25f});
    ASSERT_EQ(instance().getParticles().size(), 1);
    EXPECT_FLOAT_EQ(instance().getParticles()[0].age, 1.0f);
    EXPECT_EQ(instance().getAliveCount(), 1);
    run({0.25f});
    // An age of -1 marks a dead slot, which is what liveParticles() filters on. The array keeps
    // its size and the slot's index goes to the free list for the next emission.
    EXPECT_FLOAT_EQ(instance().getParticles()[0].age, -1.0f);
    EXPECT_EQ(instance().getAliveCount(), 0);
    ASSERT_EQ(instance().getFreeSlots().size(), 1);
    EXPECT_EQ(instance().getFreeSlots()[0], 0);

    // The burst is spent, so the slot stays free until a reset starts it again.
    run({0.25f});
    EXPECT_EQ(instance().getAliveCount(), 0);
    entity->reset();
    run({0.25f});
    EXPECT_EQ(instance().getAliveCount(), 1);
    EXPECT_TRUE(instance().getFreeSlots().isEmpty());
}

TEST_F(ParticleEntityTest, BoxEmissionDrawsInAFixedOrder) {
    // Ranges of 0..32767 give back the draws themselves.
    const float big = 32767.0f;
    emitter->boxMax = Vec3(big, big, big);
    // Equal ends fix the speed at 2 whatever is drawn, yet the draw is still taken. If it were
    // skipped, the lifetime would receive 15724 instead of 11478.
    emitter->velocity = Vec2(2, 2);
    emitter->lifetime = Vec2(0, big);
    emitter->size = Vec2(0, big);
    emitter->spawnBurst = true;
    emitter->maxParticles = 1;
    bind();
    // A step of zero still fires the burst but adds no age, so the particle is seen just as it was
    // emitted.
    run({0.0f});
    ASSERT_EQ(instance().getParticles().size(), 1);
    const Particle& p = instance().getParticles()[0];
    // 41, 18467, 6334 place it; 26500, 19169 and 15724 are the yaw, spray and speed.
    EXPECT_TRUE(near(p.position, Vec3(41, 18467, 6334), 2e-3f));
    EXPECT_TRUE(near(p.velocity, Vec3(0, 2, 0)));  // no spray: along +y
    // Draws seven, eight and nine are the lifetime, the size and the particle's own random number.
    // The tolerance of 2e-3 is about one float step at 29358, where neighbouring values lie 1/512
    // apart.
    EXPECT_NEAR(p.lifetime, 11478.0f, 2e-3f);
    EXPECT_NEAR(p.size, 29358.0f, 2e-3f);
    EXPECT_FLOAT_EQ(p.random, 26962.0f / 32767.0f);
    EXPECT_FLOAT_EQ(p.age, 0.0f);
}

TEST_F(ParticleEntityTest, SprayTurnsFromTheAxisAndTheNodePlacesTheParticles) {
    emitter->sprayAngle = Vec2(90, 90);
    emitter->velocity = Vec2(3, 3);
    // Equal corners shrink the box to one point, so every particle starts at (1, 0, 0) of the
    // node. The quarter turn about z takes that to (0, 1, 0) and the translation to (0, 1, 10).
    emitter->boxMin = emitter->boxMax = Vec3(1, 0, 0);
    emitter->spawnBurst = true;
    emitter->maxParticles = 20;
    // The transform has to be set before the run, because world-space particles are placed by the
    // node as they are emitted.
    node->setLocalTransform(Mat4x3(Mat3::rotationZ(1.5707964f), Vec3(0, 0, 10)));
    bind();
    run({0.0f});
    for (const Particle& p : liveParticles(instance())) {
        // At 90 degrees every velocity lies in the node's x-z plane, which the node turns
        // into the world's y-z plane.
        EXPECT_NEAR(p.velocity.length(), 3.0f, 1e-4f);
        EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4f);
        EXPECT_TRUE(near(p.position, Vec3(0, 1, 10), 1e-5f));
    }

    // In object space the particles keep the node's coordinates.
    emitter->objectSpace = true;
    bind();
    run({0.0f});
    const Particle& local = instance().getParticles()[0];
    EXPECT_TRUE(near(local.position, Vec3(1, 0, 0)));
    EXPECT_NEAR(local.velocity.y, 0.0f, 1e-4f);
    // getDisplacement() applies the node's matrix to an object-space particle when it is asked
    // for, so the world position comes out the same as in the first half although the stored one
    // differs.
    EXPECT_TRUE(near(emitter->getDisplacement(local, node->getLocalToWorldMatrix()), Vec3(0, 1, 10), 1e-5f));
}

TEST_F(ParticleEntityTest, ParticlesFollowTheDragPathAndItsLimitWithoutDrag) {
    // The third value is the age, t = 2 in the formulas below.
    Particle p = {Vec3(1, 2, 3), Vec3(4, 0, 0), 2.0f, 10.0f, 1.0f, 0.5f};
    // Without drag, x is 1 + 4 * 2 = 9 and y is 2 - 10 * 4 / 2 = -18. With k = 1, 1 - e^-2 is
    // about 0.865, so x is about 4.46 and y about -9.35. The drag of 1e-9 guards the limit: 1 -
    // e^(-kt) would round to zero in floats and the motion would be lost, so such a small value
    // must give the drag-free path.
    const struct {
        float drag;
        Vec3 expected;
    } cases[] = {
        // p0 + u t + g t^2 / 2 without drag, with g = (0, -10, 0) at t = 2.
        {0.0f, Vec3(9, -18, 3)},
        {1e-9f, Vec3(9, -18, 3)},
        // With k = 1: p0 + u (1 - e^-2) + g (2 - (1 - e^-2)).
        {1.0f, Vec3(1 + 4 * (1 - std::exp(-2.0f)), 2 - 10 * (1 + std::exp(-2.0f)), 3)},
    };
    emitter->gravity = Vec3(0, -10, 0);
    for (const auto& c : cases) {
        emitter->airResistance = c.drag;
        const Vec3 position = emitter->getDisplacement(p, Mat4x3());
        EXPECT_TRUE(near(position, c.expected, 1e-4f)) << c.drag;
    }
    // The clamp changes only the height: y = -18 becomes 0 while x and z keep their values. It
    // also holds at age 0, so a particle that starts at y = -1 is shown on the plane from its
    // first moment.
    emitter->clampToGroundPlane = true;
    emitter->airResistance = 0.0f;
    EXPECT_TRUE(near(emitter->getDisplacement(p, Mat4x3()), Vec3(9, 0, 3)));
    p.age = 0.0f;
    p.position.y = -1.0f;
    EXPECT_TRUE(near(emitter->getDisplacement(p, Mat4x3()), Vec3(1, 0, 3)));
}

TEST_F(ParticleEntityTest, TheBoundsHoldEveryParticleWithItsSize) {
    // Fewer than 50 particles: every update looks at all of them.
    emitter->boxMin = Vec3(-1, 0, -1);
    emitter->boxMax = Vec3(1, 2, 1);
    emitter->size = Vec2(0.25f, 0.5f);
    emitter->velocity = Vec2(1, 2);
    emitter->sprayAngle = Vec2(0, 45);
    emitter->gravity = Vec3(0, -9.8f, 0);  // no drag: the path without it
    // Thirty steps of 0.05 last 1.5 seconds and are worth 60 particles, so after about one second
    // the emitter is full and live particles start to be replaced. The bounds must hold through
    // both phases.
    emitter->maxParticles = 40;
    emitter->emissionRate = 40.0f;
    node->setLocalTranslation(Vec3(5, 0, 0));
    bind();
    for (int step = 0; step < 30; ++step) {
        entity->update(0.05f);
        const core::Aabb bounds = entity->getWorldBounds();
        ASSERT_TRUE(isFinite(bounds.min) && isFinite(bounds.max)) << step;
        for (const Particle& p : liveParticles(instance())) {
            const Vec3 at = emitter->getDisplacement(p, node->getLocalToWorldMatrix());
            // The margin is 0.5, the greatest size the emitter can draw, rather than each
            // particle's own size. Positions are worked out through getDisplacement(), since the
            // stored position is only the starting point.
            EXPECT_LE(bounds.min.x, at.x - 0.5f);
            EXPECT_LE(bounds.min.y, at.y - 0.5f);
            EXPECT_GE(bounds.max.y, at.y + 0.5f);
            EXPECT_GE(bounds.max.z, at.z + 0.5f);
        }
    }
    // Particles start at x = 4 or more and drift sideways by at most 2 * sin 45 * 1.5, about 2.1.
    // Even with the margin of 0.5 the lower bound stays near 1.4, whereas bounds that took in the
    // origin would begin at 0 or below.
    EXPECT_GT(entity->getWorldBounds().min.x, 0.5f);  // around the node, not the origin
}

TEST_F(ParticleEntityTest, BoundsGrowBetweenFullPassesAndAreRebuiltOnceInAHundredUpdates) {
    // 200 particles at one point moving up together: a sample sees them all at the same
    // place, so only a full pass lets the lower bound catch up.
    emitter->spawnBurst = true;
    emitter->maxParticles = 200;
    emitter->velocity = Vec2(1, 1);
    bind();
    float previousMin = 0.0f;
    int rebuilds = 0;
    // The first update only supplies previousMin; the hundred after it must contain exactly one
    // full pass. Steps of 0.125 are exact in binary, so the expected height 0.125 * (step + 1)
    // doesn't drift.
    for (int step = 0; step <= 100; ++step) {
        entity->update(0.125f);
        const core::Aabb bounds = entity->getWorldBounds();
        EXPECT_NEAR(bounds.max.y, 0.125f * (step + 1), 1e-4f);
        // A rise of the lower bound can come only from a rebuild, as growing bounds never shrink.
        // After one, lower and upper bound meet, because all particles are at the same height.
        if (step > 0 && bounds.min.y > previousMin + 1e-3f) {
            ++rebuilds;
            EXPECT_NEAR(bounds.min.y, bounds.max.y, 1e-4f);
        }
        previousMin = bounds.min.y;
    }
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(ParticleEntityTest, ResetStopAndIsAlive) {
    emitter->emissionRate = 10.0f;
    emitter->lifetime = Vec2(0.5f, 2.0f);
    node->setLocalTranslation(Vec3(3, 4, 5));
    bind();
    run({0.5f});
    EXPECT_TRUE(entity->isAlive());
    // Elapsed time reaches 1.875 here, still under the greatest lifetime of 2.0. isAlive() goes by
    // elapsed time and not by a count of particles: it turns false at 2.0 even though this emitter
    // has no emission limit and still has young particles.
    run({1.0f, 0.25f, 0.125f});
    EXPECT_TRUE(entity->isAlive());
    run({0.125f});  // elapsed 2.0: the greatest lifetime, with no emission time
    EXPECT_FALSE(entity->isAlive());

    // Stopping ends emission only. The step of 5 seconds exceeds the greatest lifetime of 2, so
    // the remaining particles all die while the emitted count stands still.
    entity->stop();
    const int64_t emitted = instance().getEmittedCount();
    run({5.0f});
    EXPECT_EQ(instance().getEmittedCount(), emitted);
    EXPECT_EQ(instance().getAliveCount(), 0);  // stopped entities still age their particles

    // A reset clears the counts and the elapsed time at once, without an update, and shrinks the
    // bounds to the node's position. After start(), half a second at rate 10 gives 5 again, with
    // nothing carried over from before.
    entity->reset();
    EXPECT_EQ(instance().getEmittedCount(), 0);
    EXPECT_FLOAT_EQ(instance().getElapsedTime(), 0.0f);
    EXPECT_TRUE(near(entity->getWorldBounds().min, Vec3(3, 4, 5)));
    EXPECT_TRUE(near(entity->getWorldBounds().max, Vec3(3, 4, 5)));
    entity->start();
    run({0.5f});
    EXPECT_EQ(instance().getEmittedCount(), 5);
}

TEST_F(ParticleEntityTest, AStepThatIsNotAPositiveNumberCountsAsZero) {
    emitter->emissionRate = 10.0f;
    bind();
    // The good step comes first so that there are particles to spoil. One NaN or infinity added to
    // an age or to the elapsed time would stay there in every later update.
    run({0.5f, std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()});
    EXPECT_FLOAT_EQ(instance().getElapsedTime(), 0.5f);
    for (const Particle& p : instance().getParticles()) {
        EXPECT_FLOAT_EQ(p.age, 0.5f);
    }
}

TEST_F(ParticleEntityTest, WithoutASystemUpdateDoesNothing) {
    // An entity may exist before it has a system. It reports that it is emitting, which is only
    // its switch, but it is not alive because it has no instances.
    EntityRef alone(new ParticleEntity);
    EXPECT_EQ(alone->getKind(), engine::RENDER_ENTITY_PARTICLES);
    EXPECT_TRUE(alone->isEmitting());
    alone->update(1.0f);
    EXPECT_TRUE(alone->getInstances().isEmpty());
    EXPECT_FALSE(alone->isAlive());
    EXPECT_TRUE(near(alone->getWorldBounds().max, Vec3()));
}

TEST_F(ParticleEntityTest, AReadOfTheSystemRebindsTheEntityAtItsNextUpdate) {
    emitter->emissionRate = 10.0f;
    emitter->maxParticles = 50;
    ParticleEntity& bound = bind();
    run({1.0f});
    ASSERT_EQ(instance().getAliveCount(), 10);
    ParticleEmitter* before = instance().getEmitter();

    // A script's change to the list is not a new read: the entity keeps its instances.
    system->addParticleEmitter(core::Ref<ParticleEmitter>(new ParticleEmitter).get());
    // Another tenth of a second adds one particle to the ten, so a count of 11 shows that the
    // first instance went on undisturbed.
    run({0.1f});
    EXPECT_EQ(bound.getInstances().size(), 1);
    EXPECT_EQ(instance().getEmittedCount(), 11);

    // Rebinding by hand, as after a reload, restarts every instance.
    bound.setParticleSystem(system.get());
    // Passing the system it already has is not ignored: the entity builds new instances, now
    // including the emitter added above. The first uses the same emitter as before but counts from
    // zero.
    EXPECT_EQ(bound.getInstances().size(), 2);
    EXPECT_EQ(instance().getEmitter(), before);
    EXPECT_EQ(instance().getEmittedCount(), 0);
}

// Serves a particle-system file so that reloads can be seen by bound entities.
TEST(ParticleReloadTest, AReloadMakesEveryBoundEntityDropItsParticles) {
    // The text reader opens the file through the virtual file system.
    struct Files {
        // The files member is declared before mounts, so it is ready when the constructor body
        // mounts it, and it is destroyed only after the mount is gone.
        Files() { mounts.only({&files}); }
        testing_support::MemoryFileSystem files;
        testing_support::MountScope mounts;
    } served;
    served.files.add("smoke.ps", "emitter { BlendMode = \"Translucent\", EmissionRate = 10, MaxParticles = 50, "
                                 "Lifetime = {100, 100} }");
    core::Ref<ParticleSystem> system(ParticleSystem::load("smoke.ps"));
    EntityRef first(new ParticleEntity(system.get()));
    EntityRef second(new ParticleEntity(system.get()));
    first->update(1.0f);
    second->update(1.0f);
    ASSERT_EQ(first->getInstances()[0]->getAliveCount(), 10);

    // The reload itself doesn't touch the entities; each finds out in its own next update. That
    // update already emits from the new emitter: 10 * 0.5 = 5, where kept instances would have
    // reached 15.
    system->reload("smoke.ps");
    for (ParticleEntity* entity : {first.get(), second.get()}) {
        entity->update(0.5f);
        ASSERT_EQ(entity->getInstances().size(), 1);
        EXPECT_EQ(entity->getInstances()[0]->getEmitter(), system->getEmitters()[0].get());
        EXPECT_EQ(entity->getInstances()[0]->getEmittedCount(), 5);
    }
}

// A triangle of area 2 and one of area 6 in the plane y = 0, with upward normals.
engine::Mesh* twoTriangles() {
    core::Array<Vec3> positions;
    // Right angles with legs 2 and 2, then 3 and 4, give the areas 2 and 6. The gap between x = 2
    // and x = 10 lets a test tell from a point which triangle it came from.
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 2), Vec3(10, 0, 0), Vec3(13, 0, 0), Vec3(10, 0, 4)}) {
        positions.append(p);
    }
    core::Array<uint32_t> indices;
    // The order 0, 2, 1 makes the cross product of the edges, (0, 0, 2) x (2, 0, 0), point to +y.
    // The test that takes the normals away depends on this winding.
    for (uint32_t i : {0u, 2u, 1u, 3u, 5u, 4u}) {
        indices.append(i);
    }
    engine::Mesh* mesh = engine::Mesh::createTriangles(positions, indices);
    const float up[18] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    mesh->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, up);
    return mesh;
}

TEST(MeshCDFTest, TrianglesArePickedByTheirShareOfTheArea) {
    core::Ref<engine::Mesh> mesh(twoTriangles());
    MeshCDF cdf(mesh.get());
    ASSERT_EQ(cdf.getDistribution().size(), 2);
    // Entries are running sums of the shares: 2 / 8 = 0.25, then 8 / 8 = 1.
    EXPECT_FLOAT_EQ(cdf.getDistribution()[0], 0.25f);
    EXPECT_FLOAT_EQ(cdf.getDistribution()[1], 1.0f);
    // The pick is the first triangle whose entry is greater than r, so 0.25 itself already belongs
    // to the second. For r = 1 no entry is greater, and the result is 0, still a valid index.
    const struct {
        float r;
        int triangle;
    } cases[] = {{0.0f, 0}, {0.2499f, 0}, {0.25f, 1}, {0.9f, 1}, {1.0f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(cdf.findTriangle(c.r), c.triangle) << c.r;
    }
}

TEST(MeshCDFTest, MeshesWithoutAreaGiveNoDistribution) {
    core::Array<Vec3> positions;
    positions.append(Vec3(0, 0, 0));
    positions.append(Vec3(1, 0, 0));
    positions.append(Vec3(2, 0, 0));
    core::Array<uint32_t> line;
    for (uint32_t i : {0u, 1u, 2u}) {
        line.append(i);
    }
    core::Array<uint32_t> outside;
    // Index 7 lies past the three positions, so the distribution has to check indices before it
    // reads vertices.
    for (uint32_t i : {0u, 1u, 7u}) {
        outside.append(i);
    }
    core::Ref<engine::Mesh> flat(engine::Mesh::createTriangles(positions, line));
    core::Ref<engine::Mesh> broken(engine::Mesh::createTriangles(positions, outside));
    core::Ref<engine::Mesh> empty(new engine::Mesh(3));
    // The cast gives all four list elements one type, without which the loop's list could not be
    // deduced. Each of these cases must answer 0 instead of searching an empty distribution.
    for (engine::Mesh* mesh : {flat.get(), broken.get(), empty.get(), static_cast<engine::Mesh*>(nullptr)}) {
        MeshCDF cdf(mesh);
        EXPECT_FALSE(cdf.isUsable());
        EXPECT_EQ(cdf.findTriangle(0.5f), 0);
    }
}

TEST_F(ParticleEntityTest, MeshEmissionLeavesTheSurfaceAlongItsNormals) {
    core::Ref<engine::Mesh> mesh(twoTriangles());
    emitter->setMesh(new MeshCDF(mesh.get()));
    emitter->velocity = Vec2(2, 2);
    emitter->spawnBurst = true;
    emitter->maxParticles = 400;
    node->setLocalTranslation(Vec3(0, 7, 0));
    bind();
    run({0.0f});
    int onSecond = 0;
    for (const Particle& p : liveParticles(instance())) {
        EXPECT_NEAR(p.position.y, 7.0f, 1e-5f);
        EXPECT_TRUE(near(p.velocity, Vec3(0, 2, 0)));
        // Each test checks the sloping edge of one triangle: x + z <= 2 for the first, and (x -
        // 10) / 3 + z / 4 <= 1 for the second. The extra 0.0001 allows for rounding of points
        // right on that edge.
        const bool first = p.position.x >= 0 && p.position.z >= 0 && p.position.x + p.position.z <= 2.0001f;
        const bool second = p.position.x >= 10 && p.position.z >= 0 &&
                            (p.position.x - 10) / 3 + p.position.z / 4 <= 1.0001f;
        EXPECT_TRUE(first || second) << p.position;
        onSecond += second;
    }
    // Three quarters of the area, so about three quarters of 400 points.
    EXPECT_GT(onSecond, 260);
    EXPECT_LT(onSecond, 340);
}

TEST_F(ParticleEntityTest, ASkeletonCarriesTheEmissionPointsWithItsBones) {
    core::Ref<engine::Mesh> mesh(twoTriangles());
    // The skeleton below has a single bone, index 0, so index 5 is out of range and its vertices
    // must stay where the mesh has them.
    const int32_t bones[6] = {0, 0, 0, 5, 5, 5};  // the second triangle names no bone
    mesh->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 1, bones);
    engine::Node* bone = scene->addNode();
    // The half turn and the lift map (x, 0, z) to (-x, 5, z). Points of the first triangle
    // therefore end at height 5 with x from -2 to 0, those of the second remain at height 0 with x
    // from 10 up, and a height of 1 separates the two groups.
    bone->setLocalTransform(Mat4x3(Mat3::rotationZ(3.1415927f), Vec3(0, 5, 0)));
    core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
    skeleton->addBone(bone, Mat4x3());
    emitter->setMesh(new MeshCDF(mesh.get()));
    emitter->setSkeleton(skeleton.get());
    emitter->velocity = Vec2(1, 1);
    emitter->spawnBurst = true;
    emitter->maxParticles = 100;
    bind();
    run({0.0f});
    int skinned = 0;
    for (const Particle& p : liveParticles(instance())) {
        if (p.position.y > 1.0f) {
            // Turned half round about z and lifted by the bone: the normals point down.
            ++skinned;
            EXPECT_NEAR(p.position.y, 5.0f, 1e-4f);
            EXPECT_LE(p.position.x, 1e-4f);
            EXPECT_TRUE(near(p.velocity, Vec3(0, -1, 0), 1e-4f));
        } else {
            EXPECT_NEAR(p.position.y, 0.0f, 1e-5f);
            EXPECT_GE(p.position.x, 10.0f);
            EXPECT_TRUE(near(p.velocity, Vec3(0, 1, 0)));
        }
    }
    // About a quarter of the points should be skinned. Needing some of each makes sure that both
    // branches above were really checked.
    EXPECT_GT(skinned, 0);
    EXPECT_LT(skinned, 100);
}

TEST_F(ParticleEntityTest, AMeshWithoutNormalsOrAreaStillEmits) {
    // Without normals the face's own normal gives the direction (by its winding, +y).
    core::Ref<engine::Mesh> mesh(twoTriangles());
    // A null array takes the normals off the mesh again.
    mesh->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, nullptr);
    emitter->setMesh(new MeshCDF(mesh.get()));
    emitter->velocity = Vec2(1, 1);
    emitter->spawnBurst = true;
    emitter->maxParticles = 10;
    bind();
    run({0.0f});
    for (const Particle& p : liveParticles(instance())) {
        EXPECT_TRUE(near(p.velocity, Vec3(0, 1, 0)));
    }

    // A mesh without area falls back to the box.
    core::Ref<engine::Mesh> point(new engine::Mesh(3));
    // A mesh with no triangles gives a distribution that isn't usable. Emission then draws from
    // the box, which is a single point here so that the position is known.
    emitter->setMesh(new MeshCDF(point.get()));
    emitter->boxMin = emitter->boxMax = Vec3(4, 4, 4);
    bind();
    run({0.0f});
    ASSERT_EQ(instance().getAliveCount(), 10);
    EXPECT_TRUE(near(instance().getParticles()[0].position, Vec3(4, 4, 4)));
}

} // namespace
