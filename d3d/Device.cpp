/*
 * Wraps a Direct3D 9 device: it picks the vertex processing mode, forwards state, binding and draw
 * calls, and carries registered resources through a device loss. A loss seen by a present call or
 * by testCooperativeLevel goes to markLost, which has the handlers release their objects; once
 * Direct3D allows it, reset restores the device and has them recreated. The m_lost flag keeps the
 * release half from running twice for one loss. Resources such as DepthBuffer reach the device
 * through the current pointer, so it must exist before they are created and outlive them.
 */
#include "Device.h"

#include "DepthBuffer.h"
#include "Direct3D.h"
#include "Exception.h"
#include "IndexBuffer.h"
#include "Shader.h"
#include "SwapChain.h"
#include "Texture.h"
#include "VertexBuffer.h"
#include "VertexDeclaration.h"

#include "core/src/DebugPrint.h"

#include <cstring>

namespace d3d {

namespace {

// Set by the constructor and cleared by release, which leaves it alone if a later device has taken
// its place.
Device* current = nullptr;

// Releases a surface when the binding that acquired it ends, also by an exception.
class SurfaceHolder {
public:
    // Starting from null lets the destructor do nothing when no surface was acquired.
    SurfaceHolder() : surface(nullptr) {}
    ~SurfaceHolder() {
        if (surface) {
            surface->Release();
        }
    }
    // Holds one owned reference; its address is passed to the Direct3D getters as their output.
    IDirect3DSurface9* surface;
};

} // namespace

Device::Device(HWND window, int width, int height, int multisampleType, int flags)
    : m_device(nullptr), m_defaultDepthStencil(nullptr), m_lost(false) {
    current = this;
    memset(&m_caps, 0, sizeof m_caps);
    try {
        const bool windowed = (flags & FLAG_WINDOWED) != 0;
        D3DPRESENT_PARAMETERS& pp = m_presentParameters;
        memset(&pp, 0, sizeof pp);
        pp.BackBufferWidth = static_cast<UINT>(width);
        pp.BackBufferHeight = static_cast<UINT>(height);
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        // Two back buffers are used in full screen only: flags 8 gives 2, while flags 9 (windowed
        // as well) gives 1.
        pp.BackBufferCount = (flags & FLAG_TWO_BACK_BUFFERS) && !windowed ? 2 : 1;
        pp.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(multisampleType);
        pp.MultiSampleQuality = 0;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // With null here Direct3D uses the focus window given to CreateDevice.
        pp.hDeviceWindow = nullptr;
        pp.Windowed = windowed;
        pp.EnableAutoDepthStencil = (flags & FLAG_DEPTH_STENCIL) != 0;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.Flags = 0;
        pp.FullScreen_RefreshRateInHz = 0;
        pp.PresentationInterval = (flags & FLAG_VSYNC) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

        Direct3D* direct3D = Direct3D::getInstance();
        if (!direct3D) {
            throw core::Exception("Direct3D is not initialized");
        }
        IDirect3D9* d3d = direct3D->getD3D();
        D3DCAPS9 adapterCaps;
        HRESULT hr = d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &adapterCaps);
        if (FAILED(hr)) {
            throw Exception_D3DError("GetDeviceCaps failed", hr);
        }
        DWORD behaviour;
        // Takes the best mode the adapter reports: pure device, then hardware, then software
        // vertex processing. A pure device must be combined with hardware vertex processing, hence
        // both bits in the first case.
        if (adapterCaps.DevCaps & D3DDEVCAPS_PUREDEVICE) {
            behaviour = D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING;
        } else if (adapterCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
            behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        } else {
            behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        }
        // Without this flag Direct3D may switch the calling thread's floating-point unit to single
        // precision, which affects double arithmetic elsewhere in the program.
        if (flags & FLAG_FPU_PRESERVE) {
            behaviour |= D3DCREATE_FPU_PRESERVE;
        }
        if (!windowed) {
            SetWindowLongPtrA(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
            SetWindowLongPtrA(window, GWL_EXSTYLE, WS_EX_TOPMOST);
            // The style bits alone do not raise a window; this makes them take effect.
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
        }
        // Direct3D may write actual values back into the structure, so it gets a copy, here and in
        // reset. The member keeps what was requested: a windowed size of 0 by 0, for example, is
        // taken from the window again at each reset.
        D3DPRESENT_PARAMETERS parameters = pp;
        hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, behaviour, &parameters, &m_device);
        if (FAILED(hr)) {
            m_device = nullptr;
            throw Exception_D3DError("CreateDevice failed", hr);
        }
        // A device without an automatic depth surface has none; that is no error.
        if (FAILED(m_device->GetDepthStencilSurface(&m_defaultDepthStencil))) {
            m_defaultDepthStencil = nullptr;
        }
        hr = m_device->GetDeviceCaps(&m_caps);
        if (FAILED(hr)) {
            throw Exception_D3DError("GetDeviceCaps failed", hr);
        }
        m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // This only sets the upper limit; a sampler uses it once its filter is set to anisotropic.
        for (DWORD sampler = 0; sampler < 16; ++sampler) {
            m_device->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, m_caps.MaxAnisotropy);
        }
    } catch (...) {
        // A half-made device must not stay reachable as the current one.
        release();
        throw;
    }
}

