#pragma once

#include "Device.h"

namespace d3d {

// Registers a resource with the current device when it lives in the default pool.
inline void registerIfDefaultPool(D3DPOOL pool, DeviceLostHandler* handler) {
    if (pool == D3DPOOL_DEFAULT) {
        Device::getInstance()->addDeviceLostHandler(handler);
    }
}

// Unregisters a resource that registerIfDefaultPool registered.
inline void unregisterIfDefaultPool(D3DPOOL pool, DeviceLostHandler* handler) {
    if (pool == D3DPOOL_DEFAULT) {
        Device::getInstance()->removeDeviceLostHandler(handler);
    }
}

// Returns the pool of a vertex or index buffer: dynamic ones are default-pool.
inline D3DPOOL bufferPool(int flags) {
    return (flags & 1) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
}

// Returns the usage of a buffer with flag bit 0 dynamic, bit 1 point sprites and bit 2
// readable (not write-only, so that locking it read-only is allowed).
inline DWORD bufferUsage(int flags) {
    return ((flags & 4) ? 0 : D3DUSAGE_WRITEONLY) | ((flags & 1) ? D3DUSAGE_DYNAMIC : 0) |
           ((flags & 2) ? D3DUSAGE_POINTS : 0);
}

} // namespace d3d
