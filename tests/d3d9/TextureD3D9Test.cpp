// Direct3D 9 textures on a real device: DDS files with their kept levels drawn on a
// quad, cube files through the native file, images, reloading and saving, and the TGA
// converter's files read back through our own DDS reader.
#include "D3D9Drawing.h"

#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"
#include "support/TgaWriter.h"

#include "engine/DdsFile.h"
#include "engine/d3d9/TextureAssetProcessorD3D9.h"

#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The colour of each file level, as the bytes blue, green, red, alpha.
uint32_t levelColour(int level) { return 0xFF000000u | static_cast<uint32_t>(level * 30) << 16 | (255u - level * 25); }

// Returns an A8R8G8B8 DDS file of a square side with levels, each level in its colour
// (the header says the count only when flagged).
std::string solidLevels(int side, int levels, bool flagged = true) {
    DdsHeaderFields fields = DdsHeaderFields().size(side, side).rgb();
    if (flagged) {
        fields.levels(levels);
    }
    std::string bytes = ddsHeader(fields);
    for (int i = 0; i < levels; ++i) {
        const int s = side >> i > 0 ? side >> i : 1;
        const uint32_t colour = levelColour(i);
        for (int p = 0; p < s * s; ++p) {
            bytes.append(reinterpret_cast<const char*>(&colour), 4);
        }
    }
    return bytes;
}

// Returns texel (x, y) of a level of a managed A8R8G8B8 texture as 0xAARRGGBB.
uint32_t texelOf(d3d::Texture2D& texture, int level, int x = 0, int y = 0) {
    const D3DLOCKED_RECT locked = texture.lockRect(level);
    uint32_t texel;
    memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
    texture.unlockRect(level);
    return texel;
}

} // namespace

TEST_F(D3D9RendererTest, DdsFilesKeepTheLevelsThatTheSkipRuleLeaves) {
    TempDir dir;
    struct Case {
        const char* name;
        int side;
        int levels;
        bool flagged;
        int skip;
        int width;     // of the texture
        int kept;      // its levels
        int first;     // the file level in its level 0
    };
    const Case cases[] = {
        {"skip2.dds", 256, 9, true, 2, 64, 7, 2},
        {"small.dds", 32, 6, true, 2, 32, 6, 0},       // below 64: loaded whole
        {"unflagged.dds", 64, 7, false, 0, 64, 1, 0},  // no mip-map flag: one level
        {"clamped.dds", 128, 8, true, 20, 1, 1, 7},    // never more than all but one
        {"negative.dds", 128, 8, true, -3, 128, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, solidLevels(c.side, c.levels, c.flagged));
        std::unique_ptr<engine::RenderableTexture> texture(renderer->createRenderableTexture());
        texture->loadFromFile((dir / c.name).c_str(), c.skip, true);
        auto& own = static_cast<engine::RenderableTextureD3D9&>(*texture);
        d3d::Texture2D* t = own.getTexture2D();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getWidth(), c.width);
        EXPECT_EQ(static_cast<int>(t->getD3DTexture2D()->GetLevelCount()), c.kept);
        EXPECT_EQ(own.getSkipLevels(), c.first);
        EXPECT_TRUE(own.isSRGB());
        for (int j = 0; j < c.kept; ++j) {
            EXPECT_EQ(texelOf(*t, j), levelColour(c.first + j)) << "level " << j;
        }
    }
}

TEST_F(D3D9RendererTest, ADdsQuadDrawsItsFirstKeptLevel) {
    TempDir dir;
    // Level 2 of this file is a 16 by 16 picture of four quadrants; the others are grey.
    std::string file = ddsHeader(DdsHeaderFields().size(64, 64).rgb().levels(3));
    const uint32_t quadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int level = 0; level < 3; ++level) {
        const int side = 64 >> level;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const uint32_t texel = level == 2 ? quadrants[(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)]
                                                  : 0xFF808080u;
                file.append(reinterpret_cast<const char*>(&texel), 4);
            }
        }
    }
    dir.write("quadrants.dds", file);
    std::unique_ptr<engine::RenderableTexture> texture(
        engine::RenderableTexture::load((dir / "quadrants.dds").c_str(), 2, false));
    EXPECT_EQ(texture->getWidth(), 16);
    const std::unique_ptr<engine::RenderableMeshD3D9> quad = renderableOf(quadMesh(-0.5f, -0.5f, 0.5f, 0.5f));
    drawUnlit(*quad, static_cast<engine::RenderableTextureD3D9&>(*texture).getTexture());
    const core::Image frame = readBoundTarget();
    EXPECT_TRUE(matchesReference(frame, "dds-quad-level-skip"));
    EXPECT_EQ(rgbaAt(frame, 20, 15), 0xFF0000FFu);
    EXPECT_EQ(rgbaAt(frame, 44, 32), 0xFFFFFFFFu);
    EXPECT_EQ(rgbaAt(frame, 2, 2), 0x000000FFu);
}

