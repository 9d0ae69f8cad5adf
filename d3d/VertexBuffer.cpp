/*
 * Creates and locks Direct3D 9 vertex buffers and recreates default-pool ones on a device reset,
 * with the same size and flags but without their contents. lock and lockAppend both go through
 * lockRange, which records the pointer that isLocked tests; unlock must follow before the buffer
 * is drawn from.
 */
#include "VertexBuffer.h"

#include "Device.h"
#include "Exception.h"
#include "PoolRegistration.h"

namespace d3d {

VertexBuffer::VertexBuffer(int size, int flags)
    : m_buffer(nullptr), m_size(size), m_flags(flags),
      m_pool(bufferPool(flags)), m_locked(nullptr), m_appendPosition(0),
      m_lockOffset(0), m_lockSize(0) {
    onDeviceReset();
    registerIfDefaultPool(m_pool, this);
}

VertexBuffer::~VertexBuffer() {
    if (m_locked) {
        unlock();
    }
    unregisterIfDefaultPool(m_pool, this);
    onDeviceLost();
}

void VertexBuffer::onDeviceReset() {
    onDeviceLost();
    const DWORD usage = bufferUsage(m_flags);
    const HRESULT hr = Device::getInstance()->getD3DDevice()->CreateVertexBuffer(
        static_cast<UINT>(m_size), usage, 0, m_pool, &m_buffer, nullptr);
    if (FAILED(hr)) {
        m_buffer = nullptr;
        throw Exception_D3DError("CreateVertexBuffer() failed", hr);
    }
}

void VertexBuffer::onDeviceLost() {
    if (m_buffer) {
        m_buffer->Release();
        m_buffer = nullptr;
    }
    m_locked = nullptr;
}

void* VertexBuffer::lockRange(int offset, int size, DWORD flags) {
    void* data = nullptr;
    const HRESULT hr = m_buffer->Lock(static_cast<UINT>(offset), static_cast<UINT>(size), &data, flags);
    if (FAILED(hr)) {
        throw Exception_D3DError("Could not lock vertex buffer", hr);
    }
    m_locked = data;
    return data;
}

void* VertexBuffer::lock(DWORD flags) {
    if (m_flags & FLAG_DYNAMIC) {
        flags |= D3DLOCK_DISCARD;
    }
    m_lockOffset = 0;
    m_lockSize = m_size;
    return lockRange(0, m_size, flags);
}

// NOOVERWRITE promises not to touch bytes handed out earlier, so a range that would pass the end
// needs DISCARD and a restart. With size 100, position 70 and n 30, the range ends at 100 and
// fits; from position 80 it would reach 110, so it starts at 0 and the position becomes 30.
void* VertexBuffer::lockAppend(int n) {
    if (n > m_size) {
        return nullptr;
    }
    DWORD flags = D3DLOCK_NOOVERWRITE;
    if (m_appendPosition + n > m_size) {
        m_appendPosition = 0;
        flags = D3DLOCK_DISCARD;
    }
    m_lockOffset = m_appendPosition;
    m_lockSize = n;
    void* data = lockRange(m_appendPosition, n, flags);
    m_appendPosition += n;
    return data;
}

// Offset and size return to 0 here, so a caller that draws the appended bytes must read
// getLockOffset before unlocking.
void VertexBuffer::unlock() {
    m_buffer->Unlock();
    m_locked = nullptr;
    m_lockOffset = 0;
    m_lockSize = 0;
}

} // namespace d3d
