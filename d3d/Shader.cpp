/*
 * Builds Direct3D 9 shaders from HLSL files or text and keeps a system-memory copy of their float
 * registers. A shader's constructor goes through buildShader, which gets bytecode from the cache
 * or the compiler, creates the device object and makes a ConstantTable from the reflected
 * constants. Values written through ShaderConstant::data reach the device at the next commit().
 * Errors travel as exceptions, except across the compiler's include callbacks, where
 * IncludeHandler stores the text for compileSource to throw.
 */
#include "Shader.h"

#include "Device.h"
#include "Exception.h"
#include "HlslCompiler.h"

#include "core/src/DebugPrint.h"
#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"

#include <cstring>

// ---- Include handler ---------------------------------------------------------------

IncludeHandler::IncludeHandler(const char* folder) : m_folder(folder ? folder : ""), m_depth(0) {}

HRESULT IncludeHandler::Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) {
    *data = nullptr;
    *bytes = 0;
    // The compile fails with the first failure anyway. Going on would only cost time, and
    // a file that includes itself twice, refused at the limit alone, would be opened
    // 2^MAX_DEPTH times.
    if (!m_error.isEmpty()) {
        return E_FAIL;
    }
    // With folder "fx" and file "a.h" this tries "fx/a.h", then "shaders/d3d9/a.h". The fallback
    // isn't tested for existence here; if it is missing too, the read below fails.
    core::String candidate = m_folder.isEmpty() ? core::String(fileName)
                                                : core::String::format("%s/%s", m_folder.c_str(), fileName);
    if (!core::fileExists(candidate.c_str())) {
        candidate = core::String::format("shaders/d3d9/%s", fileName);
    }
    // m_depth counts the includes already open, so 64 may be open at once and the 65th is refused.
    if (m_depth >= MAX_DEPTH) {
        m_error = core::String::format("Includes nested deeper than %d files at %s", MAX_DEPTH, candidate.c_str());
        return E_FAIL;
    }
    // The compiler is C code: no exception may cross it, so a failure is kept and
    // thrown once the compile has returned.
    try {
        int size = 0;
        *data = d3d::readWholeFile(candidate.c_str(), size);
        *bytes = static_cast<UINT>(size);
    } catch (const core::Exception&) {
        m_error = core::Exception::getMessage();
        return E_FAIL;
    }
    // Counted after a successful read, because the compiler closes just the includes that opened.
    // Counting failures would leave the depth too high.
    ++m_depth;
    return S_OK;
}

// Undoes one successful Open: the cast gives delete[] the char array type that readWholeFile
// allocated, and the depth drops for the next sibling include.
HRESULT IncludeHandler::Close(const void* data) {
    delete[] static_cast<const char*>(data);
    --m_depth;
    return S_OK;
}