// Unbinding comes before release so that the device drops its references to bound textures and
// buffers while it can still be called.
Device::~Device() {
    if (m_device) {
        m_device->SetRenderTarget(0, nullptr);
        unbindAll();
    }
    release();
}

// Shared by the destructor and the constructor's catch block, because a constructor that throws
// does not get its destructor run. Pointers are tested and nulled, so it works from any stage of a
// partial creation.
void Device::release() {
    if (current == this) {
        current = nullptr;
    }
    // The handlers are forgotten without being told, so they still hold their own Direct3D
    // objects.
    m_handlers.clear();
    if (m_defaultDepthStencil) {
        m_defaultDepthStencil->Release();
        m_defaultDepthStencil = nullptr;
    }
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
}

Device* Device::getInstance() {
    return current;
}

// Direct3D keeps its own reference to a bound texture or buffer, so one that its owner has
// released stays alive until it is unbound. In the default pool such an object would make Reset
// fail.
void Device::unbindAll() {
    for (DWORD sampler = 0; sampler < 8; ++sampler) {
        m_device->SetTexture(sampler, nullptr);
    }
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
}

// The loop indexes the live list, so a handler must not register or unregister itself while it is
// being told. Handlers release their references first, then unbinding drops those the device
// holds.
void Device::onDeviceLost() {
    debugPrint("Device lost, destroying device objects\n");
    for (int i = 0; i < m_handlers.size(); ++i) {
        m_handlers[i]->onDeviceLost();
    }
    unbindAll();
    // GetDepthStencilSurface added a reference to this surface, and Reset fails while the program
    // still holds one.
    if (m_defaultDepthStencil) {
        m_defaultDepthStencil->Release();
        m_defaultDepthStencil = nullptr;
    }
}

// Runs after a successful Reset, in registration order, so a handler can rely on objects of those
// registered before it.
void Device::onDeviceReset() {
    debugPrint("Device restored, recreating device objects\n");
    for (int i = 0; i < m_handlers.size(); ++i) {
        m_handlers[i]->onDeviceReset();
    }
    if (m_defaultDepthStencil) {
        m_defaultDepthStencil->Release();
        m_defaultDepthStencil = nullptr;
    }
    // Reset makes a new automatic depth surface, so the pointer has to be fetched again; without
    // one it stays null.
    if (FAILED(m_device->GetDepthStencilSurface(&m_defaultDepthStencil))) {
        m_defaultDepthStencil = nullptr;
    }
}

// Makes repeated reports of one loss harmless: if present reports it and testCooperativeLevel sees
// it again on the next frame, the handlers are told once. The flag is set after the handlers have
// run, so isLost still returns false inside them.
void Device::markLost() {
    if (!m_lost) {
        onDeviceLost();
        m_lost = true;
    }
}

bool Device::reset() {
    // Default-pool objects must be gone before Reset. On a working device this releases them now;
    // on one already marked lost it does nothing, so a retry goes straight to Reset.
    markLost();
    D3DPRESENT_PARAMETERS parameters = m_presentParameters;
    const HRESULT hr = m_device->Reset(&parameters);
    // The device was lost again or is still unavailable. m_lost stays true and the objects stay
    // released until a later call succeeds.
    if (hr == D3DERR_DEVICELOST) {
        return false;
    }
    if (FAILED(hr)) {
        throw Exception_D3DError("Reset() failed", hr);
    }
    onDeviceReset();
    m_lost = false;
    return true;
}

// Meant to be polled before drawing. A typical loss runs over several calls: D3DERR_DEVICELOST
// returns false while the device is unavailable, then D3DERR_DEVICENOTRESET leads to reset, and
// its success returns true in the same call.
bool Device::testCooperativeLevel() {
    const HRESULT hr = m_device->TestCooperativeLevel();
    if (hr == D3D_OK) {
        return true;
    }
    if (hr == D3DERR_DEVICELOST) {
        markLost();
        return false;
    }
    if (hr == D3DERR_DEVICENOTRESET) {
        return reset();
    }
    throw Exception_D3DError("TestCooperativeLevel() failed", hr);
}

