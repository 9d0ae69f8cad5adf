/*
 * Checks how textures are loaded from DDS files, shared by name and dropped again, against files
 * held in memory and a renderer that records its calls. A load looks for a live texture of that
 * name first, and otherwise reads the file, picks the levels to keep and asks the active renderer
 * for a texture. The live list and the active renderer are state shared by the whole program, so
 * the fixture sets up a renderer for each test and takes it down afterwards, and several tests
 * replace or nest renderers to see which textures are still found.
 */
#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"

#include "engine/AssetProcessor.h"
#include "engine/DdsFile.h"
#include "engine/RenderableTexture.h"

#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using engine::AssetProcessor;
using engine::RenderableTexture;
using testing_support::DdsHeaderFields;
using testing_support::messageOf;
using testing_support::RecordingRenderer;
using testing_support::TestTexture;

namespace {

typedef core::Ref<RenderableTexture> TextureRef;

// Returns how many times a renderer was asked for a texture.
long texturesMade(const RecordingRenderer& renderer) {
    // Counts exact matches in the call log, so a load answered from the live list adds nothing.
    return std::count(renderer.calls.begin(), renderer.calls.end(), "createRenderableTexture");
}

// Serves DDS files from memory through the name-only "dds" mapping, with a recording
// renderer active.
class TextureTest : public testing::Test {
protected:
    void SetUp() override {
        mounts.only({&files});
        // Names ending in dds get a processor here; picture.png has none, which the failed-load
        // test relies on.
        engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "dds", "dds");
        renderer.reset(new RecordingRenderer);
        // Nine levels are the full chain of a 256 pixel square: 256, 128 and so on down to 1.
        files.add("rock.dds", testing_support::ddsFile(DdsHeaderFields().size(256, 256).levels(9),
                                                       testing_support::dxt1Levels(256, 9)));
    }
    // The mapping is registered globally, so it has to be taken out again or it would still be
    // there for later tests.
    void TearDown() override {
        renderer.reset();
        engine::unregisterAssetProcessor(AssetProcessor::ASSET_TEXTURE, "dds");
    }

    // Declared before mounts, which is given its address, so that it is destroyed after it.
    testing_support::MemoryFileSystem files;
    testing_support::MountScope mounts;
    std::unique_ptr<RecordingRenderer> renderer;
};

} // namespace

// Levels are skipped for 2D textures with both sides at least 64 and at least 3 levels; otherwise
// the whole chain is kept. The skip is held between 0 and levels - 1, and each side is halved once
// per skipped level, but not below 1. For 256x64 with 9 levels and skip 8, the width becomes 256 /
// 256 = 1, the height would become 0 and is raised to 1, and one level is left.
TEST(TextureLevels, TheSkipRuleKeepsAtLeastOneLevelOfAtLeastOnePixel) {
    const struct {
        const char* what;
        int type, width, height, levels, skip;
        RenderableTexture::LevelRange kept;
    } cases[] = {
        {"256x256, 9 levels, skip 2", engine::DDS_TYPE_2D, 256, 256, 9, 2, {2, 7, 64, 64}},
        {"no skip", engine::DDS_TYPE_2D, 256, 256, 9, 0, {0, 9, 256, 256}},
        {"negative skip", engine::DDS_TYPE_2D, 256, 256, 9, -3, {0, 9, 256, 256}},
        {"side below 64", engine::DDS_TYPE_2D, 32, 32, 6, 2, {0, 6, 32, 32}},
        {"height below 64", engine::DDS_TYPE_2D, 256, 63, 9, 2, {0, 9, 256, 63}},
        {"smallest size that skips", engine::DDS_TYPE_2D, 64, 64, 7, 1, {1, 6, 32, 32}},
        {"fewer than 3 levels", engine::DDS_TYPE_2D, 256, 256, 2, 1, {0, 2, 256, 256}},
        {"skip as many as there are levels", engine::DDS_TYPE_2D, 256, 256, 3, 3, {2, 1, 64, 64}},
        {"skip far beyond the levels", engine::DDS_TYPE_2D, 256, 256, 9, 40, {8, 1, 1, 1}},
        {"a side halves to 1, not 0", engine::DDS_TYPE_2D, 256, 64, 9, 8, {8, 1, 1, 1}},
        {"tall texture", engine::DDS_TYPE_2D, 64, 1024, 11, 10, {10, 1, 1, 1}},
        {"cube maps keep every level", engine::DDS_TYPE_CUBE, 256, 256, 9, 2, {0, 9, 256, 256}},
        {"volumes keep every level", engine::DDS_TYPE_VOLUME, 256, 256, 9, 2, {0, 9, 256, 256}},
    };
    for (const auto& c : cases) {
        const RenderableTexture::LevelRange kept =
            RenderableTexture::chooseLevels(c.type, c.width, c.height, c.levels, c.skip);
        EXPECT_EQ(kept.first, c.kept.first) << c.what;
        EXPECT_EQ(kept.count, c.kept.count) << c.what;
        EXPECT_EQ(kept.width, c.kept.width) << c.what;
        EXPECT_EQ(kept.height, c.kept.height) << c.what;
    }
}