namespace d3d {

namespace {

// Releases a COM object at the end of a scope unless it was handed on.
template <typename T> class Held {
public:
    Held() : object(nullptr) {}
    ~Held() {
        if (object) {
            object->Release();
        }
    }
    // Gives the caller the reference without changing its count; the destructor then finds null
    // and does nothing.
    T* release() {
        T* t = object;
        object = nullptr;
        return t;
    }
    // Public so that its address can serve as an out parameter. It should be null at that point,
    // since overwriting a held pointer would lose its reference.
    T* object;

private:
    // A copy would release the same reference twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Owns a buffer of readWholeFile.
class FileText {
public:
    FileText() : data(nullptr), size(0) {}
    ~FileText() { delete[] data; }
    // Meant for one call per object, as a second would overwrite the first buffer without freeing
    // it. If the read throws, data stays null, which compileShaderFile also uses as its sign that
    // nothing has been read.
    void read(const char* name) { data = readWholeFile(name, size); }
    char* data;
    int size;
};

// A stand-in date for a source without one (inside the data archive): a cache file made
// from it carries a stamp of the source's bytes, so that a changed source is noticed.
// The stamp is a whole second between 1980 and 2014, which every host file system keeps.
core::FileTime contentStamp(const char* data, int size) {
    // This is the 64-bit FNV-1a hash: exclusive-or, then multiply, with unsigned overflow
    // wrapping. The cast to unsigned char gives bytes above 127 the same value whether or not char
    // is signed. Changing the hash would make existing caches of undated sources stale.
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < size; ++i) {
        h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    }
    const core::FileTime JAN_1980 = 119600064000000000ull;
    // File times count units of 100 ns, so 10000000 make a second. A remainder of 5 gives JAN_1980
    // + 50000000, five seconds into 1980. The remainder stays below 2^30 seconds, about 34 years,
    // so two different sources share a stamp about once in a billion pairs.
    return JAN_1980 + (h % (1ull << 30)) * 10000000ull;
}

void compileSource(const char* text, int length, const char* sourceName, const char* entryPoint,
                   const char* profile, DWORD flags, const ShaderMacros* macros, const char* includeFolder,
                   ID3DXBuffer** code, ID3DXConstantTable** constantTable) {
    IncludeHandler include(includeFolder);
    Held<ID3DXBuffer> messages;
    const HRESULT hr = compileHlsl(text, static_cast<UINT>(length), macros ? macros->getD3DXMacros() : nullptr,
                                   &include, entryPoint, profile, flags, code, &messages.object, constantTable,
                                   sourceName);
    // The include handler's own text comes first, because it holds the cause of the failure, such
    // as the nesting limit or the read error.
    if (FAILED(hr) && !include.getError().isEmpty()) {
        throw core::Exception("%s", include.getError().c_str());
    }
    // A message can come with success too, and is then printed as a warning. It is passed through
    // "%s" so that percent signs in shader text aren't read as format codes.
    if (messages.object) {
        const char* message = static_cast<const char*>(messages.object->GetBufferPointer());
        if (FAILED(hr)) {
            throw core::Exception("%s", message);
        }
        debugPrint("%s", message);
    } else if (FAILED(hr)) {
        // Reached when the compile failed without leaving any text, for instance when memory ran
        // out.
        throw Exception_D3DError("D3DXCompileShader failed", hr);
    }
}

// Writes a cache file and gives it the reference date. A cache that cannot be written
// costs a compile next time, nothing more, so the failure is only reported.
void writeCache(const char* cacheName, ID3DXBuffer* code, core::FileTime date) {
    core::File* file = nullptr;
    try {
        file = core::createFile(cacheName);
        file->write(code->GetBufferPointer(), static_cast<int>(code->GetBufferSize()));
        // The file is closed before it is dated, since later writing could change its time again.
        // Clearing the pointer keeps the catch block from closing it a second time.
        core::closeFile(file);
        file = nullptr;
        // A cache left with its writing time doesn't match the reference, so it leads to another
        // compile rather than to stale code.
        if (!core::setFileDate(cacheName, date)) {
            debugPrint("Could not set the date of shader cache %s\n", cacheName);
        }
    } catch (const core::Exception&) {
        debugPrint("Could not write shader cache %s: %s\n", cacheName, core::Exception::getMessage());
        // file is null here if createFile itself threw or the file was already closed; then
        // nothing is deleted.
        if (file) {
            core::closeFile(file);
            // A partial file keeps the time of its writing, so it is never taken as valid;
            // removing it is only tidier.
            DeleteFileA(cacheName);
        }
    }
}

void loadCache(const char* cacheName, ID3DXBuffer** code, ID3DXConstantTable** constantTable) {
    FileText bytes;
    bytes.read(cacheName);
    // Holds the buffer until the constant table has been read. *code is set last, so a failure
    // releases the buffer here and leaves the caller's pointer alone.
    Held<ID3DXBuffer> buffer;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes.size), &buffer.object);
    if (FAILED(hr)) {
        buffer.object = nullptr;
        throw Exception_D3DError("D3DXCreateBuffer failed", hr);
    }
    memcpy(buffer.object->GetBufferPointer(), bytes.data, static_cast<size_t>(bytes.size));
    hr = D3DXGetShaderConstantTable(static_cast<const DWORD*>(buffer.object->GetBufferPointer()), constantTable);
    if (FAILED(hr)) {
        *constantTable = nullptr;
        throw Exception_D3DError("D3DXGetShaderConstantTable failed", hr);
    }
    *code = buffer.release();
}

} // namespace

