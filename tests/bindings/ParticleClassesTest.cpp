/*
 * Tests the script classes for particle entities, systems and emitters by running Lua chunks and
 * comparing results and error texts, then looking at the engine objects behind the handles. An
 * emitter holds the settings, a system holds emitters, and an entity runs a system once it sits on
 * a scene node. Tests reach the C++ objects through global<T>, which shows whether a value landed
 * in the right field and who still holds a reference. Particle files come from a file system in
 * memory that each test fills as it goes, and replacing a file there is how reloading is tested.
 */
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"
#include "support/ScriptCases.h"
#include "support/ScriptEngine.h"

#include "bindings/EngineHandles.h"

#include "engine/MeshCDF.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleSystem.h"
#include "engine/Skeleton.h"

#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <string>

using engine::ParticleEmitter;
using engine::ParticleEntity;
using engine::ParticleSystem;

using testing_support::ScriptCase;
using testing_support::expectRuns;

namespace {

class ParticleClasses : public testing_support::ScriptEngineTest {
protected:
    void SetUp() override {
        // Mounting takes a pointer, so files that a test adds or replaces later are seen by the
        // loads that follow.
        core::mount(&files, 0);
        // Vectors and ranges come back as Lua tables. fmt joins their numbers with spaces so that
        // a whole table can be compared as one string, such as 1 2 3 0.
        ok("function fmt(v) return table.concat(v, ' ') end");
    }

    // Returns the live particles of the entity's first emitter instance.
    int alive(const char* entity) {
        // Gives -1 when there is no entity or it has no emitter instance, which keeps that case
        // apart from an instance with no live particles, which gives 0.
        ParticleEntity* e = global<ParticleEntity>(entity);
        return e && !e->getInstances().isEmpty() ? e->getInstances()[0]->getAliveCount() : -1;
    }

    testing_support::MountScope mounts;
    testing_support::MemoryFileSystem files;
};

} // namespace

TEST_F(ParticleClasses, EntitiesAreMadeWithASystemOrNone) {
    ok("none = ParticleEntity.create() system = ParticleSystem.create() with = ParticleEntity.create(system)");
    // The pattern keeps just the leading letters of the text, so the rest of it does not matter.
    EXPECT_EQ(run.eval("tostring(none):match('^%a+')"), "ParticleEntity");
    // Leaving the argument out is allowed and gives an entity without a system, unlike passing
    // nil, which is an error in the cases below.
    EXPECT_EQ(global<ParticleEntity>("none")->getParticleSystem(), nullptr);
    EXPECT_EQ(global<ParticleEntity>("with")->getParticleSystem(), global<ParticleSystem>("system"));
    ok("none:setParticleSystem(system)");
    EXPECT_EQ(global<ParticleEntity>("none")->getParticleSystem(), global<ParticleSystem>("system"));

    const std::vector<ScriptCase> cases = {
        // Any argument given is read as the system, nil too.
        {"ParticleEntity.create(nil)", "test:1: bad argument #1 to 'create' (ParticleSystem expected, got nil)"},
        {"ParticleEntity.create(Mesh.createBox())",
         "test:1: bad argument #1 to 'create' (ParticleSystem expected, got userdata)"},
        {"none:setParticleSystem(5)",
         "test:1: bad argument #1 to 'setParticleSystem' (ParticleSystem expected, got number)"},
        {"ParticleEntity.isAlive(system)", "test:1: bad argument #1 to 'isAlive' (ParticleEntity expected, got userdata)"},
    };
    expectRuns(run, cases);
}