// The caller gets no error for a lost device and learns of it from isLost or the next
// testCooperativeLevel. Other failures throw.
void Device::present(const RECT* source, const RECT* destination, HWND window) {
    const HRESULT hr = m_device->Present(source, destination, window, nullptr);
    if (hr == D3DERR_DEVICELOST) {
        markLost();
    } else if (FAILED(hr)) {
        throw Exception_D3DError("Present() failed", hr);
    }
}

// Losing the device through an additional chain marks the whole device lost, not just that chain.
// The chain must not be null.
void Device::presentSwapChain(SwapChain* swapChain, const RECT* source, const RECT* destination, HWND window) {
    const HRESULT hr = swapChain->getD3DSwapChain()->Present(source, destination, window, nullptr, 0);
    if (hr == D3DERR_DEVICELOST) {
        markLost();
    } else if (FAILED(hr)) {
        throw Exception_D3DError("Swap chain present failed", hr);
    }
}

// Duplicates are not filtered: a handler added twice is told twice and has to be removed twice.
void Device::addDeviceLostHandler(DeviceLostHandler* handler) {
    m_handlers.append(handler);
}

bool Device::removeDeviceLostHandler(DeviceLostHandler* handler) {
    for (int i = 0; i < m_handlers.size(); ++i) {
        if (m_handlers[i] == handler) {
            // Returning at once avoids going on with an index that the removal has made stale.
            m_handlers.removeAt(i);
            return true;
        }
    }
    return false;
}

void Device::clear(engine::Color color, int mask) {
    // The mask needs no translation because the bits match Direct3D's: 3 clears colour and depth.
    // Other bits are dropped, so a mask of 8 leaves 0 and nothing is cleared.
    const DWORD flags = static_cast<DWORD>(mask) & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (flags == 0) {
        return;
    }
    // With no rectangles given, Direct3D clears the current viewport, so an earlier setViewport
    // limits the area.
    m_device->Clear(0, nullptr, flags, D3DCOLOR_ARGB(color.a, color.r, color.g, color.b), 1.0f, 0);
}

// Call this after binding render target 0, since Direct3D then resets the viewport to the full
// size of the new target.
void Device::setViewport(int x, int y, int width, int height) {
    D3DVIEWPORT9 viewport = {static_cast<DWORD>(x), static_cast<DWORD>(y), static_cast<DWORD>(width),
                             static_cast<DWORD>(height), 0.0f, 1.0f};
    m_device->SetViewport(&viewport);
}

void Device::beginScene() {
    m_device->BeginScene();
}

void Device::endScene() {
    m_device->EndScene();
}

void Device::setVertexDeclaration(VertexDeclaration* declaration) {
    m_device->SetVertexDeclaration(declaration ? declaration->getD3DDeclaration() : nullptr);
}

// Offset and stride are in bytes. Stream 0 is unbound when the device is lost, so it has to be
// bound again after a reset.
void Device::setStreamSource(int stream, VertexBuffer* buffer, int offset, int stride) {
    m_device->SetStreamSource(static_cast<UINT>(stream), buffer ? buffer->getD3DBuffer() : nullptr,
                              static_cast<UINT>(offset), static_cast<UINT>(stride));
}

void Device::setIndices(IndexBuffer* buffer) {
    m_device->SetIndices(buffer ? buffer->getD3DBuffer() : nullptr);
}

void Device::setVertexShader(VertexShader* shader) {
    m_device->SetVertexShader(shader ? shader->getD3DShader() : nullptr);
}

void Device::setPixelShader(PixelShader* shader) {
    m_device->SetPixelShader(shader ? shader->getD3DShader() : nullptr);
}

void Device::setTexture(int sampler, BaseTexture* texture) {
    m_device->SetTexture(static_cast<DWORD>(sampler), texture ? texture->getD3DTexture() : nullptr);
}

// Counts registers, not floats: first 4 with count 4 reads 16 floats and fills c4 to c7.
void Device::setVertexShaderConstants(int first, const float* data, int count) {
    m_device->SetVertexShaderConstantF(static_cast<UINT>(first), data, static_cast<UINT>(count));
}

void Device::setPixelShaderConstants(int first, const float* data, int count) {
    m_device->SetPixelShaderConstantF(static_cast<UINT>(first), data, static_cast<UINT>(count));
}

void Device::setRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    m_device->SetRenderState(state, value);
}

void Device::setSamplerState(int sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    m_device->SetSamplerState(static_cast<DWORD>(sampler), state, value);
}

