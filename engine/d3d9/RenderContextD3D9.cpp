/*
 * Creates the Direct3D 9 device and feeds it the draws of the passes. Binds are filtered through
 * remembered pointers, named constants are staged in the bound shaders' tables, and shared buffers
 * supply quads and dynamic vertices. A draw first binds its shaders, because the constant setters
 * look names up in the bound pair, then writes constants, calls commitConstants and draws. Dynamic
 * geometry goes through lockVertices, the caller's writes and drawVertices. The viewport last set
 * here also gives the size of a screenshot, which is read from the screen in a window and from the
 * front buffer in full screen.
 */
#include "RenderContextD3D9.h"

#include "RenderableMeshD3D9.h"
#include "RenderableTextureD3D9.h"
#include "FrameRects.h"

#include "d3d/Exception.h"
#include "d3d/IndexBuffer.h"
#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"
#include "d3d/VertexBuffer.h"
#include "d3d/VertexDeclaration.h"

#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Skeleton.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Image.h"
#include "core/src/Window.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace engine {

namespace {

// The skinning palette, identity until the first skinned draw fills it.
core::Mat4x3 skinningMatrices[RenderContextD3D9::MAX_BONES];

// Releases a surface at the end of a scope, also by an exception.
struct SurfaceRelease {
    // The address of this pointer is handed to the call that creates the surface; null means there
    // is nothing to release.
    IDirect3DSurface9* surface = nullptr;
    ~SurfaceRelease() {
        if (surface) {
            surface->Release();
        }
    }
};

// Returns the constant of a name in a shader's table, or null without a shader.
template <typename Shader> d3d::ShaderConstant* constantOf(Shader* shader, const char* name) {
    // The callers test the result for null, so setting a constant before a shader is bound does
    // nothing.
    return shader ? shader->getConstantTable()->findConstant(name) : nullptr;
}

// Writes up to count floats into a float constant's registers, within its size.
void writeFloats(d3d::ShaderConstant* constant, const float* values, int count) {
    // Skipping a missing constant lets a setter try both shaders without knowing which of them
    // uses the name.
    if (!constant || !constant->data) {
        return;
    }
    // A register holds four floats. Eight floats for a one-register constant are cut to 4, while
    // three floats leave the fourth component as it was. The count must not be negative, as it is
    // cast to an unsigned size.
    const int room = 4 * constant->registerCount;
    memcpy(constant->data, values, sizeof(float) * static_cast<size_t>(count < room ? count : room));
}

// Returns the sampler filter of a material's filter (the numbers agree).
int samplerFilterOf(int filter) {
    // The range test relies on the filter values being numbered in sequence; a number outside them
    // falls back to linear filtering.
    return filter >= TEXTURE_FILTER_NEAREST && filter <= TEXTURE_FILTER_ANISOTROPIC ? filter
                                                                                      : d3d::SamplerState::FILTER_LINEAR;
}

} // namespace

int deviceFlagsOf(bool windowed, int verticalSync) {
    // Without this flag Direct3D 9 may lower the calling thread's x87 precision to single, which
    // would change double arithmetic elsewhere in the program.
    int flags = d3d::Device::FLAG_FPU_PRESERVE;
    if (windowed) {
        flags |= d3d::Device::FLAG_WINDOWED;
    }
    // Tested against "off" and not for one mode, so triple buffering gets the vertical sync flag
    // here as well as the second back buffer below.
    if (verticalSync != VERTICAL_SYNC_OFF) {
        flags |= d3d::Device::FLAG_VSYNC;
    }
    if (verticalSync == VERTICAL_SYNC_TRIPLE_BUFFER) {
        flags |= d3d::Device::FLAG_TWO_BACK_BUFFERS;
    }
    return flags;
}

