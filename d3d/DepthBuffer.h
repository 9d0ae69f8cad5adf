#pragma once

#include "DeviceLostHandler.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// A depth-stencil surface in the default pool, recreated after each device reset.
class DepthBuffer : public DeviceLostHandler {
public:
    // Creates the surface and registers with the device; throws Exception_D3DError.
    DepthBuffer(int width, int height, int multisampleType, D3DFORMAT format, bool discard);
    void onDeviceReset() override;
    void onDeviceLost() override;
    // Unregisters and releases the surface.
    ~DepthBuffer() override;

    // Returns the surface (null while the device is lost).
    IDirect3DSurface9* getSurface() const { return m_surface; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    DepthBuffer(const DepthBuffer&) = delete;
    DepthBuffer& operator=(const DepthBuffer&) = delete;

    IDirect3DSurface9* m_surface;
    int m_width;
    int m_height;
    int m_multisampleType;
    D3DFORMAT m_format;
    bool m_discard;
};

} // namespace d3d