TEST_F(ParticleClasses, AnEntityRunsItsSystemOnceItIsOnANode) {
    // A burst of eight particles that live exactly one second makes the counts below predictable:
    // all eight or none.
    ok("emitter = ParticleEmitter.create() emitter.SpawnBurst = true emitter.MaxParticles = 8 "
       "emitter.Lifetime = {1, 1} system = ParticleSystem.create() system:addParticleEmitter(emitter) "
       "e = ParticleEntity.create(system)");
    // The time step is read before the entity's node is looked for.
    EXPECT_EQ(run.run("e:update()"), "test:1: bad argument #1 to 'update' (number expected, got no value)");
    // A valid time step gets past the first check, so now the missing node is what stops the call.
    EXPECT_EQ(run.run("e:update(0.1)"), "test:1: particle system is not attached to a node");
    // The result is 0 and not -1: the entity already has its emitter instance, and the refused
    // updates spawned nothing.
    EXPECT_EQ(alive("e"), 0);

    ok("scene = Scene.createSimpleScene() node = scene:addNode() node:setRenderEntity(e) e:update(0.1)");
    // The first update that succeeds releases the whole burst at once.
    EXPECT_EQ(alive("e"), 8);
    EXPECT_EQ(run.eval("e:isAlive()"), "true");
    ok("e:update(2)");  // past every particle's lifetime
    EXPECT_EQ(alive("e"), 0);
    // The burst is spent and does not repeat, so with no particles left the entity counts as
    // finished.
    EXPECT_EQ(run.eval("e:isAlive()"), "false");
    ok("e:reset()");
    // After a reset the entity counts as alive before any update has run, because its burst is
    // still to come.
    EXPECT_EQ(run.eval("e:isAlive()"), "true");
    // Stopping after the reset holds the burst back, so the update spawns nothing.
    ok("e:stop() e:update(0.1)");
    EXPECT_EQ(alive("e"), 0);
    ok("e:start() e:update(0.1)");
    // The burst was held back and not lost: after start it releases all eight particles.
    EXPECT_EQ(alive("e"), 8);
}

TEST_F(ParticleClasses, SystemsAreLoadedOnceAndFoundByTheirFileName) {
    files.add("effects/spark.ps", "emitter { BlendMode = \"Additive\", EmissionRate = 5 }");
    // Looking a system up by file name does not load it, so the result is nil even though the file
    // exists.
    EXPECT_EQ(run.eval("ParticleSystem.getParticleSystemByFilename('effects/spark.ps')"), "nil");
    ok("a = ParticleSystem.load('effects/spark.ps') b = ParticleSystem.load('effects/spark.ps')");
    // Two handles of one system.
    EXPECT_EQ(run.eval("rawequal(a, b)"), "false");
    ASSERT_EQ(global<ParticleSystem>("a"), global<ParticleSystem>("b"));
    // The lookup gives back an existing handle, here the one made by the latest load.
    EXPECT_EQ(run.eval("rawequal(ParticleSystem.getParticleSystemByFilename('effects/spark.ps'), b)"), "true");
    ParticleSystem* system = global<ParticleSystem>("a");
    // An ASSERT, since the next line reads the first emitter.
    ASSERT_EQ(system->getEmitters().size(), 1);
    EXPECT_EQ(system->getEmitters()[0]->blendMode, engine::PARTICLE_BLEND_ADDITIVE);

    // Adding a file under the same name replaces its content. The reload reads it into the
    // existing system, so the system pointer taken above stays valid and now shows two emitters.
    files.add("effects/spark.ps", "emitter { BlendMode = \"Translucent\" } emitter { BlendMode = \"Additive\" }");
    ok("a:reload()");
    EXPECT_EQ(system->getEmitters().size(), 2);

    // This emitter gives no BlendMode, and that alone makes the file fail with the invalid enum
    // error, so a file has to name one for each emitter.
    files.add("effects/bad.ps", "emitter { EmissionRate = 3 }");
    files.add("effects/dark.ps", "emitter { BlendMode = \"Additive\", Texture = \"none.dds\" }");
    const std::vector<ScriptCase> cases = {
        {"ParticleSystem.load('effects/none.ps')", "test:1: File not found: effects/none.ps"},
        {"ParticleSystem.load('effects/bad.ps')", "test:1: Invalid property enum value in effects/bad.ps"},
        // Whatever stops its texture (here: no renderer), the error names the system's file.
        {"ParticleSystem.load('effects/dark.ps')",
         "test:1: Cannot load texture none.dds of particle system file effects/dark.ps: Cannot load texture none.dds: "
         "there is no renderer"},
        // A system made by a script has no file to read again.
        {"ParticleSystem.create():reload()", "test:1: File not found: "},
        {"ParticleSystem.load()", "test:1: bad argument #1 to 'load' (string expected, got no value)"},
    };
    expectRuns(run, cases);
    // A failed read changes nothing.
    files.add("effects/spark.ps", "emitter { BlendMode = \"none\" }");
    EXPECT_EQ(run.run("a:reload()"), "test:1: Invalid property enum value in effects/spark.ps");
    // Both emitters from the last good read are still there, so new content replaces the old only
    // after the file has been read without error.
    EXPECT_EQ(system->getEmitters().size(), 2);
}

