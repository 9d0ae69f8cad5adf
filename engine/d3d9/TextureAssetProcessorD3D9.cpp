/*
 * Converts an image by building it as a managed texture on the device: convert loads the pixels,
 * fills the top level by a plain copy or through D3DX compression, derives the smaller levels and
 * writes the result. The file comes last, after each step that can fail on the image or the
 * device.
 */
#include "TextureAssetProcessorD3D9.h"

#include "RenderableTextureD3D9.h"

#include "d3d/Exception.h"
#include "d3d/Texture.h"

#include "core/src/Image.h"

#include <d3dx9tex.h>

#include <cstring>
#include <memory>

namespace engine {

TextureAssetProcessorD3D9::TextureAssetProcessorD3D9(Renderer* renderer)
    : BaseTextureAssetProcessor("dds", renderer) {}

D3DFORMAT TextureAssetProcessorD3D9::formatOf(const TextureOptions* options) {
    if (!options || !options->compressed) {
        return D3DFMT_A8R8G8B8;
    }
    return options->alpha ? D3DFMT_DXT5 : D3DFMT_DXT1;
}

void TextureAssetProcessorD3D9::convert(const char* sourceName, const char* nativeName, const TextureOptions* options) {
    const D3DFORMAT format = formatOf(options);
    core::Image image;
    image.load(sourceName);
    const int width = image.getWidth();
    const int height = image.getHeight();
    // Zero levels asks for the full chain down to 1 by 1: an 8 by 4 image gets 8x4, 4x2, 2x1 and
    // 1x1.
    std::unique_ptr<d3d::Texture2D> texture(new d3d::Texture2D(width, height, 0, format, 0, D3DPOOL_MANAGED));
    if (format == D3DFMT_A8R8G8B8) {
        const D3DLOCKED_RECT locked = texture->lockRect(0);
        // The image's rows are packed at 4 bytes a pixel, while the texture's may be padded to
        // Pitch.
        for (int y = 0; y < height; ++y) {
            memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch,
                   image.getPixels() + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
        }
        texture->unlockRect(0);
    } else {
        // D3DX compresses the pixels as it fills the surface.
        IDirect3DSurface9* surface = texture->getSurfaceLevel(0);
        const RECT whole = {0, 0, width, height};
        const HRESULT hr = D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, image.getPixels(), D3DFMT_A8R8G8B8,
                                                     static_cast<UINT>(width * 4), nullptr, &whole, D3DX_FILTER_POINT, 0);
        // getSurfaceLevel handed out a reference, which is released before the result is checked
        // so that the throw does not leak it.
        surface->Release();
        if (FAILED(hr)) {
            throw d3d::Exception_D3DError("D3DXLoadSurfaceFromMemory failed", hr);
        }
    }
    // The smaller levels are computed from level 0, so it must be filled and unlocked by now.
    texture->generateMipmaps();
    writeNativeFile(nativeName, [&] { writeDdsFile(*texture, nativeName); });
}

} // namespace engine
