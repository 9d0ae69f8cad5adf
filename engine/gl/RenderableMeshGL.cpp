/*
 * Turns a mesh into two static GL buffers and draws it range by range. The upload works out the
 * layout, indices and draw ranges, writes them through mapped memory into new buffers, and only
 * then puts these in place of the old ones. A small holder owns each new buffer until that
 * exchange, so an exception on the way frees it. Drawing needs bind first and drawSegment after
 * it, since drawSegment uses the index buffer and attributes that are bound at the time.
 */
#include "RenderableMeshGL.h"

#include "ShaderProgramGL.h"

#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/MeshSegment.h"

#include "core/src/Exception.h"

#include <cstdint>

namespace engine {

namespace {

// Owns a GL buffer until it is handed over.
struct BufferHolder {
    GLuint name = 0;
    ~BufferHolder() {
        if (name) {
            glDeleteBuffers(1, &name);
        }
    }
    // Gives up ownership: the holder forgets the name, so its destructor then deletes nothing.
    GLuint release() {
        const GLuint held = name;
        name = 0;
        return held;
    }
};

// Creates a static buffer of a target and size and maps it for writing; throws when GL
// cannot give the memory.
void* createMappedBuffer(BufferHolder& buffer, GLenum target, size_t size) {
    // Errors left by earlier calls are dropped, so that the check below reports only this
    // allocation.
    clearGLErrors();
    glGenBuffers(1, &buffer.name);
    glBindBuffer(target, buffer.name);
    glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STATIC_DRAW);
    checkGLError("glBufferData");
    // GL cannot map an empty buffer, so size 0 gives null without an error; callers must take null
    // as nothing to write.
    void* memory = size > 0 ? glMapBuffer(target, GL_WRITE_ONLY) : nullptr;
    if (size > 0 && !memory) {
        glBindBuffer(target, 0);
        throw core::Exception("GL error: %s failed (%s 0x%04X)", "glMapBuffer", "no memory", 0);
    }
    return memory;
}

// Unmaps a buffer; a buffer whose contents were lost while mapped must be written again.
void unmapBuffer(GLenum target) {
    const GLboolean kept = glUnmapBuffer(target);
    // Unbound before the throw, so both outcomes leave the target without a buffer.
    glBindBuffer(target, 0);
    if (kept != GL_TRUE) {
        throw core::Exception("GL error: %s failed (%s 0x%04X)", "glUnmapBuffer", "contents lost", 0);
    }
}

GLenum modeOf(int primitiveType) {
    switch (primitiveType) {
    case PRIMITIVE_POINTS:
        return GL_POINTS;
    case PRIMITIVE_LINES:
        return GL_LINES;
    default:
        return GL_TRIANGLES;
    }
}

} // namespace

RenderableMeshGL::RenderableMeshGL() : m_context(nullptr), m_vertexBuffer(0), m_indexBuffer(0), m_indexSize(2) {}

RenderableMeshGL::~RenderableMeshGL() { deleteBuffers(); }

void RenderableMeshGL::deleteBuffers() {
    // A buffer name counts only in the context that made it; elsewhere the same number could be
    // another mesh's buffer. When that context is not current, the names are just forgotten.
    if (isCurrentGLContext(m_context)) {
        if (m_vertexBuffer) {
            glDeleteBuffers(1, &m_vertexBuffer);
        }
        if (m_indexBuffer) {
            glDeleteBuffers(1, &m_indexBuffer);
        }
    }
    m_vertexBuffer = 0;
    m_indexBuffer = 0;
}

