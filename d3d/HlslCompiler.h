#pragma once

#include <windows.h>
#include <d3dx9shader.h>

namespace d3d {

// Compiles HLSL source to Direct3D 9 bytecode inside the process, with the arguments and
// results of D3DXCompileShader: the code (with its constant-table comment, so that
// D3DXGetShaderConstantTable reads it), the compiler's messages (warnings also on
// success) and the constant table. Of the flags only the matrix packing is used.
// Messages name the source by sourceName ("memory" when null). Returns D3D_OK,
// D3DXERR_INVALIDDATA for a compile error, or another failure code.
HRESULT compileHlsl(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                    const char* entryPoint, const char* profile, DWORD flags, ID3DXBuffer** code,
                    ID3DXBuffer** messages, ID3DXConstantTable** constantTable, const char* sourceName = nullptr);

} // namespace d3d
