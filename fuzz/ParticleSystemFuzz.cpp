// The particle-system file: reading untrusted emitters out of parsed text, then running
// what was read on an entity (emission, ageing, bounds).

#include "support/Fuzz.h"
#include "support/FuzzRenderer.h"

#include "engine/Node.h"
#include "engine/ParticleEmitter.h"
#include "engine/ParticleEntity.h"
#include "engine/ParticleRandom.h"
#include "engine/ParticleSystem.h"

#include "core/src/ConfigBlock.h"
#include "core/src/ConfigFile.h"

namespace {

const char* const TEXTURE = "fx/spark.dds";

// Emitters as a script would write them out: a fountain of sparks from a box and a
// burst of smoke that fades, animated through a sheet of frames.
std::string systemFile() {
    core::ConfigFile document;
    core::ConfigBlock* sparks = document.getRoot()->addChild("emitter");
    sparks->setFloat("EmissionRate", 40.0f);
    sparks->setFloat("EmissionTime", 2.0f);
    sparks->setInt("MaxParticles", 64);
    sparks->setVec3("BoxMin", core::Vec3(-0.5f, 0.0f, -0.5f));
    sparks->setVec3("BoxMax", core::Vec3(0.5f, 0.1f, 0.5f));
    sparks->setVec2("Velocity", core::Vec2(1.0f, 3.0f));
    sparks->setVec2("SprayAngle", core::Vec2(0.0f, 30.0f));
    sparks->setVec2("Lifetime", core::Vec2(0.5f, 1.5f));
    sparks->setVec2("Size", core::Vec2(0.05f, 0.1f));
    sparks->setVec3("Gravity", core::Vec3(0.0f, -9.8f, 0.0f));
    sparks->setFloat("AirResistance", 0.5f);
    sparks->setBool("ClampToGroundPlane", true);
    sparks->setString("BlendMode", "Additive");
    core::ConfigBlock* smoke = document.getRoot()->addChild("emitter");
    smoke->setBool("SpawnBurst", true);
    smoke->setInt("MaxParticles", 16);
    smoke->setString("Texture", TEXTURE);
    smoke->setInt("FrameSize", 4);
    smoke->setInt("FrameCount", 2);
    smoke->setFloat("FrameRate", 10.0f);
    smoke->setVec2("Lifetime", core::Vec2(3.0f, 4.0f));
    smoke->setVec2("Size", core::Vec2(0.5f, 1.0f));
    smoke->setBool("ColorAnimation", true);
    smoke->setVec3("Color1", core::Vec3(0.5f, 0.5f, 0.5f));
    smoke->setFloat("Opacity", 0.7f);
    smoke->setFloat("FadeIn", 0.2f);
    smoke->setFloat("FadeOut", 1.0f);
    smoke->setBool("ObjectSpace", true);
    smoke->setString("BlendMode", "translucent");
    return document.toText().c_str();
}

// The largest capacity that an input's entity is run with, so that each input stays
// quick; bigger emitters are only read.
const int MAX_RUN_PARTICLES = 4096;

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    seeds.add(systemFile());
    seeds.add("emitter = { BlendMode = \"Additive\" }\n");
}

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzing::useMeshRenderer();
    fuzzing::serveTexture(TEXTURE);
    const std::string text = fuzzing::toString(data, size);  // NUL-terminated
    core::ConfigFile document;
    document.parse(text.c_str(), "fuzz.particles");
    const core::Ref<engine::ParticleSystem> system(new engine::ParticleSystem);
    system->read(document, "fuzz.particles");

    int capacity = 0;
    for (const core::Ref<engine::ParticleEmitter>& emitter : system->getEmitters()) {
        capacity += emitter->maxParticles > 0 ? emitter->maxParticles : 0;
        if (emitter->maxParticles > MAX_RUN_PARTICLES || capacity > MAX_RUN_PARTICLES) {
            return;
        }
    }
    engine::ParticleRandom::setState(1);
    engine::Node node;
    node.setLocalTranslation(core::Vec3(1.0f, 2.0f, 3.0f));
    const core::Ref<engine::ParticleEntity> entity(new engine::ParticleEntity(system.get()));
    node.setRenderEntity(entity.get());
    for (float dt : {0.0f, 0.016f, 0.5f, 3.0f, 0.016f}) {
        entity->update(dt);
    }
    entity->isAlive();
    entity->stop();
    entity->update(100.0f);
    node.setRenderEntity(nullptr);
}
