// Direct3D 9 textures on a real device: DDS files with their kept levels drawn on a
// quad, cube files through the native file, images, reloading, saving every kind and
// format of texture that the renderer makes or loads, and the TGA converter's files
// read back through our own DDS reader.
#include "D3D9Drawing.h"

#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/ReferenceScene.h"
#include "support/TempDir.h"
#include "support/TgaWriter.h"

#include "d3d/Device.h"
#include "d3d/Format.h"
#include "d3d/SamplerState.h"
#include "d3d/Texture.h"

#include "engine/CubeShadowTables.h"
#include "engine/DdsFile.h"
#include "engine/DdsFileWriter.h"
#include "engine/Graphics.h"
#include "engine/LightEntity.h"
#include "engine/d3d9/TextureAssetProcessorD3D9.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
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


// A saved DDS file: its header, and the bytes after it.
struct SavedDds {
    engine::DDSHeader header = {};
    std::string body;
};

// Reads a saved file, checking its magic.
SavedDds readSaved(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SavedDds saved;
    if (bytes.size() < 128 || bytes.compare(0, 4, "DDS ") != 0) {
        ADD_FAILURE() << name << " is no DDS file";
        return saved;
    }
    memcpy(&saved.header, bytes.data() + 4, sizeof(saved.header));
    saved.body = bytes.substr(128);
    return saved;
}

// Expects a header's pixel-format record to be that of a Direct3D format.
void expectPixelFormatOf(const engine::DDSHeader& header, D3DFORMAT format) {
    const engine::DdsFormatLayout* layout = engine::findDdsFormatLayout(static_cast<uint32_t>(format));
    ASSERT_TRUE(layout);
    EXPECT_EQ(header.pixelFormat.flags, layout->pixelFlags);
    EXPECT_EQ(header.pixelFormat.fourCC, layout->fourCC);
    EXPECT_EQ(header.pixelFormat.rgbBitCount, layout->bitCount);
    EXPECT_EQ(header.pixelFormat.redMask, layout->masks[0]);
    EXPECT_EQ(header.pixelFormat.alphaMask, layout->masks[3]);
}

// A format as the tests fill it: the side of its square blocks of texels and their bytes.
struct TexelFormat {
    D3DFORMAT format;
    int blockSide;
    int blockBytes;
};

// Returns the bytes of one row of blocks and the number of rows of a level.
void blockRowsOf(const TexelFormat& f, int width, int height, int& rowBytes, int& rows) {
    rowBytes = (width + f.blockSide - 1) / f.blockSide * f.blockBytes;
    rows = (height + f.blockSide - 1) / f.blockSide;
}

// Returns texel bytes that differ from those of every other face and level.
std::string surfaceBytes(int size, int face, int level) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (int i = 0; i < size; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + face * 37 + level * 101 + 1);
    }
    return bytes;
}

// Copies rows of bytes into locked memory of a pitch.
void fillRows(void* bits, INT pitch, const std::string& bytes, int rowBytes, int rows) {
    for (int row = 0; row < rows; ++row) {
        memcpy(static_cast<uint8_t*>(bits) + row * pitch, bytes.data() + row * rowBytes, static_cast<size_t>(rowBytes));
    }
}

// Returns the bytes of a render-target surface as it holds them, without row padding.
std::string renderTargetBytes(IDirect3DSurface9* surface, int rowBytes, int rows) {
    std::string bytes;
    readBack(surface, [&](const D3DLOCKED_RECT& locked) {
        for (int row = 0; row < rows; ++row) {
            bytes.append(static_cast<const char*>(locked.pBits) + row * locked.Pitch, static_cast<size_t>(rowBytes));
        }
    });
    return bytes;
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
    // A texture without an image writes no file.
    engine::RenderableTextureD3D9 empty;
    EXPECT_EQ(messageOf([&] { empty.save((dir / "empty.dds").c_str()); }), "Cannot save texture : it has no image");
    EXPECT_FALSE(core::fileExists((dir / "empty.dds").c_str()));
}

