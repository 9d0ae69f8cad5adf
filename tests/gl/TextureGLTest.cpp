/*
 * Puts textures on the GPU and judges them by what they look like when drawn. Most tests build the
 * bytes of a DDS file from header fields and level data, write them to a temporary directory and
 * load them through the engine. The texture is then drawn over a target and the pixels are read
 * back, to be compared with a reference image or with known colours. Refused and missing files are
 * checked by their exact message and by what survives the failure.
 */
#include "GLDrawing.h"

#include "support/ExceptionMessage.h"
#include "support/ImageCompare.h"

#include "engine/ParticleSystem.h"
#include "engine/RenderableTexture.h"
#include "engine/gl/RenderableTextureGL.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The quadrant colours of each level of the A8R8G8B8 files: top left, top right,
// bottom left, bottom right.
const Rgba quadrantColours[3][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
    {{255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {128, 128, 128, 255}},
    {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {100, 110, 120, 255}},
};

// Returns a level of quadrants in the colours of a level of the table.
std::string quadrantLevel(int level, int side) {
    // The row half adds 0 or 2 and the column half 0 or 1. With side 16, pixel (12, 3) gives 0 + 1
    // = 1, the top right colour. The level picks only the colours, so the caller must pass the
    // side that belongs to it.
    return argbLevel(side, side, [&](int x, int y) {
        return quadrantColours[level][(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)];
    });
}

// Returns a DXT1 level of side by side pixels whose 4x4 blocks each have a colour of
// their own.
std::string dxt1Blocks(int side) {
    // DXT1 stores each 4x4 block in 8 bytes, row by row, so side 16 gives 16 blocks and 128 bytes.
    // The side must be a multiple of 4, or the edge pixels would get no block.
    std::string bytes;
    for (int by = 0; by < side / 4; ++by) {
        for (int bx = 0; bx < side / 4; ++bx) {
            // At side 16 the last block has bx = 3: red 240 and blue 255 - 120 = 135. A larger
            // side would reach bx = 4 and red 320, past the range of a channel.
            bytes += solidColourBlock(rgb565(bx * 80, by * 80, 255 - bx * 40));
        }
    }
    return bytes;
}

// Draws a texture over a target (of the texture's size unless given) with the unlit
// program of the default surface shader and a filter; returns the target's image.
core::Image drawTexture(engine::RenderContextGL& context, engine::Renderer& renderer, const engine::TextureGL& texture,
                        int filter = 0, int targetWidth = 0, int targetHeight = 0) {
    // Zero means the texture's own size, which puts one texel on each pixel. A smaller target
    // makes GL minify the texture, which is how the mip levels are reached.
    Target target(renderer, targetWidth ? targetWidth : texture.getWidth(),
                  targetHeight ? targetHeight : texture.getHeight());
    engine::RenderableShaderGL shader;
    shader.initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::unique_ptr<engine::RenderableMeshGL> quad = renderableOf(quadMesh(-1, -1, 1, 1));
    context.setRenderTargets(&target.gl(), nullptr, 0, 0);
    // The GL viewport is separate state that does not follow the bound framebuffer, so it is set
    // to the target's size for the quad to cover it exactly.
    glViewport(0, 0, target.gl().getWidth(), target.gl().getHeight());
    drawWith(context, *quad, *shader.getProgram(engine::RenderableShaderGL::SLOT_UNLIT), texture, filter);
    return readTexture(context, target.gl());
}

// Loads a texture file through the renderer's pipeline and draws it (drawTexture).
core::Image drawLoaded(engine::RenderContextGL& context, engine::Renderer& renderer, const std::string& path, int skip,
                       int filter = 0, int targetWidth = 0, int targetHeight = 0) {
    // load hands back an owning pointer. The cast below relies on the OpenGL renderer being the
    // one in use, as the loaded object must be a RenderableTextureGL.
    std::unique_ptr<engine::RenderableTexture> texture(engine::RenderableTexture::load(path.c_str(), skip, false));
    return drawTexture(context, renderer, *static_cast<engine::RenderableTextureGL*>(texture.get())->getTexture(),
                       filter, targetWidth, targetHeight);
}

} // namespace

