#include "RenderableTextureD3D9.h"

#include "d3d/Device.h"
#include "d3d/Exception.h"
#include "d3d/Texture.h"

#include "engine/DdsFile.h"
#include "engine/DdsFileWriter.h"

#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Exception.h"
#include "core/src/FileOutputStream.h"
#include "core/src/Image.h"

#include <cstring>
#include <memory>
#include <vector>

namespace engine {

namespace {

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Returns the bytes of one row of blocks (4 rows of pixels) or of pixels, and the
// number of such rows, of a level of a format.
void rowsOf(uint32_t format, int width, int height, int& rowBytes, int& rows) {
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
    for (int row = 0; row < rows; ++row) {
        memcpy(to + static_cast<ptrdiff_t>(row) * toPitch, from + static_cast<ptrdiff_t>(row) * fromPitch,
               static_cast<size_t>(rowBytes));
    }
}

// Returns the DDS format of a Direct3D format that DDS files are written in, or 0.
uint32_t ddsFormatOf(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return DDS_FORMAT_A8R8G8B8;
    case D3DFMT_DXT1:
        return DDS_FORMAT_DXT1;
    case D3DFMT_DXT3:
        return DDS_FORMAT_DXT3;
    case D3DFMT_DXT5:
        return DDS_FORMAT_DXT5;
    default:
        return DDS_FORMAT_NONE;
    }
}

} // namespace

D3DFORMAT d3dFormatOfDds(uint32_t ddsFormat) { return static_cast<D3DFORMAT>(ddsFormat); }

void writeDdsFile(d3d::Texture2D& texture, const char* fileName) {
    IDirect3DTexture9* d3dTexture = texture.getD3DTexture2D();
    const uint32_t format = ddsFormatOf(texture.getFormat());
    if (!d3dTexture || format == DDS_FORMAT_NONE) {
        throw core::Exception("Cannot save a texture of format %d as a DDS file: %s", static_cast<int>(texture.getFormat()),
                              fileName);
    }
    const int levels = static_cast<int>(d3dTexture->GetLevelCount());
    // The whole file is made in memory first, so that a failure leaves no half-written file.
    core::ByteArrayOutputStream bytes(core::BYTE_ORDER_LITTLE_ENDIAN);
    writeDdsHeader(bytes, format, texture.getWidth(), texture.getHeight(), levels);
    std::vector<uint8_t> level;
    for (int i = 0; i < levels; ++i) {
        D3DSURFACE_DESC desc;
        HRESULT hr = d3dTexture->GetLevelDesc(static_cast<UINT>(i), &desc);
        if (FAILED(hr)) {
            throw d3d::Exception_D3DError("GetLevelDesc failed", hr);
        }
        int rowBytes = 0;
        int rows = 0;
        rowsOf(format, static_cast<int>(desc.Width), static_cast<int>(desc.Height), rowBytes, rows);
        level.resize(static_cast<size_t>(rowBytes) * rows);
        D3DLOCKED_RECT locked;
        hr = d3dTexture->LockRect(static_cast<UINT>(i), &locked, nullptr, D3DLOCK_READONLY);
        if (FAILED(hr)) {
            throw d3d::Exception_D3DError("LockRect failed", hr);
        }
        copyRows(level.data(), rowBytes, static_cast<const uint8_t*>(locked.pBits), locked.Pitch, rowBytes, rows);
        d3dTexture->UnlockRect(static_cast<UINT>(i));
        bytes.writeBytes(level.data(), static_cast<int>(level.size()));
    }
    core::FileOutputStream file(fileName, core::BYTE_ORDER_LITTLE_ENDIAN);
    file.writeBytes(bytes.getData(), bytes.getSize());
}

RenderableTextureD3D9::RenderableTextureD3D9(d3d::BaseTexture* texture)
    : m_texture(texture), m_skipLevels(0), m_sRGB(false) {}

RenderableTextureD3D9::~RenderableTextureD3D9() { delete m_texture; }

void RenderableTextureD3D9::replaceTexture(d3d::BaseTexture* texture) {
    d3d::BaseTexture* old = m_texture;
    m_texture = texture;
    delete old;
}

d3d::Texture2D* RenderableTextureD3D9::getTexture2D() const { return dynamic_cast<d3d::Texture2D*>(m_texture); }

int RenderableTextureD3D9::getWidth() { return m_texture ? m_texture->getWidth() : 0; }

int RenderableTextureD3D9::getHeight() { return m_texture ? m_texture->getHeight() : 0; }

void RenderableTextureD3D9::initFromImage(const core::Image& image) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (width <= 0 || height <= 0 || !image.getPixels()) {
        throw core::Exception("Cannot make a texture of an empty %dx%d image", width, height);
    }
    std::unique_ptr<d3d::Texture2D> texture(new d3d::Texture2D(width, height, 0, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED));
    const D3DLOCKED_RECT locked = texture->lockRect(0);
    // The image's bytes blue, green, red, alpha are the texel layout.
    copyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, image.getPixels(), 4 * width, 4 * width, height);
    texture->unlockRect(0);
    texture->generateMipmaps();
    replaceTexture(texture.release());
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
        if ((!isPowerOfTwo(range.width) || !isPowerOfTwo(range.height)) &&
            (textureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
            range.count = 1;
        }
        const uint32_t format = file->getFormat();
        std::unique_ptr<d3d::Texture2D> texture2D(
            new d3d::Texture2D(range.width, range.height, range.count, d3dFormatOfDds(format), 0, D3DPOOL_MANAGED));
        std::vector<uint8_t> bytes;
        for (int j = 0; j < range.count; ++j) {
            const int level = range.first + j;
            D3DSURFACE_DESC desc;
            texture2D->getD3DTexture2D()->GetLevelDesc(static_cast<UINT>(j), &desc);
            int rowBytes = 0;
            int rows = 0;
            rowsOf(format, static_cast<int>(desc.Width), static_cast<int>(desc.Height), rowBytes, rows);
            const int size = file->getLevelSize(level);
            const D3DLOCKED_RECT locked = texture2D->lockRect(j);
            try {
                if (locked.Pitch == rowBytes && size == rowBytes * rows) {
                    file->readLevel(level, locked.pBits);
                } else {
                    bytes.resize(static_cast<size_t>(size));
                    file->readLevel(level, bytes.data());
                    const int fileRows = rowBytes > 0 ? size / rowBytes : 0;
                    copyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, bytes.data(), rowBytes, rowBytes,
                             fileRows < rows ? fileRows : rows);
                }
            } catch (...) {
                texture2D->unlockRect(j);
                throw;
            }
            texture2D->unlockRect(j);
        }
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
    m_sRGB = srgb;
}

void RenderableTextureD3D9::reload() {
    if (getFileName().isEmpty()) {
        return;
    }
    const core::String name = getFileName();
    loadFromFile(name.c_str(), m_skipLevels, m_sRGB);
}

void RenderableTextureD3D9::save(const char* fileName) {
    d3d::Texture2D* texture = getTexture2D();
    if (!texture) {
        throw core::Exception("Cannot save texture %s: it has no 2-D image", getFileName().c_str());
    }
    writeDdsFile(*texture, fileName);
}

} // namespace engine
