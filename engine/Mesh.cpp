/*
 * Keeps a mesh's geometry in one malloc block per vertex slot, a single index array, and segments
 * that each give a range of it a primitive type and a material. Setters check the layout, build
 * the new data aside and then swap it in, and operations that move positions recompute the box and
 * sphere afterwards. Readers do not trust index data: they clip segment ranges and skip faces with
 * corners outside the vertex array, while findDrawFault reports such data instead. Every completed
 * mesh, copies and merge results included, enters one process-wide registry and leaves it in its
 * destructor. Slot blocks are obtained with malloc and released with free, so a block handed to
 * installVertexArray must come from allocateVertexData or its like.
 */
#include "Mesh.h"

#include "Material.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/Intersection.h"
#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ray.h"
#include "core/src/Vec2.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace engine {

namespace {

// Constant-initialised, so meshes made or destroyed during static initialisation or
// at exit still find it.
core::Array<Mesh*> registry;

// Stands in for a slot number out of range, so that getVertexArrayInfo can return a reference for
// any argument.
const Mesh::VertexArray emptyArray;

// Returns the number of whole primitives of a segment that lie inside an index array of
// indexCount entries; a range that starts outside it, or a type without a size, gives 0.
int primitivesInside(const MeshSegment& segment, int indexCount) {
    const int size = indicesPerPrimitive(segment.primitiveType);
    // A first index equal to indexCount passes this test and simply gives a fit of 0 below.
    if (size == 0 || segment.firstIndex < 0 || segment.count <= 0 || segment.firstIndex > indexCount) {
        return 0;
    }
    // Dividing the remaining room avoids multiplying count by size, which could overflow for a
    // huge count. With 10 indices, a first index of 4 and a size of 3, the fit is 6 / 3 = 2, so a
    // segment that claims 5 primitives yields 2.
    const int fit = (indexCount - segment.firstIndex) / size;
    return segment.count < fit ? segment.count : fit;
}

// Calls visit(i0, i1, i2) with the first three corners of every triangle and quad of the
// mesh whose corners are all vertices of it.
template <typename Visit> void forEachFace(const Mesh& mesh, Visit visit) {
    const core::Array<uint32_t>& indices = mesh.getIndices();
    // Unsigned, so that one comparison per corner covers the whole range of a 32-bit index.
    const uint32_t n = static_cast<uint32_t>(mesh.getNumVertices());
    for (const MeshSegment& segment : mesh.getSegments()) {
        if (segment.primitiveType != PRIMITIVE_TRIANGLES && segment.primitiveType != PRIMITIVE_QUADS) {
            continue;
        }
        const int size = indicesPerPrimitive(segment.primitiveType);
        const int count = primitivesInside(segment, indices.size());
        for (int k = 0; k < count; ++k) {
            // Faces are stepped by the full primitive size, 4 for a quad, although just the first
            // three corners are passed on.
            const uint32_t* face = indices.data() + segment.firstIndex + k * size;
            if (face[0] < n && face[1] < n && face[2] < n) {
                visit(face[0], face[1], face[2]);
            }
        }
    }
}

// Returns the vector scaled to unit length, or the zero vector for a zero or non-finite one.
core::Vec3 safeNormalize(const core::Vec3& v) {
    const float lengthSquared = v.lengthSquared();
    // Written as a negated comparison so that NaN also lands here. The test is on the square, so a
    // vector too short or too long for its square to be represented gives zero as well.
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) {
        return core::Vec3();
    }
    return v * (1.0f / std::sqrt(lengthSquared));
}

// Returns the point-rule transform's rule for directions: the transposed inverse basis.
core::Mat3 normalMatrix(const core::Mat4x3& m) {
    core::Mat3 n = m.basis;
    // Directions need this matrix to stay perpendicular under uneven scaling. If x is doubled, the
    // surface direction (1,-1,0) becomes (2,-1,0); its normal (1,1,0) becomes (0.5,1,0), and the
    // dot product is still 1 - 1 = 0.
    n.inverse();
    n.transpose();
    return n;
}

// Returns a new block of bytes (at least one), throwing std::bad_alloc when there is none.
void* allocateBytes(size_t bytes) {
    // malloc may return null for a request of 0 bytes, which would look like a failed allocation
    // here.
    void* data = malloc(bytes > 0 ? bytes : 1);
    if (!data) {
        throw std::bad_alloc();
    }
    return data;
}

// Frees a malloc block when it goes out of scope, unless released first.
struct MallocBlock {
    explicit MallocBlock(void* block) : data(block) {}
    MallocBlock(const MallocBlock&) = delete;
    MallocBlock& operator=(const MallocBlock&) = delete;
    ~MallocBlock() { free(data); }
    // Gives up the block.
    void* release() {
        void* block = data;
        // The destructor then calls free on null, which does nothing, and the caller owns the
        // block.
        data = nullptr;
        return block;
    }
    void* data;
};

} // namespace

