#pragma once

#include "DeviceLostHandler.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// A vertex buffer: dynamic ones live in the default pool (recreated after a reset, to
// be refilled by their users) and serve as a ring through lockAppend; static ones are
// managed. Buffers are write-only unless made FLAG_READABLE.
class VertexBuffer : public DeviceLostHandler {
public:
    enum { FLAG_DYNAMIC = 1, FLAG_POINTS = 2, FLAG_READABLE = 4 };

    // Creates a buffer of size bytes; throws Exception_D3DError.
    VertexBuffer(int size, int flags);
    void onDeviceReset() override;
    void onDeviceLost() override;
    // Unlocks, unregisters (dynamic) and releases the buffer.
    ~VertexBuffer() override;

    // Locks the whole buffer (discarding a dynamic one's contents); throws Exception_D3DError.
    void* lock(DWORD flags);
    // Locks the next n bytes of the ring without waiting on data being drawn, or restarts
    // at 0 discarding the contents when they do not fit; null when n exceeds the size.
    void* lockAppend(int n);
    void unlock();
    bool isLocked() const { return m_locked != nullptr; }
    // Returns the byte offset of the open or last lock.
    int getLockOffset() const { return m_lockOffset; }
    int getLockSize() const { return m_lockSize; }
    int getSize() const { return m_size; }
    D3DPOOL getPool() const { return m_pool; }
    IDirect3DVertexBuffer9* getD3DBuffer() const { return m_buffer; }

private:
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    void* lockRange(int offset, int size, DWORD flags);

    IDirect3DVertexBuffer9* m_buffer;
    int m_size;
    int m_flags;
    D3DPOOL m_pool;
    void* m_locked;
    int m_appendPosition;
    int m_lockOffset;
    int m_lockSize;
};

} // namespace d3d