void Device::setRenderTarget(int index, IDirect3DSurface9* surface) {
    const HRESULT hr = m_device->SetRenderTarget(static_cast<DWORD>(index), surface);
    if (FAILED(hr)) {
        throw Exception_D3DError("SetRenderTarget failed", hr);
    }
}

// The surface is looked up at the time of the call, so a buffer recreated by a reset must be bound
// again. If the surface chosen is null, as with no automatic depth surface, depth is unbound.
void Device::setDepthBuffer(DepthBuffer* depthBuffer) {
    const HRESULT hr =
        m_device->SetDepthStencilSurface(depthBuffer ? depthBuffer->getSurface() : m_defaultDepthStencil);
    if (FAILED(hr)) {
        throw Exception_D3DError("SetDepthStencilSurface failed", hr);
    }
}

// GetBackBuffer adds a reference that the holder drops on return or throw; the binding keeps its
// own. A leaked reference would make a later Reset fail.
void Device::setBackBufferRenderTarget(int index) {
    SurfaceHolder back;
    HRESULT hr = m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back.surface);
    if (FAILED(hr)) {
        // Keeps the holder from releasing whatever a failed call may have left in the pointer.
        back.surface = nullptr;
        throw Exception_D3DError("GetBackBuffer failed", hr);
    }
    setRenderTarget(index, back.surface);
}

void Device::setSwapChainRenderTarget(int index, SwapChain* swapChain) {
    SurfaceHolder back;
    HRESULT hr = swapChain->getD3DSwapChain()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back.surface);
    if (FAILED(hr)) {
        back.surface = nullptr;
        throw Exception_D3DError("SetRenderTarget failed", hr);
    }
    setRenderTarget(index, back.surface);
}

// Level 0 is the full size; level 1 of a 256 by 256 texture is a 128 by 128 target. The result of
// the acquisition is checked in bindAcquiredSurface.
void Device::setTextureRenderTarget(int index, Texture2D* texture, int level) {
    SurfaceHolder target;
    const HRESULT hr = texture->getD3DTexture2D()->GetSurfaceLevel(static_cast<UINT>(level), &target.surface);
    bindAcquiredSurface(index, hr, target.surface);
}

// Faces follow Direct3D's order, from 0 for positive X to 5 for negative Z.
void Device::setCubeFaceRenderTarget(int index, TextureCube* texture, int face, int level) {
    SurfaceHolder target;
    const HRESULT hr = texture->getD3DCubeTexture()->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face),
                                                                       static_cast<UINT>(level), &target.surface);
    bindAcquiredSurface(index, hr, target.surface);
}

// The surface is taken by reference so that nulling it reaches the caller's SurfaceHolder, which
// then has nothing to release after a failed acquisition.
void Device::bindAcquiredSurface(int index, HRESULT acquired, IDirect3DSurface9*& surface) {
    if (FAILED(acquired)) {
        surface = nullptr;
        throw Exception_D3DError("Could not acquire surface", acquired);
    }
    const HRESULT hr = m_device->SetRenderTarget(static_cast<DWORD>(index), surface);
    if (FAILED(hr)) {
        throw Exception_D3DError("Could not set render target", hr);
    }
}

// Right and bottom are exclusive: left 10 and right 20 cover 10 pixels. The rectangle has no
// effect until the scissor test render state is enabled.
void Device::setScissorRect(int left, int top, int right, int bottom) {
    RECT rect = {left, top, right, bottom};
    const HRESULT hr = m_device->SetScissorRect(&rect);
    if (FAILED(hr)) {
        throw Exception_D3DError("SetScissorRect failed", hr);
    }
}

// The count is in primitives, not vertices: 2 triangles read 6 vertices as a list but 4 as a
// strip.
void Device::drawPrimitive(D3DPRIMITIVETYPE type, int startVertex, int primitiveCount) {
    const HRESULT hr =
        m_device->DrawPrimitive(type, static_cast<UINT>(startVertex), static_cast<UINT>(primitiveCount));
    if (FAILED(hr)) {
        throw Exception_D3DError("DrawPrimitive failed", hr);
    }
}

// baseVertex is added to each index read, so with baseVertex 100 an index of 3 fetches vertex 103.
// minIndex and vertexCount describe the range of indices before that addition: 0 and 4 for indices
// 0 to 3.
void Device::drawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount,
                                  int startIndex, int primitiveCount) {
    const HRESULT hr = m_device->DrawIndexedPrimitive(type, baseVertex, static_cast<UINT>(minIndex),
                                                      static_cast<UINT>(vertexCount), static_cast<UINT>(startIndex),
                                                      static_cast<UINT>(primitiveCount));
    if (FAILED(hr)) {
        throw Exception_D3DError("DrawIndexedPrimitive failed", hr);
    }
}

} // namespace d3d
