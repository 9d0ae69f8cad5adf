// The GLES2 texture converter reads its images with FreeImage, so it runs in the Windows
// build only.
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"
#include "support/StampedFiles.h"
#include "support/TgaWriter.h"

#include "engine/AssetProcessor.h"
#include "engine/EngineSystems.h"
#include "engine/RenderableTexture.h"
#include "engine/TextureAssetProcessorGLES2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using engine::AssetProcessor;
using testing_support::MemoryFileSystem;
using testing_support::messageOf;
using testing_support::solidTgaFile;
using testing_support::tgaFile;

namespace {

const core::FileTime SOURCE_DATE = 1000;

uint32_t readUint32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    }
    return value;
}

// A converted file, read back.
struct Gles2Texture {
    uint32_t width;
    uint32_t height;
    std::string pixels;  // red, green, blue, alpha, rows from the top

    // Returns the four bytes of the pixel at x, y.
    std::string pixel(int x, int y) const { return pixels.substr((static_cast<size_t>(y) * width + x) * 4, 4); }
};

std::string bytes(std::initializer_list<uint8_t> values) { return std::string(values.begin(), values.end()); }

// Registers the converter for "tga" textures as the engine does, in a writable memory
// file system of its own, and takes it away again.
class Gles2TextureTest : public testing::Test {
protected:
    void SetUp() override {
        mounts.only({&files});
        engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", new engine::TextureAssetProcessorGLES2);
    }
    void TearDown() override {
        engine::unregisterAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga");
    }

    // Processes a source through the registered converter and returns the native file's
    // name.
    std::string process(const std::string& source) {
        AssetProcessor* processor = AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, source.c_str());
        processor->processFile(source.c_str());
        return processor->getNativeFile(source.c_str()).c_str();
    }

    // Reads a converted file, failing the test when its size disagrees with its header.
    Gles2Texture read(const std::string& native) {
        const std::string* contents = files.contents(native);
        if (!contents || contents->size() < 8) {
            ADD_FAILURE() << "no converted file " << native;
            return Gles2Texture{0, 0, ""};
        }
        Gles2Texture texture{readUint32(*contents, 0), readUint32(*contents, 4), contents->substr(8)};
        EXPECT_EQ(texture.pixels.size(), static_cast<size_t>(texture.width) * texture.height * 4) << native;
        return texture;
    }

    MemoryFileSystem files{true};
    testing_support::MountScope mounts;
    testing_support::StampedFiles stamps{files};
};

} // namespace

TEST_F(Gles2TextureTest, LargeImagesAreReducedToAQuarterUnlessTheyAreInterfaceOrParticleArt) {
    struct Case {
        const char* source;
        int width, height;
        uint32_t convertedWidth, convertedHeight;
    };
    const Case cases[] = {
        {"textures/rock.tga", 512, 256, 128, 64},
        // Decided once on the loaded size.
        {"textures/wall.tga", 128, 128, 32, 32},
        // Odd sides: a tent to 32 by 32, then a box.
        {"textures/odd.tga", 65, 65, 16, 16},
        // A side of 64 or less keeps the whole image.
        {"textures/strip.tga", 64, 1024, 64, 1024},
        {"textures/band.tga", 1024, 64, 1024, 64},
        {"textures/dot.tga", 1, 1, 1, 1},
        {"textures/gui/button.tga", 256, 256, 256, 256},
        {"mods/blue/textures/particles/smoke.tga", 128, 128, 128, 128},
        {"textures/gui.tga", 128, 128, 32, 32},
        // Other capitals do not count.
        {"textures/GUI/button.tga", 128, 128, 32, 32},
        {"Textures/particles/smoke.tga", 128, 128, 32, 32},
    };
    const uint8_t colour[4] = {10, 20, 30, 40};
    for (const Case& c : cases) {
        files.add(c.source, solidTgaFile(c.width, c.height, colour), SOURCE_DATE);
        const std::string native = process(c.source);
        EXPECT_EQ(native, AssetProcessor::stripExtension(c.source).c_str() + std::string(".gles2_texture"));
        const Gles2Texture texture = read(native);
        EXPECT_EQ(texture.width, c.convertedWidth) << c.source;
        EXPECT_EQ(texture.height, c.convertedHeight) << c.source;
        EXPECT_EQ(core::fileDate(native.c_str()), SOURCE_DATE) << c.source;
    }
    EXPECT_EQ(files.contents("textures/dot.gles2_texture")->size(), 12u);
    EXPECT_EQ(*files.contents("textures/dot.gles2_texture"), bytes({1, 0, 0, 0, 1, 0, 0, 0, 30, 20, 10, 40}));
}

TEST_F(Gles2TextureTest, PixelsAreWrittenRedFirstFromTheTopRowWhateverTheSourceLayout) {
    // Three rows of two pixels, blue, green, red (and alpha) in the source.
    const std::string bgr = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    const std::string bgra =
        bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    struct Case {
        const char* source;
        std::string file;
        std::string convertedPixels;
    };
    const Case cases[] = {
        {"top-down.tga", tgaFile(2, 3, 32, bgra, true),
         bytes({3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24})},
        {"bottom-up.tga", tgaFile(2, 3, 32, bgra, false),
         bytes({3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24})},
        // Without alpha every pixel is opaque.
        {"opaque.tga", tgaFile(2, 3, 24, bgr, false),
         bytes({3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255})},
    };
    for (const Case& c : cases) {
        files.add(c.source, c.file, SOURCE_DATE);
        const Gles2Texture texture = read(process(c.source));
        EXPECT_EQ(texture.width, 2u) << c.source;
        EXPECT_EQ(texture.height, 3u) << c.source;
        EXPECT_EQ(texture.pixels, c.convertedPixels) << c.source;
    }
}

