#pragma once

namespace d3d {

// A resource in Direct3D's default pool, which a device reset destroys: it registers
// with the current device while it exists and is told around each reset.
class DeviceLostHandler {
public:
    // Recreates the Direct3D object after a reset, from the parameters it was made with.
    virtual void onDeviceReset() = 0;
    // Releases the Direct3D object before a reset.
    virtual void onDeviceLost() = 0;
    virtual ~DeviceLostHandler() {}
};

} // namespace d3d
