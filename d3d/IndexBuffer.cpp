/*
 * Ties one Direct3D index buffer to the life of the device: it is created on construction,
 * released when the device is lost and created again on reset. Direct3D requires this of
 * default-pool resources, so just those register for the callbacks. A recreated buffer doesn't
 * hold the old indices, so they must be written again.
 */
#include "IndexBuffer.h"

#include "Device.h"
#include "Exception.h"
#include "PoolRegistration.h"

namespace d3d {

IndexBuffer::IndexBuffer(int count, int flags, bool is32Bit)
    : m_buffer(nullptr), m_count(count), m_flags(flags), m_is32Bit(is32Bit), m_indexSize(is32Bit ? 4 : 2),
      m_pool(bufferPool(flags)), m_locked(nullptr) {
    // Creation comes before registration: if it throws, the destructor won't run, and a registered
    // pointer would be left dangling.
    onDeviceReset();
    registerIfDefaultPool(m_pool, this);
}

IndexBuffer::~IndexBuffer() {
    if (m_locked) {
        unlock();
    }
    unregisterIfDefaultPool(m_pool, this);
    onDeviceLost();
}

void IndexBuffer::onDeviceReset() {
    // Dropping any existing buffer first keeps a repeated reset from leaking it.
    onDeviceLost();
    const DWORD usage = bufferUsage(m_flags);
    const HRESULT hr = Device::getInstance()->getD3DDevice()->CreateIndexBuffer(
        static_cast<UINT>(m_count * m_indexSize), usage, m_is32Bit ? D3DFMT_INDEX32 : D3DFMT_INDEX16, m_pool,
        &m_buffer, nullptr);
    if (FAILED(hr)) {
        m_buffer = nullptr;
        throw Exception_D3DError("Could not create index buffer", hr);
    }
}

void IndexBuffer::onDeviceLost() {
    if (m_buffer) {
        m_buffer->Release();
        m_buffer = nullptr;
    }
    m_locked = nullptr;
}

void* IndexBuffer::lock(DWORD flags) {
    if (m_flags & FLAG_DYNAMIC) {
        flags |= D3DLOCK_DISCARD;
    }
    void* data = nullptr;
    const HRESULT hr = m_buffer->Lock(0, static_cast<UINT>(m_count * m_indexSize), &data, flags);
    if (FAILED(hr)) {
        throw Exception_D3DError("Could not lock index buffer", hr);
    }
    m_locked = data;
    return data;
}

void IndexBuffer::unlock() {
    m_buffer->Unlock();
    m_locked = nullptr;
}

} // namespace d3d
