#pragma once

#include "AssetProcessor.h"

namespace engine {

// The texture converter for a target with OpenGL ES 2: it writes a TGA image as a plain
// "gles2_texture" file of 32-bit pixels, a quarter of the size in each direction unless
// the image is small or belongs to the user interface or to particles. Nothing in the
// engine reads these files; they are made for the other target's build. Works on the
// processor alone (no renderer), with images read through FreeImage (Windows only).
//
// The file, little-endian: the width and the height as unsigned 32-bit numbers, then
// width by height pixels, rows from the top down, each the bytes red, green, blue, alpha.
class TextureAssetProcessorGLES2 : public BaseTextureAssetProcessor {
public:
    // Makes the converter with the native extension "gles2_texture".
    TextureAssetProcessorGLES2();

    // Writes the native file from the source image; the options are not used. Throws
    // what loading the image and writing the file throw; a failed load makes no file.
    void convert(const char* sourceName, const char* nativeName, const TextureOptions* options) override;

    // Returns whether an image of a source, as loaded, is written at a quarter of its
    // size: both sides above 64 and the name (case-sensitive) in neither
    // "textures/gui/" nor "textures/particles/".
    static bool isReduced(const char* sourceName, int width, int height);
};

} // namespace engine
