/*
 * Creates, loads, locks and releases Direct3D 9 textures. For flat and cube textures of a given
 * size, the constructor calls onDeviceReset to create the texture, then registers it if its pool
 * is the default one; the destructor unregisters before it releases, so the device cannot call a
 * dying object. A device reset rebuilds a registered texture from its stored size, levels, usage
 * and pool, without its contents. Cube and volume textures loaded from files use the managed pool,
 * which Direct3D restores itself, and are not registered.
 */
#include "Texture.h"

#include "Device.h"
#include "Exception.h"
#include "PoolRegistration.h"

#include "core/src/FileSystem.h"

#include <d3dx9tex.h>

namespace d3d {

namespace {

IDirect3DDevice9* device() {
    return Device::getInstance()->getD3DDevice();
}

// Holds a file read whole for the time of one load.
class FileBytes {
public:
    // Members are initialised in the order of their declaration, so size must stay declared before
    // data: it becomes 0 first and readFile then fills it in. The other way round, the 0 would
    // wipe out the length just read.
    explicit FileBytes(const char* name) : size(0), data(core::readFile(name, size)) {}
    ~FileBytes() { delete[] data; }
    int size;
    char* data;
};

} // namespace

BaseTexture::BaseTexture(int width, int height, int depth, int levels, int format)
    : m_width(width), m_height(height), m_depth(depth), m_levels(levels), m_format(format), m_texture(nullptr) {}

// Direct3D takes render targets in the default pool only, so that usage overrides the pool asked
// for. The arguments are kept as given because onDeviceReset passes them again: with levels 0 a
// 256 by 256 texture gets 9 levels, down to 1 by 1, while m_levels stays 0.
Texture2D::Texture2D(int width, int height, int levels, D3DFORMAT format, DWORD usage, D3DPOOL pool)
    : BaseTexture(width, height, 1, levels, format), m_texture2D(nullptr), m_usage(usage),
      m_pool((usage & D3DUSAGE_RENDERTARGET) ? D3DPOOL_DEFAULT : pool) {
    onDeviceReset();
    // Registration comes after creation: if creation throws, the destructor does not run, and a
    // registered pointer would outlive the object.
    registerIfDefaultPool(m_pool, this);
}

Texture2D::~Texture2D() {
    unregisterIfDefaultPool(m_pool, this);
    onDeviceLost();
}

void Texture2D::onDeviceReset() {
    onDeviceLost();
    const HRESULT hr = device()->CreateTexture(static_cast<UINT>(m_width), static_cast<UINT>(m_height),
                                               static_cast<UINT>(m_levels), m_usage, getFormat(), m_pool,
                                               &m_texture2D, nullptr);
    if (FAILED(hr)) {
        m_texture2D = nullptr;
        throw Exception_D3DError("CreateTexture failed", hr);
    }
    m_texture = m_texture2D;
}

// Direct3D refuses to reset a device while default-pool resources exist, so the reference has to
// go here. m_texture is the same pointer without a reference of its own, hence one Release but two
// pointers to clear.
void Texture2D::onDeviceLost() {
    if (m_texture2D) {
        m_texture2D->Release();
    }
    m_texture2D = nullptr;
    m_texture = nullptr;
}

// The texture must exist: the pointer is not tested, and it is null between onDeviceLost and
// onDeviceReset. Each successful lock needs an unlockRect of the same level.
D3DLOCKED_RECT Texture2D::lockRect(int level) {
    D3DLOCKED_RECT locked;
    const HRESULT hr = m_texture2D->LockRect(static_cast<UINT>(level), &locked, nullptr, 0);
    if (FAILED(hr)) {
        throw Exception_D3DError("LockRect failed", hr);
    }
    return locked;
}

void Texture2D::unlockRect(int level) {
    m_texture2D->UnlockRect(static_cast<UINT>(level));
}

// The caller has to release the surface; one of a default-pool texture that is still held makes
// the next device reset fail.
IDirect3DSurface9* Texture2D::getSurfaceLevel(int level) {
    IDirect3DSurface9* surface = nullptr;
    const HRESULT hr = m_texture2D->GetSurfaceLevel(static_cast<UINT>(level), &surface);
    if (FAILED(hr)) {
        throw Exception_D3DError("GetSurfaceLevel failed", hr);
    }
    return surface;
}

void Texture2D::generateMipmaps() {
    const HRESULT hr = D3DXFilterTexture(m_texture2D, nullptr, 0, D3DX_DEFAULT);
    if (FAILED(hr)) {
        throw Exception_D3DError("D3DXFilterTexture failed", hr);
    }
}

TextureCube::TextureCube(int edge, int levels, D3DFORMAT format, DWORD usage, D3DPOOL pool)
    : BaseTexture(edge, edge, 1, levels, format), m_cube(nullptr), m_usage(usage),
      m_pool((usage & D3DUSAGE_RENDERTARGET) ? D3DPOOL_DEFAULT : pool) {
    onDeviceReset();
    registerIfDefaultPool(m_pool, this);
}

TextureCube::TextureCube(const char* fileName)
    : BaseTexture(0, 0, 1, 0, D3DFMT_UNKNOWN), m_cube(nullptr), m_usage(0), m_pool(D3DPOOL_MANAGED) {
    m_name = fileName;
    D3DXIMAGE_INFO info;
    HRESULT hr;
    {
        // The inner block frees the file's bytes as soon as D3DX has read them, before the result
        // is tested; hr is declared outside so that it survives.
        FileBytes bytes(fileName);
        hr = D3DXCreateCubeTextureFromFileInMemoryEx(device(), bytes.data, static_cast<UINT>(bytes.size),
                                                     D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_FROM_FILE,
                                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                                     nullptr, &m_cube);
    }
    if (FAILED(hr)) {
        m_cube = nullptr;
        throw Exception_D3DError("D3DXCreateCubeTextureFromFile failed", hr);
    }
    m_texture = m_cube;
    // info describes the image in the file; its figures replace the zeros given to BaseTexture.
    m_width = static_cast<int>(info.Width);
    m_height = static_cast<int>(info.Height);
    m_levels = static_cast<int>(info.MipLevels);
    m_format = info.Format;
}

TextureCube::~TextureCube() {
    unregisterIfDefaultPool(m_pool, this);
    onDeviceLost();
}

void TextureCube::onDeviceReset() {
    onDeviceLost();
    // A cube has a single edge length, which the constructor stored as both width and height.
    const HRESULT hr = device()->CreateCubeTexture(static_cast<UINT>(m_width), static_cast<UINT>(m_levels), m_usage,
                                                   getFormat(), m_pool, &m_cube, nullptr);
    if (FAILED(hr)) {
        m_cube = nullptr;
        throw Exception_D3DError("CreateCubeTexture failed", hr);
    }
    m_texture = m_cube;
}

void TextureCube::onDeviceLost() {
    if (m_cube) {
        m_cube->Release();
    }
    m_cube = nullptr;
    m_texture = nullptr;
}

D3DLOCKED_RECT TextureCube::lockRect(int face, int level) {
    D3DLOCKED_RECT locked;
    const HRESULT hr = m_cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level), &locked,
                                        nullptr, 0);
    if (FAILED(hr)) {
        throw Exception_D3DError("LockRect failed", hr);
    }
    return locked;
}

