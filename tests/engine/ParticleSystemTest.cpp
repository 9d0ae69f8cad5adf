/*
 * Text describing particle systems is read here from in-memory files, and the resulting emitters,
 * error messages and list of live systems are compared with what the text asked for. The fixture
 * mounts the files, registers a texture processor and keeps a recording renderer active, so a
 * Texture entry goes through a real load. Later tests follow a system through its life: sharing by
 * name, reloading with a growing revision, keeping its emitters when a reload fails, and lending
 * emitters to entities that outlast their removal.
 */
#include "core/MathAsserts.h"
#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"

#include "engine/AssetProcessor.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderableTexture.h"

#include "core/src/ConfigFile.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using core::Vec2;
using core::Vec3;
using engine::ParticleEmitter;
using engine::ParticleSystem;
using mathtest::near;
using testing_support::messageOf;

namespace {

typedef core::Ref<ParticleSystem> SystemRef;

// Succeeds when a pair of floats is exactly the expected one, otherwise shows both.
testing::AssertionResult samePair(const Vec2& actual, const Vec2& expected) {
    // Exact comparison works because the numbers are only parsed and stored, with no arithmetic
    // that could round them.
    if (actual.x == expected.x && actual.y == expected.y) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", "
                                       << expected.y << ")";
}

// Serves particle-system files and a 64 by 64 DDS texture from memory, with a recording
// renderer active.
class ParticleSystemTest : public testing::Test {
protected:
    void SetUp() override {
        mounts.only({&files});
        // The processor registration is global, so TearDown() takes it back to keep it from
        // reaching other tests. Without it the .dds file named by an emitter could not be turned
        // into a texture.
        engine::registerAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "dds", "dds");
        renderer.reset(new testing_support::RecordingRenderer);
        files.add("spark.dds", testing_support::ddsFile(testing_support::DdsHeaderFields().size(64, 64).levels(3),
                                                        testing_support::dxt1Levels(64, 3)));
    }
    void TearDown() override {
        // Handles local to a test body are gone by the time this runs, so the systems and textures
        // they held are released while the renderer still exists.
        renderer.reset();
        engine::unregisterAssetProcessor(engine::AssetProcessor::ASSET_TEXTURE, "dds");
    }

    // Returns a system read from text under a file name.
    SystemRef load(const std::string& text, const char* name = "effects/fire.ps") {
        // Adding a file under a name already in use replaces its text, but loading that name while
        // its system is alive returns the existing system and does not read the new text. Tests
        // that want new text read call reload() instead.
        files.add(name, text);
        return SystemRef(ParticleSystem::load(name));
    }

    testing_support::MemoryFileSystem files;
    testing_support::MountScope mounts;
    std::unique_ptr<testing_support::RecordingRenderer> renderer;
};

