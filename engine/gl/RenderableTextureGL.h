#pragma once

#include "GLFunctions.h"
#include "TextureGL.h"

#include "engine/RenderableTexture.h"

#include "core/src/Ref.h"

namespace engine {

// A renderer texture over a GL texture: made from an image, read from a DDS file (2-D
// only, A8R8G8B8, X8R8G8B8 and DXT1, DXT3, DXT5, optionally as sRGB), or wrapping a
// render target or cube map that the renderer made.
class RenderableTextureGL : public RenderableTexture {
public:
    // Makes a texture without a GL texture, or one owning texture.
    explicit RenderableTextureGL(TextureGL* texture = nullptr);
    // Deletes the GL texture.
    ~RenderableTextureGL() override;

    // Uploads a 32-bit image as level 0 and generates the other levels; throws
    // core::Exception "GL error: ..." on failure.
    void initFromImage(const core::Image& image) override;
    // Loads a DDS file through the asset pipeline, skipping levels as the base says;
    // throws "Unsupported texture format in file %s", "Unsupported dds texture type",
    // the DDS reader's errors and GL upload errors. A failed load keeps what the
    // texture held.
    void loadFromFile(const char* fileName, int skipLevels, bool srgb) override;
    // Does nothing: GL textures are not reloaded.
    void reload() override {}
    // Does nothing: GL textures are not saved.
    void save(const char*) override {}
    // Return the size of level 0, 0 before a texture exists.
    int getWidth() override { return m_texture ? m_texture->getWidth() : 0; }
    int getHeight() override { return m_texture ? m_texture->getHeight() : 0; }

    // Returns the GL texture, or null.
    TextureGL* getTexture() const { return m_texture.get(); }
    // Returns the GL texture of a renderer texture, or null for none, one without a GL
    // texture, or another back end's.
    static const TextureGL* glTextureOf(RenderableTexture* texture) {
        const RenderableTextureGL* own = dynamic_cast<RenderableTextureGL*>(texture);
        return own ? own->getTexture() : nullptr;
    }

    // Returns the GL internal format of a DDS format (sRGB variants when asked), or 0
    // for a format that the GL back end does not load.
    static GLenum internalFormatOf(uint32_t ddsFormat, bool srgb);
    // Returns the number of levels of a full chain for a size: 1 plus the halvings of
    // the larger side down to 1.
    static int fullLevelCount(int width, int height);

private:
    core::ScopedPtr<TextureGL> m_texture;
};

} // namespace engine