TEST_F(GLRendererTest, DdsFilesDrawUprightWithTheirKeptLevels) {
    TempDir dir;
    // The levels are the bytes that follow the header, largest level first without gaps. The DXT5
    // case has four 16-byte blocks, each an alpha half and then a colour half, so its quadrants
    // differ in both. The reference name serves as the file name and as the name of the expected
    // image.
    const struct {
        const char* reference;
        DdsHeaderFields header;
        std::string levels;
        int skip;
        int width, height, levelCount;
    } cases[] = {
        // 64 by 64 with three levels, skipping one: level 1 of the file becomes level 0.
        {"dds-argb-skip1", DdsHeaderFields().size(64, 64).rgb().levels(3),
         quadrantLevel(0, 64) + quadrantLevel(1, 32) + quadrantLevel(2, 16), 1, 32, 32, 2},
        // Below 64 pixels nothing is skipped.
        {"dds-argb-small", DdsHeaderFields().size(16, 16).rgb().levels(2), quadrantLevel(0, 16) + quadrantLevel(1, 8), 1,
         16, 16, 2},
        {"dds-dxt1", DdsHeaderFields().size(16, 16).compressed(fourCC("DXT1")).levels(2), dxt1Blocks(16) + dxt1Blocks(8),
         0, 16, 16, 2},
        {"dds-dxt5", DdsHeaderFields().size(8, 8).compressed(fourCC("DXT5")),
         solidAlphaBlock(128) + solidColourBlock(rgb565(255, 0, 0)) + solidAlphaBlock(255) +
             solidColourBlock(rgb565(0, 255, 0)) + solidAlphaBlock(64) + solidColourBlock(rgb565(0, 0, 255)) +
             solidAlphaBlock(0) + solidColourBlock(rgb565(255, 255, 255)),
         0, 8, 8, 1},
    };
    for (const auto& c : cases) {
        const std::string path = dir / (std::string(c.reference) + ".dds");
        dir.write(std::string(c.reference) + ".dds", ddsHeader(c.header) + c.levels);
        std::unique_ptr<engine::RenderableTexture> texture(engine::RenderableTexture::load(path.c_str(), c.skip, false));
        const engine::TextureGL* gl = static_cast<engine::RenderableTextureGL*>(texture.get())->getTexture();
        EXPECT_EQ(gl->getWidth(), c.width) << c.reference;
        EXPECT_EQ(gl->getHeight(), c.height) << c.reference;
        EXPECT_EQ(gl->getLevels(), c.levelCount) << c.reference;
        // Released before drawLoaded loads the same path again, so that the drawing uses a texture
        // from a load of its own.
        texture.reset();
        EXPECT_TRUE(matchesReference(drawLoaded(context(), *renderer, path, c.skip), c.reference));
    }
}

TEST_F(GLRendererTest, ATextureWithAPartialLevelChainSamplesItsLastLevel) {
    // Two levels of a 64 by 64 texture: drawn at an eighth of its size, mip-mapped
    // sampling picks the last level there is, which a texture missing its maximum level
    // would not have (GL would sample it as incomplete, black).
    TempDir dir;
    const Rgba red = {255, 0, 0, 255};
    const Rgba green = {0, 255, 0, 255};
    dir.write("partial.dds", ddsHeader(DdsHeaderFields().size(64, 64).rgb().levels(2)) +
                                 argbLevel(64, 64, [&](int, int) { return red; }) +
                                 argbLevel(32, 32, [&](int, int) { return green; }));
    // Shrinking 64 pixels to 8 is a factor of 8, which asks for level 3. The chain ends at level
    // 1, so sampling has to be held there: green is level 1, red would be level 0 and black an
    // incomplete texture.
    const core::Image image = drawLoaded(context(), *renderer, dir / "partial.dds", 0, -1, 8, 8);
    uint8_t pixel[4];
    image.getPixel(4, 4, pixel);
    EXPECT_EQ(Rgba(pixel, pixel + 4), green);
}