// ---- Defines -----------------------------------------------------------------------

ShaderMacros::ShaderMacros(const ShaderMacros& other) : m_macros(other.m_macros) {
    // The D3DX array holds pointers into the strings of m_macros. Copying it would point into the
    // other object and dangle once that one is gone, so it is built afresh from this object's
    // strings.
    rebuild();
}

ShaderMacros& ShaderMacros::operator=(const ShaderMacros& other) {
    if (this != &other) {
        m_macros = other.m_macros;
        rebuild();
    }
    return *this;
}

void ShaderMacros::addDefine(const char* name) {
    m_macros.append(ShaderMacro{core::String(name), core::String("1")});
    // Appending can move the stored strings, so the pointers are all remade. A pointer got earlier
    // from getD3DXMacros() must not be used after this.
    rebuild();
}

void ShaderMacros::rebuild() {
    m_d3dxMacros.clear();
    // No terminator is added for an empty list, which makes getD3DXMacros() return null instead of
    // an empty table.
    if (m_macros.isEmpty()) {
        return;
    }
    for (const ShaderMacro& macro : m_macros) {
        m_d3dxMacros.append(D3DXMACRO{macro.name.c_str(), macro.value.c_str()});
    }
    // Readers stop at the null name, as compileHlsl does; two defines therefore give three
    // entries.
    m_d3dxMacros.append(D3DXMACRO{nullptr, nullptr});
}

// ---- Compiling ---------------------------------------------------------------------

char* readWholeFile(const char* name, int& size) {
    return core::readFile(name, size);
}

core::String shaderCacheName(const char* fileName, const char* entryPoint, const ShaderMacros* macros) {
    core::String suffix;
    if (macros) {
        // The names alone go into the suffix, which is enough for defines made by addDefine
        // because their value is "1". They are lower-cased and kept in order: FOG then SHADOW
        // gives "_fog_shadow", and the reverse order gives another file.
        for (const ShaderMacro& macro : macros->getMacros()) {
            core::String name = macro.name;
            name.toLower();
            suffix.append('_');
            suffix.append(name);
        }
    }
    core::String base = core::resolvePath(fileName);
    // When the path can't be resolved, the name is used as given, so there is still a cache name
    // to try.
    if (base.isEmpty()) {
        base = fileName;
    }
    base = core::stripExtension(base.c_str());
    // For base "shaders/water", entry "main" and the define FOG, the result is
    // "shaders/water_main_fog.d3d9_shader".
    return core::String::format("%s_%s%s.d3d9_shader", base.c_str(), entryPoint, suffix.c_str());
}

void compileShaderFile(const char* fileName, const char* entryPoint, const char* profile, DWORD flags,
                       const ShaderMacros* macros, const char* includeFolder, ID3DXBuffer** code,
                       ID3DXConstantTable** constantTable) {
    const core::String cacheName = shaderCacheName(fileName, entryPoint, macros);
    const core::FileTime sourceDate = core::fileDate(fileName);
    // The time a cache must carry to be valid: the source's own date, or the content stamp if the
    // source has none.
    core::FileTime reference = sourceDate;
    FileText source;
    if (core::fileExists(cacheName.c_str())) {
        const core::FileTime cacheDate = core::fileDate(cacheName.c_str());
        // Tested for equality, not for being newer, so putting an older source back also causes a
        // compile.
        bool valid = cacheDate == sourceDate;
        // Just a source without a date has to be read to check its cache. A dated source with a
        // matching cache is not opened at all.
        if (!valid && sourceDate == 0) {
            source.read(fileName);
            reference = contentStamp(source.data, source.size);
            valid = cacheDate == reference;
        }
        if (valid) {
            loadCache(cacheName.c_str(), code, constantTable);
            return;
        }
    }
    // The check above may have read the source and set the reference already; this covers a
    // missing cache and a dated source whose cache doesn't match.
    if (!source.data) {
        source.read(fileName);
        if (sourceDate == 0) {
            reference = contentStamp(source.data, source.size);
        }
    }
    // A null folder means the source's own folder, so includes beside the file are found without
    // the caller naming it.
    const core::String folder = includeFolder ? core::String(includeFolder) : core::getPath(fileName);
    compileSource(source.data, source.size, fileName, entryPoint, profile, flags, macros, folder.c_str(), code,
                  constantTable);
    // Reached after a successful compile, since compileSource throws otherwise; a broken source
    // leaves the existing cache file as it was.
    writeCache(cacheName.c_str(), *code, reference);
}