TEST_F(D3D9RendererTest, SavedTexturesHoldEveryFaceAndLevelOfTheirFormat) {
    // The formats of images, loaded files, render buffers, shadow maps and the D3DX
    // loads, as plain textures and as cubes (those of the static shadow cubes among them).
    const TexelFormat plain[] = {
        {D3DFMT_A8R8G8B8, 1, 4},      {D3DFMT_X8R8G8B8, 1, 4},      {D3DFMT_R5G6B5, 1, 2},
        {D3DFMT_A1R5G5B5, 1, 2},      {D3DFMT_A4R4G4B4, 1, 2},      {D3DFMT_L8, 1, 1},
        {D3DFMT_A8L8, 1, 2},          {D3DFMT_G16R16, 1, 4},        {D3DFMT_A16B16G16R16, 1, 8},
        {D3DFMT_R16F, 1, 2},          {D3DFMT_G16R16F, 1, 4},       {D3DFMT_A16B16G16R16F, 1, 8},
        {D3DFMT_R32F, 1, 4},          {D3DFMT_A32B32G32R32F, 1, 16}, {D3DFMT_DXT1, 4, 8},
        {D3DFMT_DXT3, 4, 16},         {D3DFMT_DXT5, 4, 16},
    };
    struct Case {
        TexelFormat format;
        bool cube;
    };
    std::vector<Case> cases;
    for (const TexelFormat& f : plain) {
        cases.push_back({f, false});
        cases.push_back({f, true});
    }
    TempDir dir;
    const int width = 12;
    const int height = 8;
    const int levels = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << d3d::getFormatName(c.format.format) << (c.cube ? " cube" : " 2-D"));
        const int faces = c.cube ? 6 : 1;
        const int w0 = c.cube ? height : width;  // cubes are square
        std::unique_ptr<d3d::BaseTexture> made;
        d3d::Texture2D* flat = nullptr;
        d3d::TextureCube* cube = nullptr;
        if (c.cube) {
            made.reset(cube = new d3d::TextureCube(w0, levels, c.format.format, 0, D3DPOOL_MANAGED));
        } else {
            made.reset(flat = new d3d::Texture2D(w0, height, levels, c.format.format, 0, D3DPOOL_MANAGED));
        }
        // The file holds each face with all its levels, +X first.
        std::string expected;
        for (int face = 0; face < faces; ++face) {
            for (int level = 0; level < levels; ++level) {
                int rowBytes = 0;
                int rows = 0;
                blockRowsOf(c.format, std::max(w0 >> level, 1), std::max(height >> level, 1), rowBytes, rows);
                const std::string bytes = surfaceBytes(rowBytes * rows, face, level);
                const D3DLOCKED_RECT locked = cube ? cube->lockRect(face, level) : flat->lockRect(level);
                fillRows(locked.pBits, locked.Pitch, bytes, rowBytes, rows);
                cube ? cube->unlockRect(face, level) : flat->unlockRect(level);
                expected += bytes;
            }
        }
        engine::RenderableTextureD3D9 texture(made.release());
        const std::string name = dir / "saved.dds";
        texture.save(name.c_str());
        const SavedDds saved = readSaved(name);
        expectPixelFormatOf(saved.header, c.format.format);
        EXPECT_EQ(saved.header.width, static_cast<uint32_t>(w0));
        EXPECT_EQ(saved.header.height, static_cast<uint32_t>(height));
        EXPECT_EQ(saved.header.mipMapCount, static_cast<uint32_t>(levels));
        EXPECT_EQ(saved.header.caps2, c.cube ? 0xFE00u : 0u);
        EXPECT_TRUE(saved.body == expected) << "the texels differ";
        const uint32_t format = static_cast<uint32_t>(c.format.format);
        if (format == engine::DDS_FORMAT_A8R8G8B8 || format == engine::DDS_FORMAT_DXT1 ||
            format == engine::DDS_FORMAT_DXT3 || format == engine::DDS_FORMAT_DXT5) {
            // Our own reader reads these back: the levels of the first face.
            engine::DdsFile file(name.c_str());
            EXPECT_EQ(file.getType(), c.cube ? engine::DDS_TYPE_CUBE : engine::DDS_TYPE_2D);
            EXPECT_EQ(file.getFormat(), format);
            ASSERT_EQ(file.getLevelCount(), levels);
            size_t at = 0;
            for (int level = 0; level < levels; ++level) {
                std::string read(static_cast<size_t>(file.getLevelSize(level)), '\0');
                file.readLevel(level, &read[0]);
                EXPECT_TRUE(read == expected.substr(at, read.size())) << "level " << level;
                at += read.size();
            }
        }
    }
}

