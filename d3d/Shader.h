#pragma once

#include "core/src/Array.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/String.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9shader.h>

// Resolves the names of HLSL include directives through the virtual file system: first
// against the folder (when not empty), then under "shaders/d3d9/". A file that no file
// system has fails the include, as does one nested deeper than MAX_DEPTH (which ends an
// include cycle); the first failure's text is kept for the compile to throw, and every
// include after it fails at once.
class IncludeHandler : public ID3DXInclude {
public:
    // The deepest nesting of includes taken, far beyond any real shader's.
    static const int MAX_DEPTH = 64;

    explicit IncludeHandler(const char* folder);
    // Returns the whole file; the include type and parent data play no part.
    STDMETHOD(Open)(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                    UINT* bytes) override;
    // Frees the data Open returned.
    STDMETHOD(Close)(const void* data) override;

    // Returns the error text of the first include that failed, or "".
    const core::String& getError() const { return m_error; }

private:
    core::String m_folder;
    core::String m_error;
    int m_depth;  // the includes open now
};

namespace d3d {

class Device;

// One preprocessor define.
struct ShaderMacro {
    core::String name;
    core::String value;
};

// The defines a shader is compiled with, in order; the order names the cache file.
class ShaderMacros {
public:
    ShaderMacros() {}
    ShaderMacros(const ShaderMacros& other);
    ShaderMacros& operator=(const ShaderMacros& other);

    // Appends the define {name, "1"}.
    void addDefine(const char* name);
    // Returns the defines as D3DX takes them, ending with a null pair (null when empty).
    const D3DXMACRO* getD3DXMacros() const { return m_d3dxMacros.isEmpty() ? nullptr : m_d3dxMacros.data(); }
    const core::Array<ShaderMacro>& getMacros() const { return m_macros; }

private:
    void rebuild();

    core::Array<ShaderMacro> m_macros;
    core::Array<D3DXMACRO> m_d3dxMacros;
};

// One top-level constant of a compiled shader, with its place in the table's register file.
struct ShaderConstant {
    enum {
        TYPE_OTHER = -1,
        TYPE_FLOAT,
        TYPE_FLOAT2,
        TYPE_FLOAT3,
        TYPE_FLOAT4,
        TYPE_FLOAT3X3,
        TYPE_FLOAT3X4,
        TYPE_FLOAT4X4,
        TYPE_SAMPLER,
    };
    enum { MATRIX_NONE = -1, MATRIX_VIEW, MATRIX_WORLD, MATRIX_PROJECTION };

    core::String name;
    int type;
    int namedMatrix;
    int registerIndex;
    int registerCount;
    int elements;
    // The first register in the table's register file (4 floats a register); null for
    // samplers and for constants outside the float4 registers (bool, int).
    float* data;

    // Writes column i of the engine matrix into register i, for the constant's registers (at most 4).
    void setMatrix(const core::Mat4& m);
    // Writes the matrices one after another, each as three registers holding its columns,
    // for the constant's whole register count.
    void setMat4x3Array(const core::Mat4x3* matrices, int count);
};

// The shadow register file of one compiled shader: constants are set by name through
// their data and uploaded together by commit.
class ConstantTable {
public:
    enum { VERTEX_SHADER, PIXEL_SHADER };

    // Reads every top-level constant of the table; throws Exception_D3DError.
    ConstantTable(ID3DXConstantTable* table, int shaderKind);
    ~ConstantTable();

    // Returns the constant of that exact name, or null.
    ShaderConstant* findConstant(const char* name);
    // Uploads registers 0 to registerCount - 1 to the current device (nothing when 0).
    void commit();

    int getShaderKind() const { return m_shaderKind; }
    const core::Array<ShaderConstant>& getConstants() const { return m_constants; }
    int getRegisterCount() const { return m_registerCount; }
    const float* getRegisters() const { return m_registers; }
    ShaderConstant* getViewMatrix() const { return m_viewMatrix; }
    ShaderConstant* getWorldMatrix() const { return m_worldMatrix; }
    ShaderConstant* getProjectionMatrix() const { return m_projectionMatrix; }

private:
    ConstantTable(const ConstantTable&) = delete;
    ConstantTable& operator=(const ConstantTable&) = delete;

    int m_shaderKind;
    core::Array<ShaderConstant> m_constants;
    ShaderConstant* m_viewMatrix;
    ShaderConstant* m_worldMatrix;
    ShaderConstant* m_projectionMatrix;
    float* m_registers;
    int m_registerCount;
};

// Returns the ShaderConstant type of a constant description.
int constantTypeOf(const D3DXCONSTANT_DESC& desc);

// Compiles a shader file through the compiled-shader cache ("<base>_<entry><defines>.d3d9_shader"
// beside the source); throws core::Exception with the compiler's messages on a compile error.
void compileShaderFile(const char* fileName, const char* entryPoint, const char* profile, DWORD flags,
                       const ShaderMacros* macros, const char* includeFolder, ID3DXBuffer** code,
                       ID3DXConstantTable** constantTable);
// Compiles HLSL text without any cache.
void compileShaderText(const char* text, const char* entryPoint, const char* profile, DWORD flags,
                       const ShaderMacros* macros, const char* includeFolder, ID3DXBuffer** code,
                       ID3DXConstantTable** constantTable);
// Returns the name of the cache file of a source, entry point and defines.
core::String shaderCacheName(const char* fileName, const char* entryPoint, const ShaderMacros* macros);

// Reads a whole file through the virtual file system into a new buffer of size + 1 bytes
// (NUL after the data), which the caller frees with delete[].
char* readWholeFile(const char* name, int& size);

// A vertex shader compiled for the current device's best profile, with its constants.
class VertexShader {
public:
    // Compiles a file (fromFile) or HLSL text; throws on compile or creation errors.
    VertexShader(const char* source, const char* entryPoint, const ShaderMacros* macros, bool fromFile,
                 const char* includeFolder);
    ~VertexShader();
    IDirect3DVertexShader9* getD3DShader() const { return m_shader; }
    ConstantTable* getConstantTable() const { return m_constants; }

private:
    VertexShader(const VertexShader&) = delete;
    VertexShader& operator=(const VertexShader&) = delete;

    IDirect3DVertexShader9* m_shader;
    ConstantTable* m_constants;
};

// A pixel shader compiled for the current device's best profile, with its constants.
class PixelShader {
public:
    PixelShader(const char* source, const char* entryPoint, const ShaderMacros* macros, bool fromFile,
                const char* includeFolder);
    ~PixelShader();
    IDirect3DPixelShader9* getD3DShader() const { return m_shader; }
    ConstantTable* getConstantTable() const { return m_constants; }

private:
    PixelShader(const PixelShader&) = delete;
    PixelShader& operator=(const PixelShader&) = delete;

    IDirect3DPixelShader9* m_shader;
    ConstantTable* m_constants;
};

} // namespace d3d