void compileShaderText(const char* text, const char* entryPoint, const char* profile, DWORD flags,
                       const ShaderMacros* macros, const char* includeFolder, ID3DXBuffer** code,
                       ID3DXConstantTable** constantTable) {
    // The null name makes messages refer to "memory". A null includeFolder becomes an empty one,
    // so each include is tried under its bare name and then in the shared shader folder.
    compileSource(text, static_cast<int>(strlen(text)), nullptr, entryPoint, profile, flags, macros, includeFolder,
                  code, constantTable);
}

// ---- Constants ---------------------------------------------------------------------

int constantTypeOf(const D3DXCONSTANT_DESC& desc) {
    // Samplers are recognised by register set, before the float test that would turn them into
    // TYPE_OTHER.
    if (desc.RegisterSet == D3DXRS_SAMPLER) {
        return ShaderConstant::TYPE_SAMPLER;
    }
    if (desc.RegisterSet != D3DXRS_FLOAT4 || desc.Type != D3DXPT_FLOAT) {
        return ShaderConstant::TYPE_OTHER;
    }
    struct Shape {
        UINT rows, columns;
        int type;
    };
    // Shapes are rows by columns, so a float3 is {1, 3}. A shape not listed, such as 4 by 3,
    // becomes TYPE_OTHER. Arrays get the type of one element, because the element count isn't
    // looked at.
    static const Shape SHAPES[] = {
        {1, 1, ShaderConstant::TYPE_FLOAT},    {1, 2, ShaderConstant::TYPE_FLOAT2},
        {1, 3, ShaderConstant::TYPE_FLOAT3},   {1, 4, ShaderConstant::TYPE_FLOAT4},
        {3, 3, ShaderConstant::TYPE_FLOAT3X3}, {3, 4, ShaderConstant::TYPE_FLOAT3X4},
        {4, 4, ShaderConstant::TYPE_FLOAT4X4},
    };
    for (const Shape& shape : SHAPES) {
        if (desc.Rows == shape.rows && desc.Columns == shape.columns) {
            return shape.type;
        }
    }
    return ShaderConstant::TYPE_OTHER;
}

void ShaderConstant::setMatrix(const core::Mat4& m) {
    // The compiler may give a matrix fewer than four registers when the shader doesn't use all of
    // it. With a count of 3, columns 0 to 2 are written; a fourth would overwrite the next
    // constant. A constant with null data must not be passed here.
    const int registers = registerCount < 4 ? registerCount : 4;
    for (int i = 0; i < registers; ++i) {
        float* r = data + 4 * i;
        // Register i takes column i, so the dot product of a row vector v with it is component i
        // of v * m.
        r[0] = m.row[0][i];
        r[1] = m.row[1][i];
        r[2] = m.row[2][i];
        r[3] = m.row[3][i];
    }
}

void ShaderConstant::setMat4x3Array(const core::Mat4x3* matrices, int count) {
    // Bounded by both the constant's space and the matrices given. With 7 registers and 3
    // matrices, 7 of the possible 9 are written; the last, i = 6, is column 0 of matrix 2.
    const int registers = registerCount < 3 * count ? registerCount : 3 * count;
    for (int i = 0; i < registers; ++i) {
        const core::Mat4x3& m = matrices[i / 3];
        const int c = i % 3;
        float* r = data + 4 * i;
        r[0] = m.basis.row[0][c];
        r[1] = m.basis.row[1][c];
        r[2] = m.basis.row[2][c];
        // The translation sits in the fourth component, so a dot product with (p, 1) gives one
        // coordinate of the transformed point.
        r[3] = m.translation[c];
    }
}

