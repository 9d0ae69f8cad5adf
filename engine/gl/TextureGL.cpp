/*
 * Allocates GL textures in two stages. The base constructor checks the size against the context's
 * limit, creates the name, leaves it bound and sets the level range. The derived constructors then
 * rely on that binding: their calls name only the target, so binding another texture in between
 * would redirect them. Only level 0 gets storage here, and its contents are undefined until
 * something is drawn or uploaded.
 */
#include "TextureGL.h"

#include "engine/Renderer.h"

#include "core/src/Exception.h"

namespace engine {

namespace {

// Returns a usable external format for the empty level of an internal format (depth
// formats cannot take RGBA data, even none).
GLenum externalFormatFor(GLenum internalFormat) {
    switch (internalFormat) {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
        return GL_DEPTH_COMPONENT;
    default:
        return GL_RGBA;
    }
}

} // namespace

TextureGL::TextureGL(GLenum target, int width, int height, int levels)
    : m_context(currentGLContext()), m_name(0), m_target(target), m_width(width), m_height(height), m_levels(levels) {
    if (width <= 0 || height <= 0 || levels <= 0) {
        throw core::Exception("Invalid texture size %dx%d with %d levels", width, height, levels);
    }
    // Every texture of the back end is made here: no size past the context's largest
    // reaches the driver.
    GLint largest = 0;
    // Cube maps have their own size limit, which can differ from the 2D one.
    glGetIntegerv(target == GL_TEXTURE_CUBE_MAP ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &largest);
    Renderer::checkDeviceSize(Renderer::MAKE_TEXTURE, width, height, largest, largest);
    // Errors left by earlier calls would otherwise be blamed on this texture by the derived
    // constructor's checkGLError.
    clearGLErrors();
    glGenTextures(1, &m_name);
    glBindTexture(target, m_name);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // For a 256 by 256 texture with 4 levels the last index is 3, so mipmapping needs 256, 128, 64
    // and 32 but nothing smaller.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

TextureGL::~TextureGL() {
    // Texture names belong to a context: under another one the same number could denote an
    // unrelated texture, so the name is then left undeleted.
    if (m_name && isCurrentGLContext(m_context)) {
        glDeleteTextures(1, &m_name);
    }
}

Texture2DGL::Texture2DGL(int width, int height, int levels, GLenum internalFormat, GLenum minFilter, GLenum magFilter,
                         GLenum wrap)
    : TextureGL(GL_TEXTURE_2D, width, height, levels) {
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, externalFormatFor(internalFormat),
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // A throw here still runs the base destructor, which deletes the texture.
    checkGLError("glTexImage2D");
}

TextureCubeGL::TextureCubeGL(int size, int levels, GLenum internalFormat)
    : TextureGL(GL_TEXTURE_CUBE_MAP, size, size, levels) {
    // The six face targets are consecutive enum values, so adding 0 to 5 reaches each.
    for (int face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat, size, size, 0,
                     externalFormatFor(internalFormat), GL_UNSIGNED_BYTE, nullptr);
    }
    // GL_LINEAR samples level 0 alone, so the cube is usable before further levels are defined.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    checkGLError("create cube map");
}

} // namespace engine