// The owned pointers start as null so that release() can run on an object that is only partly
// built.
RenderContextD3D9::RenderContextD3D9(const RendererConfig& config)
    : m_device(nullptr), m_width(config.width), m_height(config.height), m_windowed(config.windowed),
      m_window(config.window ? static_cast<HWND>(config.window->getHandle()) : nullptr), m_viewport{0, 0, 0, 0},
      m_currentDeclaration(nullptr), m_currentIndices(nullptr), m_currentVertexShader(nullptr),
      m_currentPixelShader(nullptr), m_dynamicVertices(nullptr), m_quadIndices(nullptr), m_quadDeclaration(nullptr),
      m_quadVertices(nullptr), m_frameSwapChain(nullptr), m_debugVertex(nullptr), m_debugPixel(nullptr) {
    if (!m_window) {
        throw core::Exception("The Direct3D 9 renderer needs a window");
    }
    m_device = new d3d::Device(m_window, m_width, m_height, 0, deviceFlagsOf(m_windowed, config.verticalSync));
    // A constructor that throws does not get its destructor run, so what was made up to that point
    // is destroyed here before the exception goes on.
    try {
        m_dynamicVertices = new d3d::VertexBuffer(DYNAMIC_VERTEX_BYTES, d3d::VertexBuffer::FLAG_DYNAMIC);
        // Six indices a quad make 393216 in all. They are written as 32-bit values because the
        // last quad ends at vertex 4 * 65535 + 3 = 262143, beyond the reach of 16 bits.
        m_quadIndices = new d3d::IndexBuffer(6 * QUAD_COUNT, 0, true);
        uint32_t* indices = static_cast<uint32_t*>(m_quadIndices->lock(0));
        for (uint32_t q = 0; q < static_cast<uint32_t>(QUAD_COUNT); ++q) {
            const uint32_t v = 4 * q;
            // Quad 1 becomes 4, 5, 6 and 4, 6, 7: two triangles that share the diagonal from its
            // first to its third vertex. The four vertices must therefore be written in order
            // around the outline.
            const uint32_t quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
            memcpy(indices + 6 * q, quad, sizeof quad);
        }
        m_quadIndices->unlock();
        m_quadDeclaration = new d3d::VertexDeclaration;
        m_quadDeclaration->addElement(0, d3d::VertexDeclaration::TYPE_FLOAT2, d3d::VertexDeclaration::USAGE_POSITION);
        m_quadDeclaration->create();
        m_quadVertices = new d3d::VertexBuffer(32, 0);
        // The corners run clockwise from the top left in clip space, the order that the triangle
        // fan in drawFullScreenQuad needs. Four corners of two floats fill the 32 bytes.
        const float corners[8] = {-1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
        memcpy(m_quadVertices->lock(0), corners, sizeof corners);
        m_quadVertices->unlock();
    } catch (...) {
        release();
        throw;
    }
}

RenderContextD3D9::~RenderContextD3D9() { release(); }

// Serves both the destructor and a failed constructor; deleting null is harmless, so it works from
// whatever stage was reached. The device goes last because the other objects were created on it.
// The frame's swap chain is left alone, as it is not owned.
void RenderContextD3D9::release() {
    delete m_debugPixel;
    m_debugPixel = nullptr;
    delete m_debugVertex;
    m_debugVertex = nullptr;
    delete m_quadVertices;
    m_quadVertices = nullptr;
    delete m_quadDeclaration;
    m_quadDeclaration = nullptr;
    delete m_quadIndices;
    m_quadIndices = nullptr;
    delete m_dynamicVertices;
    m_dynamicVertices = nullptr;
    delete m_device;
    m_device = nullptr;
}

// Changes only the recorded numbers, not the device. They scale drawDebugTexture and size the
// surface of a full-screen screenshot, so they must agree with the real back buffer.
void RenderContextD3D9::setSize(int width, int height) {
    m_width = width;
    m_height = height;
}

// Binding a render target makes Direct3D 9 reset its viewport to the whole target, and m_viewport
// does not follow that. Call setViewport afterwards.
void RenderContextD3D9::bindFrameTarget() {
    if (m_frameSwapChain) {
        m_device->setSwapChainRenderTarget(0, m_frameSwapChain);
    } else {
        m_device->setBackBufferRenderTarget(0);
    }
}

void RenderContextD3D9::setViewport(int x, int y, int width, int height) {
    m_device->setViewport(x, y, width, height);
    // This copy is what saveScreenShot takes its size from; a viewport set directly on the device
    // is not seen there.
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
}

void RenderContextD3D9::beginScene() {
    m_device->beginScene();
    forgetBindings();
}

void RenderContextD3D9::endScene() { m_device->endScene(); }

// Until new binds are made, commitConstants and drawVertices throw and the constant setters write
// nothing, since they all work from these pointers.
void RenderContextD3D9::forgetBindings() {
    m_currentDeclaration = nullptr;
    m_currentIndices = nullptr;
    m_currentVertexShader = nullptr;
    m_currentPixelShader = nullptr;
}

void RenderContextD3D9::setVertexDeclaration(d3d::VertexDeclaration* declaration) {
    // Objects are compared by address. One that is deleted while cached could be mistaken for a
    // new one at the same address, so unbind it or empty the caches before it goes.
    if (declaration != m_currentDeclaration) {
        m_device->setVertexDeclaration(declaration);
        m_currentDeclaration = declaration;
    }
}

void RenderContextD3D9::setIndices(d3d::IndexBuffer* indices) {
    if (indices != m_currentIndices) {
        m_device->setIndices(indices);
        m_currentIndices = indices;
    }
}

void RenderContextD3D9::setVertexShader(d3d::VertexShader* shader) {
    if (shader != m_currentVertexShader) {
        // The cache is updated after the device call, so a bind that throws is not remembered as
        // done.
        m_device->setVertexShader(shader);
        m_currentVertexShader = shader;
    }
}

void RenderContextD3D9::setPixelShader(d3d::PixelShader* shader) {
    if (shader != m_currentPixelShader) {
        m_device->setPixelShader(shader);
        m_currentPixelShader = shader;
    }
}

void RenderContextD3D9::setStreamSource(int stream, d3d::VertexBuffer* buffer, int offset, int stride) {
    m_device->setStreamSource(stream, buffer, offset, stride);
}

// The setters for numbers change only the tables in memory. Call this after the last of them and
// before the draw, or the draw uses older values.
void RenderContextD3D9::commitConstants() {
    if (!m_currentVertexShader || !m_currentPixelShader) {
        throw core::Exception("Cannot commit shader constants without a vertex and a pixel shader bound");
    }
    m_currentVertexShader->getConstantTable()->commit();
    m_currentPixelShader->getConstantTable()->commit();
}

void RenderContextD3D9::setTexture(const char* name, const d3d::SamplerState& sampler) {
    const d3d::ShaderConstant* constant = constantOf(m_currentPixelShader, name);
    // Samplers and float constants have separate register numbering, so the index of a constant of
    // another type would address an unrelated sampler.
    if (constant && constant->type == d3d::ShaderConstant::TYPE_SAMPLER) {
        sampler.apply(constant->registerIndex);
    }
}

void RenderContextD3D9::setFloatConstant(const char* name, const float* values, int count) {
    writeFloats(constantOf(m_currentVertexShader, name), values, count);
    writeFloats(constantOf(m_currentPixelShader, name), values, count);
}

void RenderContextD3D9::setVec3Constant(const char* name, const core::Vec3& value) {
    const float values[3] = {value.x, value.y, value.z};
    // Three floats are written, so the fourth component of the register keeps its earlier value.
    setFloatConstant(name, values, 3);
}

void RenderContextD3D9::setVec4Constant(const char* name, const core::Vec4& value) {
    const float values[4] = {value.x, value.y, value.z, value.w};
    setFloatConstant(name, values, 4);
}

void RenderContextD3D9::setMatrixConstant(const char* name, const core::Mat4& value) {
    for (d3d::ShaderConstant* constant : {constantOf(m_currentVertexShader, name), constantOf(m_currentPixelShader, name)}) {
        if (constant && constant->data) {
            constant->setMatrix(value);
        }
    }
}

void RenderContextD3D9::setVec2ArrayConstant(const char* name, const float (*pairs)[2], int count) {
    for (d3d::ShaderConstant* constant : {constantOf(m_currentVertexShader, name), constantOf(m_currentPixelShader, name)}) {
        if (!constant || !constant->data) {
            continue;
        }
        // Each pair takes a whole register, as HLSL aligns array elements to four floats. Pair 2
        // goes to data[8] and data[9], and data[10] and data[11] stay untouched. Seven pairs for a
        // five-register array are cut to five.
        const int registers = count < constant->registerCount ? count : constant->registerCount;
        for (int i = 0; i < registers; ++i) {
            constant->data[4 * i] = pairs[i][0];
            constant->data[4 * i + 1] = pairs[i][1];
        }
    }
}

void RenderContextD3D9::setMaterialParameters(const Material& material) {
    for (int i = 0; i < material.getParamCount(); ++i) {
        const ShaderParam& param = material.getParam(i);
        if (param.type == SHADER_PARAM_TEXTURE) {
            // Only a texture of this back end has a Direct3D texture to bind.
            RenderableTextureD3D9* texture = dynamic_cast<RenderableTextureD3D9*>(param.texture.get());
            // A parameter without a texture also ends up null here; its sampler then keeps
            // whatever was bound before.
            if (texture) {
                const d3d::SamplerState sampler = {texture->getTexture(), samplerFilterOf(param.filter),
                                                   param.addressMode, texture->isSRGB()};
                setTexture(param.name.c_str(), sampler);
            }
        } else if (param.type >= SHADER_PARAM_FLOAT1 && param.type <= SHADER_PARAM_FLOAT4) {
            // The type itself is passed as the number of floats, so this relies on
            // SHADER_PARAM_FLOAT1 to SHADER_PARAM_FLOAT4 having the values 1 to 4.
            setFloatConstant(param.name.c_str(), param.values, param.type);
        }
    }
}

void RenderContextD3D9::setSkinningMatrices(MeshEntity& entity) {
    const Skeleton* skeleton = entity.getSkeleton();
    Node* node = entity.getOwner();
    // Without a skeleton or an owning node the shader's palette is left as the previous draw set
    // it.
    if (!skeleton || !node) {
        return;
    }
    const int bones = skeleton->getBoneCount();
    if (bones <= MAX_BONES) {
        skeleton->computeSkinningMatrices(node->getWorldToLocalMatrix(), skinningMatrices);
    } else {
        // The palette holds MAX_BONES; the rest cannot be drawn, but must not be written past it.
        std::vector<core::Mat4x3> all(static_cast<size_t>(bones));
        // With 70 bones, 70 matrices are computed into the temporary vector and the first 64 are
        // kept.
        skeleton->computeSkinningMatrices(node->getWorldToLocalMatrix(), all.data());
        std::copy(all.begin(), all.begin() + MAX_BONES, skinningMatrices);
    }
    // The whole palette is passed on, whatever the bone count. Entries past this skeleton still
    // hold matrices of earlier entities, so vertices must refer only to bones of their own
    // skeleton. The array is shared by all contexts, so two threads must not fill it at once.
    setSkinningPalette(skinningMatrices, MAX_BONES);
}

void RenderContextD3D9::setSkinningPalette(const core::Mat4x3* bones, int count) {
    d3d::ShaderConstant* palette = constantOf(m_currentVertexShader, "g_skinningMatrices");
    if (palette && palette->data) {
        palette->setMat4x3Array(bones, count < MAX_BONES ? count : MAX_BONES);
    }
}

void RenderContextD3D9::drawFullScreenQuad() {
    setVertexDeclaration(m_quadDeclaration);
    m_device->setStreamSource(0, m_quadVertices, 0, m_quadDeclaration->getStride(0));
    // The fan makes triangles 0, 1, 2 and 0, 2, 3 from the four corners. The shaders must already
    // be bound and their constants committed.
    m_device->drawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}

void RenderContextD3D9::drawDebugTexture(d3d::BaseTexture* texture) {
    // These states are not restored afterwards, so a later pass has to set the ones it depends on.
    m_device->setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_device->setRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_device->setRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_device->setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_device->setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    m_device->setRenderState(D3DRS_STENCILENABLE, FALSE);
    m_device->setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    m_device->setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // The two debug shaders are compiled at the first call and kept until release().
    if (!m_debugVertex) {
        // The quad is already in clip space, so its position passes straight through; Direct3D
        // fills the missing components of a float2 position with z = 0 and w = 1.
        m_debugVertex = new d3d::VertexShader("float4 main( float4 pos : POSITION ) : POSITION { return pos; }",
                                              "main", nullptr, false, nullptr);
    }
    if (!m_debugPixel) {
        // VPOS counts whole pixels, so half a pixel is added to reach the centre. In a buffer 800
        // wide, pixel 0 reads at 0.5 / 800, the centre of the first texel of a texture of equal
        // width.
        m_debugPixel = new d3d::PixelShader(
            "sampler2D g_tex; float2 g_bufferSize; float4 main( float4 vpos : VPOS ) : COLOR { return "
            "tex2D(g_tex, (vpos + 0.5f) / g_bufferSize); }",
            "main", nullptr, false, nullptr);
    }
    setVertexShader(m_debugVertex);
    setPixelShader(m_debugPixel);
    // The divisor is the back buffer's size, not the viewport's. A 400x300 viewport at the corner
    // of an 800x600 buffer therefore shows the top left quarter of the texture, not a reduced
    // copy.
    const float size[2] = {static_cast<float>(m_width), static_cast<float>(m_height)};
    setFloatConstant("g_bufferSize", size, 2);
    setTexture("g_tex", d3d::SamplerState{texture, d3d::SamplerState::FILTER_LINEAR, d3d::SamplerState::ADDRESS_CLAMP,
                                          false});
    commitConstants();
    drawFullScreenQuad();
}

void RenderContextD3D9::drawMeshSegment(RenderableMeshD3D9& mesh) {
    // Returning before the bind means an empty mesh changes no state, and segment 0 is known to
    // exist below.
    if (mesh.getSegments().isEmpty()) {
        return;
    }
    mesh.bind(*this);
    mesh.drawSegment(*this, 0);
}

void RenderContextD3D9::drawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount,
                                             int startIndex, int primitiveCount) {
    m_device->drawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

void* RenderContextD3D9::lockVertices(int bytes) {
    // Zero and negative sizes give null too. After null the caller must not go on to drawVertices,
    // which throws when nothing is locked.
    if (bytes <= 0 || bytes > DYNAMIC_VERTEX_BYTES) {
        return nullptr;
    }
    return m_dynamicVertices->lockAppend(bytes);
}

void RenderContextD3D9::drawVertices(int type, int count) {
    if (!m_dynamicVertices->isLocked()) {
        throw core::Exception("drawVertices without lockVertices");
    }
    const int offset = m_dynamicVertices->getLockOffset();
    // Unlocking comes before the remaining checks, so neither an exception nor an empty draw
    // leaves the ring locked. A count of 0 is thus a way to give up a lock without drawing.
    m_dynamicVertices->unlock();
    if (!m_currentDeclaration) {
        throw core::Exception("drawVertices without a vertex declaration");
    }
    if (count <= 0) {
        return;
    }
    // The byte offset makes this batch's first vertex number 0, which is why the shared quad
    // indices and the start values of 0 below fit wherever the batch lies in the ring.
    m_device->setStreamSource(0, m_dynamicVertices, offset, m_currentDeclaration->getStride(0));
    if (type == PRIMITIVE_QUADS) {
        // Ten quads draw 40 vertices as 20 triangles; quads beyond QUAD_COUNT are dropped. With a
        // stride above 4 bytes the ring is full before that limit: 1048576 / (4 * 65536) = 4.
        const int quads = count < QUAD_COUNT ? count : QUAD_COUNT;
        setIndices(m_quadIndices);
        m_device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * quads, 0, 2 * quads);
    } else {
        // Here the count is in primitives, not vertices: 2 with a triangle list reads 6 vertices.
        m_device->drawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), 0, count);
    }
}