TEST_F(GLRendererTest, ImagesUploadInTheirOwnByteOrderWithAFullLevelChain) {
    core::Image image(3, 2);
    // Red, blue and the mixed 10, 20, 30 would all come back changed if channels were swapped on
    // upload, and the alpha of 128 shows that alpha is carried through too.
    const uint8_t colours[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                   {10, 20, 30, 255}, {255, 255, 255, 128}, {0, 0, 0, 255}};
    for (int i = 0; i < 6; ++i) {
        image.setPixel(i % 3, i / 3, colours[i]);
    }
    engine::RenderableTextureGL texture;
    texture.initFromImage(image);
    // The sides halve rounding down, so 3 by 2 is followed by 1 by 1 and the chain ends.
    EXPECT_EQ(texture.getTexture()->getLevels(), 2);
    const core::Image drawn = drawTexture(context(), *renderer, *texture.getTexture());
    for (int i = 0; i < 6; ++i) {
        uint8_t pixel[4];
        drawn.getPixel(i % 3, i / 3, pixel);
        EXPECT_EQ(Rgba(pixel, pixel + 4), Rgba(colours[i], colours[i] + 4)) << i;
    }
}

TEST(TextureLevels, AFullChainHalvesTheLargerSideDownToOne) {
    // Halving rounds down and a side that has reached 1 stays there, so the larger side decides.
    // 640 goes 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which is 10 levels; 3 goes 3, 1, which is
    // 2.
    const struct {
        int width, height, levels;
    } cases[] = {{256, 256, 9}, {1, 1, 1}, {256, 1, 9}, {1, 256, 9}, {3, 2, 2}, {640, 480, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine::RenderableTextureGL::fullLevelCount(c.width, c.height), c.levels) << c.width << "x" << c.height;
    }
}

TEST_F(GLRendererTest, UnsupportedFilesAreRefusedAndAFailedLoadKeepsTheTexture) {
    TempDir dir;
    // Four bytes for each of the 8 by 4 pixels. The unequal sides let the checks below tell width
    // from height.
    dir.write("good.dds", ddsHeader(DdsHeaderFields().size(8, 4).rgb()) + std::string(8 * 4 * 4, '\x7f'));
    dir.write("dxt2.dds", ddsHeader(DdsHeaderFields().compressed(fourCC("DXT2"))) + std::string(16, '\0'));
    DdsHeaderFields cube = DdsHeaderFields().compressed(fourCC("DXT1"));
    // This bit of caps2 marks a DDS file as a cube map; the one set for the volume file below
    // marks a volume texture. The pixel formats are ordinary, so the type alone must cause the
    // refusal.
    cube.caps2 = 0x200;
    dir.write("cube.dds", ddsHeader(cube) + std::string(8, '\0'));
    DdsHeaderFields volume = DdsHeaderFields().rgb();
    volume.caps2 = 0x200000;
    dir.write("volume.dds", ddsHeader(volume) + std::string(64, '\0'));
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {dir / "dxt2.dds", "Unsupported texture format in file " + (dir / "dxt2.dds")},
        {dir / "cube.dds", "Unsupported dds texture type"},
        {dir / "volume.dds", "Unsupported dds texture type"},
        {dir / "absent.dds", "File not found: " + (dir / "absent.dds")},
    };
    for (const auto& c : cases) {
        engine::RenderableTextureGL texture;
        // Each case starts from a good texture, so the failed load has something it could wrongly
        // replace.
        texture.loadFromFile((dir / "good.dds").c_str(), 0, false);
        EXPECT_EQ(messageOf([&] { texture.loadFromFile(c.name.c_str(), 0, false); }), c.message);
        // Stops the test here if the texture is gone, before its size is asked for.
        ASSERT_TRUE(texture.getTexture()) << c.name;
        EXPECT_EQ(texture.getWidth(), 8) << c.name;
        EXPECT_EQ(texture.getHeight(), 4) << c.name;
    }
    // A texture that was never loaded has no size rather than no texture to ask.
    engine::RenderableTextureGL empty;
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
}

