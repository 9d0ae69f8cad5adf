/*
 * Turns a D3DX-style compile request into one vkd3d-shader call and hands the results back in D3DX
 * buffers. The defines and the include handler go into a preprocess structure, linked behind the
 * HLSL source structure, which is linked behind the compile info. The bytecode the library returns
 * is copied first, and the constant table is then read from that copy. Failures come back as
 * HRESULTs, with no bytecode or constant table handed out.
 */
#include "HlslCompiler.h"

#include <vkd3d_shader.h>

#include <cstring>
#include <vector>

namespace d3d {

namespace {

// Opens an include through the caller's handler, as D3DX would.
int openInclude(const char* fileName, bool local, const char* parentData, void* context,
                struct vkd3d_shader_code* out) {
    ID3DXInclude* include = static_cast<ID3DXInclude*>(context);
    const void* data = nullptr;
    UINT bytes = 0;
    if (FAILED(include->Open(local ? D3DXINC_LOCAL : D3DXINC_SYSTEM, fileName, parentData, &data, &bytes))) {
        return VKD3D_ERROR;
    }
    // The memory stays the handler's: vkd3d-shader borrows it and gives the same pointer back to
    // closeInclude, which passes it to Close.
    out->code = data;
    out->size = bytes;
    return VKD3D_OK;
}

void closeInclude(const struct vkd3d_shader_code* code, void* context) {
    static_cast<ID3DXInclude*>(context)->Close(code->code);
}

// Copies bytes into a new D3DX buffer; null when none can be made.
ID3DXBuffer* makeBuffer(const void* data, size_t size) {
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(size), &buffer))) {
        return nullptr;
    }
    memcpy(buffer->GetBufferPointer(), data, size);
    return buffer;
}

} // namespace

HRESULT compileHlsl(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                    const char* entryPoint, const char* profile, DWORD flags, ID3DXBuffer** code,
                    ID3DXBuffer** messages, ID3DXConstantTable** constantTable, const char* sourceName) {
    // Each output is optional and is cleared before anything can fail, so after an early return a
    // caller can test or release it without having set it first.
    if (code) {
        *code = nullptr;
    }
    if (messages) {
        *messages = nullptr;
    }
    if (constantTable) {
        *constantTable = nullptr;
    }

    std::vector<vkd3d_shader_macro> macros;
    // The list ends at the first null Name, and a null list gives no macros. A null Definition
    // becomes empty text. The strings are borrowed, so they must outlive the compile.
    for (const D3DXMACRO* d = defines; d && d->Name; ++d) {
        macros.push_back(vkd3d_shader_macro{d->Name, d->Definition ? d->Definition : ""});
    }

    vkd3d_shader_preprocess_info preprocess = {};
    preprocess.type = VKD3D_SHADER_STRUCTURE_TYPE_PREPROCESS_INFO;
    // This keeps a pointer into the vector, so nothing may be added to macros from here on.
    preprocess.macros = macros.empty() ? nullptr : macros.data();
    preprocess.macro_count = static_cast<unsigned int>(macros.size());
    if (include) {
        preprocess.pfn_open_include = openInclude;
        preprocess.pfn_close_include = closeInclude;
        preprocess.include_context = include;
    }

    vkd3d_shader_hlsl_source_info hlsl = {};
    hlsl.type = VKD3D_SHADER_STRUCTURE_TYPE_HLSL_SOURCE_INFO;
    hlsl.next = &preprocess;
    hlsl.entry_point = entryPoint;
    hlsl.profile = profile;

    // Two slots are enough: the API version, then at most one packing order. If both packing flags
    // are set, row-major wins; with neither, no order is passed.
    vkd3d_shader_compile_option options[2];
    unsigned int optionCount = 0;
    options[optionCount++] = {VKD3D_SHADER_COMPILE_OPTION_API_VERSION, VKD3D_SHADER_API_VERSION_1_14};
    if (flags & D3DXSHADER_PACKMATRIX_ROWMAJOR) {
        options[optionCount++] = {VKD3D_SHADER_COMPILE_OPTION_PACK_MATRIX_ORDER,
                                  VKD3D_SHADER_COMPILE_OPTION_PACK_MATRIX_ROW_MAJOR};
    } else if (flags & D3DXSHADER_PACKMATRIX_COLUMNMAJOR) {
        options[optionCount++] = {VKD3D_SHADER_COMPILE_OPTION_PACK_MATRIX_ORDER,
                                  VKD3D_SHADER_COMPILE_OPTION_PACK_MATRIX_COLUMN_MAJOR};
    }

    vkd3d_shader_compile_info info = {};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &hlsl;
    info.source.code = source;
    info.source.size = length;
    info.source_type = VKD3D_SHADER_SOURCE_HLSL;
    info.target_type = VKD3D_SHADER_TARGET_D3D_BYTECODE;
    info.options = options;
    info.option_count = optionCount;
    info.log_level = VKD3D_SHADER_LOG_WARNING;
    info.source_name = sourceName ? sourceName : "memory";

    vkd3d_shader_code output = {};
    char* text = nullptr;
    const int result = vkd3d_shader_compile(&info, &output, &text);
    // The copy includes the terminating NUL, so the buffer reads as a C string: a message of 12
    // characters takes 13 bytes. Empty text makes no buffer, which lets a caller take a non-null
    // one as a real message.
    if (text && *text && messages) {
        *messages = makeBuffer(text, strlen(text) + 1);
    }
    vkd3d_shader_free_messages(text);
    if (result < 0) {
        return result == VKD3D_ERROR_OUT_OF_MEMORY ? E_OUTOFMEMORY : static_cast<HRESULT>(D3DXERR_INVALIDDATA);
    }

    HRESULT hr = D3D_OK;
    // The library's output must go back to the library, so callers get a copy they can Release.
    // The original is freed before the copy is checked, which covers both outcomes.
    ID3DXBuffer* bytecode = makeBuffer(output.code, output.size);
    vkd3d_shader_free_shader_code(&output);
    if (!bytecode) {
        return E_OUTOFMEMORY;
    }
    // A table that can't be read fails the whole compile: the bytecode is released while *code is
    // still null, so no caller gets half a result.
    if (constantTable) {
        hr = D3DXGetShaderConstantTable(static_cast<const DWORD*>(bytecode->GetBufferPointer()), constantTable);
        if (FAILED(hr)) {
            *constantTable = nullptr;
            bytecode->Release();
            return hr;
        }
    }
    if (code) {
        *code = bytecode;
    } else {
        bytecode->Release();
    }
    return D3D_OK;
}

} // namespace d3d