TEST_F(ParticleClasses, SystemsHoldTheEmittersAddedToThem) {
    // The last call removes an emitter that was never added, which must be accepted and change
    // nothing.
    ok("system = ParticleSystem.create() one = ParticleEmitter.create() two = ParticleEmitter.create() "
       "system:addParticleEmitter(one) system:addParticleEmitter(two) system:removeParticleEmitter(one) "
       "system:removeParticleEmitter(ParticleEmitter.create())");
    ParticleSystem* system = global<ParticleSystem>("system");
    ASSERT_EQ(system->getEmitters().size(), 1);
    // Removing the first emitter moves the second to index 0, so the list has no gaps.
    EXPECT_EQ(system->getEmitters()[0].get(), global<ParticleEmitter>("two"));
    // The system keeps its emitter when the script lets go of it.
    ok("two = nil collectgarbage()");
    // The collected handle gave up its reference, which leaves the one held by the system.
    EXPECT_EQ(system->getEmitters()[0].count(), 1);
    EXPECT_EQ(run.run("system:addParticleEmitter(nil)"),
              "test:1: bad argument #1 to 'addParticleEmitter' (ParticleEmitter expected, got nil)");
}

TEST_F(ParticleClasses, EmitterPropertiesReadBackWhatWasSetIntoTheirOwnFields) {
    ok("emitter = ParticleEmitter.create()");
    // A new emitter's defaults.
    EXPECT_EQ(run.eval("emitter:getOpacity() .. ' ' .. emitter.BlendMode .. ' ' .. tostring(emitter.Mesh)"),
              "1 Translucent nil");
    // One round trip: set is a chunk that writes the value, get an expression that reads it back,
    // and value the text expected. Short tables are filled with zeros, so a velocity of {4} reads
    // 4 0 and a three-part box corner gets a fourth 0.
    struct Property {
        const char* set;
        const char* get;
        const char* value;
    };
    // Setters and property writes alternate, and so do getters and property reads.
    const Property properties[] = {
        {"emitter.EmissionRate = 12.5", "emitter:getEmissionRate()", "12.5"},
        {"emitter:setEmissionTime(3)", "emitter.EmissionTime", "3"},
        {"emitter.MaxParticles = 250", "emitter:getMaxParticles()", "250"},
        {"emitter:setSpawnBurst(true)", "emitter.SpawnBurst", "true"},
        {"emitter.SprayAngle = {10, 20}", "fmt(emitter:getSprayAngle())", "10 20"},
        {"emitter:setBoxMin(1, 2, 3)", "fmt(emitter.BoxMin)", "1 2 3 0"},
        {"emitter.BoxMax = {4, 5, 6}", "fmt(emitter:getBoxMax())", "4 5 6 0"},
        {"emitter:setVelocity({4})", "fmt(emitter.Velocity)", "4 0"},
        {"emitter.FrameRate = 24", "emitter:getFrameRate()", "24"},
        {"emitter:setFrameSize(16)", "emitter.FrameSize", "16"},
        {"emitter.FrameCount = 8", "emitter:getFrameCount()", "8"},
        {"emitter:setLifetime({0.5, 1.5})", "fmt(emitter.Lifetime)", "0.5 1.5"},
        {"emitter.ColorAnimation = true", "emitter:getColorAnimation()", "true"},
        {"emitter:setOpacity(0.75)", "emitter.Opacity", "0.75"},
        {"emitter.FadeIn = 0.25", "emitter:getFadeIn()", "0.25"},
        {"emitter:setFadeOut(0.5)", "emitter.FadeOut", "0.5"},
        {"emitter.Size = {0.25, 2}", "fmt(emitter:getSize())", "0.25 2"},
        {"emitter:setGravity({0, -9.5, 0})", "fmt(emitter.Gravity)", "0 -9.5 0 0"},
        {"emitter.AirResistance = 0.5", "emitter:getAirResistance()", "0.5"},
        {"emitter:setRotationSpeed(2)", "emitter.RotationSpeed", "2"},
        {"emitter.BlendMode = 'Additive'", "emitter:getBlendMode()", "Additive"},
        {"emitter:setObjectSpace(true)", "emitter.ObjectSpace", "true"},
        {"emitter.ClampToGroundPlane = true", "emitter:getClampToGroundPlane()", "true"},
        {"emitter:setDepthBias(-0.5)", "emitter.DepthBias", "-0.5"},
    };
    // All rows write to the same emitter and nothing is reset between them, so the fields can be
    // checked together afterwards.
    for (const Property& p : properties) {
        ok(p.set);
        EXPECT_EQ(run.eval(p.get), p.value) << p.set;
    }
    // Each value went into its own field, not into a neighbour's.
    const ParticleEmitter& e = *global<ParticleEmitter>("emitter");
    // Reading the C++ fields catches a getter and setter that agree with each other but use the
    // wrong field, which the round trips above would not notice.
    EXPECT_EQ(e.emissionRate, 12.5f);
    EXPECT_EQ(e.emissionTime, 3.0f);
    EXPECT_EQ(e.maxParticles, 250);
    EXPECT_EQ(e.sprayAngle.x, 10.0f);
    EXPECT_EQ(e.sprayAngle.y, 20.0f);
    EXPECT_EQ(e.boxMin.z, 3.0f);
    EXPECT_EQ(e.boxMax.x, 4.0f);
    EXPECT_EQ(e.velocity.x, 4.0f);
    EXPECT_EQ(e.lifetime.y, 1.5f);
    EXPECT_EQ(e.size.x, 0.25f);
    EXPECT_EQ(e.gravity.y, -9.5f);
    EXPECT_EQ(e.frameSize, 16);
    EXPECT_EQ(e.frameCount, 8);
    EXPECT_EQ(e.fadeIn, 0.25f);
    EXPECT_EQ(e.fadeOut, 0.5f);
    EXPECT_EQ(e.blendMode, engine::PARTICLE_BLEND_ADDITIVE);
    EXPECT_TRUE(e.objectSpace && e.clampToGroundPlane && e.colorAnimation && e.spawnBurst);

    // A range needs a table, and 1 does not pass for true. The number 2^32 + 1 would become 1 if
    // it were cut to 32 bits, so it must be refused by its range. A failed property write names no
    // method and carries no script position.
    expectRuns(run, {
                        {"emitter:setBlendMode('Opaque')", "test:1: bad argument #1 to 'setBlendMode' (invalid enum)"},
                        {"emitter:setMaxParticles(2^32 + 1)",
                         "test:1: bad argument #1 to 'setMaxParticles' (number out of range)"},
                        {"emitter:setSprayAngle(10)",
                         "test:1: bad argument #1 to 'setSprayAngle' (range expected, got number)"},
                        {"emitter:setSpawnBurst(1)",
                         "test:1: bad argument #1 to 'setSpawnBurst' (boolean expected, got number)"},
                        {"emitter.Opacity = 'dim'", "bad argument #2 to '?' (number expected, got string)"},
                    });
    // The refused number left the earlier value in place.
    EXPECT_EQ(e.maxParticles, 250);
}