TEST_F(GLRendererTest, TgaNamesReadTheDdsFileOfTheSameName) {
    TempDir dir;
    dir.write("picture.dds", ddsHeader(DdsHeaderFields().size(4, 2).rgb()) + std::string(4 * 2 * 4, '\x10'));
    std::unique_ptr<engine::RenderableTexture> texture(
        engine::RenderableTexture::load((dir / "picture.tga").c_str(), 0, false));
    EXPECT_EQ(texture->getWidth(), 4);
    // The name kept is the one asked for, although the pixels came from the .dds file.
    EXPECT_EQ(texture->getFileName(), (dir / "picture.tga").c_str());
}

TEST_F(GLRendererTest, AMissingDdsOfASourceSaysWhyAndWhoAskedForIt) {
    TempDir dir;
    dir.write("spark.tga", std::string(18, '\0'));  // a source that only Direct3D 9 converts
    dir.write("burst.ps", "emitter { BlendMode = \"Additive\", Texture = \"" + (dir / "spark.tga") + "\" }");
    // This explanation is expected just where the name asked for was not already a .dds, whether
    // or not the source itself exists.
    const std::string why = " (the OpenGL renderer converts no textures and reads only .dds files: a Direct3D 9 run "
                            "writes the .dds beside its source, or the game ships it)";
    // The calls are stored unrun so that messageOf can make them and catch what they throw. Their
    // returned pointers are dropped, as each call is expected to fail before returning one.
    const struct {
        std::function<void()> load;
        std::string message;
    } cases[] = {
        {[&] { engine::RenderableTexture::load((dir / "spark.tga").c_str(), 0, false); },
         "File not found: " + (dir / "spark.dds") + why},
        {[&] { engine::RenderableTexture::load((dir / "absent.tga").c_str(), 0, false); },
         "File not found: " + (dir / "absent.dds") + why},
        // A .dds name is the file OpenGL reads: its absence needs no explaining.
        {[&] { engine::RenderableTexture::load((dir / "absent.dds").c_str(), 0, false); },
         "File not found: " + (dir / "absent.dds")},
        {[&] { engine::ParticleSystem::load((dir / "burst.ps").c_str()); },
         "Cannot load texture " + (dir / "spark.tga") + " of particle system file " + (dir / "burst.ps") +
             ": File not found: " + (dir / "spark.dds") + why},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf(c.load), c.message);
    }
    // A system whose texture failed must not stay registered, or a later lookup by file name would
    // find it.
    EXPECT_EQ(engine::ParticleSystem::getParticleSystemByFilename((dir / "burst.ps").c_str()), nullptr);
}

TEST_F(GLRendererTest, SrgbFilesAreReadAsSrgbAndSampledLinear) {
    TempDir dir;
    // 128 / 255 is 0.502, which decodes from sRGB to about 0.216, and 0.216 * 255 is 55. A texture
    // loaded without the sRGB flag would draw as 128 instead.
    const Rgba grey = {128, 128, 128, 255};
    dir.write("grey.dds", ddsHeader(DdsHeaderFields().size(4, 4).rgb()) + argbLevel(4, 4, [&](int, int) { return grey; }));
    engine::RenderableTextureGL texture;
    texture.loadFromFile((dir / "grey.dds").c_str(), 0, true);
    // The level query below reads whichever texture is bound, so this one is bound first.
    glBindTexture(GL_TEXTURE_2D, texture.getTexture()->getName());
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // A driver may report the generic format or the sized one, so both are accepted.
    EXPECT_TRUE(format == GL_SRGB_ALPHA || format == GL_SRGB8_ALPHA8) << format;
    // sRGB 128 is linear 0.216.
    EXPECT_NEAR(pixelAt(drawTexture(context(), *renderer, *texture.getTexture()), 1, 1)[0], 55, 1);
}
