/*
 * Loads the Direct3D 9 library at run time, creates its root object and lists the display
 * resolutions of adapter 0. Loading by hand turns a missing library into an exception instead of a
 * program that cannot start. The object becomes current as construction begins, and release undoes
 * each stage that was reached.
 */
#include "Direct3D.h"

#include "Exception.h"

#include <algorithm>

namespace d3d {

namespace {

Direct3D* current = nullptr;

// The calling convention must match that of the exported function, or the call would corrupt the
// stack on 32-bit Windows.
typedef IDirect3D9*(WINAPI* CreateFunction)(UINT);

} // namespace

Direct3D::Direct3D() : m_library(nullptr), m_d3d(nullptr) {
    current = this;
    try {
        m_library = LoadLibraryA("D3D9.DLL");
        if (!m_library) {
            throw Exception_Direct3DNotFound();
        }
        CreateFunction create = reinterpret_cast<CreateFunction>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "Direct3DCreate9")));
        if (!create) {
            throw Exception_Direct3DInvalid();
        }
        m_d3d = create(D3D_SDK_VERSION);
        if (!m_d3d) {
            throw Exception_Direct3DCreateFailed();
        }
    } catch (...) {
        // A half-made object must not stay reachable as the current one.
        release();
        throw;
    }
}

Direct3D::Direct3D(IDirect3D9* d3d) : m_library(nullptr), m_d3d(d3d) {
    current = this;
}

Direct3D::~Direct3D() {
    release();
}

// The object goes before the library, because its code lives in that library.
void Direct3D::release() {
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
    if (m_library) {
        FreeLibrary(m_library);
        m_library = nullptr;
    }
    if (current == this) {
        current = nullptr;
    }
}

Direct3D* Direct3D::getInstance() {
    return current;
}

// Modes that differ only in refresh rate give one entry. Entries already in the array count as
// duplicates too and are sorted along with the new ones, so 1280x720 comes before 1280x1024.
void Direct3D::enumerateDisplayModes(core::Array<engine::Resolution>& out) {
    const UINT count = m_d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode;
        if (FAILED(m_d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode))) {
            continue;
        }
        const int width = static_cast<int>(mode.Width);
        const int height = static_cast<int>(mode.Height);
        bool present = false;
        for (const engine::Resolution& r : out) {
            if (r.width == width && r.height == height) {
                present = true;
                break;
            }
        }
        if (!present) {
            out.append(engine::Resolution{width, height});
        }
    }
    std::sort(out.begin(), out.end(), [](const engine::Resolution& a, const engine::Resolution& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
}

} // namespace d3d
