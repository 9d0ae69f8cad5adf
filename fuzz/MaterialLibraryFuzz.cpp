// The material library: reading untrusted material blocks into the process-wide
// materials, which a later read updates in place.

#include "support/Fuzz.h"
#include "support/FuzzRenderer.h"

#include "engine/Material.h"
#include "engine/MaterialLibrary.h"

#include "core/src/ConfigBlock.h"
#include "core/src/ConfigFile.h"

#include <memory>

namespace {

const char* const TEXTURE = "textures/stone.dds";

// A library as the text data writer makes one: a stone material with maps, flags and
// enumerations by number, and a glass one.
std::string libraryFile() {
    core::ConfigFile document;
    core::ConfigBlock* stone = document.getRoot()->addChild("material");
    stone->setString("Name", "fuzz stone");
    stone->setString("DiffuseMap", TEXTURE);
    stone->setString("NormalMap", TEXTURE);
    stone->setBool("AlphaTest", true);
    stone->setInt("TextureAddressMode", 1);
    stone->setFloat("Glossiness", 12.5f);
    core::ConfigBlock* glass = document.getRoot()->addChild("material");
    glass->setString("Name", "fuzz glass");
    glass->setInt("BlendMode", 3);
    glass->setBool("DoubleSided", true);
    glass->setFloat("DepthBias", -0.001f);
    document.getRoot()->addChild("notes")->setString("Name", "not a material");
    return document.toText().c_str();
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    seeds.add(libraryFile());
}

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzing::useMeshRenderer();
    fuzzing::serveTexture(TEXTURE);
    fuzzing::serveFile("fuzz.materials", fuzzing::toString(data, size));
    const std::unique_ptr<engine::MaterialLibrary> library(engine::MaterialLibrary::load("fuzz.materials", 0));
    // A second read finds the materials of the first and updates them.
    const std::unique_ptr<engine::MaterialLibrary> again(engine::MaterialLibrary::load("fuzz.materials", 0));
    fuzzing::check(again->getMaterialCount() == library->getMaterialCount(), "a second read reads as many");
    for (int i = 0; i < library->getMaterialCount(); ++i) {
        fuzzing::check(again->getMaterial(i) == library->getMaterial(i), "a second read updates the same materials");
    }
}
