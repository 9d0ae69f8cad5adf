/*
 * Loads textures from DDS files or images into Direct3D 9 and writes them back out as DDS. Loading
 * builds a complete new texture aside, copying level by level with the pitch taken into account,
 * and then replaces the held one, so a failed load keeps the old picture. Saving sorts the texture
 * by kind, 2D, cube or volume, and appends header and texels to memory before the file is opened.
 * The object owns its texture and remembers the skipped levels and the sRGB flag, which reload
 * uses to repeat the last load.
 */
#include "RenderableTextureD3D9.h"
#include "RendererD3D9.h"

#include "d3d/Device.h"
#include "d3d/Exception.h"
#include "d3d/Format.h"
#include "d3d/Texture.h"

#include "engine/DdsFile.h"
#include "engine/DdsFileWriter.h"
#include "engine/Renderer.h"

#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Exception.h"
#include "core/src/FileOutputStream.h"
#include "core/src/Image.h"

#include <cstring>
#include <memory>
#include <vector>

namespace engine {

namespace {

// n & (n - 1) clears the lowest set bit, so only a power of two gives 0: 64 & 63 is 0, but 96 & 95
// is 64. The first test keeps 0 out.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Returns the bytes of one row of blocks (4 rows of pixels) or of pixels, and the
// number of such rows, of a level of a format.
void rowsOf(uint32_t format, int width, int height, int& rowBytes, int& rows) {
    // Formats other than these two count as 4x4 blocks, of 8 bytes for DXT1 and 16 otherwise. A
    // 10x6 DXT1 level has (10 + 3) / 4 = 3 blocks across, so 24 bytes a row, and 2 rows; a 1x1
    // level still takes one whole block. Another uncompressed format would need its own case.
    if (format == DDS_FORMAT_A8R8G8B8 || format == DDS_FORMAT_X8R8G8B8) {
        rowBytes = 4 * width;
        rows = height;
    } else {
        rowBytes = (width + 3) / 4 * (format == DDS_FORMAT_DXT1 ? 8 : 16);
        rows = (height + 3) / 4;
    }
}

// Copies rows of rowBytes between memory of two pitches.
void copyRows(uint8_t* to, int toPitch, const uint8_t* from, int fromPitch, int rowBytes, int rows) {
    // A pitch may be larger than rowBytes, so one memcpy of the whole level would shift each row
    // after the first. The padding in the target is left as it was.
    for (int row = 0; row < rows; ++row) {
        memcpy(to + static_cast<ptrdiff_t>(row) * toPitch, from + static_cast<ptrdiff_t>(row) * fromPitch,
               static_cast<size_t>(rowBytes));
    }
}

// Releases a COM object at the end of a scope.
template <typename T> struct ComRef {
    // Public so that its address can be handed to a Direct3D call that fills it. It takes over the
    // reference which that call returns and adds none; after a failed call it stays null and
    // nothing is released.
    T* object = nullptr;
    ~ComRef() {
        if (object) {
            object->Release();
        }
    }
};

// Throws d3d::Exception_D3DError with a text when a call failed.
void checked(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        throw d3d::Exception_D3DError(what, hr);
    }
}

// Appends the rows of locked texels, without the padding of their pitch.
void appendRows(core::OutputStream& out, const void* bits, INT pitch, uint64_t rowBytes, uint64_t rows) {
    // With rows of 24 bytes and a pitch of 32, each pass writes 24 bytes and steps over 8.
    for (uint64_t row = 0; row < rows; ++row) {
        out.writeBytes(static_cast<const uint8_t*>(bits) + static_cast<ptrdiff_t>(row) * pitch,
                       static_cast<int>(rowBytes));
    }
}

// Appends a surface's texels. A render target's lie in video memory and are copied to
// system memory first; every other surface is locked where it is.
void appendSurface(core::OutputStream& out, IDirect3DSurface9* surface, const DdsFormatLayout& layout) {
    // The description is of this surface, not of the top level, so the row sizes come out right
    // for each mip level.
    D3DSURFACE_DESC desc;
    checked(surface->GetDesc(&desc), "GetDesc failed");
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
    getDdsRows(layout, desc.Width, desc.Height, rowBytes, rows);
    // Declared outside the branch because the lock below still needs the copy; it is released at
    // the end of the function.
    ComRef<IDirect3DSurface9> copy;
    IDirect3DSurface9* source = surface;
    if (desc.Usage & D3DUSAGE_RENDERTARGET) {
        IDirect3DDevice9* device = d3d::Device::getInstance()->getD3DDevice();
        checked(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                    &copy.object, nullptr),
                "CreateOffscreenPlainSurface failed");
        // GetRenderTargetData demands a system-memory surface of the same size and format, which
        // is why the copy is created from desc.
        checked(device->GetRenderTargetData(surface, copy.object), "GetRenderTargetData failed");
        source = copy.object;
    }
    D3DLOCKED_RECT locked;
    checked(source->LockRect(&locked, nullptr, D3DLOCK_READONLY), "LockRect failed");
    // Writing to the stream may throw, and the surface must not stay locked then, so it is
    // unlocked before the exception goes on.
    try {
        appendRows(out, locked.pBits, locked.Pitch, rowBytes, rows);
    } catch (...) {
        source->UnlockRect();
        throw;
    }
    source->UnlockRect();
}

