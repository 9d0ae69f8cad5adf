// Textures made from images, which need FreeImage and so run in the Windows build only.
#include "support/ExceptionMessage.h"
#include "support/RecordingRenderer.h"
#include "support/TempDir.h"

#include "engine/RenderableTexture.h"

#include "core/src/Image.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine::RenderableTexture;
using testing_support::messageOf;
using testing_support::RecordingRenderer;

namespace {

// Wraps the raw pointer that a create or load call returns, so the reference releases the texture
// when it leaves scope.
typedef core::Ref<RenderableTexture> TextureRef;

} // namespace

// Both textures share the empty name, so the lookup has two candidates and gives the one created
// first.
TEST(TextureImage, TexturesFromImagesHaveNoNameAndTheOlderIsFoundFirst) {
    RecordingRenderer renderer;
    // The renderer is declared above the references, so they are released before it is destroyed.
    const TextureRef older(RenderableTexture::create(core::Image(3, 2)));
    const TextureRef newer(RenderableTexture::create(core::Image(5, 4)));
    EXPECT_EQ(older->getWidth(), 3);
    EXPECT_EQ(older->getHeight(), 2);
    EXPECT_EQ(newer->getWidth(), 5);
    EXPECT_EQ(older->getFileName(), "");
    EXPECT_EQ(newer->getFileName(), "");
    EXPECT_EQ(RenderableTexture::getTextureByFilename(""), older.get());
    EXPECT_EQ(older->getRenderer(), &renderer);
}

TEST(TextureImage, AnImageFileBecomesATextureOfItsSize) {
    RecordingRenderer renderer;
    testing_support::TempDir dir;
    const std::string path = dir / "glyphs.png";
    // The image goes to a real file first, because createFromImageFile reads it back by its path.
    core::Image(6, 3).save(path.c_str(), true);
    const TextureRef texture(RenderableTexture::createFromImageFile(path.c_str()));
    EXPECT_EQ(texture->getWidth(), 6);
    EXPECT_EQ(texture->getHeight(), 3);
    // A new texture is put at the end of the live list.
    EXPECT_EQ(RenderableTexture::getLiveTextures().back(), texture.get());

    const std::string missing = dir / "missing.png";
    EXPECT_EQ(messageOf([&] { RenderableTexture::createFromImageFile(missing.c_str()); }),
              "File not found: " + missing);
}

TEST(TextureImage, WithoutARendererNoTextureIsMade) {
    // No renderer is alive in this test, so create throws before it gives back a texture.
    EXPECT_EQ(messageOf([] { RenderableTexture::create(core::Image(1, 1)); }),
              "Cannot create texture from an image: there is no renderer");
}
