/*
 * Builds the message texts of the Direct3D errors and turns result codes into readable names.
 */
#include "Exception.h"

#include <windows.h>
#include <d3d9.h>
#include <dxerr9.h>

namespace d3d {

Exception_Direct3DNotFound::Exception_Direct3DNotFound() {
    setMessage("Direct3D DLL not found");
}

Exception_Direct3DInvalid::Exception_Direct3DInvalid() {
    setMessage("Direct3D DLL is invalid");
}

Exception_Direct3DCreateFailed::Exception_Direct3DCreateFailed() {
    setMessage("Direct3D initialization failed");
}

Exception_D3DError::Exception_D3DError(const char* operation, long result) {
    setMessage("D3DError - %s: %s", operation, resultName(result));
}

const char* resultName(long result) {
    const char* name = DXGetErrorString9A(static_cast<HRESULT>(result));
    // The library answers "Unknown" for codes it cannot name, and the number says more than that.
    if (name && lstrcmpA(name, "Unknown") != 0) {
        return name;
    }
    // Shared by all calls, so the next unnamed code overwrites the text. The longest result takes
    // 11 of the 16 bytes.
    static char hex[16];
    wsprintfA(hex, "0x%08lX", static_cast<unsigned long>(result));
    return hex;
}

} // namespace d3d
