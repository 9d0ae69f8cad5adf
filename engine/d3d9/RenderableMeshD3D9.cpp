/*
 * Packs a mesh into Direct3D 9 buffers and draws it one segment at a time. init gets a vertex
 * layout, an index list and draw ranges from the mesh, fills the buffers from them, and hands new
 * objects to the members at the end. bind puts those members on the context and has to come before
 * drawSegment, which passes no buffers itself. The debug methods read the same vertex buffer back
 * through the declaration's offsets, so declaration, stride and vertex bytes must describe one
 * layout.
 */
#include "RenderableMeshD3D9.h"

#include "RenderContextD3D9.h"

#include "d3d/IndexBuffer.h"
#include "d3d/VertexBuffer.h"
#include "d3d/VertexDeclaration.h"

#include "engine/DebugDraw.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshSegment.h"
#include "engine/gl/MeshDataGL.h"

#include "core/src/Exception.h"

#include <cstring>
#include <memory>

namespace engine {

namespace {

using d3d::VertexDeclaration;

// Quads need no case of their own: they arrive as pairs of triangles in the index list, so the
// default fits them too.
D3DPRIMITIVETYPE primitiveOf(int meshPrimitive) {
    switch (meshPrimitive) {
    case PRIMITIVE_POINTS:
        return D3DPT_POINTLIST;
    case PRIMITIVE_LINES:
        return D3DPT_LINELIST;
    default:
        return D3DPT_TRIANGLELIST;
    }
}

// Returns a new declaration of a layout, in the layout's order.
VertexDeclaration* declarationOf(const VertexLayoutGL& layout) {
    // No offset is passed to addElement, so the order of the calls decides where each element lies
    // and must match the order in which writeVerticesGL writes the bytes. Position, normal and
    // texture coordinates give 12 + 12 + 8 = 32 bytes; skinning adds 4 + 4 for 40. The unique_ptr
    // frees the declaration if create throws.
    std::unique_ptr<VertexDeclaration> declaration(new VertexDeclaration);
    declaration->addElement(0, VertexDeclaration::TYPE_FLOAT3, VertexDeclaration::USAGE_POSITION);
    if (layout.normalOffset >= 0) {
        declaration->addElement(0, VertexDeclaration::TYPE_FLOAT3, VertexDeclaration::USAGE_NORMAL);
    }
    if (layout.tangentOffset >= 0) {
        declaration->addElement(0, VertexDeclaration::TYPE_FLOAT3, VertexDeclaration::USAGE_TANGENT);
    }
    if (layout.bitangentOffset >= 0) {
        declaration->addElement(0, VertexDeclaration::TYPE_FLOAT3, VertexDeclaration::USAGE_BINORMAL);
    }
    if (layout.texcoordOffset >= 0) {
        declaration->addElement(0, VertexDeclaration::TYPE_FLOAT2, VertexDeclaration::USAGE_TEXCOORD);
    }
    // The weights are normalized bytes, so 255 reaches the shader as 1.0, while the indices keep
    // their whole-number values.
    if (layout.skinned) {
        declaration->addElement(0, VertexDeclaration::TYPE_UBYTE4, VertexDeclaration::USAGE_BLENDINDICES);
        declaration->addElement(0, VertexDeclaration::TYPE_UBYTE4N, VertexDeclaration::USAGE_BLENDWEIGHT);
    }
    declaration->create();
    return declaration.release();
}

// Returns a vector read from unaligned vertex bytes.
core::Vec3 vec3At(const uint8_t* bytes) {
    float v[3];
    memcpy(v, bytes, sizeof v);
    return core::Vec3(v[0], v[1], v[2]);
}

// Returns the world matrix's basis with each row of unit length, times scale.
core::Mat3 unitRows(const core::Mat4x3& world, float scale) {
    core::Mat3 rows = world.basis;
    for (int i = 0; i < 3; ++i) {
        const float length = rows.row[i].length();
        // A row of length 2 with scale 0.05 is multiplied by 0.025 and ends 0.05 long. A zero row
        // stays zero instead of dividing by zero.
        rows.row[i] *= length > 0.0f ? scale / length : 0.0f;
    }
    return rows;
}

// Unlocks a vertex buffer when a read-back ends, also by an exception.
struct VertexUnlock {
    // Make one only after lock has returned: the destructor unlocks unconditionally, so a lock
    // that throws must leave no VertexUnlock behind.
    d3d::VertexBuffer* buffer;
    ~VertexUnlock() { buffer->unlock(); }
};

} // namespace

// The null pointers matter: init takes them as nothing to reuse, forEachVertex as nothing to draw,
// and the destructor can delete them harmlessly.
RenderableMeshD3D9::RenderableMeshD3D9()
    : m_declaration(nullptr), m_vertexBuffer(nullptr), m_indexBuffer(nullptr), m_vertexCount(0), m_stride(0),
      m_hasTangentFrame(false), m_skinned(false) {}

RenderableMeshD3D9::~RenderableMeshD3D9() {
    m_segments.clear();
    delete m_indexBuffer;
    delete m_vertexBuffer;
    delete m_declaration;
    m_source = nullptr;
}

void RenderableMeshD3D9::init(Mesh* mesh, bool keepSource) {
    if (!mesh) {
        throw core::Exception("No mesh to make a renderable mesh from");
    }
    // Everything new is made aside first, so that a failure leaves the renderable whole.
    const VertexLayoutGL layout = computeVertexLayoutGL(*mesh);
    core::Array<uint32_t> indices;
    core::Array<DrawRangeGL> ranges;
    buildIndicesGL(*mesh, indices, ranges);
    std::unique_ptr<VertexDeclaration> declaration(declarationOf(layout));
    // The stride comes from the declaration, not the layout, so the buffer size and the later
    // stream binding agree: 1000 vertices of 32 bytes need 32000.
    const int stride = declaration->getStride(0);
    const int vertexBytes = stride * layout.vertexCount;

    std::unique_ptr<d3d::VertexBuffer> newVertices;
    d3d::VertexBuffer* vertices = m_vertexBuffer;
    // A buffer is reused only at exactly the same byte size. A mesh without vertices gets room for
    // one, because Direct3D refuses a buffer of zero length.
    if (!vertices || vertices->getSize() != vertexBytes) {
        // Readable, so that debug drawing can read the vertices back.
        newVertices.reset(new d3d::VertexBuffer(vertexBytes > 0 ? vertexBytes : stride, d3d::VertexBuffer::FLAG_READABLE));
        vertices = newVertices.get();
    }
    if (vertexBytes > 0) {
        uint8_t* memory = static_cast<uint8_t*>(vertices->lock(0));
        VertexUnlock unlock = {vertices};
        writeVerticesGL(*mesh, layout, memory);
    }

    // Up to 65535 vertices the highest index is 65534, which fits 16 bits; one vertex more
    // switches to 32-bit indices.
    const bool is32Bit = layout.vertexCount >= 65536;
    // An empty index list still gets a buffer of one index, for the same reason as the vertices.
    const int indexCount = indices.size() > 0 ? indices.size() : 1;
    std::unique_ptr<d3d::IndexBuffer> newIndices;
    d3d::IndexBuffer* indexBuffer = m_indexBuffer;
    if (!indexBuffer || indexBuffer->getCount() != indexCount || indexBuffer->is32Bit() != is32Bit) {
        newIndices.reset(new d3d::IndexBuffer(indexCount, 0, is32Bit));
        indexBuffer = newIndices.get();
    }
    if (indices.size() > 0) {
        void* memory = indexBuffer->lock(0);
        if (is32Bit) {
            memcpy(memory, indices.data(), sizeof(uint32_t) * static_cast<size_t>(indices.size()));
        } else {
            uint16_t* out = static_cast<uint16_t*>(memory);
            // The narrowing loses nothing, since this branch is reached only with fewer than 65536
            // vertices.
            for (int i = 0; i < indices.size(); ++i) {
                out[i] = static_cast<uint16_t>(indices[i]);
            }
        }
        indexBuffer->unlock();
    }
    // This is a separate Mesh object, which getSourceData returns; without keepSource it returns
    // null.
    core::Ref<Mesh> source(keepSource ? new Mesh(*mesh) : nullptr);

    // Nothing below throws.
    if (newVertices) {
        // The old buffer goes only once its replacement exists. When newVertices is empty, the
        // member was reused and already holds the new vertices.
        delete m_vertexBuffer;
        m_vertexBuffer = newVertices.release();
    }
    if (newIndices) {
        delete m_indexBuffer;
        m_indexBuffer = newIndices.release();
    }
    delete m_declaration;
    m_declaration = declaration.release();
    m_segments.clear();
    for (const DrawRangeGL& range : ranges) {
        // A range names its mesh segment by number, so the material is found through range.segment
        // and not through the range's own position.
        m_segments.append(Segment{mesh->getSegment(range.segment).material, primitiveOf(range.primitiveType),
                                  range.firstIndex, range.count});
    }
    m_vertexCount = layout.vertexCount;
    m_stride = stride;
    m_hasTangentFrame = layout.tangentOffset >= 0 && layout.bitangentOffset >= 0;
    m_skinned = layout.skinned;
    m_bounds = mesh->getBoundingBox();
    m_source = source;
}

// The list has one entry per segment, in segment order, so a material shared by two segments
// appears twice.
core::Array<core::Ref<Material>> RenderableMeshD3D9::getMaterials() {
    core::Array<core::Ref<Material>> materials;
    for (const Segment& segment : m_segments) {
        materials.append(segment.material);
    }
    return materials;
}

void RenderableMeshD3D9::bind(RenderContextD3D9& context) {
    context.setVertexDeclaration(m_declaration);
    context.setStreamSource(0, m_vertexBuffer, 0, m_stride);
    context.setIndices(m_indexBuffer);
}

// segment must be an index into getSegments(). An empty segment returns early because Direct3D
// rejects a draw of zero primitives.
void RenderableMeshD3D9::drawSegment(RenderContextD3D9& context, int segment) {
    const Segment& s = m_segments[segment];
    if (s.primitiveCount <= 0) {
        return;
    }
    // The base vertex is 0 and the vertex range spans the whole buffer, so the indices are used as
    // stored, whichever segment they belong to.
    context.drawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(s.primitiveType), 0, 0, m_vertexCount, s.firstIndex,
                                 s.primitiveCount);
}

