/*
 * Owns one depth-stencil surface and rebuilds it around device resets from the parameters kept at
 * construction. The constructor creates the surface before registering, so a failed creation
 * leaves no entry in the device's handler list.
 */
#include "DepthBuffer.h"

#include "Device.h"
#include "Exception.h"

namespace d3d {

DepthBuffer::DepthBuffer(int width, int height, int multisampleType, D3DFORMAT format, bool discard)
    : m_surface(nullptr), m_width(width), m_height(height), m_multisampleType(multisampleType), m_format(format),
      m_discard(discard) {
    onDeviceReset();
    Device::getInstance()->addDeviceLostHandler(this);
}

DepthBuffer::~DepthBuffer() {
    Device::getInstance()->removeDeviceLostHandler(this);
    onDeviceLost();
}

void DepthBuffer::onDeviceReset() {
    // Drops a surface that is still held, since overwriting the pointer would leak its reference.
    onDeviceLost();
    const HRESULT hr = Device::getInstance()->getD3DDevice()->CreateDepthStencilSurface(
        static_cast<UINT>(m_width), static_cast<UINT>(m_height), m_format,
        static_cast<D3DMULTISAMPLE_TYPE>(m_multisampleType), 0, m_discard, &m_surface, nullptr);
    if (FAILED(hr)) {
        m_surface = nullptr;
        throw Exception_D3DError("CreateDepthStencilSurface failed", hr);
    }
}

void DepthBuffer::onDeviceLost() {
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
}

} // namespace d3d