TEST_F(ParticleSystemTest, ABlockSetsEveryPropertyOfItsEmitter) {
    // The two ends of each pair differ, so a reader that swapped them would be caught. The comma
    // after the last property is allowed.
    const SystemRef system = load(R"(
        emitter {
            EmissionRate = 12.5, EmissionTime = 3, MaxParticles = 250, SpawnBurst = true,
            SprayAngle = {10, 20}, BoxMin = {-1, -2, -3}, BoxMax = {1, 2, 3}, Velocity = {4, 5},
            Texture = "spark.dds", FrameRate = 24, FrameSize = 16, FrameCount = 8, Lifetime = {0.5, 1.5},
            Color0 = {1, 0, 0}, Color1 = {0, 1, 0}, Color2 = {0, 0, 1}, Color3 = {1, 1, 1},
            ColorAnimation = true, Opacity = 0.75, FadeIn = 0.25, FadeOut = 0.5, Size = {0.1, 0.2},
            Gravity = {0, -9.8, 0}, AirResistance = 0.3, RotationSpeed = 2, BlendMode = "Additive",
            ObjectSpace = true, ClampToGroundPlane = true, DepthBias = -0.01,
        }
        emitter { BlendMode = "translucent", EmissionRate = 1 }
    )");
    ASSERT_EQ(system->getEmitters().size(), 2);
    EXPECT_EQ(system->getFileName(), "effects/fire.ps");
    const ParticleEmitter& e = *system->getEmitters()[0];
    EXPECT_FLOAT_EQ(e.emissionRate, 12.5f);
    EXPECT_FLOAT_EQ(e.emissionTime, 3.0f);
    EXPECT_EQ(e.maxParticles, 250);
    EXPECT_TRUE(e.spawnBurst);
    EXPECT_TRUE(samePair(e.sprayAngle, Vec2(10, 20)));
    EXPECT_TRUE(near(e.boxMin, Vec3(-1, -2, -3)));
    EXPECT_TRUE(near(e.boxMax, Vec3(1, 2, 3)));
    EXPECT_TRUE(samePair(e.velocity, Vec2(4, 5)));
    ASSERT_NE(e.texture.get(), nullptr);
    // The emitter's texture is the one registered under its file name, so other users of spark.dds
    // would share it.
    EXPECT_EQ(e.texture.get(), engine::RenderableTexture::getTextureByFilename("spark.dds"));
    // The active renderer creates TestTexture objects, which makes the cast valid. They record how
    // they were loaded: no mip levels skipped, and no sRGB conversion.
    EXPECT_EQ(static_cast<testing_support::TestTexture*>(e.texture.get())->loadedSkipLevels, 0);
    EXPECT_FALSE(static_cast<testing_support::TestTexture*>(e.texture.get())->loadedSrgb);
    EXPECT_FLOAT_EQ(e.frameRate, 24.0f);
    EXPECT_EQ(e.frameSize, 16);
    EXPECT_EQ(e.frameCount, 8);
    EXPECT_TRUE(samePair(e.lifetime, Vec2(0.5f, 1.5f)));
    EXPECT_TRUE(near(e.colorKey(0), Vec3(1, 0, 0)));
    EXPECT_TRUE(near(e.colorKey(1), Vec3(0, 1, 0)));
    EXPECT_TRUE(near(e.colorKey(2), Vec3(0, 0, 1)));
    EXPECT_TRUE(near(e.colorKey(3), Vec3(1, 1, 1)));
    EXPECT_TRUE(e.colorAnimation);
    EXPECT_FLOAT_EQ(e.opacity, 0.75f);
    EXPECT_FLOAT_EQ(e.fadeIn, 0.25f);
    EXPECT_FLOAT_EQ(e.fadeOut, 0.5f);
    EXPECT_TRUE(samePair(e.size, Vec2(0.1f, 0.2f)));
    EXPECT_TRUE(near(e.gravity, Vec3(0, -9.8f, 0)));
    EXPECT_FLOAT_EQ(e.airResistance, 0.3f);
    EXPECT_FLOAT_EQ(e.rotationSpeed, 2.0f);
    EXPECT_EQ(e.blendMode, engine::PARTICLE_BLEND_ADDITIVE);
    EXPECT_TRUE(e.objectSpace);
    EXPECT_TRUE(e.clampToGroundPlane);
    EXPECT_FLOAT_EQ(e.depthBias, -0.01f);

    // The second block leaves nearly everything out: the reader's defaults, not a new
    // emitter's (Opacity 0, not 1), and the value names in any letter case.
    const ParticleEmitter& bare = *system->getEmitters()[1];
    EXPECT_EQ(bare.blendMode, engine::PARTICLE_BLEND_TRANSLUCENT);
    EXPECT_FLOAT_EQ(bare.opacity, 0.0f);
    EXPECT_FLOAT_EQ(ParticleEmitter().opacity, 1.0f);
    EXPECT_EQ(bare.texture.get(), nullptr);
    // A block that leaves out MaxParticles gets a capacity of 0, so it can't emit anything
    // whatever its rate.
    EXPECT_EQ(bare.maxParticles, 0);
    EXPECT_TRUE(near(bare.gravity, Vec3()));
}