// Appends every slice of a volume level.
void appendVolume(core::OutputStream& out, IDirect3DVolume9* volume, const DdsFormatLayout& layout) {
    D3DVOLUME_DESC desc;
    checked(volume->GetDesc(&desc), "GetDesc failed");
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
    getDdsRows(layout, desc.Width, desc.Height, rowBytes, rows);
    // One lock covers all slices of the level. RowPitch steps between rows and SlicePitch between
    // slices; either may include padding.
    D3DLOCKED_BOX locked;
    checked(volume->LockBox(&locked, nullptr, D3DLOCK_READONLY), "LockBox failed");
    try {
        for (UINT slice = 0; slice < desc.Depth; ++slice) {
            appendRows(out,
                       static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(slice) * locked.SlicePitch,
                       locked.RowPitch, rowBytes, rows);
        }
    } catch (...) {
        volume->UnlockBox();
        throw;
    }
    volume->UnlockBox();
}

// Returns the layout of a format that DDS files are written in; throws for another.
const DdsFormatLayout& layoutOf(D3DFORMAT format, const char* fileName) {
    // The numeric value of the Direct3D format is itself the key of the lookup, the same
    // correspondence that d3dFormatOfDds uses the other way round.
    const DdsFormatLayout* layout = findDdsFormatLayout(static_cast<uint32_t>(format));
    if (!layout) {
        throw core::Exception("Cannot save a texture of format %s as a DDS file: %s", d3d::getFormatName(format),
                              fileName);
    }
    return *layout;
}

} // namespace

// A plain cast is enough only while the DDS format constants have the same values as D3DFORMAT; a
// constant numbered otherwise would need a mapping here.
D3DFORMAT d3dFormatOfDds(uint32_t ddsFormat) { return static_cast<D3DFORMAT>(ddsFormat); }