template <typename Visit> void RenderableMeshD3D9::forEachVertex(bool tangents, Visit visit) {
    if (!m_declaration || !m_vertexBuffer || m_vertexCount <= 0) {
        return;
    }
    // A negative offset means that the declaration lacks the element. The checks come before the
    // lock, so a mesh without normals, or without a tangent frame when one is asked for, draws
    // nothing.
    const int position = m_declaration->findElementOffset(0, VertexDeclaration::USAGE_POSITION);
    const int normal = m_declaration->findElementOffset(0, VertexDeclaration::USAGE_NORMAL);
    const int tangent = m_declaration->findElementOffset(0, VertexDeclaration::USAGE_TANGENT);
    const int binormal = m_declaration->findElementOffset(0, VertexDeclaration::USAGE_BINORMAL);
    if (position < 0 || normal < 0 || (tangents && (tangent < 0 || binormal < 0))) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(m_vertexBuffer->lock(D3DLOCK_READONLY));
    VertexUnlock unlock = {m_vertexBuffer};
    for (int v = 0; v < m_vertexCount; ++v) {
        const uint8_t* vertex = bytes + static_cast<size_t>(v) * m_stride;
        // Rows 0, 1 and 2 are tangent, bitangent and normal. Without tangents the first two are
        // not filled from the buffer, so the visitor may read row 2 only.
        core::Mat3 frame;
        frame.row[2] = vec3At(vertex + normal);
        if (tangents) {
            frame.row[0] = vec3At(vertex + tangent);
            frame.row[1] = vec3At(vertex + binormal);
        }
        visit(vec3At(vertex + position), frame);
    }
}

// Scaling the basis rows to 0.05 up front keeps the world matrix's scale out of the line length: a
// mesh drawn ten times larger gets lines as long as before.
void RenderableMeshD3D9::drawNormals(const core::Mat4x3& world) {
    const core::Mat3 rows = unitRows(world, 0.05f);
    forEachVertex(false, [&](core::Vec3 p, const core::Mat3& frame) {
        p *= world;
        DebugDraw::drawLine(p, p + frame.row[2] * rows, DebugDraw::WHITE);
    });
}

void RenderableMeshD3D9::drawTangentFrames(const core::Mat4x3& world) {
    const core::Mat3 rotation = unitRows(world, 1.0f);
    forEachVertex(true, [&](core::Vec3 p, const core::Mat3& frame) {
        // p is the visitor's own copy, so moving it to world space leaves the vertex buffer alone.
        // The frame is only rotated, and drawBase receives the length separately.
        p *= world;
        DebugDraw::drawBase(core::Mat4x3(frame * rotation, p), 0.05f);
    });
}

} // namespace engine