TEST_F(ParticleSystemTest, ADocumentInMemoryReadsAsAFileDoesAndVectorsOfAnotherSizeAreZeros) {
    core::ConfigFile document;
    // BlendMode is given because it is the one property here that may not be left out; the other
    // two have the wrong number of elements on purpose.
    document.parse("emitter { BlendMode = \"ADDITIVE\", BoxMin = {1, 2}, Velocity = {1, 2, 3} }", "text");
    const SystemRef system(new ParticleSystem);
    system->read(document, "text");
    // Only the file route names a system. The second argument of read() doesn't become its file
    // name, so such a system can't be found by name.
    EXPECT_EQ(system->getFileName(), "");
    ASSERT_EQ(system->getEmitters().size(), 1);
    const ParticleEmitter& e = *system->getEmitters()[0];
    EXPECT_EQ(e.blendMode, engine::PARTICLE_BLEND_ADDITIVE);
    // A vector of the wrong length is dropped whole instead of being padded or cut: {1, 2} doesn't
    // become (1, 2, 0), and {1, 2, 3} doesn't become the pair (1, 2).
    EXPECT_TRUE(near(e.boxMin, Vec3()));
    EXPECT_TRUE(samePair(e.velocity, Vec2()));
}

TEST_F(ParticleSystemTest, BadFilesFailAndLeaveNoSystemBehind) {
    // Block names must match in case, so Emitter is refused although blend mode names may be
    // written in any case. A missing blend mode, an unknown one and a number in its place all end
    // in the same message. In the first case a valid block comes before the bad one, and the whole
    // load still fails.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"emitter { BlendMode = \"Additive\" }\nEmitter { BlendMode = \"Additive\" }",
         "Invalid block in particle system file effects/bad.ps"},
        {"emitter { EmissionRate = 3 }", "Invalid property enum value in effects/bad.ps"},
        {"emitter { BlendMode = \"Opaque\" }", "Invalid property enum value in effects/bad.ps"},
        {"emitter { BlendMode = 1 }", "Invalid property enum value in effects/bad.ps"},
        // The texture's error names the file that asked for it.
        {"emitter { BlendMode = \"Additive\", Texture = \"missing.dds\" }",
         "Cannot load texture missing.dds of particle system file effects/bad.ps: File not found: missing.dds"},
        {"emitter { BlendMode = ", "effects/bad.ps:1: "},  // the parser's own message follows
    };
    for (const auto& c : cases) {
        files.add("effects/bad.ps", c.text);
        // The size is taken before each load so that a half-read system left in the list would
        // show as a difference.
        const int systems = ParticleSystem::getSystems().size();
        // Only the start of the message is compared, as long as the expected text, because the
        // parser adds details of its own in the last case.
        EXPECT_EQ(messageOf([] { ParticleSystem::load("effects/bad.ps"); }).substr(0, c.message.size()), c.message)
            << c.text;
        EXPECT_EQ(ParticleSystem::getSystems().size(), systems) << c.text;
        EXPECT_EQ(ParticleSystem::getParticleSystemByFilename("effects/bad.ps"), nullptr);
    }
    EXPECT_EQ(messageOf([] { ParticleSystem::load("effects/none.ps"); }), "File not found: effects/none.ps");
}

