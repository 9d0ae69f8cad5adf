#pragma once

#include "DeviceLostHandler.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// An index buffer of 16- or 32-bit indices; dynamic ones live in the default pool.
class IndexBuffer : public DeviceLostHandler {
public:
    enum { FLAG_DYNAMIC = 1, FLAG_POINTS = 2 };

    // Creates a write-only buffer of count indices; throws Exception_D3DError.
    IndexBuffer(int count, int flags, bool is32Bit);
    void onDeviceReset() override;
    void onDeviceLost() override;
    ~IndexBuffer() override;

    // Locks every index (discarding a dynamic one's contents); throws Exception_D3DError.
    void* lock(DWORD flags);
    void unlock();
    bool is32Bit() const { return m_is32Bit; }
    bool isLocked() const { return m_locked != nullptr; }
    void* getLockedData() const { return m_locked; }
    int getCount() const { return m_count; }
    D3DPOOL getPool() const { return m_pool; }
    IDirect3DIndexBuffer9* getD3DBuffer() const { return m_buffer; }

private:
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;

    IDirect3DIndexBuffer9* m_buffer;
    int m_count;
    int m_flags;
    bool m_is32Bit;
    int m_indexSize;
    D3DPOOL m_pool;
    void* m_locked;
};

} // namespace d3d