void writeDdsFile(d3d::BaseTexture& texture, const char* fileName) {
    // There is nothing to read from when the wrapper has no Direct3D object at the moment, so this
    // is checked before any of the calls below.
    IDirect3DBaseTexture9* base = texture.getD3DTexture();
    if (!base) {
        throw core::Exception("Cannot save a lost texture as a DDS file: %s", fileName);
    }
    const int levels = static_cast<int>(base->GetLevelCount());
    // The whole file is made in memory first, so that a failure leaves no half-written file.
    core::ByteArrayOutputStream bytes(core::BYTE_ORDER_LITTLE_ENDIAN);
    if (d3d::Texture2D* flat = dynamic_cast<d3d::Texture2D*>(&texture)) {
        IDirect3DTexture9* d3dTexture = flat->getD3DTexture2D();
        D3DSURFACE_DESC desc;
        // Level 0 gives the size and format for the header; appendSurface asks each smaller level
        // for its own size.
        checked(d3dTexture->GetLevelDesc(0, &desc), "GetLevelDesc failed");
        const DdsFormatLayout& layout = layoutOf(desc.Format, fileName);
        writeDdsHeader(bytes, DdsTextureShape{DDS_TYPE_2D, layout.format, static_cast<int>(desc.Width),
                                              static_cast<int>(desc.Height), 1, levels});
        // The levels follow the header directly, largest first, with no padding between them.
        for (int i = 0; i < levels; ++i) {
            ComRef<IDirect3DSurface9> surface;
            checked(d3dTexture->GetSurfaceLevel(static_cast<UINT>(i), &surface.object), "GetSurfaceLevel failed");
            appendSurface(bytes, surface.object, layout);
        }
    } else if (d3d::TextureCube* cube = dynamic_cast<d3d::TextureCube*>(&texture)) {
        IDirect3DCubeTexture9* d3dCube = cube->getD3DCubeTexture();
        D3DSURFACE_DESC desc;
        checked(d3dCube->GetLevelDesc(0, &desc), "GetLevelDesc failed");
        const DdsFormatLayout& layout = layoutOf(desc.Format, fileName);
        writeDdsHeader(bytes, DdsTextureShape{DDS_TYPE_CUBE, layout.format, static_cast<int>(desc.Width),
                                              static_cast<int>(desc.Height), 1, levels});
        // The face numbers run +X, -X, +Y, -Y, +Z, -Z, the order of the file.
        for (int face = 0; face < 6; ++face) {
            // All levels of one face come before the next face, so the face loop has to be the
            // outer one.
            for (int i = 0; i < levels; ++i) {
                ComRef<IDirect3DSurface9> surface;
                checked(d3dCube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(i),
                                                   &surface.object),
                        "GetCubeMapSurface failed");
                appendSurface(bytes, surface.object, layout);
            }
        }
    } else if (d3d::Texture3D* solid = dynamic_cast<d3d::Texture3D*>(&texture)) {
        IDirect3DVolumeTexture9* d3dVolume = solid->getD3DVolumeTexture();
        D3DVOLUME_DESC desc;
        checked(d3dVolume->GetLevelDesc(0, &desc), "GetLevelDesc failed");
        const DdsFormatLayout& layout = layoutOf(desc.Format, fileName);
        writeDdsHeader(bytes, DdsTextureShape{DDS_TYPE_VOLUME, layout.format, static_cast<int>(desc.Width),
                                              static_cast<int>(desc.Height), static_cast<int>(desc.Depth), levels});
        // Each level is written with all its slices before the next level. Depth shrinks along
        // with width and height, so an 8x8x4 volume with a full chain writes 4, 2, 1 and 1 slices.
        for (int i = 0; i < levels; ++i) {
            ComRef<IDirect3DVolume9> volume;
            checked(d3dVolume->GetVolumeLevel(static_cast<UINT>(i), &volume.object), "GetVolumeLevel failed");
            appendVolume(bytes, volume.object, layout);
        }
    } else {
        throw core::Exception("Cannot save a texture of an unknown kind as a DDS file: %s", fileName);
    }
    core::FileOutputStream file(fileName, core::BYTE_ORDER_LITTLE_ENDIAN);
    file.writeBytes(bytes.getData(), bytes.getSize());
}

// Takes ownership of the pointer. It may be null, in which case the sizes read 0 and save throws.
RenderableTextureD3D9::RenderableTextureD3D9(d3d::BaseTexture* texture)
    : m_texture(texture), m_skipLevels(0), m_sRGB(false) {}

RenderableTextureD3D9::~RenderableTextureD3D9() { delete m_texture; }

// The member points at the new texture before the old one is destroyed. The argument must not be
// the texture already held, since that one is deleted.
void RenderableTextureD3D9::replaceTexture(d3d::BaseTexture* texture) {
    d3d::BaseTexture* old = m_texture;
    m_texture = texture;
    delete old;
}

// Gives null for a cube or volume texture as well as for no texture, so callers must check the
// result.
d3d::Texture2D* RenderableTextureD3D9::getTexture2D() const { return dynamic_cast<d3d::Texture2D*>(m_texture); }

int RenderableTextureD3D9::getWidth() { return m_texture ? m_texture->getWidth() : 0; }

int RenderableTextureD3D9::getHeight() { return m_texture ? m_texture->getHeight() : 0; }

void RenderableTextureD3D9::initFromImage(const core::Image& image) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (width <= 0 || height <= 0 || !image.getPixels()) {
        throw core::Exception("Cannot make a texture of an empty %dx%d image", width, height);
    }
    checkTextureSize(Renderer::MAKE_TEXTURE, width, height);
    // The level count 0 asks for the whole mip chain, which generateMipmaps fills once level 0 is
    // written. Managed textures keep a system-memory copy and so outlive a device reset.
    std::unique_ptr<d3d::Texture2D> texture(new d3d::Texture2D(width, height, 0, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED));
    const D3DLOCKED_RECT locked = texture->lockRect(0);
    // The image's bytes blue, green, red, alpha are the texel layout.
    copyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, image.getPixels(), 4 * width, 4 * width, height);
    texture->unlockRect(0);
    texture->generateMipmaps();
    replaceTexture(texture.release());
    // An image has no skipped levels, so what an earlier file load left here is cleared.
    m_skipLevels = 0;
    m_sRGB = false;
}

