// The asset pipeline on the host's real files: time stamps read from and set on disk,
// and native files written into folders that the host lacks.
#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/MeshRenderer.h"
#include "support/RecordingRenderer.h"
#include "support/TempDir.h"
#include "support/TgaWriter.h"

#include "engine/AssetProcessor.h"
#include "engine/Model.h"
#include "engine/RenderableTexture.h"
#include "engine/TextureAssetProcessorGLES2.h"

#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using engine::AssetProcessor;
using testing_support::TempDir;
using testing_support::messageOf;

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

// Sources often come from folders of the archive that the host lacks: the converters make
// them, and a native file they cannot write is named as one.
TEST(AssetFolders, ConvertersMakeTheNativeFilesFoldersAndNameAFileTheyCannotWrite) {
    TempDir dir;
    dir.write("blocked", "a file where a folder would go");
    testing_support::MemoryFileSystem archive;
    testing_support::MountScope mounts;
    core::mount(&archive, 0);
    testing_support::MeshRenderer renderer;  // the model importer makes renderable meshes
    engine::ModelAssetProcessor models;
    engine::TextureAssetProcessorGLES2 textures;
    const uint8_t colour[4] = {1, 2, 3, 4};
    struct Case {
        AssetProcessor* converter;
        const char* extension;
        std::string source;
        std::string nativeStart;  // the first bytes of the native file
    };
    const Case cases[] = {
        {&models, ".obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "MDL1"},
        {&textures, ".tga", testing_support::solidTgaFile(2, 2, colour), std::string("\2\0\0\0\2\0\0\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string nested = dir / (std::string("art/walls/old/brick") + c.extension);
        archive.add(nested, c.source, JAN_2019);
        c.converter->processFile(nested.c_str());
        const std::string native = c.converter->getNativeFile(nested.c_str()).c_str();
        std::ifstream file(native, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.substr(0, c.nativeStart.size()), c.nativeStart);
        EXPECT_EQ(core::fileDate(native.c_str()), JAN_2019);

        // A file where the native file's folder, or a folder above it, would go.
        for (const char* folder : {"blocked/", "blocked/deeper/"}) {
            const std::string source = dir / (folder + std::string("brick") + c.extension);
            archive.add(source, c.source, JAN_2019);
            const std::string unwritable = c.converter->getNativeFile(source.c_str()).c_str();
            const std::string reason = folder == std::string("blocked/") ? "Failed to open file " + unwritable
                                                                          : "Could not create path: " + dir / "blocked/deeper";
            EXPECT_EQ(messageOf([&] { c.converter->processFile(source.c_str()); }),
                      "Could not write the converted file '" + unwritable + "': " + reason);
            EXPECT_FALSE(core::fileExists(unwritable.c_str()));
        }
    }
}
