#pragma once

#include "DeviceLostHandler.h"

#include "core/src/Array.h"
#include "engine/Color.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {

class BaseTexture;
class DepthBuffer;
class IndexBuffer;
class PixelShader;
class SwapChain;
class Texture2D;
class TextureCube;
class VertexBuffer;
class VertexDeclaration;
class VertexShader;

// The one current Direct3D 9 device, made on the current Direct3D object. It keeps
// the list of default-pool resources and releases and recreates them around a reset.
class Device {
public:
    // Creation flags.
    enum {
        FLAG_WINDOWED = 1,
        FLAG_VSYNC = 2,
        FLAG_FPU_PRESERVE = 4,
        FLAG_TWO_BACK_BUFFERS = 8,
        FLAG_DEPTH_STENCIL = 16,
    };
    // Clear mask bits (the Direct3D clear flags' values).
    enum { CLEAR_TARGET = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4 };

    // Creates the device on adapter 0 for the window; throws Exception_D3DError.
    Device(HWND window, int width, int height, int multisampleType, int flags);
    // Unbinds what the device holds, clears the current pointer and releases the device.
    virtual ~Device();

    // Returns the current device, or null.
    static Device* getInstance();

    // Returns the Direct3D device.
    IDirect3DDevice9* getD3DDevice() const { return m_device; }
    // Returns the capabilities read after creation.
    const D3DCAPS9& getCaps() const { return m_caps; }
    // Returns the presentation parameters every reset uses.
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return m_presentParameters; }
    // Returns whether the device is lost and not reset yet.
    bool isLost() const { return m_lost; }

    // Returns whether a frame may be drawn, resetting a device that can be reset; throws
    // on a failed reset or an unexpected result.
    bool testCooperativeLevel();
    // Resets the device with its parameters now, releasing and recreating every
    // registered resource; returns false when the device is lost and cannot be reset yet.
    bool reset();
    // Presents the back buffer; a lost device starts the lost state instead of failing.
    void present(const RECT* source, const RECT* destination, HWND window);
    // Presents an additional swap chain, with the same handling of a lost device.
    void presentSwapChain(SwapChain* swapChain, const RECT* source, const RECT* destination, HWND window);

    // Appends a handler to the list (not owned).
    void addDeviceLostHandler(DeviceLostHandler* handler);
    // Removes the first entry equal to the handler; returns whether there was one.
    bool removeDeviceLostHandler(DeviceLostHandler* handler);
    // Returns the registered handlers in registration order.
    const core::Array<DeviceLostHandler*>& getDeviceLostHandlers() const { return m_handlers; }

    // Clears the whole target: mask bits CLEAR_TARGET, CLEAR_DEPTH, CLEAR_STENCIL; depth 1, stencil 0.
    void clear(engine::Color color, int mask);
    // Sets the viewport with depth range 0 to 1.
    void setViewport(int x, int y, int width, int height);
    // Begins and ends a scene.
    void beginScene();
    void endScene();
    // Bind objects (null unbinds); results are ignored.
    void setVertexDeclaration(VertexDeclaration* declaration);
    void setStreamSource(int stream, VertexBuffer* buffer, int offset, int stride);
    void setIndices(IndexBuffer* buffer);
    void setVertexShader(VertexShader* shader);
    void setPixelShader(PixelShader* shader);
    void setTexture(int sampler, BaseTexture* texture);
    // Uploads count float4 registers from first.
    void setVertexShaderConstants(int first, const float* data, int count);
    void setPixelShaderConstants(int first, const float* data, int count);
    void setRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void setSamplerState(int sampler, D3DSAMPLERSTATETYPE state, DWORD value);

    // Render-target and depth bindings; each throws Exception_D3DError on failure and
    // releases any surface it acquired first.
    void setRenderTarget(int index, IDirect3DSurface9* surface);
    // Binds the depth buffer's surface, or the device's own depth surface for null.
    void setDepthBuffer(DepthBuffer* depthBuffer);
    void setBackBufferRenderTarget(int index);
    void setSwapChainRenderTarget(int index, SwapChain* swapChain);
    void setTextureRenderTarget(int index, Texture2D* texture, int level);
    void setCubeFaceRenderTarget(int index, TextureCube* texture, int face, int level);
    void setScissorRect(int left, int top, int right, int bottom);
    void drawPrimitive(D3DPRIMITIVETYPE type, int startVertex, int primitiveCount);
    void drawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, int startIndex,
                              int primitiveCount);

private:
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The two halves of a reset: release every default-pool object, then recreate them.
    void onDeviceLost();
    void onDeviceReset();
    // Starts the lost state once per loss.
    void markLost();
    // Binds a texture's surface as a render target once acquiring it gave acquired.
    void bindAcquiredSurface(int index, HRESULT acquired, IDirect3DSurface9*& surface);
    // Unbinds what a reset or destruction requires to be unbound.
    void unbindAll();
    void release();

    IDirect3DDevice9* m_device;
    IDirect3DSurface9* m_defaultDepthStencil;
    D3DCAPS9 m_caps;
    D3DPRESENT_PARAMETERS m_presentParameters;
    core::Array<DeviceLostHandler*> m_handlers;
    bool m_lost;
};

} // namespace d3d
