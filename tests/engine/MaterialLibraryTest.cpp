/*
 * Reads material library text through the real reader and checks what it leaves behind. Each test
 * hands its text to load(), which stores it as lib.mat in a memory file system and returns the
 * library, or lets the reader's exception pass to messageOf(). The results are then checked in
 * three places: the library itself, the program-wide material list, and the textures the recording
 * renderer made. Materials and textures are counted, so several tests release a library, or let a
 * read fail, and check that nothing but what others hold remains.
 */
#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"

#include "engine/AssetProcessor.h"
#include "engine/Material.h"
#include "engine/MaterialLibrary.h"
#include "engine/RenderableTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine::AssetProcessor;
using engine::Material;
using engine::MaterialLibrary;
using engine::RenderableTexture;
using testing_support::DdsHeaderFields;
using testing_support::messageOf;
using testing_support::RecordingRenderer;
using testing_support::TestTexture;

namespace {

// A counted handle for materials that a test makes itself, so that they outlive any library that
// also refers to them.
typedef core::Ref<Material> MaterialRef;
// The caller owns the library that MaterialLibrary::load() returns; resetting this pointer gives
// up the library's hold on its materials.
typedef std::unique_ptr<MaterialLibrary> LibraryPtr;

// Serves a library file and 64 by 64 DDS textures from memory, with a recording
// renderer active.
class MaterialLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        mounts.only({&files});
        // Needed before any load, because the libraries name .dds maps; TearDown() takes the
        // registration back so that it does not reach other tests.
        engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "dds", "dds");
        renderer.reset(new RecordingRenderer);
        // Three levels of 64, 32 and 16 pixels, so that a test can skip one and still have a
        // texture left to load.
        const std::string texture = testing_support::ddsFile(DdsHeaderFields().size(64, 64).levels(3),
                                                             testing_support::dxt1Levels(64, 3));
        for (const char* name : {"rock.dds", "rock_s.dds", "rock_n.dds"}) {
            files.add(name, texture);
        }
    }
    // The renderer goes while the texture processor is still registered, the reverse of the order
    // in SetUp().
    void TearDown() override {
        renderer.reset();
        engine::unregisterAssetProcessor(AssetProcessor::ASSET_TEXTURE, "dds");
    }

    // Returns a library read from text.
    LibraryPtr load(const std::string& text, int skipLevels = 0) {
        // Each call writes the same name, so a second load in one test depends on the newer text
        // replacing the older.
        files.add("lib.mat", text);
        return LibraryPtr(MaterialLibrary::load("lib.mat", skipLevels));
    }

    // Declared before the mount scope: members are destroyed in reverse order, so the scope that
    // was given this object's address ends first.
    testing_support::MemoryFileSystem files;
    testing_support::MountScope mounts;
    std::unique_ptr<RecordingRenderer> renderer;
};

} // namespace

// Each value differs from the false, zero or empty that a left-out property reads as, so a
// property the reader skipped would fail its check. The 1 after the text is the number of texture
// levels to skip.
TEST_F(MaterialLibraryTest, ABlockSetsEveryPropertyOfItsMaterial) {
    const LibraryPtr library = load(R"(
        material {
            Name = "cliff",
            DiffuseMap = "rock.dds", SpecularMap = "rock_s.dds", NormalMap = "rock_n.dds",
            DoubleSided = true, Lighting = true, AlphaTest = true,
            BlendMode = 3, TextureAddressMode = 1,
            Glossiness = 42.5, DepthBias = -0.25,
        }
    )", 1);
    ASSERT_EQ(library->getMaterialCount(), 1);
    Material* material = library->getMaterial(0);
    EXPECT_EQ(material->getName(), "cliff");
    EXPECT_EQ(Material::findMaterialByName("cliff"), material);
    const struct {
        RenderableTexture* map;
        const char* file;
    } maps[] = {
        {material->getDiffuseMap(), "rock.dds"},
        {material->getSpecularMap(), "rock_s.dds"},
        {material->getNormalMap(), "rock_n.dds"},
    };
    // The null check is an ASSERT because the lines after it use the texture; a failure ends the
    // test there.
    for (const auto& m : maps) {
        ASSERT_NE(m.map, nullptr) << m.file;
        EXPECT_EQ(m.map, RenderableTexture::getTextureByFilename(m.file));
        // The cast relies on the fixture's renderer being active during the load, which makes
        // every texture here a TestTexture.
        const TestTexture* texture = static_cast<TestTexture*>(m.map);
        EXPECT_EQ(texture->loadedSkipLevels, 1) << m.file;
        EXPECT_FALSE(texture->loadedSrgb) << m.file;
        // One skipped level halves the 64 pixels of the file: 64, then 32.
        EXPECT_EQ(texture->width, 32) << m.file;
    }
    EXPECT_TRUE(material->getDoubleSided());
    EXPECT_TRUE(material->getLighting());
    EXPECT_TRUE(material->getAlphaTest());
    // The number in the text is a position in the list of mode names, counted from 0, so 3 is the
    // fourth, Translucent.
    EXPECT_EQ(material->getBlendMode(), engine::BLEND_MODE_TRANSLUCENT);
    EXPECT_EQ(material->getTextureAddressMode(), engine::TEXTURE_ADDRESS_CLAMP);
    EXPECT_FLOAT_EQ(material->getGlossiness(), 42.5f);
    EXPECT_FLOAT_EQ(material->getDepthBias(), -0.25f);
    EXPECT_EQ(library->findMaterial("cliff"), material);
    EXPECT_EQ(library->findMaterial("Cliff"), nullptr);
}