ConstantTable::ConstantTable(ID3DXConstantTable* table, int shaderKind)
    : m_shaderKind(shaderKind), m_viewMatrix(nullptr), m_worldMatrix(nullptr), m_projectionMatrix(nullptr),
      m_registers(nullptr), m_registerCount(0) {
    D3DXCONSTANTTABLE_DESC tableDesc;
    HRESULT hr = table->GetDesc(&tableDesc);
    if (FAILED(hr)) {
        throw Exception_D3DError("GetDesc failed", hr);
    }
    static const char* const NAMED_MATRICES[] = {"g_viewMatrix", "g_worldMatrix", "g_projectionMatrix"};
    // Only float4 registers are shadowed: a bool or integer constant's register index
    // counts in another register file and would point past this one.
    core::Array<bool> shadowed;
    for (UINT i = 0; i < tableDesc.Constants; ++i) {
        D3DXHANDLE handle = table->GetConstant(nullptr, i);
        D3DXCONSTANT_DESC desc;
        UINT count = 1;
        // count is 1 on input, asking for a single description. A null handle is treated as a
        // failure, so both cases end in the same exception.
        hr = handle ? table->GetConstantDesc(handle, &desc, &count) : E_FAIL;
        if (FAILED(hr)) {
            throw Exception_D3DError("GetConstantDesc failed", hr);
        }
        ShaderConstant constant;
        constant.name = desc.Name;
        constant.type = constantTypeOf(desc);
        constant.namedMatrix = ShaderConstant::MATRIX_NONE;
        for (int m = 0; m < 3; ++m) {
            if (strcmp(desc.Name, NAMED_MATRICES[m]) == 0) {
                constant.namedMatrix = m;
            }
        }
        constant.registerIndex = static_cast<int>(desc.RegisterIndex);
        constant.registerCount = static_cast<int>(desc.RegisterCount);
        constant.elements = static_cast<int>(desc.Elements);
        constant.data = nullptr;
        m_constants.append(constant);
        shadowed.append(desc.RegisterSet == D3DXRS_FLOAT4);
        // The size is the highest register end, not a sum: constants at 0 to 3 and at 10 to 11
        // give 12 registers, with the gap included.
        if (shadowed.back() && constant.registerIndex + constant.registerCount > m_registerCount) {
            m_registerCount = constant.registerIndex + constant.registerCount;
        }
    }
    // The parentheses zero the registers, so gaps and values not yet set upload as 0. At least one
    // register is allocated even for a shader without float constants. The throws above come
    // before this allocation, which matters because the destructor doesn't run for a half-built
    // object.
    m_registers = new float[4 * (m_registerCount > 0 ? m_registerCount : 1)]();
    // A second pass is needed because register addresses exist just now, and because appending
    // could have moved the constants. From here m_constants must not grow, or the three matrix
    // pointers and those from findConstant would dangle.
    for (int i = 0; i < m_constants.size(); ++i) {
        ShaderConstant& c = m_constants[i];
        if (shadowed[i]) {
            // Each register is four floats, so register 5 starts at float 20.
            c.data = m_registers + 4 * c.registerIndex;
        }
        if (c.namedMatrix == ShaderConstant::MATRIX_VIEW) {
            m_viewMatrix = &c;
        } else if (c.namedMatrix == ShaderConstant::MATRIX_WORLD) {
            m_worldMatrix = &c;
        } else if (c.namedMatrix == ShaderConstant::MATRIX_PROJECTION) {
            m_projectionMatrix = &c;
        }
    }
}

ConstantTable::~ConstantTable() {
    delete[] m_registers;
}

// A linear search, case-sensitive by the exact name. The result points into the table, so it is
// valid while the table lives and can be kept to avoid repeated searches.
ShaderConstant* ConstantTable::findConstant(const char* name) {
    for (int i = 0; i < m_constants.size(); ++i) {
        if (m_constants[i].name == name) {
            return &m_constants[i];
        }
    }
    return nullptr;
}

