#include "SwapChain.h"

#include "Device.h"
#include "Exception.h"

#include <cstring>

namespace d3d {

SwapChain::SwapChain(HWND window, int width, int height, int multisampleType, D3DFORMAT format)
    : m_swapChain(nullptr), m_width(0), m_height(0) {
    memset(&m_parameters, 0, sizeof m_parameters);
    m_parameters.BackBufferWidth = static_cast<UINT>(width);
    m_parameters.BackBufferHeight = static_cast<UINT>(height);
    m_parameters.BackBufferFormat = format;
    m_parameters.BackBufferCount = 1;
    m_parameters.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(multisampleType);
    m_parameters.MultiSampleQuality = 0;
    m_parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_parameters.hDeviceWindow = window;
    m_parameters.Windowed = TRUE;
    m_parameters.EnableAutoDepthStencil = FALSE;
    m_parameters.Flags = 0;
    m_parameters.FullScreen_RefreshRateInHz = 0;
    // The device's interval, so that a swap chain made on a resize keeps the configured
    // vertical sync instead of the default, which waits for it.
    m_parameters.PresentationInterval = Device::getInstance()->getPresentParameters().PresentationInterval;
    onDeviceReset();
    Device::getInstance()->addDeviceLostHandler(this);
}

SwapChain::~SwapChain() {
    Device::getInstance()->removeDeviceLostHandler(this);
    onDeviceLost();
}

void SwapChain::moveDrawingToTheDevicesSwapChain() {
    // Under Wine one GL context draws for every swap chain of the device. It keeps the swap
    // chain it last drew into and is not told when that one is released: the operations
    // after the release read the window of the freed swap chain, and while what they find
    // there is no window, draws are skipped (the first draws of a frame after a resize were
    // lost) or the process crashes. Filling the device's own back buffer moves the context
    // onto the device's swap chain, which lives as long as the device. That buffer is not
    // shown once frames go to a swap chain of their own, and a lost device refuses the fill,
    // which it then does not need.
    IDirect3DDevice9* device = Device::getInstance()->getD3DDevice();
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        device->ColorFill(backBuffer, nullptr, D3DCOLOR_ARGB(255, 0, 0, 0));
        backBuffer->Release();
    }
}

void SwapChain::onDeviceReset() {
    onDeviceLost();
    // Creation fills a zero width or height in from the window.
    D3DPRESENT_PARAMETERS parameters = m_parameters;
    const HRESULT hr =
        Device::getInstance()->getD3DDevice()->CreateAdditionalSwapChain(&parameters, &m_swapChain);
    if (FAILED(hr)) {
        m_swapChain = nullptr;
        throw Exception_D3DError("CreateAdditionalSwapChain failed", hr);
    }
    m_width = static_cast<int>(parameters.BackBufferWidth);
    m_height = static_cast<int>(parameters.BackBufferHeight);
}

void SwapChain::onDeviceLost() {
    if (m_swapChain) {
        moveDrawingToTheDevicesSwapChain();
        m_swapChain->Release();
        m_swapChain = nullptr;
    }
}

} // namespace d3d