TEST_F(TextureTest, LoadKeepsTheLevelsAfterTheSkippedOnes) {
    const TextureRef texture(RenderableTexture::load("rock.dds", 2, true));
    // The cast holds because the recording renderer makes its textures as TestTexture objects.
    TestTexture* test = static_cast<TestTexture*>(texture.get());
    EXPECT_EQ(test->getFileName(), "rock.dds");
    EXPECT_EQ(test->loadedFrom, "rock.dds");
    EXPECT_EQ(test->getWidth(), 64);
    EXPECT_EQ(test->getHeight(), 64);
    EXPECT_EQ(test->firstLevel, 2);
    EXPECT_TRUE(test->loadedSrgb);
    const std::vector<size_t> sizes = testing_support::dxt1Levels(256, 9);
    // Asserted rather than expected, since the loop below indexes seven levels.
    ASSERT_EQ(test->levels.size(), 7u);
    for (int j = 0; j < 7; ++j) {
        // Kept level j must hold the bytes of file level 2 + j, so a load that shrank the size but
        // uploaded from level 0 would fail here.
        EXPECT_EQ(test->levels[j], testing_support::levelBytes(2 + j, sizes[2 + j])) << "kept level " << j;
    }
    EXPECT_EQ(test->getRenderer(), renderer.get());
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), texture.get());
}

// The second load asks for skip 3 and sRGB, yet gets the first texture unchanged, still with skip
// 0.
TEST_F(TextureTest, LoadingANameAgainGivesTheLiveTextureWhateverItsArguments) {
    const TextureRef first(RenderableTexture::load("rock.dds", 0, false));
    const TextureRef second(RenderableTexture::load("rock.dds", 3, true));
    EXPECT_EQ(first, second);
    EXPECT_EQ(texturesMade(*renderer), 1);
    EXPECT_EQ(static_cast<TestTexture*>(second.get())->loadedSkipLevels, 0);
    // The comparison is exact.
    EXPECT_EQ(RenderableTexture::getTextureByFilename("Rock.dds"), nullptr);
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds "), nullptr);
}

TEST_F(TextureTest, ATextureLeavesTheLiveListWhenItIsDestroyed) {
    // Counts are compared with this starting value, so the test does not depend on the list being
    // empty.
    const int before = RenderableTexture::getLiveTextures().size();
    TextureRef texture(RenderableTexture::load("rock.dds", 0, false));
    EXPECT_EQ(RenderableTexture::getLiveTextures().size(), before + 1);
    // This was the last reference, so releasing it destroys the texture.
    texture.release();
    EXPECT_EQ(RenderableTexture::getLiveTextures().size(), before);
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), nullptr);
}

