#pragma once

#include "GLFunctions.h"

namespace engine {

// A GL texture object and its size; destroying it deletes the texture.
class TextureGL {
public:
    // Deletes the GL texture.
    virtual ~TextureGL();
    TextureGL(const TextureGL&) = delete;
    TextureGL& operator=(const TextureGL&) = delete;

    // Returns the GL texture name.
    GLuint getName() const { return m_name; }
    // Returns the target (GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP).
    GLenum getTarget() const { return m_target; }
    // Return the size of level 0 and the number of levels.
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getLevels() const { return m_levels; }

protected:
    // Creates and binds a texture of a target; the GL texture levels run from 0 to
    // levels - 1, so a texture with a partial level chain is complete.
    TextureGL(GLenum target, int width, int height, int levels);

private:
    GLContextToken m_context;
    GLuint m_name;
    GLenum m_target;
    int m_width;
    int m_height;
    int m_levels;
};

// A two-dimensional texture, left bound on the active unit.
class Texture2DGL : public TextureGL {
public:
    // Creates the texture and defines level 0 with an internal format and no data, with
    // the filters and the wrap mode of S and T; throws core::Exception "GL error: ..."
    // when GL refuses the size or format.
    Texture2DGL(int width, int height, int levels, GLenum internalFormat, GLenum minFilter, GLenum magFilter,
                GLenum wrap);
};

// A cube texture of six square faces, left bound on the active unit.
class TextureCubeGL : public TextureGL {
public:
    // Creates the texture and defines level 0 of every face; linear filters, clamped on
    // all three axes; throws "GL error: create cube map failed ..." on failure.
    TextureCubeGL(int size, int levels, GLenum internalFormat);
};

} // namespace engine
