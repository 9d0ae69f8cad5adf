// Textures made from image files. Images are read with FreeImage, which only the
// Windows build links, so this file is left out of the portable build.
#include "RenderableTexture.h"

#include "core/src/Image.h"

namespace engine {

RenderableTexture* RenderableTexture::createFromImageFile(const char* fileName) {
    const core::Image image(fileName);
    return create(image);
}

} // namespace engine