TEST_F(Gles2TextureTest, AReducedImageKeepsItsLayout) {
    // Four quadrants of four colours (blue, green, red, alpha) in a 256 by 256 image.
    const uint8_t quadrants[4][4] = {{200, 0, 0, 255}, {0, 200, 0, 128}, {0, 0, 200, 64}, {50, 60, 70, 0}};
    std::string pixels;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            pixels.append(reinterpret_cast<const char*>(quadrants[(y / 128) * 2 + x / 128]), 4);
        }
    }
    files.add("textures/quadrants.tga", tgaFile(256, 256, 32, pixels, false), SOURCE_DATE);
    const Gles2Texture texture = read(process("textures/quadrants.tga"));
    ASSERT_EQ(texture.width, 64u);
    ASSERT_EQ(texture.height, 64u);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* q = quadrants[(y / 32) * 2 + x / 32];
            ASSERT_EQ(texture.pixel(x, y), bytes({q[2], q[1], q[0], q[3]})) << x << ", " << y;
        }
    }
}

TEST_F(Gles2TextureTest, FailuresPassOutAndAnUnreadableImageMakesNoFile) {
    files.add("textures/noise.tga", "this is not an image", SOURCE_DATE);
    EXPECT_EQ(messageOf([&] { process("textures/noise.tga"); }), "Error loading: textures/noise.tga");
    EXPECT_EQ(files.contents("textures/noise.gles2_texture"), nullptr);

    // A missing source converts nothing.
    process("textures/missing.tga");
    EXPECT_EQ(files.contents("textures/missing.gles2_texture"), nullptr);

    // A file system that cannot create the native file.
    MemoryFileSystem readOnly;
    const uint8_t colour[4] = {1, 2, 3, 4};
    readOnly.add("textures/rock.tga", solidTgaFile(4, 4, colour), SOURCE_DATE);
    mounts.only({&readOnly});
    EXPECT_EQ(messageOf([&] { process("textures/rock.tga"); }),
              "Could not write the converted file 'textures/rock.gles2_texture': "
              "Failed to open file textures/rock.gles2_texture");
}

TEST_F(Gles2TextureTest, ATextureLoadConvertsTheSourceButReadsNoConvertedFile) {
    testing_support::RecordingRenderer renderer;
    const uint8_t colour[4] = {1, 2, 3, 4};
    files.add("textures/rock.tga", solidTgaFile(128, 128, colour), SOURCE_DATE);
    const int texturesBefore = testing_support::TestTexture::instances();
    // The texture loader reads DDS files, which these are not.
    EXPECT_EQ(messageOf([] { engine::RenderableTexture::load("textures/rock.tga", 0, false); }),
              "Not a valid DDS file: textures/rock.gles2_texture");
    EXPECT_EQ(read("textures/rock.gles2_texture").width, 32u);
    EXPECT_EQ(engine::RenderableTexture::getTextureByFilename("textures/rock.tga"), nullptr);
    EXPECT_EQ(testing_support::TestTexture::instances(), texturesBefore);
}

// The engine puts the converter in place of the renderer's own for "tga" sources.
TEST(EngineSystemsPipeline, TheGles2TargetReplacesTheRenderersTextureConverter) {
    MemoryFileSystem files(true);
    testing_support::MountScope mounts;
    mounts.only({&files});
    testing_support::StampedFiles stamps(files);
    engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, testing_support::RecordingRenderer::make);
    {
        engine::EngineSystems systems(engine::RendererConfig(), 0, 0);
        // A renderer's init maps "tga" to its own native files.
        engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", "dds");
        const auto nativeExtension = [] {
            return std::string(
                AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, "t.tga")->getNativeFileExtension().c_str());
        };
        systems.configureAssetPipeline(1);
        EXPECT_EQ(nativeExtension(), "dds");
        systems.configureAssetPipeline(engine::ASSET_PIPELINE_GLES2);
        EXPECT_EQ(nativeExtension(), "gles2_texture");

        const uint8_t colour[4] = {1, 2, 3, 4};
        files.add("textures/t.tga", solidTgaFile(2, 2, colour), SOURCE_DATE);
        AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, "textures/t.tga")->processFile("textures/t.tga");
        ASSERT_NE(files.contents("textures/t.gles2_texture"), nullptr);
        EXPECT_EQ(files.contents("textures/t.gles2_texture")->size(), 8u + 2 * 2 * 4);
    }
    engine::Renderer::registerBackEnd(engine::RENDER_ENGINE_D3D9, nullptr);
    engine::unregisterAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga");
    for (const char* extension : {"fbx", "obj", "lwo"}) {
        engine::unregisterAssetProcessor(AssetProcessor::ASSET_MODEL, extension);
    }
    engine::unregisterAssetProcessor(AssetProcessor::ASSET_ANIMATION, "fbx");
}
