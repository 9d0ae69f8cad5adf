#pragma once

#include "DeviceLostHandler.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// An additional swap chain for a window, recreated after each device reset.
class SwapChain : public DeviceLostHandler {
public:
    // Creates the swap chain (a zero width or height is taken from the window; format 0
    // is the display's) and registers with the device; throws Exception_D3DError.
    SwapChain(HWND window, int width, int height, int multisampleType, D3DFORMAT format);
    void onDeviceReset() override;
    void onDeviceLost() override;
    // Unregisters and releases the swap chain.
    ~SwapChain() override;

    // Returns the Direct3D swap chain (null while the device is lost).
    IDirect3DSwapChain9* getD3DSwapChain() const { return m_swapChain; }
    // Returns the back-buffer size the swap chain was made with.
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    // Makes the device's own swap chain the one its drawing last went to, before this one
    // is released.
    void moveDrawingToTheDevicesSwapChain();

    SwapChain(const SwapChain&) = delete;
    SwapChain& operator=(const SwapChain&) = delete;

    IDirect3DSwapChain9* m_swapChain;
    D3DPRESENT_PARAMETERS m_parameters;
    int m_width;
    int m_height;
};

} // namespace d3d