void TextureCube::unlockRect(int face, int level) {
    m_cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level));
}

IDirect3DSurface9* TextureCube::getCubeMapSurface(int face, int level) {
    IDirect3DSurface9* surface = nullptr;
    const HRESULT hr =
        m_cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level), &surface);
    if (FAILED(hr)) {
        throw Exception_D3DError("GetCubeMapSurface failed", hr);
    }
    return surface;
}

// The texture is managed, so this class needs no lost and reset handlers and its destructor is the
// one place that releases it. If the load throws, that destructor does not run, and there is no
// texture to release.
Texture3D::Texture3D(const char* fileName) : BaseTexture(0, 0, 0, 0, D3DFMT_UNKNOWN), m_volume(nullptr) {
    m_name = fileName;
    D3DXIMAGE_INFO info;
    HRESULT hr;
    {
        FileBytes bytes(fileName);
        hr = D3DXCreateVolumeTextureFromFileInMemoryEx(device(), bytes.data, static_cast<UINT>(bytes.size),
                                                       D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                       D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                       D3DX_DEFAULT, 0, &info, nullptr, &m_volume);
    }
    if (FAILED(hr)) {
        m_volume = nullptr;
        throw Exception_D3DError("D3DXCreateVolumeTextureFromFile failed", hr);
    }
    m_texture = m_volume;
    m_width = static_cast<int>(info.Width);
    m_height = static_cast<int>(info.Height);
    m_depth = static_cast<int>(info.Depth);
    m_levels = static_cast<int>(info.MipLevels);
    m_format = info.Format;
}

Texture3D::~Texture3D() {
    if (m_volume) {
        m_volume->Release();
    }
}

} // namespace d3d