void ConstantTable::commit() {
    if (m_registerCount <= 0) {
        return;
    }
    Device* device = Device::getInstance();
    // The whole range goes up from register 0, changed or not, and replaces what another table of
    // the same kind left there. Commit after setting values and before drawing, and again after
    // switching shaders.
    if (m_shaderKind == VERTEX_SHADER) {
        device->setVertexShaderConstants(0, m_registers, m_registerCount);
    } else {
        device->setPixelShaderConstants(0, m_registers, m_registerCount);
    }
}

// ---- Shader objects ----------------------------------------------------------------

namespace {

// Compiles a shader of either kind for the device's best profile, row-major, creates it
// with create and builds its constant table.
template <typename D3DShader, typename Create>
void buildShader(const char* profile, const char* source, const char* entryPoint, const ShaderMacros* macros,
                 bool fromFile, const char* includeFolder, int kind, const char* createFailed, D3DShader*& shader,
                 ConstantTable*& constants, Create create) {
    if (!profile) {
        throw core::Exception("The device has no shader profile for %s", entryPoint);
    }
    // Both are needed just while the shader is built and are released on return or on any throw.
    Held<ID3DXBuffer> code;
    Held<ID3DXConstantTable> table;
    if (fromFile) {
        // Row-major packing puts one HLSL matrix row in each register, the layout setMatrix and
        // setMat4x3Array write. Another packing would make shaders see those matrices transposed.
        compileShaderFile(source, entryPoint, profile, D3DXSHADER_PACKMATRIX_ROWMAJOR, macros, includeFolder,
                          &code.object, &table.object);
    } else {
        compileShaderText(source, entryPoint, profile, D3DXSHADER_PACKMATRIX_ROWMAJOR, macros, includeFolder,
                          &code.object, &table.object);
    }
    // create wraps the one device call that differs between the two kinds, so the rest of the
    // function can serve both.
    const HRESULT hr = create(static_cast<const DWORD*>(code.object->GetBufferPointer()), &shader);
    if (FAILED(hr)) {
        shader = nullptr;
        throw Exception_D3DError(createFailed, hr);
    }
    // The exception leaves the owning constructor, whose destructor then doesn't run, so the new
    // shader has to be released here. constants is still null, being assigned after a successful
    // construction.
    try {
        constants = new ConstantTable(table.object, kind);
    } catch (...) {
        shader->Release();
        shader = nullptr;
        throw;
    }
}

} // namespace

VertexShader::VertexShader(const char* source, const char* entryPoint, const ShaderMacros* macros, bool fromFile,
                           const char* includeFolder)
    : m_shader(nullptr), m_constants(nullptr) {
    IDirect3DDevice9* device = Device::getInstance()->getD3DDevice();
    // The members are passed by reference and filled in place, which is why they start as null.
    // The lambda's device pointer is used just during this call.
    buildShader(D3DXGetVertexShaderProfile(device), source, entryPoint, macros, fromFile, includeFolder,
                ConstantTable::VERTEX_SHADER, "CreateVertexShader failed", m_shader, m_constants,
                [device](const DWORD* code, IDirect3DVertexShader9** out) { return device->CreateVertexShader(code, out); });
}

// Runs for fully built shaders alone; buildShader has already cleaned up after a failed one.
VertexShader::~VertexShader() {
    delete m_constants;
    if (m_shader) {
        m_shader->Release();
    }
}

PixelShader::PixelShader(const char* source, const char* entryPoint, const ShaderMacros* macros, bool fromFile,
                         const char* includeFolder)
    : m_shader(nullptr), m_constants(nullptr) {
    IDirect3DDevice9* device = Device::getInstance()->getD3DDevice();
    // The kind given here makes commit() write the pixel shader's registers, which are separate
    // from the vertex shader's.
    buildShader(D3DXGetPixelShaderProfile(device), source, entryPoint, macros, fromFile, includeFolder,
                ConstantTable::PIXEL_SHADER, "CreatePixelShader failed", m_shader, m_constants,
                [device](const DWORD* code, IDirect3DPixelShader9** out) { return device->CreatePixelShader(code, out); });
}

PixelShader::~PixelShader() {
    delete m_constants;
    if (m_shader) {
        m_shader->Release();
    }
}

} // namespace d3d