TEST_F(D3D9RendererTest, SavedVolumesHoldEverySliceOfEveryLevel) {
    struct Case {
        TexelFormat format;
        uint32_t code;  // of the source file; 0 for A8R8G8B8 masks
    };
    const Case cases[] = {
        {{D3DFMT_A8R8G8B8, 1, 4}, 0},
        {{D3DFMT_R16F, 1, 2}, 111},
        {{D3DFMT_A16B16G16R16F, 1, 8}, 113},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(d3d::getFormatName(c.format.format));
        // An 8 by 4 by 4 volume of two levels, every slice of every level its own bytes.
        DdsHeaderFields fields = DdsHeaderFields().size(8, 4).levels(2);
        if (c.code) {
            fields.compressed(c.code);
        } else {
            fields.rgb();
            fields.pixelFlags |= 0x1;  // alpha: A8R8G8B8, not X8R8G8B8
        }
        fields.flags |= 0x800000;
        fields.caps2 = 0x200000;
        std::string source = ddsHeader(fields);
        const uint32_t depth = 4;
        memcpy(&source[24], &depth, 4);
        std::string body;
        for (int level = 0; level < 2; ++level) {
            int rowBytes = 0;
            int rows = 0;
            blockRowsOf(c.format, 8 >> level, 4 >> level, rowBytes, rows);
            for (int slice = 0; slice < (4 >> level); ++slice) {
                body += surfaceBytes(rowBytes * rows, slice, level);
            }
        }
        dir.write("volume.dds", source + body);
        engine::RenderableTextureD3D9 texture(new d3d::Texture3D((dir / "volume.dds").c_str()));
        ASSERT_EQ(texture.getTexture()->getFormat(), c.format.format);
        const std::string name = dir / "saved.dds";
        texture.save(name.c_str());
        const SavedDds saved = readSaved(name);
        expectPixelFormatOf(saved.header, c.format.format);
        EXPECT_EQ(saved.header.width, 8u);
        EXPECT_EQ(saved.header.height, 4u);
        EXPECT_EQ(saved.header.depth, 4u);
        EXPECT_EQ(saved.header.flags & 0x800000u, 0x800000u);
        EXPECT_EQ(saved.header.mipMapCount, 2u);
        EXPECT_EQ(saved.header.caps2, 0x200000u);
        EXPECT_TRUE(saved.body == body) << "the texels differ";
        if (!c.code) {
            engine::DdsFile file(name.c_str());
            EXPECT_EQ(file.getType(), engine::DDS_TYPE_VOLUME);
            std::string slice(static_cast<size_t>(file.getLevelSize(0)), '\0');
            file.readLevel(0, &slice[0]);
            EXPECT_TRUE(slice == body.substr(0, slice.size()));
        }
    }
}

