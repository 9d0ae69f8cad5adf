#pragma once

#include "DeviceLostHandler.h"

#include "core/src/String.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// What the texture classes share: size, levels, format and the base texture that the
// device binds.
class BaseTexture {
public:
    virtual ~BaseTexture() {}

    // Returns the texture as the device binds it (null while a default-pool texture is lost).
    IDirect3DBaseTexture9* getD3DTexture() const { return m_texture; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getDepth() const { return m_depth; }
    int getLevels() const { return m_levels; }
    D3DFORMAT getFormat() const { return static_cast<D3DFORMAT>(m_format); }
    // Returns the file name of a texture loaded from a file, else "".
    const core::String& getName() const { return m_name; }

protected:
    BaseTexture(int width, int height, int depth, int levels, int format);

    int m_width;
    int m_height;
    int m_depth;
    int m_levels;
    int m_format;
    IDirect3DBaseTexture9* m_texture;
    core::String m_name;

private:
    BaseTexture(const BaseTexture&) = delete;
    BaseTexture& operator=(const BaseTexture&) = delete;
};

// A 2-D texture; render targets and other default-pool textures are recreated after
// each device reset (their contents are not kept).
class Texture2D : public BaseTexture, public DeviceLostHandler {
public:
    // Creates the texture (levels 0 gives the full chain); usage D3DUSAGE_RENDERTARGET
    // always takes the default pool. Throws Exception_D3DError.
    Texture2D(int width, int height, int levels, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    // Unregisters (default pool) and releases the texture.
    ~Texture2D() override;
    void onDeviceReset() override;
    void onDeviceLost() override;

    // Locks a whole level; throws Exception_D3DError.
    D3DLOCKED_RECT lockRect(int level);
    void unlockRect(int level);
    // Returns a new reference to a level's surface; throws Exception_D3DError.
    IDirect3DSurface9* getSurfaceLevel(int level);
    // Filters level 0 into every lower level; throws Exception_D3DError.
    void generateMipmaps();

    IDirect3DTexture9* getD3DTexture2D() const { return m_texture2D; }
    DWORD getUsage() const { return m_usage; }
    D3DPOOL getPool() const { return m_pool; }

private:
    IDirect3DTexture9* m_texture2D;
    DWORD m_usage;
    D3DPOOL m_pool;
};

// A cube texture, made empty or loaded from a file.
class TextureCube : public BaseTexture, public DeviceLostHandler {
public:
    // Creates an empty cube of the given edge, as Texture2D does.
    TextureCube(int edge, int levels, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    // Loads a cube from a file through the virtual file system (managed pool).
    explicit TextureCube(const char* fileName);
    ~TextureCube() override;
    void onDeviceReset() override;
    void onDeviceLost() override;

    // Locks a whole level of a face; throws Exception_D3DError.
    D3DLOCKED_RECT lockRect(int face, int level);
    void unlockRect(int face, int level);
    // Returns a new reference to a face's level surface; throws Exception_D3DError.
    IDirect3DSurface9* getCubeMapSurface(int face, int level);

    IDirect3DCubeTexture9* getD3DCubeTexture() const { return m_cube; }
    D3DPOOL getPool() const { return m_pool; }

private:
    IDirect3DCubeTexture9* m_cube;
    DWORD m_usage;
    D3DPOOL m_pool;
};

// A volume texture loaded from a file (managed pool).
class Texture3D : public BaseTexture {
public:
    // Loads the file through the virtual file system; throws Exception_D3DError or the
    // file error.
    explicit Texture3D(const char* fileName);
    ~Texture3D() override;

    IDirect3DVolumeTexture9* getD3DVolumeTexture() const { return m_volume; }

private:
    IDirect3DVolumeTexture9* m_volume;
};

} // namespace d3d
