/*
 * Makes GL textures from images in memory or from DDS files. Both ways build a new texture aside,
 * upload its levels with an error check after each upload, and only then let it replace the one
 * held, so an exception keeps the old texture. An image supplies level 0 and GL generates the
 * rest, while a file supplies each level itself, either still compressed or with its colour bytes
 * reordered.
 */
#include "RenderableTextureGL.h"

#include "engine/DdsFile.h"

#include "core/src/Exception.h"
#include "core/src/Image.h"

#include <memory>
#include <vector>

namespace engine {

RenderableTextureGL::RenderableTextureGL(TextureGL* texture) : m_texture(texture) {}

RenderableTextureGL::~RenderableTextureGL() = default;

// Halves the larger side, rounding down, until it is 1. A 640x480 size goes 640, 320, 160, 80, 40,
// 20, 10, 5, 2, 1 and has 10 levels; the smaller side does not matter. A size of 0 gives 1.
int RenderableTextureGL::fullLevelCount(int width, int height) {
    int side = width > height ? width : height;
    int levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

GLenum RenderableTextureGL::internalFormatOf(uint32_t ddsFormat, bool srgb) {
    // The X8 formats map to GL formats without alpha, so their fourth byte is ignored and they
    // sample as opaque.
    switch (ddsFormat) {
    case DDS_FORMAT_A8R8G8B8:
        return srgb ? GL_SRGB_ALPHA : GL_RGBA;
    case DDS_FORMAT_X8R8G8B8:
        return srgb ? GL_SRGB : GL_RGB;
    case DDS_FORMAT_DXT1:
        return srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case DDS_FORMAT_DXT3:
        return srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case DDS_FORMAT_DXT5:
        return srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default:
        return 0;
    }
}

void RenderableTextureGL::initFromImage(const core::Image& image) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (width <= 0 || height <= 0 || !image.getPixels()) {
        throw core::Exception("Cannot make a texture of an empty %dx%d image", width, height);
    }
    // The uploads below go to whatever is bound to GL_TEXTURE_2D, so they rely on the new texture
    // being bound once it is constructed.
    core::ScopedPtr<TextureGL> texture(new Texture2DGL(width, height, fullLevelCount(width, height), GL_RGBA8,
                                                       GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.getPixels());
    checkGLError("glTexImage2D");
    // Works from level 0, so it has to follow that upload.
    glGenerateMipmap(GL_TEXTURE_2D);
    checkGLError("glGenerateMipmap");
    m_texture.reset(texture.release());
    setFileName("");
}

void RenderableTextureGL::loadFromFile(const char* fileName, int skipLevels, bool srgb) {
    // Its processors only map names: a game that names its sources needs their .dds files.
    std::unique_ptr<DdsFile> file =
        openNativeFile(fileName, "the OpenGL renderer converts no textures and reads only .dds files: a Direct3D 9 "
                                 "run writes the .dds beside its source, or the game ships it");
    const GLenum internalFormat = internalFormatOf(file->getFormat(), srgb);
    if (!internalFormat) {
        throw core::Exception("Unsupported texture format in file %s", fileName);
    }
    // Refused before a texture is made, so a failed load keeps the texture it had.
    if (file->getType() != DDS_TYPE_2D) {
        throw core::Exception("Unsupported dds texture type");
    }
    const LevelRange range = chooseLevels(*file, skipLevels);
    // A file with a single level gets a filter without mipmaps, since a mipmap filter would need
    // levels that do not exist.
    core::ScopedPtr<TextureGL> texture(new Texture2DGL(range.width, range.height, range.count, internalFormat,
                                                       range.count == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST,
                                                       GL_LINEAR, GL_REPEAT));
    // Unsupported formats have been refused above, so what is neither of the two 32-bit formats is
    // one of the DXT formats.
    const bool compressed = file->getFormat() != DDS_FORMAT_A8R8G8B8 && file->getFormat() != DDS_FORMAT_X8R8G8B8;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int width = range.width;
    int height = range.height;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < range.count; ++i) {
        // GL levels start at 0 while the file's start at the first one kept: with range.first 2,
        // file level 2 becomes GL level 0.
        const int level = range.first + i;
        bytes.resize(static_cast<size_t>(file->getLevelSize(level)));
        file->readLevel(level, bytes.data());
        if (compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, internalFormat, width, height, 0,
                                   static_cast<GLsizei>(bytes.size()), bytes.data());
            checkGLError("glCompressedTexImage2D");
        } else {
            // Stored blue, green, red, alpha: red and blue change places.
            for (size_t p = 0; p + 3 < bytes.size(); p += 4) {
                const uint8_t blue = bytes[p];
                bytes[p] = bytes[p + 2];
                bytes[p + 2] = blue;
            }
            glTexImage2D(GL_TEXTURE_2D, i, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            checkGLError("glTexImage2D");
        }
        // Each side halves on its own and stops at 1, as GL expects of a mipmap chain: 8x2 is
        // followed by 4x1, 2x1 and 1x1.
        width = width / 2 > 1 ? width / 2 : 1;
        height = height / 2 > 1 ? height / 2 : 1;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_texture.reset(texture.release());
}

} // namespace engine
