// The mesh record: how a mesh is stored inside model files.

#include "Mesh.h"

#include "Material.h"

#include "core/src/Exception.h"
#include "core/src/InputStream.h"
#include "core/src/OutputStream.h"
#include "core/src/Ref.h"

#include <climits>

namespace engine {

namespace {

// Each segment takes at least a name length and three numbers.
const int MIN_SEGMENT_BYTES = 16;

// Throws the error of a record that parses but cannot describe a mesh.
[[noreturn]] void throwCorrupt(core::InputStream& stream, const char* problem) {
    throw core::Exception("Corrupt mesh record in %s: %s", stream.getFilename(), problem);
}

} // namespace

void Mesh::write(const Mesh& mesh, core::OutputStream& stream) {
    const int n = mesh.m_numVertices;
    stream.writeInt(FILE_MAGIC);
    stream.writeInt(FILE_VERSION);
    stream.writeInt(static_cast<int32_t>(n));
    for (const VertexArray& array : mesh.m_arrays) {
        const long long bytes = array.data ? static_cast<long long>(array.stride) * n : 0;
        if (bytes > INT_MAX) {
            throw core::Exception("Mesh of %d vertices is too large to write to %s", n, stream.getFilename());
        }
        // A slot with a layout but no data while there are vertices is written with stride
        // 0, since its stride would promise bytes that are not there; it reads back with
        // its type and dimension and no data.
        const int stride = array.data || n == 0 ? array.stride : 0;
        stream.writeInt(static_cast<int32_t>(array.type));
        stream.writeInt(static_cast<int32_t>(array.dimension));
        stream.writeInt(static_cast<int32_t>(stride));
        if (array.data) {
            stream.writeBytes(array.data, static_cast<int>(bytes));
        }
    }
    const int m = mesh.m_indices.size();
    if (m > INT_MAX / 4) {
        throw core::Exception("Mesh of %d indices is too large to write to %s", m, stream.getFilename());
    }
    stream.writeInt(static_cast<int32_t>(m));
    if (m > 0) {
        stream.writeBytes(mesh.m_indices.data(), 4 * m);
    }
    stream.writeInt(static_cast<int32_t>(mesh.m_segments.size()));
    for (const MeshSegment& segment : mesh.m_segments) {
        stream.writeCString(segment.material ? segment.material->getName().c_str() : "");
        stream.writeInt(static_cast<int32_t>(segment.primitiveType));
        stream.writeInt(static_cast<int32_t>(segment.firstIndex));
        stream.writeInt(static_cast<int32_t>(segment.count));
    }
    stream.writeVec3(mesh.m_sphere.center);
    stream.writeFloat(mesh.m_sphere.radius);
    stream.writeVec3(mesh.m_box.min);
    stream.writeVec3(mesh.m_box.max);
}

Mesh* Mesh::read(core::InputStream& stream) {
    // Owned until it is whole: a record that fails part-way leaves no mesh behind.
    core::ScopedPtr<Mesh> mesh(new Mesh(0));
    stream.readFileHeader(FILE_MAGIC, FILE_VERSION);
    int32_t n;
    stream.readInt(&n);
    if (n < 0) {
        throwCorrupt(stream, core::String::format("negative vertex count %d", n).c_str());
    }
    // No slot has data yet, so this allocates nothing; the slots' bytes are checked
    // against the stream before any block is made for them.
    mesh->setNumVertices(n);

    for (int slot = 0; slot < VERTEX_SLOT_COUNT; ++slot) {
        int32_t type, dimension, stride;
        stream.readInt(&type);
        stream.readInt(&dimension);
        stream.readInt(&stride);
        const int size = vertexElementSize(type);
        if (size != 0 && (dimension < 0 || dimension > INT_MAX / size)) {
            throwCorrupt(stream, core::String::format("vertex array %d has dimension %d", slot, dimension).c_str());
        }
        // An unknown type fails here with the mesh's own message.
        const int layoutStride = mesh->checkLayout(slot, type, dimension);
        if (stride != 0 && stride != layoutStride) {
            throwCorrupt(stream, core::String::format("vertex array %d has stride %d for %d elements of type %d",
                                                      slot, stride, dimension, type)
                                     .c_str());
        }
        void* data = nullptr;
        if (stride > 0 && n > 0) {
            stream.checkCount(n, stride);
            data = mesh->allocateVertexData(stride);
        }
        // Installed before it is filled, so a read that fails frees it with the mesh.
        mesh->installVertexArray(slot, type, dimension, layoutStride, data);
        if (data) {
            stream.readBytes(data, stride * n);
        }
    }

    const int m = stream.readCount(4);
    if (m > 0) {
        mesh->m_indices.resize(m);
        stream.readBytes(mesh->m_indices.data(), 4 * m);
    }

    const int k = stream.readCount(MIN_SEGMENT_BYTES);
    mesh->clearSegments();
    mesh->m_segments.reserve(k);
    core::String materialName;
    for (int i = 0; i < k; ++i) {
        MeshSegment& segment = mesh->addSegment();
        stream.readString(&materialName);
        segment.material = Material::getMaterialByName(materialName.c_str());
        int32_t value;
        stream.readInt(&value);
        segment.primitiveType = value;
        stream.readInt(&value);
        segment.firstIndex = value;
        stream.readInt(&value);
        segment.count = value;
    }

    core::Sphere sphere;
    stream.readVec3(&sphere.center);
    stream.readFloat(&sphere.radius);
    core::Aabb box;
    stream.readVec3(&box.min);
    stream.readVec3(&box.max);
    mesh->m_sphere = sphere;
    mesh->m_box = box;

    // What a renderer or a mesh operation would read past: indices beyond the vertices,
    // segments beyond the indices, slots in layouts other than the renderers'.
    const core::String fault = mesh->findDrawFault(true);
    if (!fault.isEmpty()) {
        throwCorrupt(stream, fault.c_str());
    }
    return mesh.release();
}

} // namespace engine