TEST_F(D3D9RendererTest, ImagesBecomeFullChainsAndReloadRepeatsTheLoad) {
    core::Image image(8, 4);
    for (int i = 0; i < 32; ++i) {
        const uint8_t rgba[4] = {static_cast<uint8_t>(i * 8), 40, 200, 255};
        image.setPixel(i % 8, i / 8, rgba);
    }
    engine::RenderableTextureD3D9 fromImage;
    fromImage.initFromImage(image);
    d3d::Texture2D* t = fromImage.getTexture2D();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getD3DTexture2D()->GetLevelCount(), 4u);
    EXPECT_EQ(texelOf(*t, 0, 3, 2), 0xFF00000u * 0 + (0xFF000000u | uint32_t(19 * 8) << 16 | 40u << 8 | 200u));
    EXPECT_EQ(messageOf([&] { fromImage.initFromImage(core::Image()); }), "Cannot make a texture of an empty 0x0 image");

    TempDir dir;
    dir.write("one.dds", solidLevels(128, 8));
    engine::RenderableTextureD3D9 loaded;
    loaded.loadFromFile((dir / "one.dds").c_str(), 1, true);
    // The file changes; reload reads it again with the same skip and colour space.
    dir.write("one.dds", solidLevels(64, 7));
    loaded.reload();
    EXPECT_EQ(loaded.getWidth(), 32);
    EXPECT_EQ(loaded.getSkipLevels(), 1);
    EXPECT_TRUE(loaded.isSRGB());
    EXPECT_EQ(texelOf(*loaded.getTexture2D(), 0), levelColour(1));
    // A failed load keeps what the texture held.
    dir.write("bad.dds", "not a dds file");
    EXPECT_NE(messageOf([&] { loaded.loadFromFile((dir / "bad.dds").c_str(), 0, false); }), "<no exception>");
    EXPECT_EQ(loaded.getWidth(), 32);
}

TEST_F(D3D9RendererTest, CubeFilesLoadThroughTheNativeFileOfTheirSource) {
    TempDir dir;
    DdsHeaderFields fields = DdsHeaderFields().size(4, 4).rgb();
    fields.caps2 = 0x200 | 0xFC00;  // a cube map with all six faces
    std::string cube = ddsHeader(fields);
    for (int face = 0; face < 6; ++face) {
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(face * 40);
        for (int i = 0; i < 16; ++i) {
            cube.append(reinterpret_cast<const char*>(&colour), 4);
        }
    }
    // Only the native file exists: the source name maps to it through the "tga" converter.
    dir.write("sky.dds", cube);
    std::unique_ptr<engine::RenderableTexture> texture(renderer->createRenderableTexture());
    texture->loadFromFile((dir / "sky.tga").c_str(), 0, false);
    d3d::BaseTexture* loaded = static_cast<engine::RenderableTextureD3D9&>(*texture).getTexture();
    ASSERT_TRUE(dynamic_cast<d3d::TextureCube*>(loaded));
    EXPECT_EQ(loaded->getWidth(), 4);
    EXPECT_EQ(texture->getFileName(), (dir / "sky.tga").c_str());
}