void RenderableMeshGL::init(Mesh* mesh, bool keepSource) {
    if (!mesh) {
        throw core::Exception("No mesh to make a renderable mesh from");
    }
    // Everything is built aside first, so a failure leaves the renderable as it was.
    const VertexLayoutGL layout = computeVertexLayoutGL(*mesh);
    core::Array<uint32_t> indices;
    core::Array<DrawRangeGL> ranges;
    buildIndicesGL(*mesh, indices, ranges);

    BufferHolder vertices;
    const size_t vertexBytes = static_cast<size_t>(layout.stride) * layout.vertexCount;
    uint8_t* vertexMemory = static_cast<uint8_t*>(createMappedBuffer(vertices, GL_ARRAY_BUFFER, vertexBytes));
    try {
        if (vertexMemory) {
            writeVerticesGL(*mesh, layout, vertexMemory);
        }
    } catch (...) {
        // The buffer must not stay mapped and bound while the exception passes on; its holder
        // deletes it afterwards.
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        throw;
    }
    if (vertexMemory) {
        unmapBuffer(GL_ARRAY_BUFFER);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // With 65,535 vertices the highest index is 65,534, which fits 16 bits; from 65,536 vertices
    // on each index takes 4 bytes.
    const int indexSize = layout.vertexCount < 65536 ? 2 : 4;
    BufferHolder indexBuffer;
    void* indexMemory =
        createMappedBuffer(indexBuffer, GL_ELEMENT_ARRAY_BUFFER, static_cast<size_t>(indexSize) * indices.size());
    if (indexMemory) {
        if (indexSize == 2) {
            uint16_t* out = static_cast<uint16_t*>(indexMemory);
            for (int i = 0; i < indices.size(); ++i) {
                out[i] = static_cast<uint16_t>(indices[i]);
            }
        } else {
            uint32_t* out = static_cast<uint32_t*>(indexMemory);
            for (int i = 0; i < indices.size(); ++i) {
                out[i] = indices[i];
            }
        }
        unmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    core::Array<Segment> segments;
    for (const DrawRangeGL& range : ranges) {
        segments.append(
            Segment{mesh->getSegment(range.segment).material, modeOf(range.primitiveType), range.firstIndex, range.count});
    }
    // Copying the mesh can throw too, so it comes while the old buffers are still in place.
    Mesh* source = keepSource ? new Mesh(*mesh) : nullptr;

    // The new state replaces the old from here. The old buffers must go before m_context changes,
    // because deleteBuffers compares the current context with the one they came from.
    deleteBuffers();
    m_context = currentGLContext();
    m_vertexBuffer = vertices.release();
    m_indexBuffer = indexBuffer.release();
    m_indexSize = indexSize;
    m_layout = layout;
    // The old segments move into the local array, which releases their materials when the method
    // ends.
    m_segments.swap(segments);
    m_box = mesh->getBoundingBox();
    m_source.reset(source);
}

// Gives one entry per segment, in segment order, so a material shared by two segments appears
// twice.
core::Array<core::Ref<Material>> RenderableMeshGL::getMaterials() {
    core::Array<core::Ref<Material>> materials;
    for (const Segment& segment : m_segments) {
        materials.append(segment.material);
    }
    return materials;
}

void RenderableMeshGL::bind() {
    // glVertexAttribPointer records the buffer bound at the time of the call, so this must come
    // before the attributes are pointed; their offsets are byte positions in this buffer.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    const GLsizei stride = m_layout.stride;
    const auto point = [&](int location, int offset, int size, GLenum type) {
        if (offset >= 0) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, type, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
        } else {
            // An array left enabled by the mesh drawn before would go on reading that mesh's
            // buffer.
            glDisableVertexAttribArray(location);
        }
    };
    point(ATTRIBUTE_POSITION, 0, 3, GL_FLOAT);
    point(ATTRIBUTE_NORMAL, m_layout.normalOffset, 3, GL_FLOAT);
    point(ATTRIBUTE_TANGENT, m_layout.tangentOffset, 3, GL_FLOAT);
    point(ATTRIBUTE_BITANGENT, m_layout.bitangentOffset, 3, GL_FLOAT);
    point(ATTRIBUTE_TEXCOORD, m_layout.texcoordOffset, 2, GL_FLOAT);
    // Indices and weights reach the shaders as 0 to 255.
    point(ATTRIBUTE_BONE_INDICES, m_layout.boneIndicesOffset, 4, GL_UNSIGNED_BYTE);
    point(ATTRIBUTE_BONE_WEIGHTS, m_layout.boneWeightsOffset, 4, GL_UNSIGNED_BYTE);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
}

void RenderableMeshGL::drawSegment(int segment) {
    const Segment& s = m_segments[segment];
    // Segments count primitives while GL counts indices: 10 triangles from index 300, with 2-byte
    // indices, draw 30 indices from byte offset 600.
    const int per = s.mode == GL_POINTS ? 1 : s.mode == GL_LINES ? 2 : 3;
    const intptr_t offset = static_cast<intptr_t>(s.firstIndex) * m_indexSize;
    glDrawElements(s.mode, s.count * per, m_indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(offset));
}

int RenderableMeshGL::segmentCountOf(const MeshEntity& entity) {
    // The cast gives null for an entity without a mesh and for a mesh of another back end alike.
    const RenderableMeshGL* mesh = dynamic_cast<RenderableMeshGL*>(entity.getMesh());
    return mesh ? mesh->getSegments().size() : 0;
}

} // namespace engine
