#pragma once

#include "d3d/Device.h"

#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {
class IndexBuffer;
class SwapChain;
class PixelShader;
class SamplerState;
class VertexBuffer;
class VertexDeclaration;
class VertexShader;
} // namespace d3d

namespace engine {

class Camera;
class Material;
class MeshEntity;
class RenderableMeshD3D9;
class Scene;
struct RendererConfig;

// The one object through which the Direct3D 9 passes draw: it owns the device, skips
// binds of what is bound already, owns the buffers that many passes share (a dynamic
// vertex ring, an index buffer that turns quads into triangles, the full-screen quad),
// writes named constants into the bound shaders and takes screenshots.
class RenderContextD3D9 {
public:
    // The dynamic vertex ring's size in bytes and the quads its index buffer covers.
    static constexpr int DYNAMIC_VERTEX_BYTES = 1048576;
    static constexpr int QUAD_COUNT = 65536;
    // The primitive type of drawVertices that draws quads through the quad indices.
    static constexpr int PRIMITIVE_QUADS = 0xFFFF;
    // The bones the skinning palette holds.
    static constexpr int MAX_BONES = 64;

    // Makes the device on the configured window and the shared buffers; throws
    // d3d::Exception_D3DError or core::Exception.
    explicit RenderContextD3D9(const RendererConfig& config);
    // Destroys the shared buffers, then the device.
    ~RenderContextD3D9();
    RenderContextD3D9(const RenderContextD3D9&) = delete;
    RenderContextD3D9& operator=(const RenderContextD3D9&) = delete;

    // Returns the device.
    d3d::Device& getDevice() { return *m_device; }
    // Returns the configured back-buffer size, the windowed flag and the window.
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool isWindowed() const { return m_windowed; }
    HWND getWindow() const { return m_window; }
    // Records a new back-buffer size (the renderer's resize).
    void setSize(int width, int height);

    // The scene and camera of the frame being drawn (not owned).
    Scene* scene = nullptr;
    Camera* camera = nullptr;

    // Sets the swap chain that frames go to (not owned; null: the device's back buffer).
    void setFrameSwapChain(d3d::SwapChain* swapChain) { m_frameSwapChain = swapChain; }
    d3d::SwapChain* getFrameSwapChain() const { return m_frameSwapChain; }
    // Binds the frame's own target as render target 0: the swap chain's back buffer
    // when there is one, else the device's.
    void bindFrameTarget();

    // Sets the device's viewport and remembers it.
    void setViewport(int x, int y, int width, int height);
    // Returns the last viewport set: x, y, width, height.
    const int* getViewport() const { return m_viewport; }
    // Begins a scene; the bind caches are emptied, so the next binds reach the device.
    void beginScene();
    void endScene();
    // Empties the bind caches (after drawing that bound through the device directly).
    void forgetBindings();

    // Bind through the device only what differs from the cached object (null unbinds).
    void setVertexDeclaration(d3d::VertexDeclaration* declaration);
    void setIndices(d3d::IndexBuffer* indices);
    void setVertexShader(d3d::VertexShader* shader);
    void setPixelShader(d3d::PixelShader* shader);
    // Always forwards.
    void setStreamSource(int stream, d3d::VertexBuffer* buffer, int offset, int stride);
    // Return the cached bindings.
    d3d::VertexDeclaration* getVertexDeclaration() const { return m_currentDeclaration; }
    d3d::VertexShader* getVertexShader() const { return m_currentVertexShader; }
    d3d::PixelShader* getPixelShader() const { return m_currentPixelShader; }

    // Uploads the bound vertex shader's and pixel shader's constants; both must be bound.
    void commitConstants();
    // Binds a sampler of the bound pixel shader by its name; nothing when it has none.
    void setTexture(const char* name, const d3d::SamplerState& sampler);
    // Write a constant of that name in the bound vertex and pixel shaders, where each has it.
    void setFloatConstant(const char* name, const float* values, int count);
    void setVec3Constant(const char* name, const core::Vec3& value);
    void setVec4Constant(const char* name, const core::Vec4& value);
    // Writes a 4x4 matrix constant of that name (register i = column i) in the bound
    // vertex and pixel shaders, where each has it.
    void setMatrixConstant(const char* name, const core::Mat4& value);
    // Writes a material's named parameters into the bound shaders (textures only to
    // samplers of the pixel shader); they reach the device at commitConstants.
    void setMaterialParameters(const Material& material);
    // Writes the entity's skinning matrices into the bound vertex shader's
    // "g_skinningMatrices"; bones beyond the palette are left out.
    void setSkinningMatrices(MeshEntity& entity);
    // Writes a palette of bone matrices (bone i at index i, at most MAX_BONES) into the
    // bound vertex shader's "g_skinningMatrices"; the shader's array decides how many.
    void setSkinningPalette(const core::Mat4x3* bones, int count);

    // Draws the full-screen quad (float2 positions -1..1) with the bound shaders.
    void drawFullScreenQuad();
    // Draws a renderable's first segment (the light-volume meshes).
    void drawMeshSegment(RenderableMeshD3D9& mesh);
    // Forwards to the device.
    void drawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, int startIndex,
                              int primitiveCount);

    // Returns room for bytes in the dynamic vertex ring, or null when the request is
    // larger than the ring. Write the vertices, then drawVertices.
    void* lockVertices(int bytes);
    // Draws what was written since lockVertices with the bound declaration's stride:
    // type PRIMITIVE_QUADS draws count quads (at most QUAD_COUNT) through the quad
    // indices, any other type count primitives of that Direct3D type.
    void drawVertices(int type, int count);

    // Writes the last viewport's part of the frame to an image file whose "#" run
    // becomes the first free counter: windowed, what the window's client area shows on
    // the screen; full screen, the front buffer. The part outside the screen is black.
    // Throws d3d::Exception_D3DError or core::Exception.
    void saveScreenShot(const char* fileName);

    // Returns the shared quad index buffer (four vertices a quad, two triangles each).
    d3d::IndexBuffer* getQuadIndices() const { return m_quadIndices; }

private:
    // Destroys the shared buffers, then the device.
    void release();

    d3d::Device* m_device;
    int m_width;
    int m_height;
    bool m_windowed;
    HWND m_window;
    int m_viewport[4];
    d3d::VertexDeclaration* m_currentDeclaration;
    d3d::IndexBuffer* m_currentIndices;
    d3d::VertexShader* m_currentVertexShader;
    d3d::PixelShader* m_currentPixelShader;
    d3d::VertexBuffer* m_dynamicVertices;
    d3d::IndexBuffer* m_quadIndices;
    d3d::VertexDeclaration* m_quadDeclaration;
    d3d::VertexBuffer* m_quadVertices;
    d3d::SwapChain* m_frameSwapChain;
};

// Returns the device creation flags of a configuration: FPU preserve, windowed,
// vertical sync, and two back buffers for triple buffering.
int deviceFlagsOf(bool windowed, int verticalSync);

} // namespace engine
