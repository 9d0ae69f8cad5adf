// The text data format: parsing untrusted text, and the writer's text read back.

#include "support/Fuzz.h"

#include "core/src/ConfigBlock.h"
#include "core/src/ConfigFile.h"

namespace {

// A material library, a particle file and texture settings, as the engine writes them.
std::string materialLibrary() {
    core::ConfigFile document;
    core::ConfigBlock* stone = document.getRoot()->addChild("stone");
    stone->setString("DiffuseMap", "textures/stone.tga");
    stone->setBool("DoubleSided", true);
    stone->setString("BlendMode", "Translucent");
    stone->setFloat("Glossiness", 12.5f);
    stone->setVec4("Tint", core::Vec4(1, 0.5f, 0.25f, 1));
    core::ConfigBlock* params = stone->addChild("params");
    params->setVec2("scroll", core::Vec2(0.125f, -3));
    document.getRoot()->addChild("empty");
    return document.toText().c_str();
}

std::string particleFile() {
    core::ConfigFile document;
    core::ConfigBlock* root = document.getRoot();
    root->setInt("MaxParticles", 500);
    root->setDouble("EmissionRate", 0.1);
    core::ConfigBlock* emitter = root->addChild("emitter");
    emitter->setVec3("Gravity", core::Vec3(0, -9.81f, 0));
    emitter->setString("Texture", "fx/spark.dds");
    const float sizes[5] = {1, 2, 3.5f, 2, 0};
    emitter->setFloats("Sizes", 5, sizes);
    return document.toText().c_str();
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    seeds.add(materialLibrary());
    seeds.add(particleFile());
    seeds.add("-- texture settings\nMipLevels = 4\nFormat = \"DXT5\"\n"
              "--[[ a block\ncomment --]]\nd = { {1, 2}, {}, }\n");
}

void fuzzOne(const uint8_t* data, size_t size) {
    const std::string text = fuzzing::toString(data, size);  // NUL-terminated
    core::ConfigFile document;
    document.parse(text.c_str(), "fuzz.cfg");
    document.toDumpText();
    // What the writer makes of a document (when it can write it) reads back into the
    // same document.
    const core::String written = document.toText();
    core::ConfigFile again;
    fuzzing::mustSucceed("a written document reads back", [&] { again.parse(written.c_str(), "written.cfg"); });
    fuzzing::check(again.toText() == written, "a written document reads back the same");
}