TEST_F(D3D9RendererTest, ConvertedTgaFilesReadBackThroughOurDdsReader) {
    TempDir dir;
    std::string pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t bgra[4] = {static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 15), 200, 255};
            pixels.append(reinterpret_cast<const char*>(bgra), 4);
        }
    }
    struct Case {
        const char* settings;  // the ".texture" file, or none
        uint32_t format;
    };
    const Case cases[] = {
        {nullptr, engine::DDS_FORMAT_A8R8G8B8},
        {"compressed = false\nalpha = true\n", engine::DDS_FORMAT_A8R8G8B8},
        {"compressed = true\nalpha = true\n", engine::DDS_FORMAT_DXT5},
        {"compressed = true\nalpha = false\n", engine::DDS_FORMAT_DXT1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "picture" + std::to_string(n++);
        SCOPED_TRACE(name);
        dir.write(name + ".tga", tgaFile(8, 16, 32, pixels));
        if (c.settings) {
            dir.write(name + ".texture", c.settings);
        }
        std::unique_ptr<engine::RenderableTexture> texture(
            engine::RenderableTexture::load((dir / (name + ".tga")).c_str(), 0, false));
        EXPECT_EQ(texture->getWidth(), 8);
        engine::DdsFile file((dir / (name + ".dds")).c_str());
        EXPECT_EQ(file.getFormat(), c.format);
        EXPECT_EQ(file.getWidth(), 8);
        EXPECT_EQ(file.getHeight(), 16);
        EXPECT_EQ(file.getLevelCount(), 5);
        std::vector<uint8_t> level(static_cast<size_t>(file.getLevelSize(0)));
        file.readLevel(0, level.data());
        if (c.format == engine::DDS_FORMAT_A8R8G8B8) {
            EXPECT_EQ(std::string(level.begin(), level.end()), pixels);
        } else {
            // The block of texels (4..7, 8..11) keeps its colours within DXT's precision:
            // colour 0 of the block, as RGB 5:6:5, lies between the block's extremes.
            const size_t blockBytes = c.format == engine::DDS_FORMAT_DXT1 ? 8 : 16;
            const uint8_t* block = level.data() + (2 * 2 + 1) * blockBytes + (blockBytes - 8);
            const int colour0 = block[0] | block[1] << 8;
            EXPECT_NEAR((colour0 >> 11) * 255 / 31, 200, 9);
            EXPECT_NEAR((colour0 >> 5 & 63) * 255 / 63, 150, 30);
        }
    }
}

// A source kept in a folder of the archive that the host lacks converts into that folder,
// made for it; a DDS file that cannot be written is named as such.
TEST_F(D3D9RendererTest, ConvertedTexturesGoIntoFoldersTheHostLacks) {
    TempDir dir;
    dir.write("blocked", "a file where a folder would go");
    MemoryFileSystem archive;
    MountScope mounts;
    core::mount(&archive, 0);
    const uint8_t colour[4] = {10, 20, 30, 255};
    const std::string source = dir / "textures/walls/old/brick.tga";
    archive.add(source, solidTgaFile(8, 4, colour), 1000);
    std::unique_ptr<engine::RenderableTexture> texture(engine::RenderableTexture::load(source.c_str(), 0, false));
    EXPECT_EQ(texture->getWidth(), 8);
    engine::DdsFile file((dir / "textures/walls/old/brick.dds").c_str());
    EXPECT_EQ(file.getFormat(), engine::DDS_FORMAT_A8R8G8B8);
    EXPECT_EQ(file.getHeight(), 4);

    const std::string unwritable = dir / "blocked/deeper/brick.tga";
    archive.add(unwritable, solidTgaFile(8, 4, colour), 1000);
    EXPECT_EQ(messageOf([&] { delete engine::RenderableTexture::load(unwritable.c_str(), 0, false); }),
              "Could not write the converted file '" + dir / "blocked/deeper/brick.dds" +
                  "': Could not create path: " + dir / "blocked/deeper");
}

TEST_F(D3D9RendererTest, SavedTexturesAreDdsFilesOfTheirLevels) {
    TempDir dir;
    dir.write("three.dds", solidLevels(64, 3));
    engine::RenderableTextureD3D9 texture;
    texture.loadFromFile((dir / "three.dds").c_str(), 0, false);
    const std::string saved = dir / "saved.dds";
    texture.save(saved.c_str());
    engine::DdsFile file(saved.c_str());
    EXPECT_EQ(file.getFormat(), engine::DDS_FORMAT_A8R8G8B8);
    ASSERT_EQ(file.getLevelCount(), 3);
    uint32_t texel;
    std::vector<uint8_t> level(static_cast<size_t>(file.getLevelSize(2)));
    file.readLevel(2, level.data());
    memcpy(&texel, level.data(), 4);
    EXPECT_EQ(texel, levelColour(2));
    std::unique_ptr<engine::RenderableTexture> target(renderer->createRenderTarget(4, 4));
    EXPECT_NE(messageOf([&] { target->save((dir / "target.dds").c_str()); }), "<no exception>");
    EXPECT_FALSE(core::fileExists((dir / "target.dds").c_str()));
}
