// The asset pipeline on the host's real files: time stamps read from and set on disk.
#include "support/DdsWriter.h"
#include "support/RecordingRenderer.h"
#include "support/TempDir.h"

#include "engine/AssetProcessor.h"
#include "engine/RenderableTexture.h"

#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine::AssetProcessor;
using testing_support::TempDir;

namespace {

const core::FileTime JAN_2019 = 131907744000000000ull;
const core::FileTime JUN_2020 = 132355584000000000ull;
const core::FileTime MAR_2021 = 132588000000000000ull;

// Writes a host file through the virtual file system.
void writeFile(const char* name, const std::string& bytes) {
    std::unique_ptr<core::File> file(core::createFile(name));
    file->write(bytes.data(), static_cast<int>(bytes.size()));
}

// A texture converter that writes a small DDS file and counts its conversions.
class CountingConverter : public engine::BaseTextureAssetProcessor {
public:
    CountingConverter() : BaseTextureAssetProcessor("dds") {}
    void convert(const char*, const char* native, const engine::TextureOptions* options) override {
        ++conversions;
        compressed = options->compressed;
        writeFile(native, testing_support::ddsFile(testing_support::DdsHeaderFields(), {8}));
    }
    int conversions = 0;
    bool compressed = false;
};

// A model-style converter that copies its source and counts its conversions.
class CountingModelConverter : public engine::SingleFileAssetProcessor {
public:
    CountingModelConverter() : SingleFileAssetProcessor("model") {}
    void convert(const char*, const char* native) override {
        ++conversions;
        writeFile(native, "model");
    }
    int conversions = 0;
};

} // namespace

TEST(AssetFileDates, ASourceConvertsUntilItsNativeFileCarriesItsTimeStamp) {
    TempDir dir;
    dir.write("crate.obj", "v 0 0 0");
    const std::string source = dir / "crate.obj";
    const std::string native = dir / "crate.model";
    ASSERT_TRUE(core::setFileDate(source.c_str(), JAN_2019));

    CountingModelConverter converter;
    converter.processFile(source.c_str());
    EXPECT_EQ(converter.conversions, 1);
    EXPECT_EQ(core::fileDate(native.c_str()), JAN_2019);
    converter.processFile(source.c_str());
    EXPECT_EQ(converter.conversions, 1);

    // An older source counts as a change as much as a newer one.
    for (core::FileTime date : {JUN_2020, JAN_2019 - 10000000}) {
        ASSERT_TRUE(core::setFileDate(source.c_str(), date));
        converter.processFile(source.c_str());
        EXPECT_EQ(core::fileDate(native.c_str()), date);
    }
    EXPECT_EQ(converter.conversions, 3);
}

TEST(AssetFileDates, ATextureIsUpToDateAtTheLaterOfItsSourceAndSettingsFile) {
    TempDir dir;
    dir.write("rock.tga", "image");
    const std::string source = dir / "rock.tga";
    const std::string settings = dir / "rock.texture";
    const std::string native = dir / "rock.dds";
    ASSERT_TRUE(core::setFileDate(source.c_str(), JUN_2020));

    CountingConverter converter;
    converter.processFile(source.c_str());
    EXPECT_EQ(converter.conversions, 1);
    EXPECT_FALSE(converter.compressed);
    EXPECT_EQ(core::fileDate(native.c_str()), JUN_2020);

    // Settings older than the image change nothing.
    dir.write("rock.texture", "compressed = true");
    ASSERT_TRUE(core::setFileDate(settings.c_str(), JAN_2019));
    converter.processFile(source.c_str());
    EXPECT_EQ(converter.conversions, 1);

    // Touching them converts again, and the native file takes their time.
    ASSERT_TRUE(core::setFileDate(settings.c_str(), MAR_2021));
    converter.processFile(source.c_str());
    EXPECT_EQ(converter.conversions, 2);
    EXPECT_TRUE(converter.compressed);
    EXPECT_EQ(core::fileDate(native.c_str()), MAR_2021);
    converter.processFile(source.c_str());
    EXPECT_EQ(converter.conversions, 2);
}

TEST(AssetFileDates, ATextureLoadConvertsItsSourceAndReadsTheNativeFile) {
    TempDir dir;
    dir.write("moss.tga", "image");
    const std::string source = dir / "moss.tga";
    ASSERT_TRUE(core::setFileDate(source.c_str(), JAN_2019));
    testing_support::RecordingRenderer renderer;
    CountingConverter* converter = new CountingConverter;
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", converter);

    {
        const core::Ref<engine::RenderableTexture> texture(engine::RenderableTexture::load(source.c_str(), 0, false));
        EXPECT_EQ(texture->getFileName(), source.c_str());
        EXPECT_EQ(texture->getWidth(), 4);
        EXPECT_EQ(converter->conversions, 1);
    }
    // The texture is gone, the native file is not: loading again reads it unconverted.
    const core::Ref<engine::RenderableTexture> again(engine::RenderableTexture::load(source.c_str(), 0, false));
    EXPECT_EQ(converter->conversions, 1);
    engine::unregisterAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga");
}
