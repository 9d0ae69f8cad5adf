#pragma once

#include "engine/RenderableMesh.h"

#include "core/src/Mat4x3.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {
class IndexBuffer;
class VertexBuffer;
class VertexDeclaration;
} // namespace d3d

namespace engine {

class RenderContextD3D9;

// A mesh packed for Direct3D 9: one interleaved static vertex buffer (position, then
// normal, tangent, bitangent, texture coordinates, bone indices and weights where the
// mesh has them) with its declaration, a 16- or 32-bit index buffer and one draw
// segment per mesh segment (quads become two triangles each).
class RenderableMeshD3D9 : public RenderableMesh {
public:
    // One draw range.
    struct Segment {
        core::Ref<Material> material;
        int primitiveType;  // a D3DPRIMITIVETYPE
        int firstIndex;
        int primitiveCount;
    };

    // Makes an empty renderable.
    RenderableMeshD3D9();
    // Releases the segments' materials and the buffers.
    ~RenderableMeshD3D9() override;

    // Packs a mesh; buffers of the same size are kept. A failure leaves the renderable
    // as it was. Throws core::Exception for a mesh that cannot be drawn (no positions,
    // a bone outside the palette) and d3d::Exception_D3DError for device errors.
    void init(Mesh* mesh, bool keepSource) override;
    Mesh* getSourceData() override { return m_source.get(); }
    core::Aabb getBoundingBox() override { return m_bounds; }
    core::Array<core::Ref<Material>> getMaterials() override;

    // Binds the declaration, the vertex buffer as stream 0 and the index buffer.
    void bind(RenderContextD3D9& context);
    // Draws a segment (bind first).
    void drawSegment(RenderContextD3D9& context, int segment);
    // Queues each vertex's normal, 0.05 long in world units, as a white debug line.
    void drawNormals(const core::Mat4x3& world);
    // Queues each vertex's tangent frame as a debug base of length 0.05.
    void drawTangentFrames(const core::Mat4x3& world);

    const core::Array<Segment>& getSegments() const { return m_segments; }
    d3d::VertexDeclaration* getDeclaration() const { return m_declaration; }
    d3d::VertexBuffer* getVertexBuffer() const { return m_vertexBuffer; }
    d3d::IndexBuffer* getIndexBuffer() const { return m_indexBuffer; }
    int getVertexCount() const { return m_vertexCount; }
    int getStride() const { return m_stride; }
    bool hasTangentFrame() const { return m_hasTangentFrame; }
    bool isSkinned() const { return m_skinned; }

private:
    // Calls visit(position, basis rows) for each vertex of the buffer, read back.
    template <typename Visit> void forEachVertex(bool tangents, Visit visit);

    core::Ref<Mesh> m_source;
    d3d::VertexDeclaration* m_declaration;
    d3d::VertexBuffer* m_vertexBuffer;
    d3d::IndexBuffer* m_indexBuffer;
    core::Array<Segment> m_segments;
    int m_vertexCount;
    int m_stride;
    bool m_hasTangentFrame;
    bool m_skinned;
    core::Aabb m_bounds;
};

} // namespace engine