namespace {

// Copies the part of the screen that a copy names into the image through GDI: what the
// window shows of a windowed frame. (The front buffer of a windowed device cannot be
// read back under every driver; the screen always can.)
void copyFromScreen(const ScreenCopy& copy, core::Image& image) {
    HDC screen = GetDC(nullptr);
    if (!screen) {
        throw core::Exception("Screenshot failed: %s failed (error %lu)", "GetDC", GetLastError());
    }
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.getWidth();
    info.bmiHeader.biHeight = -image.getHeight();  // top-down rows, as images hold them
    info.bmiHeader.biPlanes = 1;
    // At four bytes a pixel the rows need no padding, so the loop below can run through the bitmap
    // as one block.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // Each step needs the handle from the one before. A failure leaves null behind and falls
    // through to the shared clean-up instead of throwing here.
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    HGDIOBJ previous = bitmap ? SelectObject(memory, bitmap) : nullptr;
    const bool copied = bitmap && BitBlt(memory, copy.imageX, copy.imageY, copy.width, copy.height, screen,
                                         copy.sourceX, copy.sourceY, SRCCOPY);
    // Read at once, because the clean-up calls below may replace the thread's last error.
    const DWORD error = GetLastError();
    if (copied) {
        // GDI may batch its drawing, so the bitmap's memory is complete only after the flush.
        GdiFlush();
        // Blue, green, red and an unused byte: the image's order, made opaque.
        const uint8_t* from = static_cast<const uint8_t*>(bits);
        uint8_t* to = image.getPixels();
        for (int i = 0; i < image.getWidth() * image.getHeight(); ++i) {
            memcpy(to + 4 * i, from + 4 * i, 3);
            to[4 * i + 3] = 255;
        }
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the earlier object
    // is put back first.
    if (previous) {
        SelectObject(memory, previous);
    }
    if (bitmap) {
        DeleteObject(bitmap);
    }
    if (memory) {
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    // Thrown only now because the GDI handles have no scope guard and must be freed first.
    if (!copied) {
        throw core::Exception("Screenshot failed: %s failed (error %lu)", "BitBlt", error);
    }
}

// Waits (a second at most) until the device has carried out every command given so far,
// the last present among them: the device may present on a thread of its own, after
// Present has returned, and the screen shows the frame only then.
void waitForPresentedFrame(IDirect3DDevice9* device) {
    IDirect3DQuery9* query = nullptr;
    // Waiting is a best effort: without event queries the function returns and the copy goes
    // ahead.
    if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) {
        return;
    }
    if (SUCCEEDED(query->Issue(D3DISSUE_END))) {
        const DWORD start = GetTickCount();
        // Only S_FALSE means "not yet", so an error such as a lost device ends the wait as well.
        // The flush flag sends queued commands on so that the event can be reached. The unsigned
        // subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE && GetTickCount() - start < 1000) {
            Sleep(1);
        }
    }
    query->Release();
}

// Copies the part of the front buffer that a copy names into the image (full screen).
void copyFromFrontBuffer(IDirect3DDevice9* device, int surfaceWidth, int surfaceHeight, const ScreenCopy& copy,
                         core::Image& image) {
    SurfaceRelease surface;
    // GetFrontBufferData requires a surface of this format in system memory, as large as the
    // screen and not just the part wanted.
    HRESULT hr = device->CreateOffscreenPlainSurface(static_cast<UINT>(surfaceWidth), static_cast<UINT>(surfaceHeight),
                                                     D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface.surface, nullptr);
    if (FAILED(hr)) {
        // Makes sure the scope guard has nothing to release after a failed creation.
        surface.surface = nullptr;
        throw d3d::Exception_D3DError("CreateOffscreenPlainSurface failed", hr);
    }
    hr = device->GetFrontBufferData(0, surface.surface);
    if (FAILED(hr)) {
        throw d3d::Exception_D3DError("GetFrontBufferData failed", hr);
    }
    D3DLOCKED_RECT locked;
    hr = surface.surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        throw d3d::Exception_D3DError("LockRect failed", hr);
    }
    const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
    uint8_t* pixels = image.getPixels();
    for (int row = 0; row < copy.height; ++row) {
        // Surface rows are Pitch bytes apart, which may be more than four times the width. With a
        // pitch of 4096, row 2 from sourceX 10 and sourceY 0 starts at 2 * 4096 + 40 = 8232.
        const uint8_t* from = bits + static_cast<ptrdiff_t>(copy.sourceY + row) * locked.Pitch + 4 * copy.sourceX;
        // The image's rows have no gaps: in an image 800 wide, row 0 of a copy with imageY 1 and
        // imageX 0 goes to byte 3200.
        memcpy(pixels + 4 * (static_cast<size_t>(copy.imageY + row) * image.getWidth() + copy.imageX), from,
               4 * static_cast<size_t>(copy.width));
    }
    surface.surface->UnlockRect();
}

} // namespace