TEST_F(ParticleClasses, ColorKeysAreNamedByAnIndexInFrontOfTheColor) {
    // A number followed by a colour is the key index, and a colour alone goes to key 0. In
    // setColor(3, 0.5, 0.25, 1) the first number is thus the index and the other three are the
    // colour.
    ok("emitter = ParticleEmitter.create() emitter:setColor(2, {1, 0, 0}) emitter:setColor({0, 1, 0}) "
       "emitter:setColor(3, 0.5, 0.25, 1)");
    EXPECT_EQ(run.eval("fmt(emitter:getColor(2))"), "1 0 0 0");
    EXPECT_EQ(run.eval("fmt(emitter:getColor())"), "0 1 0 0");
    EXPECT_EQ(run.eval("fmt(emitter:getColor(3))"), "0.5 0.25 1 0");
    ok("emitter.Color = {0, 0, 1}");
    // The Color property and key 0 are the same colour.
    EXPECT_EQ(run.eval("fmt(emitter.Color) .. ' | ' .. fmt(emitter:getColor(0))"), "0 0 1 0 | 0 0 1 0");
    const ParticleEmitter& e = *global<ParticleEmitter>("emitter");
    EXPECT_EQ(e.color2.x, 1.0f);
    EXPECT_EQ(e.color3.y, 0.25f);
    // Key 1 was never set, so it still holds zeros. A write that missed its key by one would show
    // up here.
    EXPECT_EQ(e.color1.x + e.color1.y + e.color1.z, 0.0f);

    // The argument number in the error follows from how the call is read: a lone 1 is taken as an
    // index, so the colour is missing at argument 2, while 'red' is no index and fails as the
    // colour at argument 1.
    const std::vector<ScriptCase> cases = {
        {"emitter:setColor(4, {1, 1, 1})", "test:1: bad argument #1 to 'setColor' (color key index must be 0 to 3)"},
        {"emitter:getColor(-1)", "test:1: bad argument #1 to 'getColor' (color key index must be 0 to 3)"},
        {"emitter:setColor(1)", "test:1: bad argument #2 to 'setColor' (vec expected, got no value)"},
        {"emitter:setColor('red')", "test:1: bad argument #1 to 'setColor' (vec expected, got string)"},
    };
    expectRuns(run, cases);
}