TEST_F(TextureTest, AFailedLoadLeavesNoTextureBehindUnderItsName) {
    // A 64x64 DXT1 level has 16 x 16 blocks of 8 bytes, 2048 in all; 100 bytes cut it short.
    files.add("broken.dds", testing_support::ddsFile(DdsHeaderFields().size(64, 64), {100}));
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"missing.dds", "File not found: missing.dds"},
        {"broken.dds", "DDS file broken.dds is too short for its level 0"},
        {"picture.png", "Could not find asset processor for file: picture.png"},
    };
    // Instances are counted apart from the live list, to catch a texture that left the list but
    // was never freed.
    const int textures = TestTexture::instances();
    const int live = RenderableTexture::getLiveTextures().size();
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { RenderableTexture::load(c.name, 0, false); }), c.message);
        EXPECT_EQ(RenderableTexture::getTextureByFilename(c.name), nullptr) << c.name;
        EXPECT_EQ(TestTexture::instances(), textures) << c.name;
        EXPECT_EQ(RenderableTexture::getLiveTextures().size(), live) << c.name;
    }
    // Once the file is whole, the next load makes a working texture.
    files.add("broken.dds", testing_support::ddsFile(DdsHeaderFields().size(64, 64), {2048}));
    const TextureRef texture(RenderableTexture::load("broken.dds", 0, false));
    EXPECT_EQ(texture->getWidth(), 64);
    EXPECT_EQ(RenderableTexture::getTextureByFilename("broken.dds"), texture.get());
}

TEST_F(TextureTest, WithoutARendererLoadsFailWithAnException) {
    // The file is still there, so the missing renderer alone makes the load fail. TearDown resets
    // the pointer again, which does nothing when it is null.
    renderer.reset();
    EXPECT_EQ(messageOf([] { RenderableTexture::load("rock.dds", 0, false); }),
              "Cannot load texture rock.dds: there is no renderer");
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), nullptr);
}

TEST_F(TextureTest, TheTexturesOfARendererThatIsGoneAreNoLongerFound) {
    TextureRef old(RenderableTexture::load("rock.dds", 0, false));
    // The new renderer is constructed before reset destroys the old one, so both exist for a
    // moment, and the end of the first must not unset the second as the active one.
    renderer.reset(new RecordingRenderer("second"));
    // The first renderer is gone now: its texture stays with its holder but is not
    // found, and loading the name again makes a texture of the new renderer.
    EXPECT_EQ(old->getRenderer(), nullptr);
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), nullptr);
    const TextureRef fresh(RenderableTexture::load("rock.dds", 0, false));
    // The old texture is still held, so the two cannot share an address.
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->getRenderer(), renderer.get());
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), fresh.get());
    // Both textures carry the same name; destroying the old one must not take the fresh one out of
    // the lookup.
    old.release();
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), fresh.get());
}

TEST_F(TextureTest, ASecondRendererThatGoesLeavesTheTexturesOfTheFirst) {
    const TextureRef first(RenderableTexture::load("rock.dds", 0, false));
    // Declared outside the block so that the texture outlives the renderer that made it.
    TextureRef other;
    {
        // While it lives, this renderer is the active one and receives new textures.
        RecordingRenderer second("second");
        // Eight bytes are a single DXT1 block, enough for the default header.
        files.add("moss.dds", testing_support::ddsFile(DdsHeaderFields(), {8}));
        other = RenderableTexture::load("moss.dds", 0, false);
        EXPECT_EQ(other->getRenderer(), &second);
    }
    EXPECT_EQ(other->getRenderer(), nullptr);
    EXPECT_EQ(first->getRenderer(), renderer.get());
    // The first renderer is active again once the second is gone, so its texture is found by name
    // while the one from the second is not.
    EXPECT_EQ(RenderableTexture::getTextureByFilename("rock.dds"), first.get());
    EXPECT_EQ(RenderableTexture::getTextureByFilename("moss.dds"), nullptr);
}