void RenderableTextureD3D9::loadFromFile(const char* fileName, int skipLevels, bool srgb) {
    std::unique_ptr<DdsFile> file = openNativeFile(fileName);
    const int type = file->getType();
    std::unique_ptr<d3d::BaseTexture> texture;
    int skipped = 0;
    if (type == DDS_TYPE_2D) {
        LevelRange range = chooseLevels(*file, skipLevels);
        const DWORD textureCaps = d3d::Device::getInstance()->getCaps().TextureCaps;
        // Hardware with this capability accepts sizes that are not powers of two only without
        // mipmaps. A 640x480 texture therefore keeps just its first chosen level, while a 512x256
        // one keeps them all.
        if ((!isPowerOfTwo(range.width) || !isPowerOfTwo(range.height)) &&
            (textureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
            range.count = 1;
        }
        checkTextureSize(Renderer::MAKE_TEXTURE, range.width, range.height);
        const uint32_t format = file->getFormat();
        std::unique_ptr<d3d::Texture2D> texture2D(
            new d3d::Texture2D(range.width, range.height, range.count, d3dFormatOfDds(format), 0, D3DPOOL_MANAGED));
        std::vector<uint8_t> bytes;
        for (int j = 0; j < range.count; ++j) {
            // Texture levels count from 0 and file levels from range.first: with range.first at 2,
            // a 1024-wide file fills texture level 0 from file level 2, which is 256 wide.
            const int level = range.first + j;
            D3DSURFACE_DESC desc;
            texture2D->getD3DTexture2D()->GetLevelDesc(static_cast<UINT>(j), &desc);
            int rowBytes = 0;
            int rows = 0;
            rowsOf(format, static_cast<int>(desc.Width), static_cast<int>(desc.Height), rowBytes, rows);
            const int size = file->getLevelSize(level);
            const D3DLOCKED_RECT locked = texture2D->lockRect(j);
            try {
                // When the locked rows have no padding and the file's level has exactly the
                // expected size, it is read straight into the texture. Otherwise it goes through a
                // buffer and is copied row by row.
                if (locked.Pitch == rowBytes && size == rowBytes * rows) {
                    file->readLevel(level, locked.pBits);
                } else {
                    bytes.resize(static_cast<size_t>(size));
                    file->readLevel(level, bytes.data());
                    // The smaller of the two row counts is copied, so neither the buffer nor the
                    // texture is overrun. With 24-byte rows, a level of 48 bytes supplies 2 rows
                    // even if the texture has room for 3.
                    const int fileRows = rowBytes > 0 ? size / rowBytes : 0;
                    copyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, bytes.data(), rowBytes, rowBytes,
                             fileRows < rows ? fileRows : rows);
                }
            } catch (...) {
                // Unlocks before the exception goes on; texture2D then frees the unfinished
                // texture, and the held one is still in place.
                texture2D->unlockRect(j);
                throw;
            }
            texture2D->unlockRect(j);
        }
        // Keeps the level that was really used as the first, which may differ from the skipLevels
        // asked for. Cube and volume textures load whole files and leave this at 0.
        skipped = range.first;
        texture.reset(texture2D.release());
    } else if (type == DDS_TYPE_CUBE) {
        // The native file, which the pipeline made, not the source.
        texture.reset(new d3d::TextureCube(file->getFilename()));
    } else if (type == DDS_TYPE_VOLUME) {
        texture.reset(new d3d::Texture3D(file->getFilename()));
    } else {
        throw core::Exception("Unknown texture type");
    }
    replaceTexture(texture.release());
    m_skipLevels = skipped;
    // The flag is only remembered here; it has no part in how the texels are read or which format
    // is chosen.
    m_sRGB = srgb;
}

// A texture without a file name, such as one made from an image, has nothing to load again and
// stays as it is. If the load throws, the current texture also stays.
void RenderableTextureD3D9::reload() {
    if (getFileName().isEmpty()) {
        return;
    }
    // A local copy keeps the characters behind c_str() valid for the whole load.
    const core::String name = getFileName();
    loadFromFile(name.c_str(), m_skipLevels, m_sRGB);
}

// Writes what the texture holds now, so levels skipped on loading are absent from the saved file.
void RenderableTextureD3D9::save(const char* fileName) {
    if (!m_texture) {
        throw core::Exception("Cannot save texture %s: it has no image", getFileName().c_str());
    }
    writeDdsFile(*m_texture, fileName);
}

} // namespace engine