TEST_F(ParticleClasses, CountedReferencesAreSetClearedAndKeptByTheEmitter) {
    // A texture and a skeleton as the classes that make them would hand them over.
    core::Ref<engine::RenderableTexture> texture(new testing_support::TestTexture(4, 4));
    core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
    // Pushes a handle that takes its own reference to the texture, beside the one this test holds.
    // lua_setglobal then pops it from the stack into a global.
    pushExistingOrNew(run.L, texture.get());
    lua_setglobal(run.L, "texture");
    pushExistingOrNew(run.L, skeleton.get());
    lua_setglobal(run.L, "skeleton");

    ok("emitter = ParticleEmitter.create() cdf = MeshCDF.create(Mesh.createBox()) "
       "emitter.Mesh = cdf emitter:setTexture(texture) emitter.Skeleton = skeleton");
    // Reading a reference back gives the very handle that was assigned, not a second one for the
    // same object.
    EXPECT_EQ(run.eval("rawequal(emitter:getMesh(), cdf) and rawequal(emitter.Texture, texture) and "
                       "rawequal(emitter:getSkeleton(), skeleton)"),
              "true");
    ParticleEmitter* e = global<ParticleEmitter>("emitter");
    EXPECT_EQ(e->getMesh(), global<engine::MeshCDF>("cdf"));
    EXPECT_EQ(texture.count(), 3);  // this test, the script's handle and the emitter

    // The emitter keeps its mesh distribution when the script drops the handle.
    ok("cdf = nil collectgarbage()");
    // Stops the test here if the mesh distribution went away with its handle, since the script is
    // about to use it again.
    ASSERT_NE(e->getMesh(), nullptr);
    // The old handle has been collected, so the property has to make a new one of the right class
    // for the object the emitter kept.
    EXPECT_EQ(run.eval("tostring(emitter.Mesh):match('^%a+')"), "MeshCDF");

    ok("emitter.Texture = nil emitter:setMesh(nil) emitter:setSkeleton(nil)");
    // Clearing the property gives up the emitter's reference, so the count drops from 3 to 2.
    EXPECT_EQ(texture.count(), 2);
    EXPECT_EQ(e->getMesh(), nullptr);
    EXPECT_EQ(e->getSkeleton(), nullptr);
    EXPECT_EQ(run.eval("emitter:getTexture()"), "nil");

    // Only nil clears: a missing argument is an error.
    const std::vector<ScriptCase> cases = {
        {"emitter:setMesh()", "test:1: bad argument #1 to 'setMesh' (MeshCDF expected, got no value)"},
        {"emitter:setTexture()", "test:1: bad argument #1 to 'setTexture' (RenderableTexture expected, got no value)"},
        {"emitter:setSkeleton(texture)", "test:1: bad argument #1 to 'setSkeleton' (Skeleton expected, got userdata)"},
        {"MeshCDF.create(5)", "test:1: bad argument #1 to 'create' (Mesh expected, got number)"},
    };
    expectRuns(run, cases);
    // Ending the script releases the handles it still holds, so the reference of this test is the
    // last one. The count has to be read after this call.
    run.end();
    EXPECT_EQ(texture.count(), 1);
}
