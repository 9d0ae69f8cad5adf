#include "TextureAssetProcessorGLES2.h"

#include "core/src/Exception.h"
#include "core/src/FileOutputStream.h"
#include "core/src/Image.h"
#include "core/src/Stream.h"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Images no larger than this on either side keep their size.
const int SMALL_SIDE = 64;
const int HEADER_BYTES = 8;

} // namespace

TextureAssetProcessorGLES2::TextureAssetProcessorGLES2() : BaseTextureAssetProcessor("gles2_texture") {}

bool TextureAssetProcessorGLES2::isReduced(const char* sourceName, int width, int height) {
    // Interface art is drawn pixel for pixel and particle sprites are small already.
    const char* name = sourceName ? sourceName : "";
    if (strstr(name, "textures/gui/") || strstr(name, "textures/particles/")) {
        return false;
    }
    return width > SMALL_SIDE && height > SMALL_SIDE;
}

void TextureAssetProcessorGLES2::convert(const char* sourceName, const char* nativeName, const TextureOptions*) {
    core::Image image;
    image.load(sourceName);
    // Decided once on the loaded size: a 128 by 128 image also ends at 32 by 32.
    if (isReduced(sourceName, image.getWidth(), image.getHeight())) {
        image.downsample();
        image.downsample();
    }
    const int width = image.getWidth();
    const int height = image.getHeight();
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    // The file's streams count in signed 32 bits.
    if (pixelBytes > static_cast<uint64_t>(INT32_MAX - HEADER_BYTES)) {
        throw core::Exception("Texture %s is too large to convert: %d by %d pixels", sourceName, width, height);
    }
    // Stored blue, green, red, alpha; the file wants red first.
    uint8_t* pixels = image.getPixels();
    for (uint64_t i = 0; i < pixelBytes; i += 4) {
        const uint8_t blue = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = blue;
    }
    // Created only now, so that an image that cannot be read leaves no native file.
    writeNativeFile(nativeName, [&] {
        core::FileOutputStream stream(nativeName, core::BYTE_ORDER_LITTLE_ENDIAN);
        stream.writeInt(static_cast<uint32_t>(width));
        stream.writeInt(static_cast<uint32_t>(height));
        stream.writeBytes(pixels, static_cast<int>(pixelBytes));
    });
}

} // namespace engine