// A new Material has lighting on and a glossiness of 20, yet a block with only a name ends with
// false and 0. Reading therefore writes every property, whether the block has it or not.
TEST_F(MaterialLibraryTest, PropertiesLeftOutTakeTheReadersDefaultsNotANewMaterials) {
    const LibraryPtr library = load("material { Name = \"bare\" }");
    Material* material = library->getMaterial(0);
    EXPECT_FALSE(material->getLighting());
    EXPECT_FLOAT_EQ(material->getGlossiness(), 0.0f);
    EXPECT_EQ(material->getDiffuseMap(), nullptr);
    EXPECT_EQ(material->getBlendMode(), engine::BLEND_MODE_OPAQUE);

    // A property of another type reads as missing.
    const LibraryPtr odd = load("material { Name = \"odd\", Lighting = 1, Glossiness = \"high\", DiffuseMap = 3 }");
    // The number 1 is not converted to true. A wrong type raises no error here, unlike an
    // enumeration value out of range.
    EXPECT_FALSE(odd->getMaterial(0)->getLighting());
    EXPECT_FLOAT_EQ(odd->getMaterial(0)->getGlossiness(), 0.0f);
    EXPECT_EQ(odd->getMaterial(0)->getDiffuseMap(), nullptr);
}

// The block type must match exactly, including case, and loose values such as version are passed
// over. The skipped blocks must not leave materials in the global list either.
TEST_F(MaterialLibraryTest, OnlyBlocksNamedMaterialCount) {
    const LibraryPtr library = load(R"(
        version = 2
        Material { Name = "capital" }
        materials { Name = "plural" }
        material { Name = "kept" }
    )");
    ASSERT_EQ(library->getMaterialCount(), 1);
    EXPECT_EQ(library->getMaterial(0)->getName(), "kept");
    EXPECT_EQ(Material::findMaterialByName("capital"), nullptr);
    EXPECT_EQ(Material::findMaterialByName("plural"), nullptr);
}

// Both blocks resolve to the one material that already has the name, and the library keeps an
// entry for each block. Glossiness goes from 5 to 64 to 8, since the blocks apply in file order.
TEST_F(MaterialLibraryTest, ALibraryUpdatesAnExistingMaterialForEveryHolder) {
    MaterialRef held(new Material("shared"));
    held->setGlossiness(5.0f);
    LibraryPtr library = load(R"(
        material { Name = "shared", Glossiness = 64, DiffuseMap = "rock.dds" }
        material { Name = "shared", Glossiness = 8 }
    )");
    ASSERT_EQ(library->getMaterialCount(), 2);
    EXPECT_EQ(library->getMaterial(0), held.get());
    EXPECT_EQ(library->getMaterial(1), held.get());
    EXPECT_FLOAT_EQ(held->getGlossiness(), 8.0f);
    // The second block left the map out, so it is empty again.
    EXPECT_EQ(held->getDiffuseMap(), nullptr);

    // The material stays with its other holder when the library goes.
    Material* raw = held.get();
    library.reset();
    EXPECT_EQ(Material::findMaterialByName("shared"), raw);
}

