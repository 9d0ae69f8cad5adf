#pragma once

#include "engine/AssetProcessor.h"

#include <windows.h>
#include <d3d9.h>

namespace engine {

// The Direct3D 9 texture converter: it turns a source image (a TGA file) into a DDS
// file with a full mip chain, uncompressed A8R8G8B8 or DXT1/DXT5 as the ".texture"
// settings ask, using the renderer's device (so it is bound to that renderer).
class TextureAssetProcessorD3D9 : public BaseTextureAssetProcessor {
public:
    // Makes the converter with the native extension "dds", bound to a renderer.
    explicit TextureAssetProcessorD3D9(Renderer* renderer);

    // Writes the native DDS file of a source image; throws what loading the image
    // throws, d3d::Exception_D3DError for device failures, core::Exception for file
    // errors. A failed conversion writes no file.
    void convert(const char* sourceName, const char* nativeName, const TextureOptions* options) override;

    // Returns the format of the options: A8R8G8B8 uncompressed, DXT5 compressed with
    // alpha, DXT1 compressed without (no options: uncompressed).
    static D3DFORMAT formatOf(const TextureOptions* options);
};

} // namespace engine