TEST_F(ParticleSystemTest, LoadsOfOneNameShareTheSystem) {
    SystemRef system = load("emitter { BlendMode = \"Additive\" }");
    // The raw result needs no handle of its own here, since it is the object that system already
    // keeps alive.
    EXPECT_EQ(ParticleSystem::load("effects/fire.ps"), system.get());
    EXPECT_EQ(ParticleSystem::getParticleSystemByFilename("effects/fire.ps"), system.get());
    EXPECT_EQ(ParticleSystem::getParticleSystemByFilename("effects/Fire.ps"), nullptr);

    // Systems made by scripts have no name, and the empty name finds none of them.
    const SystemRef made(new ParticleSystem);
    // A system that has read nothing has revision 0, while a loaded one is above 0.
    EXPECT_EQ(made->getRevision(), 0);
    EXPECT_EQ(ParticleSystem::getParticleSystemByFilename(""), nullptr);
    EXPECT_EQ(ParticleSystem::getSystems().back(), made.get());

    // After the release the address is only searched for in the list, never followed, because the
    // last handle is gone and the system with it.
    ParticleSystem* raw = system.get();
    system.release();
    EXPECT_EQ(ParticleSystem::getSystems().indexOf(raw), -1);
}

TEST_F(ParticleSystemTest, AReloadReplacesTheEmittersAndAFailedOneKeepsThem) {
    const SystemRef system = load("emitter { BlendMode = \"Additive\", EmissionRate = 1 }");
    // This extra handle keeps the first emitter alive past the reload, so that its reference count
    // can be read afterwards.
    const core::Ref<ParticleEmitter> old = system->getEmitters()[0];
    const int64_t revision = system->getRevision();
    EXPECT_GT(revision, 0);

    files.add("effects/fire.ps", "emitter { BlendMode = \"Additive\", EmissionRate = 2 }\n"
                                 "emitter { BlendMode = \"Additive\", EmissionRate = 3 }");
    system->reload("effects/fire.ps");
    ASSERT_EQ(system->getEmitters().size(), 2);
    EXPECT_FLOAT_EQ(system->getEmitters()[1]->emissionRate, 3.0f);
    // Bound entities are meant to see a reload, and the rising revision is the visible sign of
    // one. It must therefore rise on success and stay put when a reload fails.
    EXPECT_GT(system->getRevision(), revision);
    EXPECT_EQ(old.count(), 1);  // only this test holds the replaced emitter

    const int64_t good = system->getRevision();
    // The first block is valid and the second lacks its blend mode, so the failure comes half way.
    // The new emitters must not be put in place until all of them are read, or emitter 0 would no
    // longer have rate 2.
    files.add("effects/fire.ps", "emitter { BlendMode = \"Additive\" }\nemitter { EmissionRate = 9 }");
    EXPECT_EQ(messageOf([&] { system->reload("effects/fire.ps"); }), "Invalid property enum value in effects/fire.ps");
    ASSERT_EQ(system->getEmitters().size(), 2);
    EXPECT_FLOAT_EQ(system->getEmitters()[0]->emissionRate, 2.0f);
    EXPECT_EQ(system->getRevision(), good);
}

TEST_F(ParticleSystemTest, ARemovedEmitterLivesOnInTheInstancesThatUseIt) {
    SystemRef system(new ParticleSystem);
    core::Ref<ParticleEmitter> emitter(new ParticleEmitter);
    emitter->maxParticles = 4;
    system->addParticleEmitter(emitter.get());
    // A null emitter is ignored, so the list never holds an empty entry that later loops would
    // have to check for.
    system->addParticleEmitter(nullptr);
    ASSERT_EQ(system->getEmitters().size(), 1);
    // The entity is bound before the removal, and its instance takes its own reference to the
    // emitter.
    core::Ref<engine::ParticleEntity> entity(new engine::ParticleEntity(system.get()));
    system->removeParticleEmitter(emitter.get());
    EXPECT_TRUE(system->getEmitters().isEmpty());
    // Once the system and this test have let go, the instance holds the only reference. Reading
    // maxParticles through the raw pointer afterwards relies on exactly that.
    ParticleEmitter* raw = emitter.get();
    emitter.release();
    ASSERT_EQ(entity->getInstances().size(), 1);
    EXPECT_EQ(entity->getInstances()[0]->getEmitter(), raw);
    EXPECT_EQ(raw->maxParticles, 4);
}

} // namespace