// Sizes an image by the viewport, clips it to the surface, copies by the route for the window
// mode, then picks a file name and saves. Both routes read what has been presented, so call it
// after the frame is shown.
void RenderContextD3D9::saveScreenShot(const char* fileName) {
    if (!fileName || !*fileName) {
        throw core::Exception("No file name for the screenshot");
    }
    const int width = m_viewport[2];
    const int height = m_viewport[3];
    // The recorded viewport is 0 by 0 until the first setViewport, so a call before that ends
    // here.
    if (width <= 0 || height <= 0) {
        throw core::Exception("Cannot take a screenshot of a %dx%d viewport", width, height);
    }
    // Windowed, the frame is where the window's client area lies on the screen.
    const int surfaceWidth = m_windowed ? GetSystemMetrics(SM_CXSCREEN) : m_width;
    // These metrics describe the primary monitor, so a part of the window lying on another one
    // counts as outside the surface.
    const int surfaceHeight = m_windowed ? GetSystemMetrics(SM_CYSCREEN) : m_height;
    POINT origin = {0, 0};
    if (m_windowed) {
        ClientToScreen(m_window, &origin);
    }
    core::Image image(width, height);
    uint8_t* pixels = image.getPixels();
    // Alpha is set before copying, so pixels that no copy reaches are opaque too.
    for (int i = 0; i < width * height; ++i) {
        pixels[4 * i + 3] = 255;
    }
    // Only what lies on the surface is copied; the rest of the image stays black.
    const ScreenCopy copy = clipScreenCopy(surfaceWidth, surfaceHeight, origin.x, origin.y, width, height);
    if (copy.width > 0) {
        if (m_windowed) {
            waitForPresentedFrame(m_device->getD3DDevice());
            copyFromScreen(copy, image);
        } else {
            copyFromFrontBuffer(m_device->getD3DDevice(), surfaceWidth, surfaceHeight, copy, image);
        }
    }
    const core::String path = core::makeUniqueFileName(fileName);
    // An empty path is taken to mean that no free name was found. The check comes before save so
    // that no file is written under an empty name.
    if (path.isEmpty()) {
        throw core::Exception("No free file name for the screenshot %s", fileName);
    }
    image.save(path.c_str(), true);
}

} // namespace engine
