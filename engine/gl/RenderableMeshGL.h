#pragma once

#include "GLFunctions.h"
#include "MeshDataGL.h"

#include "engine/RenderableMesh.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Ref.h"

namespace engine {

class Material;
class Mesh;
class MeshEntity;

// A mesh in GL buffers: one interleaved static vertex buffer and one index buffer of
// 16-bit indices (32-bit from 65,536 vertices on), drawn segment by segment.
class RenderableMeshGL : public RenderableMesh {
public:
    // One draw range with the material of its mesh segment.
    struct Segment {
        core::Ref<Material> material;
        GLenum mode;     // GL_POINTS, GL_LINES or GL_TRIANGLES
        int firstIndex;  // into the index buffer
        int count;       // primitives
    };

    // Makes a renderable without buffers.
    RenderableMeshGL();
    // Deletes both buffers and releases the segments' materials and the kept mesh.
    ~RenderableMeshGL() override;

    // Uploads a mesh, replacing what the renderable held; keeps a copy of the mesh when
    // asked. Throws core::Exception for a mesh that cannot be drawn (a bone index
    // outside the palette, an unknown primitive type) and for GL failures, leaving the
    // renderable as it was.
    void init(Mesh* mesh, bool keepSource) override;
    Mesh* getSourceData() override { return m_source.get(); }
    core::Aabb getBoundingBox() override { return m_box; }
    core::Array<core::Ref<Material>> getMaterials() override;

    // Binds the buffers and points the attributes at the vertex parts (enabling those
    // present, disabling the others).
    void bind();
    // Draws one segment with the current program (the buffers bound).
    void drawSegment(int segment);

    // Returns the segments.
    const core::Array<Segment>& getSegments() const { return m_segments; }
    // Returns the number of segments of a mesh entity's GL mesh (0 without one).
    static int segmentCountOf(const MeshEntity& entity);
    // Returns the vertex layout.
    const VertexLayoutGL& getLayout() const { return m_layout; }
    // Returns whether the vertices carry bone indices and weights.
    bool isSkinned() const { return m_layout.skinned; }
    // Returns the size of one index in bytes (2 or 4).
    int getIndexSize() const { return m_indexSize; }
    // Return the GL buffer names.
    GLuint getVertexBuffer() const { return m_vertexBuffer; }
    GLuint getIndexBuffer() const { return m_indexBuffer; }

private:
    // Deletes the buffers when their context is current.
    void deleteBuffers();

    core::ScopedPtr<Mesh> m_source;
    GLContextToken m_context;
    GLuint m_vertexBuffer;
    GLuint m_indexBuffer;
    int m_indexSize;
    core::Array<Segment> m_segments;
    VertexLayoutGL m_layout;
    core::Aabb m_box;
};

} // namespace engine