TEST_F(MaterialLibraryTest, TheDefaultMaterialIsUpdatedInPlace) {
    // Lighting is spelled out because a left-out value would read as false and stay so on this
    // shared material after the test.
    const LibraryPtr library = load("material { Name = \"default\", Lighting = true, Glossiness = 3 }");
    EXPECT_EQ(library->getMaterial(0), Material::getDefault());
    EXPECT_FLOAT_EQ(Material::getDefault()->getGlossiness(), 3.0f);
    // The default material outlives the test, so its starting glossiness is put back.
    Material::getDefault()->setGlossiness(20.0f);
}

TEST_F(MaterialLibraryTest, AMaterialGoesWithItsLibraryWhenNoOneElseHoldsIt) {
    LibraryPtr library = load("material { Name = \"temporary\", DiffuseMap = \"rock.dds\" }");
    // Counted after the load, so the number includes rock.dds; releasing the library must bring it
    // down by exactly one.
    const int textures = TestTexture::instances();
    library.reset();
    EXPECT_EQ(Material::findMaterialByName("temporary"), nullptr);
    EXPECT_EQ(TestTexture::instances(), textures - 1);
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), nullptr);
}

// Numbers lose their fraction, so 3.9 selects mode 3, and names match in any case.
TEST_F(MaterialLibraryTest, EnumerationsAreNumbersOrTheirNames) {
    const struct {
        const char* value;
        int blendMode;
    } cases[] = {
        {"0", 0}, {"2", 2}, {"3.9", 3}, {"\"Additive\"", 1}, {"\"translucent\"", 3}, {"\"MODULATIVE\"", 2},
    };
    // The library goes at the end of each pass, so every case starts with a new material "e".
    for (const auto& c : cases) {
        const LibraryPtr library = load(std::string("material { Name = \"e\", BlendMode = ") + c.value + " }");
        EXPECT_EQ(library->getMaterial(0)->getBlendMode(), c.blendMode) << c.value;
    }
    // The valid numbers are 0 to 3, which makes 4 the first one refused.
    for (const char* value : {"4", "-1", "\"Subtractive\"", "\"\""}) {
        EXPECT_EQ(messageOf([&] { load(std::string("material { Name = \"e\", BlendMode = ") + value + " }"); }),
                  "Invalid property enum value in lib.mat")
            << value;
    }
    EXPECT_EQ(messageOf([&] { load("material { Name = \"e\", TextureAddressMode = 2 }"); }),
              "Invalid property enum value in lib.mat");
}

// Changes are not rolled back: the first block is applied before the second fails. That one loads
// rock.dds, then stops at missing.dds, so its material and the texture it already had must both
// go. The third block is never reached.
TEST_F(MaterialLibraryTest, AFailedReadKeepsEarlierChangesAndDropsTheMaterialsItMade) {
    MaterialRef existing(new Material("before"));
    const int textures = TestTexture::instances();
    const std::string message = messageOf([&] {
        load(R"(
            material { Name = "before", Glossiness = 12 }
            material { Name = "half made", DiffuseMap = "rock.dds", NormalMap = "missing.dds" }
            material { Name = "never read" }
        )");
    });
    EXPECT_EQ(message, "File not found: missing.dds");
    EXPECT_FLOAT_EQ(existing->getGlossiness(), 12.0f);
    EXPECT_EQ(Material::findMaterialByName("half made"), nullptr);
    EXPECT_EQ(Material::findMaterialByName("never read"), nullptr);
    EXPECT_EQ(TestTexture::instances(), textures);
    EXPECT_EQ(RenderableTexture::getTextureByFilename("missing.dds"), nullptr);
}

TEST_F(MaterialLibraryTest, FileErrorsPassOnUnchanged) {
    EXPECT_EQ(messageOf([] { MaterialLibrary::load("nowhere.mat", 0); }), "File not found: nowhere.mat");
    const std::string message = messageOf([&] { load("material { Name = \"x\" Glossiness = 1 }"); });
    // rfind() with position 0 can match only at the start, so this tests the prefix and leaves the
    // parser's wording open.
    EXPECT_EQ(message.rfind("lib.mat:1: ", 0), 0u) << message;
    EXPECT_EQ(Material::findMaterialByName("x"), nullptr);
}