TEST_F(D3D9RendererTest, SavedRenderTargetsHoldWhatWasDrawnIntoThem) {
    TempDir dir;
    // A render buffer of the renderer, with a textured quad drawn over a cleared frame.
    std::unique_ptr<engine::RenderableTexture> target(renderer->createRenderTarget(32, 24));
    core::Image picture(2, 2);
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        picture.setPixel(i % 2, i / 2, colours[i]);
    }
    engine::RenderableTextureD3D9 texture;
    texture.initFromImage(picture);
    engine::Graphics::getInstance()->setRenderTarget(target.get());
    device().clear(engine::Color(0, 0, 0, 255), d3d::Device::CLEAR_TARGET);
    const std::unique_ptr<engine::RenderableMeshD3D9> quad = renderableOf(quadMesh(-0.5f, -0.5f, 0.5f, 0.5f));
    drawUnlit(*quad, texture.getTexture());
    engine::Graphics::getInstance()->setRenderTarget(nullptr);
    d3d::Texture2D* drawn = static_cast<engine::RenderableTextureD3D9&>(*target).getTexture2D();
    IDirect3DSurface9* surface = drawn->getSurfaceLevel(0);
    const std::string frame = renderTargetBytes(surface, 32 * 8, 24);
    surface->Release();
    const std::vector<float> values = floatsOf(*drawn);
    // The frame is not blank: black at the corner, a colour of the picture in the quad.
    EXPECT_EQ(values[3], 1.0f);
    EXPECT_EQ(values[0] + values[1] + values[2], 0.0f);
    const size_t inside = 4 * (12 * 32 + 12);
    EXPECT_GT(values[inside] + values[inside + 1] + values[inside + 2], 0.9f);

    const std::string name = dir / "target.dds";
    target->save(name.c_str());
    const SavedDds saved = readSaved(name);
    expectPixelFormatOf(saved.header, D3DFMT_A16B16G16R16F);
    EXPECT_EQ(saved.header.width, 32u);
    EXPECT_EQ(saved.header.mipMapCount, 1u);
    EXPECT_TRUE(saved.body == frame) << "the saved frame differs from the one read back";

    // A render target of several levels, each cleared to its own colour, reads back
    // through our own reader.
    engine::RenderableTextureD3D9 chain(
        new d3d::Texture2D(8, 8, 3, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
    for (int level = 0; level < 3; ++level) {
        device().setTextureRenderTarget(0, chain.getTexture2D(), level);
        device().clear(engine::Color(static_cast<uint8_t>(level * 100), 50, 200, 255), d3d::Device::CLEAR_TARGET);
    }
    context().bindFrameTarget();
    chain.save(name.c_str());
    engine::DdsFile file(name.c_str());
    EXPECT_EQ(file.getFormat(), engine::DDS_FORMAT_A8R8G8B8);
    ASSERT_EQ(file.getLevelCount(), 3);
    for (int level = 0; level < 3; ++level) {
        std::vector<uint32_t> texels(static_cast<size_t>(file.getLevelSize(level)) / 4);
        file.readLevel(level, texels.data());
        EXPECT_EQ(texels.back(), 0xFF0032C8u | static_cast<uint32_t>(level * 100) << 16) << "level " << level;
    }
}

// A point light with one static caster beside it, in turn toward each face of its cube:
// the saved file holds the faces in the order +X, -X, +Y, -Y, +Z, -Z, each the way up
// that cube lookups read it, so that the caster shows in the face toward it, in the
// quarter it stands in front of, and nowhere else. A light in no scene sees nothing.
TEST_F(D3D9RendererTest, SavedStaticShadowCubesHoldEachFaceWhereCubeReadersLook) {
    // A face as a cube-map reader finds it: its axis, and the directions in which its
    // columns (u) and its rows from the top (v) grow.
    struct Face {
        const char* name;
        core::Vec3 axis;
        core::Vec3 u;
        core::Vec3 v;
    };
    const Face faces[engine::CUBE_FACE_COUNT] = {
        {"+x", core::Vec3(1, 0, 0), core::Vec3(0, 0, -1), core::Vec3(0, -1, 0)},
        {"-x", core::Vec3(-1, 0, 0), core::Vec3(0, 0, 1), core::Vec3(0, -1, 0)},
        {"+y", core::Vec3(0, 1, 0), core::Vec3(1, 0, 0), core::Vec3(0, 0, 1)},
        {"-y", core::Vec3(0, -1, 0), core::Vec3(1, 0, 0), core::Vec3(0, 0, -1)},
        {"+z", core::Vec3(0, 0, 1), core::Vec3(1, 0, 0), core::Vec3(0, -1, 0)},
        {"-z", core::Vec3(0, 0, -1), core::Vec3(-1, 0, 0), core::Vec3(0, -1, 0)},
    };
    const int size = 16;
    const float range = 10.0f;
    // The middle texels of the four quarters of a face. A caster stands in front of the
    // first: a unit box 3 out along the axis, 1.2 toward growing u and 1.2 against
    // growing v, whose near side (2.5 out) that texel's ray meets at (0.5625, -0.4375)
    // across the face.
    const int quarters[4][2] = {{12, 4}, {3, 4}, {12, 11}, {3, 11}};
    const float nearest = 2.5f * std::sqrt(1.0f + 0.5625f * 0.5625f + 0.4375f * 0.4375f) / range;
    // Bakes the light's cube, saves it and checks the file: toward is the face of the
    // caster, or -1 for none.
    const auto checkSaved = [&](engine::LightEntity& light, int toward) {
        std::unique_ptr<engine::RenderableTexture> map(renderer->renderStaticShadowMap(&light, size, 0.0f, 0));
        ASSERT_TRUE(map);
        d3d::TextureCube* cube =
            dynamic_cast<d3d::TextureCube*>(static_cast<engine::RenderableTextureD3D9&>(*map).getTexture());
        ASSERT_TRUE(cube);
        const D3DFORMAT format = cube->getFormat();
        const int texelBytes = format == D3DFMT_A16B16G16R16F ? 8 : 4;
        std::string locked;
        for (int face = 0; face < engine::CUBE_FACE_COUNT; ++face) {
            const D3DLOCKED_RECT rows = cube->lockRect(face, 0);
            for (int row = 0; row < size; ++row) {
                locked.append(static_cast<const char*>(rows.pBits) + row * rows.Pitch,
                              static_cast<size_t>(size * texelBytes));
            }
            cube->unlockRect(face, 0);
        }
        TempDir dir;
        const std::string name = dir / "shadow.dds";
        map->save(name.c_str());
        const SavedDds saved = readSaved(name);
        expectPixelFormatOf(saved.header, format);
        EXPECT_EQ(saved.header.width, static_cast<uint32_t>(size));
        EXPECT_EQ(saved.header.caps2, 0xFE00u);
        ASSERT_TRUE(saved.body == locked) << "the saved faces differ from the cube's";
        for (int face = 0; face < engine::CUBE_FACE_COUNT; ++face) {
            for (int q = 0; q < 4; ++q) {
                uint16_t stored;
                const size_t texel = static_cast<size_t>(face * size * size + quarters[q][1] * size + quarters[q][0]);
                memcpy(&stored, saved.body.data() + texel * texelBytes, 2);
                const float distance = format == D3DFMT_G16R16 ? stored / 65535.0f : halfToFloat(stored);
                // Nothing else is within range: the rest of the cube is at its far end.
                EXPECT_NEAR(distance, face == toward && q == 0 ? nearest : 1.0f, 0.02f)
                    << "face " << faces[face].name << ", texel " << quarters[q][0] << ", " << quarters[q][1];
            }
        }
    };
    {
        SCOPED_TRACE("in no scene");
        engine::LightEntity alone(engine::LIGHT_POINT);
        alone.setLightRange(range);
        checkSaved(alone, -1);
    }
    for (int toward = 0; toward < engine::CUBE_FACE_COUNT; ++toward) {
        const Face& side = faces[toward];
        SCOPED_TRACE(side.name);
        const std::unique_ptr<engine::Scene> scene(engine::Scene::createSimpleScene());
        engine::LightEntity* light = new engine::LightEntity(engine::LIGHT_POINT);
        scene->addNode()->setRenderEntity(light);
        light->setLightRange(range);
        engine::Node* casterNode = scene->addNode();
        casterNode->setLocalTranslation(side.axis * 3.0f + side.u * 1.2f - side.v * 1.2f);
        engine::MeshEntity* caster = new engine::MeshEntity(activeRenderableOf(engine::Mesh::createBox(1, 1, 1)));
        caster->setStaticShadow(true);
        casterNode->setRenderEntity(caster);
        checkSaved(*light, toward);
    }
}

// Anisotropic filtering reaches the device for textures with levels to choose from; a
// texture of one level (the renderer's 1 x 1 defaults among them) is filtered linearly,
// which looks the same, where the software rasteriser under Wine looped for ever on
// surfaces seen edge-on. Other filters reach the device as they are.
TEST_F(D3D9RendererTest, AnisotropicFilteringIsAskedForOnlyWhereATextureHasLevels) {
    struct Case {
        int levels;
        int filter;
        DWORD minFilter, magFilter, mipFilter;
    };
    const Case cases[] = {
        {1, d3d::SamplerState::FILTER_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE},
        {2, d3d::SamplerState::FILTER_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {0, d3d::SamplerState::FILTER_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {1, d3d::SamplerState::FILTER_POINT_MIP_POINT, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
        {1, d3d::SamplerState::FILTER_LINEAR_MIP_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
    };
    IDirect3DDevice9* device = d3d::Device::getInstance()->getD3DDevice();
    for (const Case& c : cases) {
        d3d::Texture2D texture(8, 8, c.levels, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
        d3d::SamplerState{&texture, c.filter, d3d::SamplerState::ADDRESS_WRAP, false}.apply(3);
        DWORD minFilter = 0, magFilter = 0, mipFilter = 0;
        device->GetSamplerState(3, D3DSAMP_MINFILTER, &minFilter);
        device->GetSamplerState(3, D3DSAMP_MAGFILTER, &magFilter);
        device->GetSamplerState(3, D3DSAMP_MIPFILTER, &mipFilter);
        const std::string what = "levels " + std::to_string(c.levels) + ", filter " + std::to_string(c.filter);
        EXPECT_EQ(minFilter, c.minFilter) << what;
        EXPECT_EQ(magFilter, c.magFilter) << what;
        EXPECT_EQ(mipFilter, c.mipFilter) << what;
        device->SetTexture(3, nullptr);
    }
}
