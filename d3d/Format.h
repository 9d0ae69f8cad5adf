#pragma once

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// Returns the first format of the zero-terminated list that adapter 0 can render to as
// a texture of the given usage; throws core::Exception naming every listed format when
// none can.
D3DFORMAT chooseRenderTargetFormat(const D3DFORMAT* formats, DWORD usage);

// Returns a format's Direct3D identifier ("D3DFMT_DXT5"), or "<unknown d3d format>".
const char* getFormatName(int format);

} // namespace d3d
