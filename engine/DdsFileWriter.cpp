#include "DdsFileWriter.h"

#include "DdsFile.h"

#include "core/src/Exception.h"
#include "core/src/OutputStream.h"

namespace engine {

namespace {

const uint32_t DDSD_CAPS = 0x1;
const uint32_t DDSD_HEIGHT = 0x2;
const uint32_t DDSD_WIDTH = 0x4;
const uint32_t DDSD_PITCH = 0x8;
const uint32_t DDSD_PIXELFORMAT = 0x1000;
const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDSD_LINEARSIZE = 0x80000;
const uint32_t DDPF_ALPHAPIXELS = 0x1;
const uint32_t DDPF_FOURCC = 0x4;
const uint32_t DDPF_RGB = 0x40;
const uint32_t DDSCAPS_COMPLEX = 0x8;
const uint32_t DDSCAPS_TEXTURE = 0x1000;
const uint32_t DDSCAPS_MIPMAP = 0x400000;

} // namespace

void writeDdsHeader(core::OutputStream& out, uint32_t format, int width, int height, int levelCount) {
    const bool uncompressed = format == DDS_FORMAT_A8R8G8B8;
    if (!uncompressed && format != DDS_FORMAT_DXT1 && format != DDS_FORMAT_DXT3 && format != DDS_FORMAT_DXT5) {
        throw core::Exception("Cannot write DDS files of format 0x%08x", format);
    }
    if (width < 1 || height < 1 || levelCount < 1 || levelCount > DdsFile::MAX_LEVELS) {
        throw core::Exception("Cannot write a DDS file of %dx%d pixels with %d levels", width, height, levelCount);
    }
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    flags |= uncompressed ? DDSD_PITCH : DDSD_LINEARSIZE;
    // The pitch of a row for uncompressed files, the bytes of level 0 for compressed ones.
    const uint64_t pitchOrSize = uncompressed ? 4 * static_cast<uint64_t>(w) : DdsFile::computeLevelSize(format, w, h);
    const uint32_t caps = DDSCAPS_TEXTURE | (levelCount > 1 ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0);

    out.writeInt(makeFourCC('D', 'D', 'S', ' '));
    out.writeInt(static_cast<uint32_t>(sizeof(DDSHeader)));
    out.writeInt(flags);
    out.writeInt(h);
    out.writeInt(w);
    out.writeInt(static_cast<uint32_t>(pitchOrSize > 0xFFFFFFFFu ? 0 : pitchOrSize));
    out.writeInt(static_cast<uint32_t>(0));  // depth: none for a 2-D texture
    out.writeInt(static_cast<uint32_t>(levelCount));
    for (int i = 0; i < 11; ++i) {
        out.writeInt(static_cast<uint32_t>(0));
    }
    out.writeInt(static_cast<uint32_t>(sizeof(DDSPixelFormat)));
    if (uncompressed) {
        out.writeInt(DDPF_RGB | DDPF_ALPHAPIXELS);
        out.writeInt(static_cast<uint32_t>(0));
        out.writeInt(static_cast<uint32_t>(32));
        out.writeInt(static_cast<uint32_t>(0x00FF0000u));
        out.writeInt(static_cast<uint32_t>(0x0000FF00u));
        out.writeInt(static_cast<uint32_t>(0x000000FFu));
        out.writeInt(static_cast<uint32_t>(0xFF000000u));
    } else {
        out.writeInt(DDPF_FOURCC);
        out.writeInt(format);
        for (int i = 0; i < 5; ++i) {
            out.writeInt(static_cast<uint32_t>(0));
        }
    }
    out.writeInt(caps);
    for (int i = 0; i < 4; ++i) {
        out.writeInt(static_cast<uint32_t>(0));  // caps2 to caps4 and the reserved word
    }
}

} // namespace engine