// Returns the bytes of one component, or 0 for an unknown type; checkLayout relies on that 0 to
// reject the type.
int vertexElementSize(int type) {
    switch (type) {
    case VERTEX_UINT8:
        return 1;
    case VERTEX_INT16:
        return 2;
    case VERTEX_INT32:
    case VERTEX_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// A negative count is taken as 0, so m_numVertices can be cast to an unsigned size everywhere
// else.
Mesh::Mesh(int numVertices) : m_numVertices(numVertices > 0 ? numVertices : 0) { registry.append(this); }

// Makes a deep copy of the vertex blocks, so the two meshes can be changed and destroyed
// independently. The bounds are copied rather than recomputed, since the positions are the same.
Mesh::Mesh(const Mesh& other)
    : m_numVertices(other.m_numVertices), m_indices(other.m_indices), m_segments(other.m_segments),
      m_sphere(other.m_sphere), m_box(other.m_box) {
    try {
        for (int slot = 0; slot < VERTEX_SLOT_COUNT; ++slot) {
            const VertexArray& source = other.m_arrays[slot];
            VertexArray& target = m_arrays[slot];
            target.type = source.type;
            target.dimension = source.dimension;
            target.stride = source.stride;
            if (source.data) {
                const size_t bytes = static_cast<size_t>(source.stride) * static_cast<size_t>(m_numVertices);
                // Stored in the slot at once, so that the handler below frees the blocks already
                // made if a later slot fails.
                target.data = allocateBytes(bytes);
                memcpy(target.data, source.data, bytes);
            }
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        freeVertexArrays();
        throw;
    }
    // Entered last, so that a copy that fails never stays in the registry.
    registry.append(this);
}

Mesh::~Mesh() {
    freeVertexArrays();
    registry.removeValue(this);
    clearSegments();
}

// The reference is to the live list: making or destroying a mesh while walking it changes the list
// under the loop.
const core::Array<Mesh*>& Mesh::getRegistry() { return registry; }

// Clears just the data pointers; type, dimension and stride stay. Nulling them makes a second call
// harmless.
void Mesh::freeVertexArrays() {
    for (VertexArray& array : m_arrays) {
        free(array.data);
        array.data = nullptr;
    }
}

void Mesh::setNumVertices(int numVertices) {
    if (numVertices < 0) {
        numVertices = 0;
    }
    if (numVertices == m_numVertices) {
        return;
    }
    // Resizing keeps every slot at vertex count times stride bytes, so that no reader of
    // a slot needs a length of its own. Every block is made before any is replaced, so a
    // failed allocation changes nothing.
    const int kept = numVertices < m_numVertices ? numVertices : m_numVertices;
    void* blocks[VERTEX_SLOT_COUNT] = {};
    try {
        for (int slot = 0; slot < VERTEX_SLOT_COUNT; ++slot) {
            const VertexArray& array = m_arrays[slot];
            const size_t bytes = static_cast<size_t>(array.stride) * static_cast<size_t>(numVertices);
            // Shrinking to no vertices leaves the new block null, so the slot ends without data
            // but keeps its layout.
            if (!array.data || bytes == 0) {
                continue;
            }
            blocks[slot] = allocateBytes(bytes);
            const size_t keptBytes = static_cast<size_t>(array.stride) * static_cast<size_t>(kept);
            memcpy(blocks[slot], array.data, keptBytes);
            // Added vertices are zero in every slot. With a stride of 12, growing from 4 to 6
            // vertices copies 48 bytes and clears the next 24; the new positions lie at the origin
            // and count towards the bounds.
            memset(static_cast<char*>(blocks[slot]) + keptBytes, 0, bytes - keptBytes);
        }
    } catch (...) {
        for (void* block : blocks) {
            free(block);
        }
        throw;
    }
    // Noted before the swap, because shrinking to 0 vertices removes the positions and the bounds
    // must still be reset then. A mesh that had no positions keeps its bounds, which computeBounds
    // would have cleared.
    const bool hadPositions = m_arrays[VERTEX_POSITION].data != nullptr;
    for (int slot = 0; slot < VERTEX_SLOT_COUNT; ++slot) {
        free(m_arrays[slot].data);
        m_arrays[slot].data = blocks[slot];
    }
    m_numVertices = numVertices;
    if (hadPositions) {
        computeBounds();
    }
}

void* Mesh::getVertexArray(int slot) const {
    return slot >= 0 && slot < VERTEX_SLOT_COUNT ? m_arrays[slot].data : nullptr;
}

void* Mesh::getVertexArray(int slot, int type, int dimension) const {
    const VertexArray& array = getVertexArrayInfo(slot);
    // The dimension must match exactly, unlike in floatData, which accepts any float layout with
    // enough components.
    return array.type == type && array.dimension == dimension ? array.data : nullptr;
}

const Mesh::VertexArray& Mesh::getVertexArrayInfo(int slot) const {
    return slot >= 0 && slot < VERTEX_SLOT_COUNT ? m_arrays[slot] : emptyArray;
}

// Gives writable floats, or null when the slot has no data, another type or too few components, so
// callers test one pointer instead of the layout. The slot is not range-checked and must be valid.
// Callers step by the slot's dimension, which equals its stride counted in floats.
float* Mesh::floatData(int slot, int minDimension) const {
    const VertexArray& array = m_arrays[slot];
    return array.type == VERTEX_FLOAT && array.dimension >= minDimension ? static_cast<float*>(array.data) : nullptr;
}

// Validates a layout and returns its stride in bytes, before setVertexArray allocates or replaces
// anything.
int Mesh::checkLayout(int slot, int type, int dimension) {
    if (slot < 0 || slot >= VERTEX_SLOT_COUNT) {
        throw core::Exception("Invalid vertex array slot %d", slot);
    }
    const int size = vertexElementSize(type);
    if (size == 0) {
        // Unlike the other two failures, this one records the rejected type and dimension in the
        // slot before throwing; its data and stride stay as they were.
        m_arrays[slot].type = type;
        m_arrays[slot].dimension = dimension;
        throw core::Exception("Invalid vertex array type");
    }
    // The limit keeps the stride within an int: for 4-byte components the largest dimension is
    // 536870911. A dimension of 0 is accepted and gives a stride of 0, hence a slot without data.
    if (dimension < 0 || dimension > INT_MAX / size) {
        throw core::Exception("Invalid vertex array dimension %d", dimension);
    }
    return dimension * size;
}

// Returns null when there is nothing to store, so a slot that has data implies at least one vertex
// and a stride above 0. The contents are uninitialised and the caller must fill or construct them.
void* Mesh::allocateVertexData(int stride) const {
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(m_numVertices);
    return bytes > 0 ? allocateBytes(bytes) : nullptr;
}

// Takes ownership of data, which must hold stride times the vertex count bytes or be null, and
// frees the old block. It leaves the bounds alone, so a caller that replaces positions has to call
// computeBounds itself.
void Mesh::installVertexArray(int slot, int type, int dimension, int stride, void* data) {
    VertexArray& array = m_arrays[slot];
    free(array.data);
    array.data = data;
    array.type = type;
    array.dimension = dimension;
    array.stride = stride;
}

// Copies stride times the vertex count bytes from data, so the vertex count has to be set first
// and the caller's buffer must be that long. Null data sets the layout and drops the slot's
// contents.
void Mesh::setVertexArray(int slot, int type, int dimension, const void* data) {
    const int stride = checkLayout(slot, type, dimension);
    // The new block is filled before the old one goes, so data may be the slot's own.
    void* copy = data ? allocateVertexData(stride) : nullptr;
    if (copy) {
        memcpy(copy, data, static_cast<size_t>(stride) * static_cast<size_t>(m_numVertices));
    }
    installVertexArray(slot, type, dimension, stride, copy);
    if (slot == VERTEX_POSITION) {
        computeBounds();
    }
}

void Mesh::setIndices(const uint32_t* indices, int count) {
    // Built aside and swapped in, so indices may point into the mesh's own array.
    core::Array<uint32_t> copy;
    // A count of 0 or less empties the index array without reading the pointer. Values are not
    // checked against the vertex count here; the readers skip faces that do not fit.
    if (count > 0) {
        copy.resize(count);
        memcpy(copy.data(), indices, sizeof(uint32_t) * static_cast<size_t>(count));
    }
    m_indices.swap(copy);
}

void Mesh::clearSegments() { m_segments.clear(); }

MeshSegment& Mesh::addSegment() {
    MeshSegment segment;
    // A new segment starts with the default material rather than none; the caller sets its type
    // and range through the returned reference to the stored element.
    segment.material = Material::getDefault();
    m_segments.append(segment);
    return m_segments.back();
}

// The sphere is centred on the box and reaches the farthest vertex, so it is not always the
// smallest possible one. Vertices (0,0,0), (2,0,0) and (0,2,0) give a box from (0,0,0) to (2,2,0),
// the centre (1,1,0) and a radius of sqrt(2).
void Mesh::computeBounds() {
    const float* p = floatData(VERTEX_POSITION, 3);
    // Without usable float positions both volumes go back to their default state instead of
    // keeping stale values.
    if (!p || m_numVertices == 0) {
        m_box = core::Aabb();
        m_sphere = core::Sphere();
        return;
    }
    const int step = m_arrays[VERTEX_POSITION].dimension;
    // Starting from the extremes of float lets the first vertex replace both corners; starting
    // from zero would always pull the origin into the box.
    core::Vec3 lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    core::Vec3 hi(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    for (int i = 0; i < m_numVertices; ++i) {
        const float* v = p + static_cast<size_t>(i) * step;
        const core::Vec3 position(v[0], v[1], v[2]);
        lo = core::componentMin(lo, position);
        hi = core::componentMax(hi, position);
    }
    const core::Vec3 centre = (lo + hi) * 0.5f;
    // Squared distances are compared, so a single square root at the end is enough.
    float largest = 0.0f;
    for (int i = 0; i < m_numVertices; ++i) {
        const float* v = p + static_cast<size_t>(i) * step;
        const float d = (core::Vec3(v[0], v[1], v[2]) - centre).lengthSquared();
        largest = d > largest ? d : largest;
    }
    m_box = core::Aabb(lo, hi);
    m_sphere = core::Sphere(centre, std::sqrt(largest));
}

// Transforms the vertices first to first + count - 1, which must exist. Bounds are left to the
// caller, so merge can transform each input's range and compute them once at the end.
void Mesh::transformVertices(const core::Mat4x3& m, int first, int count) {
    if (float* p = floatData(VERTEX_POSITION, 3)) {
        const int step = m_arrays[VERTEX_POSITION].dimension;
        for (int i = first; i < first + count; ++i) {
            float* v = p + static_cast<size_t>(i) * step;
            const core::Vec3 t = core::Vec3(v[0], v[1], v[2]) * m;
            v[0] = t.x;
            v[1] = t.y;
            v[2] = t.z;
        }
    }
    const core::Mat3 n = normalMatrix(m);
    // Relies on the normal, tangent and bitangent slots having consecutive numbers. Slots without
    // float data of three or more components are passed over, and components after the third are
    // left alone.
    for (int slot = VERTEX_NORMAL; slot <= VERTEX_BITANGENT; ++slot) {
        float* data = floatData(slot, 3);
        if (!data) {
            continue;
        }
        const int step = m_arrays[slot].dimension;
        for (int i = first; i < first + count; ++i) {
            float* v = data + static_cast<size_t>(i) * step;
            // A zero vector (a vertex without faces) stays zero instead of becoming NaN.
            const core::Vec3 t = safeNormalize(core::Vec3(v[0], v[1], v[2]) * n);
            v[0] = t.x;
            v[1] = t.y;
            v[2] = t.z;
        }
    }
}

void Mesh::transform(const core::Mat4x3& m) {
    transformVertices(m, 0, m_numVertices);
    computeBounds();
}

// Goes through transform with a zero offset, so the normal, tangent and bitangent slots turn along
// with the positions.
void Mesh::rotate(const core::Mat3& m) { transform(core::Mat4x3(m, core::Vec3())); }

// Moving the mesh changes no direction, so just the positions are touched.
void Mesh::translate(const core::Vec3& offset) {
    if (float* p = floatData(VERTEX_POSITION, 3)) {
        const int step = m_arrays[VERTEX_POSITION].dimension;
        for (int i = 0; i < m_numVertices; ++i) {
            float* v = p + static_cast<size_t>(i) * step;
            v[0] += offset.x;
            v[1] += offset.y;
            v[2] += offset.z;
        }
    }
    computeBounds();
}

// Scales about the origin of the mesh's coordinates, not about its centre. Normals and tangents
// are left as they are.
void Mesh::scale(float factor) {
    if (float* p = floatData(VERTEX_POSITION, 3)) {
        const int step = m_arrays[VERTEX_POSITION].dimension;
        for (int i = 0; i < m_numVertices; ++i) {
            float* v = p + static_cast<size_t>(i) * step;
            v[0] *= factor;
            v[1] *= factor;
            v[2] *= factor;
        }
    }
    computeBounds();
}

// Replaces the normals with the normalised sum of the unit normals of the faces that forEachFace
// visits. Each face counts equally whatever its area, and its direction follows the winding, so
// flipFaces followed by this call reverses the result. A vertex that receives no face normal gets
// the zero vector.
void Mesh::computeVertexNormals() {
    const float* p = floatData(VERTEX_POSITION, 3);
    if (!p) {
        return;
    }
    const int step = m_arrays[VERTEX_POSITION].dimension;
    // The accumulators are the new slot's own block, so nothing is copied afterwards.
    core::Vec3* sums = static_cast<core::Vec3*>(allocateVertexData(3 * sizeof(float)));
    for (int i = 0; i < m_numVertices; ++i) {
        // The block comes uninitialised from malloc, so each vector is constructed in place before
        // anything is added to it. This use of the block needs core::Vec3 to be three packed
        // floats, matching the layout installed below.
        new (sums + i) core::Vec3();
    }
    forEachFace(*this, [&](uint32_t i0, uint32_t i1, uint32_t i2) {
        const float* a = p + static_cast<size_t>(i0) * step;
        const float* b = p + static_cast<size_t>(i1) * step;
        const float* c = p + static_cast<size_t>(i2) * step;
        const core::Vec3 pa(a[0], a[1], a[2]);
        const core::Vec3 faceNormal =
            safeNormalize(core::cross(core::Vec3(b[0], b[1], b[2]) - pa, core::Vec3(c[0], c[1], c[2]) - pa));
        // A degenerate face has no direction; adding it would spread NaN.
        if (faceNormal.lengthSquared() == 0.0f) {
            return;
        }
        sums[i0] += faceNormal;
        sums[i1] += faceNormal;
        sums[i2] += faceNormal;
    });
    for (int i = 0; i < m_numVertices; ++i) {
        sums[i] = safeNormalize(sums[i]);
    }
    installVertexArray(VERTEX_NORMAL, VERTEX_FLOAT, 3, 3 * sizeof(float), sums);
}

// Solves, for each face, e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for the directions T
// and B in which the two texture coordinates grow, then sums them per vertex. The sums are not
// weighted equally as for normals: a face with stretched texture coordinates contributes a longer
// vector.
void Mesh::computeTangentVectors() {
    const float* uv = floatData(VERTEX_TEXCOORD, 2);
    if (!uv) {
        throw core::Exception("No texcoords - can't compute tangents");
    }
    const float* p = floatData(VERTEX_POSITION, 3);
    if (!p) {
        return;
    }
    const int step = m_arrays[VERTEX_POSITION].dimension;
    const int uvStep = m_arrays[VERTEX_TEXCOORD].dimension;
    // Both blocks stay guarded until they are installed, so a failure of the second allocation
    // frees the first and leaves the mesh unchanged.
    MallocBlock tangentBlock(allocateVertexData(3 * sizeof(float)));
    MallocBlock bitangentBlock(allocateVertexData(3 * sizeof(float)));
    core::Vec3* tangents = static_cast<core::Vec3*>(tangentBlock.data);
    core::Vec3* bitangents = static_cast<core::Vec3*>(bitangentBlock.data);
    for (int i = 0; i < m_numVertices; ++i) {
        new (tangents + i) core::Vec3();
        new (bitangents + i) core::Vec3();
    }
    forEachFace(*this, [&](uint32_t i0, uint32_t i1, uint32_t i2) {
        const float* a = p + static_cast<size_t>(i0) * step;
        const float* b = p + static_cast<size_t>(i1) * step;
        const float* c = p + static_cast<size_t>(i2) * step;
        const core::Vec3 pa(a[0], a[1], a[2]);
        const core::Vec3 e1 = core::Vec3(b[0], b[1], b[2]) - pa;
        const core::Vec3 e2 = core::Vec3(c[0], c[1], c[2]) - pa;
        const float* ta = uv + static_cast<size_t>(i0) * uvStep;
        const float* tb = uv + static_cast<size_t>(i1) * uvStep;
        const float* tc = uv + static_cast<size_t>(i2) * uvStep;
        const float du1 = tb[0] - ta[0], dv1 = tb[1] - ta[1];
        const float du2 = tc[0] - ta[0], dv2 = tc[1] - ta[1];
        const float determinant = du1 * dv2 - du2 * dv1;
        // A face whose texture coordinates span no area has no tangent direction; its
        // infinite factor would make its vertices NaN.
        if (determinant == 0.0f) {
            return;
        }
        const float r = 1.0f / determinant;
        // With edges (1,0,0) and (0,1,0) and texture steps (1,0) and (0,1), the determinant is 1,
        // t is (1,0,0) and bt is (0,1,0).
        const core::Vec3 t = (e1 * dv2 - e2 * dv1) * r;
        const core::Vec3 bt = (e2 * du1 - e1 * du2) * r;
        // A determinant close to zero passes the earlier test but can still overflow the factor;
        // one such face would spoil the sums of all its vertices.
        if (!std::isfinite(t.lengthSquared()) || !std::isfinite(bt.lengthSquared())) {
            return;
        }
        tangents[i0] += t;
        tangents[i1] += t;
        tangents[i2] += t;
        // Subtracted, so the stored bitangent points against the growing second texture
        // coordinate: (0,-1,0) for a bt of (0,1,0).
        bitangents[i0] -= bt;
        bitangents[i1] -= bt;
        bitangents[i2] -= bt;
    });
    for (int i = 0; i < m_numVertices; ++i) {
        tangents[i] = safeNormalize(tangents[i]);
        bitangents[i] = safeNormalize(bitangents[i]);
    }
    installVertexArray(VERTEX_TANGENT, VERTEX_FLOAT, 3, 3 * sizeof(float), tangentBlock.release());
    installVertexArray(VERTEX_BITANGENT, VERTEX_FLOAT, 3, 3 * sizeof(float), bitangentBlock.release());
}

// Reverses the winding in the index array alone; stored normals and tangents keep their direction.
// Segments of other primitive types are not changed.
void Mesh::flipFaces() {
    uint32_t* indices = m_indices.data();
    for (const MeshSegment& segment : m_segments) {
        const int count = primitivesInside(segment, m_indices.size());
        if (segment.primitiveType == PRIMITIVE_TRIANGLES) {
            for (int k = 0; k < count; ++k) {
                uint32_t* face = indices + segment.firstIndex + 3 * k;
                std::swap(face[0], face[1]);
            }
        } else if (segment.primitiveType == PRIMITIVE_QUADS) {
            for (int k = 0; k < count; ++k) {
                uint32_t* face = indices + segment.firstIndex + 4 * k;
                // Swapping opposite corners turns (0,1,2,3) into (2,1,0,3), the same outline
                // walked backwards. Swapping neighbours, as for triangles, would make the quad
                // cross itself.
                std::swap(face[0], face[2]);
            }
        }
    }
}

// Turns each quad segment into a triangle segment whose indices go to the end of the array, after
// all kept ones. For a quad at indices 0..3 and a triangle at 4..6, the triangle moves to first
// index 4 - 4 = 0 and the quad becomes two triangles starting at 3.
void Mesh::triangulate() {
    const int indexCount = m_indices.size();
    // removedBefore[i]: how many indices before position i belong to converted quads.
    // Unconverted segments move down by that much, as they would if each converted
    // segment's quads were cut out one after the other.
    core::Array<int> removedBefore;
    removedBefore.resize(indexCount + 1, 0);
    core::Array<unsigned char> removed;
    removed.resize(indexCount, 0);
    int triangleIndices = 0;
    bool anyQuads = false;
    for (const MeshSegment& segment : m_segments) {
        if (segment.primitiveType != PRIMITIVE_QUADS) {
            continue;
        }
        // Set before the count is known, because a quad segment without any usable primitive must
        // still change its type.
        anyQuads = true;
        const int count = primitivesInside(segment, indexCount);
        if (count > 0) {
            // Marking positions, rather than adding up counts, lets quad segments overlap: a
            // shared index is removed once, yet each segment still gets its own triangles.
            memset(removed.data() + segment.firstIndex, 1, static_cast<size_t>(4 * count));
        }
        triangleIndices += 6 * count;
    }
    if (!anyQuads) {
        return;
    }
    for (int i = 0; i < indexCount; ++i) {
        removedBefore[i + 1] = removedBefore[i] + removed[i];
    }
    const int keptCount = indexCount - removedBefore[indexCount];
    core::Array<uint32_t> result;
    result.reserve(keptCount + triangleIndices);
    for (int i = 0; i < indexCount; ++i) {
        if (!removed[i]) {
            result.append(m_indices[i]);
        }
    }
    for (MeshSegment& segment : m_segments) {
        if (segment.primitiveType != PRIMITIVE_QUADS) {
            if (segment.firstIndex > 0) {
                // A first index past the end is looked up at the last entry, so the table is not
                // read out of bounds.
                const int position = segment.firstIndex < indexCount ? segment.firstIndex : indexCount;
                segment.firstIndex -= removedBefore[position];
            }
            continue;
        }
        const int count = primitivesInside(segment, indexCount);
        // With no usable primitives the first index may be invalid, so it is not added to the
        // pointer.
        const uint32_t* quads = m_indices.data() + (count > 0 ? segment.firstIndex : 0);
        const int first = result.size();
        for (int k = 0; k < count; ++k) {
            const uint32_t* q = quads + 4 * k;
            // The triangles (0,1,2) and (0,2,3) share the diagonal from corner 0 to corner 2 and
            // keep the winding of the quad.
            result.append(q[0]);
            result.append(q[1]);
            result.append(q[2]);
            result.append(q[0]);
            result.append(q[2]);
            result.append(q[3]);
        }
        segment.primitiveType = PRIMITIVE_TRIANGLES;
        segment.firstIndex = first;
        // The count comes from the clipped number of quads, so primitives that did not fit in the
        // index array are gone from the segment afterwards.
        segment.count = 2 * count;
    }
    m_indices.swap(result);
}

// Merges vertices whose bytes agree in every slot and renumbers the indices. Vertices end up in
// byte order, not in their former order. The set of distinct positions stays the same, so the
// bounds need no update. Values that differ in their bits, such as 0.0 and -0.0, are not merged.
void Mesh::weldVertices() {
    const int oldCount = m_numVertices;
    // Each vertex's bytes of every slot, slot 0 first, side by side: comparing these keys
    // with memcmp is the slot-by-slot byte order, and memcmp compares words at a time.
    size_t keySize = 0;
    for (const VertexArray& array : m_arrays) {
        if (array.data) {
            keySize += static_cast<size_t>(array.stride);
        }
    }
    const MallocBlock keyBlock(allocateBytes(keySize * static_cast<size_t>(oldCount)));
    unsigned char* keys = static_cast<unsigned char*>(keyBlock.data);
    size_t offset = 0;
    for (const VertexArray& array : m_arrays) {
        if (!array.data) {
            continue;
        }
        const size_t stride = static_cast<size_t>(array.stride);
        const unsigned char* source = static_cast<const unsigned char*>(array.data);
        for (int i = 0; i < oldCount; ++i) {
            memcpy(keys + keySize * i + offset, source + stride * i, stride);
        }
        offset += stride;
    }
    core::Array<int> order;
    order.resize(oldCount);
    for (int i = 0; i < oldCount; ++i) {
        order[i] = i;
    }
    // Comparing bytes gives a consistent order even for NaN, where comparing floats would break
    // what std::sort requires. The order within a run of equal keys is open, which does not matter
    // because those vertices are identical.
    std::sort(order.begin(), order.end(), [keys, keySize](int a, int b) {
        return memcmp(keys + keySize * a, keys + keySize * b, keySize) < 0;
    });
    // Runs of equal keys get one new number each, counted in sorted order; firstOfRun
    // keeps each run's first vertex, which supplies the run's data.
    core::Array<int> newNumber;
    newNumber.resize(oldCount);
    core::Array<int> firstOfRun;
    firstOfRun.reserve(oldCount);
    for (int k = 0; k < oldCount; ++k) {
        const int vertex = order[k];
        if (k == 0 || memcmp(keys + keySize * order[k - 1], keys + keySize * vertex, keySize) != 0) {
            firstOfRun.append(vertex);
        }
        // If vertices 0 and 2 are equal and vertex 1 sorts before them, vertex 1 gets number 0,
        // and vertices 0 and 2 both get number 1.
        newNumber[vertex] = firstOfRun.size() - 1;
    }
    const int newCount = firstOfRun.size();
    debugPrint("weld vertices %d -> %d\n", oldCount, newCount);

    // Every block is made before any is replaced, so a failed allocation changes nothing.
    void* blocks[VERTEX_SLOT_COUNT] = {};
    try {
        for (int slot = 0; slot < VERTEX_SLOT_COUNT; ++slot) {
            if (m_arrays[slot].data) {
                blocks[slot] = allocateBytes(static_cast<size_t>(m_arrays[slot].stride) * newCount);
            }
        }
    } catch (...) {
        for (void* block : blocks) {
            free(block);
        }
        throw;
    }
    for (int slot = 0; slot < VERTEX_SLOT_COUNT; ++slot) {
        VertexArray& array = m_arrays[slot];
        if (!array.data) {
            continue;
        }
        const size_t stride = static_cast<size_t>(array.stride);
        unsigned char* target = static_cast<unsigned char*>(blocks[slot]);
        const unsigned char* source = static_cast<const unsigned char*>(array.data);
        for (int k = 0; k < newCount; ++k) {
            memcpy(target + stride * k, source + stride * firstOfRun[k], stride);
        }
        free(array.data);
        array.data = target;
    }
    m_numVertices = newCount;
    // An index beyond the old count stays beyond the new one, which is no larger.
    for (uint32_t& index : m_indices) {
        if (index < static_cast<uint32_t>(oldCount)) {
            index = static_cast<uint32_t>(newNumber[static_cast<int>(index)]);
        }
    }
}

// Calls visit(k, a, b, c) with the corners of every index triple k whose corners are all
// vertices of the mesh, in order, until visit returns true.
template <typename Visit> void Mesh::forEachIndexedTriangle(Visit visit) const {
    const float* p = floatData(VERTEX_POSITION, 3);
    if (!p) {
        return;
    }
    const int step = m_arrays[VERTEX_POSITION].dimension;
    const uint32_t n = static_cast<uint32_t>(m_numVertices);
    const uint32_t* indices = m_indices.data();
    // Reads the whole index array as triples without looking at segments or their primitive types,
    // so one or two leftover indices at the end are ignored.
    const int triangles = m_indices.size() / 3;
    for (int k = 0; k < triangles; ++k) {
        const uint32_t* face = indices + 3 * k;
        // A skipped triple still uses up its number, so k remains a position in the index array:
        // its corners start at 3 * k.
        if (face[0] >= n || face[1] >= n || face[2] >= n) {
            continue;
        }
        const float* a = p + static_cast<size_t>(face[0]) * step;
        const float* b = p + static_cast<size_t>(face[1]) * step;
        const float* c = p + static_cast<size_t>(face[2]) * step;
        if (visit(k, core::Vec3(a[0], a[1], a[2]), core::Vec3(b[0], b[1], b[2]), core::Vec3(c[0], c[1], c[2]))) {
            return;
        }
    }
}

// Finds the nearest hit by testing every triangle. On a miss it returns false and leaves all
// outputs untouched; triangle and normal may be null.
bool Mesh::raycast(const core::Ray& ray, float& distance, int* triangle, core::Vec3* normal) const {
    int best = -1;
    float bestDistance = 0.0f;
    core::Vec3 bestNormal;
    forEachIndexedTriangle([&](int k, const core::Vec3& pa, const core::Vec3& pb, const core::Vec3& pc) {
        float hit;
        // Strictly nearer only, so that the earlier triangle wins a tie.
        if (core::intersectRayTriangle(ray, pa, pb, pc, hit, 0.0f) && (best < 0 || hit < bestDistance)) {
            best = k;
            bestDistance = hit;
            bestNormal = safeNormalize(core::cross(pb - pa, pc - pa));
        }
        // False keeps the walk going, since a later triangle may be nearer.
        return false;
    });
    if (best < 0) {
        return false;
    }
    distance = bestDistance;
    if (triangle) {
        *triangle = best;
    }
    if (normal) {
        *normal = bestNormal;
    }
    return true;
}

// Stops at the first hit in index order, so it is cheaper than raycast when the distance does not
// matter.
bool Mesh::raycastAny(const core::Ray& ray) const {
    bool hitAny = false;
    forEachIndexedTriangle([&](int, const core::Vec3& pa, const core::Vec3& pb, const core::Vec3& pc) {
        float hit;
        hitAny = core::intersectRayTriangle(ray, pa, pb, pc, hit, 0.0f);
        return hitAny;
    });
    return hitAny;
}

// Describes the first mismatch found, or returns an empty string when every check passes. Nothing
// is repaired. It is stricter than the geometry methods, which clip or skip the same data
// silently.
core::String Mesh::findDrawFault(bool requirePositions) const {
    // The layouts the renderers read: three floats for positions and the tangent frame,
    // at least two floats of texture coordinates, integer bone indices with as many
    // float weights.
    for (int slot = VERTEX_POSITION; slot <= VERTEX_BITANGENT; ++slot) {
        const VertexArray& array = m_arrays[slot];
        if (array.data && (array.type != VERTEX_FLOAT || array.dimension != 3)) {
            return core::String::format("vertex array %d has type %d and dimension %d instead of three floats", slot,
                                        array.type, array.dimension);
        }
    }
    const VertexArray& texcoords = m_arrays[VERTEX_TEXCOORD];
    if (texcoords.data && (texcoords.type != VERTEX_FLOAT || texcoords.dimension < 2)) {
        return core::String::format("vertex array %d has type %d and dimension %d instead of two floats",
                                    VERTEX_TEXCOORD, texcoords.type, texcoords.dimension);
    }
    const VertexArray& boneIndices = m_arrays[VERTEX_BONE_INDICES];
    const VertexArray& boneWeights = m_arrays[VERTEX_BONE_WEIGHTS];
    if (boneIndices.data && boneIndices.type != VERTEX_INT32) {
        return core::String::format("vertex array %d has type %d instead of 32-bit integers", VERTEX_BONE_INDICES,
                                    boneIndices.type);
    }
    if (boneWeights.data && boneWeights.type != VERTEX_FLOAT) {
        return core::String::format("vertex array %d has type %d instead of floats", VERTEX_BONE_WEIGHTS,
                                    boneWeights.type);
    }
    // Compared just when both slots have data; one of them alone is not reported.
    if (boneIndices.data && boneWeights.data && boneIndices.dimension != boneWeights.dimension) {
        return core::String::format("bone indices (%d per vertex) and bone weights (%d per vertex) differ",
                                    boneIndices.dimension, boneWeights.dimension);
    }
    if (requirePositions && m_numVertices > 0 && !m_arrays[VERTEX_POSITION].data) {
        return core::String::format("%d vertices without positions", m_numVertices);
    }
    const uint32_t n = static_cast<uint32_t>(m_numVertices);
    for (int i = 0; i < m_indices.size(); ++i) {
        if (m_indices[i] >= n) {
            return core::String::format("index %d is %u, not below the vertex count %d", i, m_indices[i],
                                        m_numVertices);
        }
    }
    for (int i = 0; i < m_segments.size(); ++i) {
        const MeshSegment& segment = m_segments[i];
        const int size = indicesPerPrimitive(segment.primitiveType);
        if (size == 0) {
            return core::String::format("segment %d has the unknown primitive type %d", i, segment.primitiveType);
        }
        // Computed in 64 bits, because a large count times the primitive size could overflow an
        // int and appear to fit. A first index of 6 with 2 triangles ends at 12, which fits
        // exactly in 12 indices.
        const long long end = static_cast<long long>(segment.firstIndex) + static_cast<long long>(segment.count) * size;
        if (segment.firstIndex < 0 || segment.count < 0 || end > m_indices.size()) {
            return core::String::format("segment %d (first index %d, %d primitives) does not fit in the %d indices", i,
                                        segment.firstIndex, segment.count, m_indices.size());
        }
    }
    return core::String();
}

// Joins the meshes in list order into a new mesh that the caller owns; null entries are skipped
// and the inputs are not changed, so one mesh may appear several times with different transforms.
Mesh* Mesh::merge(const core::Array<Mesh*>& meshes, const core::Array<core::Mat4x3>* transforms) {
    // Summed in 64 bits so that the limit can be tested before the value is narrowed to an int.
    long long total = 0;
    for (const Mesh* mesh : meshes) {
        if (mesh) {
            total += mesh->m_numVertices;
        }
    }
    if (total > INT_MAX) {
        throw core::Exception("merged mesh would have %lld vertices", total);
    }
    // The scoped pointer destroys the partly built mesh if a later step throws, which also takes
    // it out of the registry.
    core::ScopedPtr<Mesh> merged(new Mesh(static_cast<int>(total)));

    // Each slot takes the layout of the inputs that have data in it, which must agree
    // (bytes of another layout would be misread); an input without data in a slot gets
    // zeros there. The skinning slots are not merged, as bone numbers do not carry over
    // between meshes.
    for (int slot = 0; slot < VERTEX_BONE_INDICES; ++slot) {
        const VertexArray* layout = nullptr;
        for (const Mesh* mesh : meshes) {
            if (!mesh || !mesh->m_arrays[slot].data) {
                continue;
            }
            const VertexArray& array = mesh->m_arrays[slot];
            if (layout && (array.type != layout->type || array.dimension != layout->dimension)) {
                throw core::Exception("Cannot merge meshes whose vertex slot %d has different formats", slot);
            }
            // Comparing with the latest layout is enough, as all earlier ones were found equal to
            // it.
            layout = &array;
        }
        if (!layout) {
            continue;
        }
        const size_t stride = static_cast<size_t>(layout->stride);
        // Not null here: an input with data in the slot has at least one vertex and a stride above
        // 0, so the merged size is above 0 too.
        void* block = merged->allocateVertexData(layout->stride);
        merged->installVertexArray(slot, layout->type, layout->dimension, layout->stride, block);
        unsigned char* target = static_cast<unsigned char*>(block);
        for (const Mesh* mesh : meshes) {
            if (!mesh) {
                continue;
            }
            const VertexArray& array = mesh->m_arrays[slot];
            const size_t bytes = stride * static_cast<size_t>(mesh->m_numVertices);
            if (bytes == 0) {
                continue;
            }
            if (array.data) {
                memcpy(target, array.data, bytes);
            } else {
                // The gap must be filled because the block is uninitialised, and it must be kept
                // so that later inputs start at their own vertex base in every slot.
                memset(target, 0, bytes);
            }
            target += bytes;
        }
    }

    int indexTotal = 0;
    int segmentTotal = 0;
    for (const Mesh* mesh : meshes) {
        if (mesh) {
            indexTotal += mesh->m_indices.size();
            segmentTotal += mesh->m_segments.size();
        }
    }
    merged->m_indices.reserve(indexTotal);
    merged->m_segments.reserve(segmentTotal);
    int vertexBase = 0;
    int indexBase = 0;
    for (int i = 0; i < meshes.size(); ++i) {
        const Mesh* mesh = meshes[i];
        if (!mesh) {
            continue;
        }
        for (uint32_t index : mesh->m_indices) {
            // Indices shift by the vertices already placed: after a mesh of 4 vertices, index 0 of
            // the next one becomes 4.
            merged->m_indices.append(index + static_cast<uint32_t>(vertexBase));
        }
        for (const MeshSegment& segment : mesh->m_segments) {
            merged->m_segments.append(segment);
            // The material, type and count are copied unchanged; just the start moves, by the
            // indices of the inputs before.
            merged->m_segments.back().firstIndex += indexBase;
        }
        // Transform i belongs to entry i of the list, null entries included. Inputs beyond the end
        // of a shorter transform list keep their coordinates.
        if (transforms && i < transforms->size()) {
            merged->transformVertices((*transforms)[i], vertexBase, mesh->m_numVertices);
        }
        vertexBase += mesh->m_numVertices;
        indexBase += mesh->m_indices.size();
    }
    // Runs after the last transform, since neither installing the slots nor transforming a range
    // updates the bounds.
    merged->computeBounds();
    return merged.release();
}

} // namespace engine
