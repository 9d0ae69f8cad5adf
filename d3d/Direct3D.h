#pragma once

#include "core/src/Array.h"
#include "engine/Renderer.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// The Direct3D 9 object, loaded from "D3D9.DLL" at run time. Exactly one exists at a
// time; getInstance returns it.
class Direct3D {
public:
    // Loads the library and creates the Direct3D object; throws Exception_Direct3DNotFound,
    // Exception_Direct3DInvalid or Exception_Direct3DCreateFailed.
    Direct3D();
    // Takes over one reference of an existing Direct3D object (no library is loaded), so
    // that a stand-in of the interface can drive the layer.
    explicit Direct3D(IDirect3D9* d3d);
    // Releases the Direct3D object, frees the library and clears the current pointer.
    virtual ~Direct3D();

    // Appends each distinct X8R8G8B8 resolution of adapter 0 once and sorts the array by
    // width, then height.
    virtual void enumerateDisplayModes(core::Array<engine::Resolution>& out);

    // Returns the IDirect3D9 object.
    IDirect3D9* getD3D() const { return m_d3d; }
    // Returns the current Direct3D object, or null.
    static Direct3D* getInstance();

private:
    Direct3D(const Direct3D&) = delete;
    Direct3D& operator=(const Direct3D&) = delete;
    void release();

    HMODULE m_library;
    IDirect3D9* m_d3d;
};

} // namespace d3d
