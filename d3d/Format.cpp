/*
 * Gives Direct3D formats readable names and picks the first format from a list that the adapter
 * supports for textures of a given usage. The name table also serves the selection: when no
 * candidate fits, the exception lists them by name.
 */
#include "Format.h"

#include "Direct3D.h"

#include "core/src/Exception.h"
#include "core/src/String.h"

namespace d3d {

namespace {

struct FormatName {
    int format;
    const char* name;
};

// Takes value and text from the same identifier, so the two cannot disagree.
#define FORMAT_NAME(f) {f, #f}
const FormatName FORMAT_NAMES[] = {
    FORMAT_NAME(D3DFMT_UNKNOWN),
    FORMAT_NAME(D3DFMT_R8G8B8),
    FORMAT_NAME(D3DFMT_A8R8G8B8),
    FORMAT_NAME(D3DFMT_X8R8G8B8),
    FORMAT_NAME(D3DFMT_R5G6B5),
    FORMAT_NAME(D3DFMT_X1R5G5B5),
    FORMAT_NAME(D3DFMT_A1R5G5B5),
    FORMAT_NAME(D3DFMT_A4R4G4B4),
    FORMAT_NAME(D3DFMT_R3G3B2),
    FORMAT_NAME(D3DFMT_A8),
    FORMAT_NAME(D3DFMT_A8R3G3B2),
    FORMAT_NAME(D3DFMT_X4R4G4B4),
    FORMAT_NAME(D3DFMT_A2B10G10R10),
    FORMAT_NAME(D3DFMT_A8B8G8R8),
    FORMAT_NAME(D3DFMT_X8B8G8R8),
    FORMAT_NAME(D3DFMT_G16R16),
    FORMAT_NAME(D3DFMT_A2R10G10B10),
    FORMAT_NAME(D3DFMT_A16B16G16R16),
    FORMAT_NAME(D3DFMT_A8P8),
    FORMAT_NAME(D3DFMT_P8),
    FORMAT_NAME(D3DFMT_L8),
    FORMAT_NAME(D3DFMT_A8L8),
    FORMAT_NAME(D3DFMT_A4L4),
    FORMAT_NAME(D3DFMT_V8U8),
    FORMAT_NAME(D3DFMT_L6V5U5),
    FORMAT_NAME(D3DFMT_X8L8V8U8),
    FORMAT_NAME(D3DFMT_Q8W8V8U8),
    FORMAT_NAME(D3DFMT_V16U16),
    FORMAT_NAME(D3DFMT_A2W10V10U10),
    FORMAT_NAME(D3DFMT_UYVY),
    FORMAT_NAME(D3DFMT_R8G8_B8G8),
    FORMAT_NAME(D3DFMT_YUY2),
    FORMAT_NAME(D3DFMT_G8R8_G8B8),
    FORMAT_NAME(D3DFMT_DXT1),
    FORMAT_NAME(D3DFMT_DXT2),
    FORMAT_NAME(D3DFMT_DXT3),
    FORMAT_NAME(D3DFMT_DXT4),
    FORMAT_NAME(D3DFMT_DXT5),
    FORMAT_NAME(D3DFMT_D16_LOCKABLE),
    FORMAT_NAME(D3DFMT_D32),
    FORMAT_NAME(D3DFMT_D15S1),
    FORMAT_NAME(D3DFMT_D24S8),
    FORMAT_NAME(D3DFMT_D24X8),
    FORMAT_NAME(D3DFMT_D24X4S4),
    FORMAT_NAME(D3DFMT_D16),
    FORMAT_NAME(D3DFMT_D32F_LOCKABLE),
    FORMAT_NAME(D3DFMT_D24FS8),
    FORMAT_NAME(D3DFMT_D32_LOCKABLE),
    FORMAT_NAME(D3DFMT_S8_LOCKABLE),
    FORMAT_NAME(D3DFMT_L16),
    FORMAT_NAME(D3DFMT_VERTEXDATA),
    FORMAT_NAME(D3DFMT_INDEX16),
    FORMAT_NAME(D3DFMT_INDEX32),
    FORMAT_NAME(D3DFMT_Q16W16V16U16),
    FORMAT_NAME(D3DFMT_MULTI2_ARGB8),
    FORMAT_NAME(D3DFMT_R16F),
    FORMAT_NAME(D3DFMT_G16R16F),
    FORMAT_NAME(D3DFMT_A16B16G16R16F),
    FORMAT_NAME(D3DFMT_R32F),
    FORMAT_NAME(D3DFMT_G32R32F),
    FORMAT_NAME(D3DFMT_A32B32G32R32F),
    FORMAT_NAME(D3DFMT_CxV8U8),
    FORMAT_NAME(D3DFMT_A1),
    FORMAT_NAME(D3DFMT_A2B10G10R10_XR_BIAS),
    FORMAT_NAME(D3DFMT_BINARYBUFFER),
};
#undef FORMAT_NAME

} // namespace

// Searches the table from the start and returns a string constant, which the caller must not free.
// A value without an entry gets the placeholder, so the result is not null.
const char* getFormatName(int format) {
    for (const FormatName& entry : FORMAT_NAMES) {
        if (entry.format == format) {
            return entry.name;
        }
    }
    return "<unknown d3d format>";
}

// The list is in order of preference and must end with D3DFMT_UNKNOWN, which stops the loop. A
// Direct3D object must be current, since getInstance is used without a null test.
D3DFORMAT chooseRenderTargetFormat(const D3DFORMAT* formats, DWORD usage) {
    IDirect3D9* d3d = Direct3D::getInstance()->getD3D();
    int count = 0;
    for (; formats[count] != D3DFMT_UNKNOWN; ++count) {
        // Asks whether a texture of this format and usage works on the hardware device with an
        // X8R8G8B8 display mode.
        if (d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, formats[count]) ==
            D3D_OK) {
            return formats[count];
        }
    }
    // Reached when each candidate was refused; count is then the number of entries before the
    // terminator.
    core::String names;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // The last separator differs: three candidates read "D3DFMT_R16F, D3DFMT_R32F or
            // D3DFMT_A8R8G8B8", and two are joined by " or " alone.
            names.append(i == count - 1 ? " or " : ", ");
        }
        names.append(getFormatName(formats[i]));
    }
    throw core::Exception("No suitable render target format was found (%s required)", names.c_str());
}

} // namespace d3d
