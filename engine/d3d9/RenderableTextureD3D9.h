#pragma once

#include "engine/RenderableTexture.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {
class BaseTexture;
class Texture2D;
} // namespace d3d

namespace engine {

// A renderer texture over a Direct3D 9 texture: made from an image, loaded from a DDS
// file (2-D, cube or volume) through the asset pipeline, or wrapping a render target
// that the renderer made.
class RenderableTextureD3D9 : public RenderableTexture {
public:
    // Makes a texture without a Direct3D texture, or one owning texture.
    explicit RenderableTextureD3D9(d3d::BaseTexture* texture = nullptr);
    // Deletes the Direct3D texture.
    ~RenderableTextureD3D9() override;

    // Makes an A8R8G8B8 texture of the image with a full mip chain; throws
    // core::Exception for an empty image, d3d::Exception_D3DError on device errors.
    void initFromImage(const core::Image& image) override;
    // Loads the native DDS file of a source: a 2-D file's levels straight into a
    // managed texture, dropping the largest as RenderableTexture::chooseLevels says
    // (one level on a device that takes non-power-of-two sizes only without mipmaps),
    // a cube or volume file through D3DX. A failed load keeps what the texture held.
    void loadFromFile(const char* fileName, int skipLevels, bool srgb) override;
    // Repeats the last load with its levels to skip and colour space; nothing for a
    // texture that was never loaded from a file.
    void reload() override;
    // Writes the texture as a DDS file (writeDdsFile); throws core::Exception for a
    // texture without an image.
    void save(const char* fileName) override;
    // Return the size of level 0, 0 without a texture.
    int getWidth() override;
    int getHeight() override;

    // Returns the Direct3D texture, or null.
    d3d::BaseTexture* getTexture() const { return m_texture; }
    // Returns the texture as a 2-D texture, or null for none or another kind.
    d3d::Texture2D* getTexture2D() const;
    // Returns the levels skipped by the last load.
    int getSkipLevels() const { return m_skipLevels; }
    // Returns the colour-space flag of the last load: whether samplers read it as sRGB.
    bool isSRGB() const { return m_sRGB; }

private:
    // Replaces the texture, deleting the old one.
    void replaceTexture(d3d::BaseTexture* texture);

    d3d::BaseTexture* m_texture;
    int m_skipLevels;
    bool m_sRGB;
};

// Returns the Direct3D format of a DDS file's format (they share the numbers).
D3DFORMAT d3dFormatOfDds(uint32_t ddsFormat);

// Writes a 2-D, cube or volume texture with all its levels as a DDS file through the
// virtual file system, in any format that findDdsFormatLayout lays out (render targets
// read back through system memory); throws core::Exception for another format or a
// lost texture, d3d::Exception_D3DError when a level cannot be read.
void writeDdsFile(d3d::BaseTexture& texture, const char* fileName);

} // namespace engine
