#pragma once

#include "MeshSegment.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Sphere.h"
#include "core/src/String.h"
#include "core/src/Vec3.h"

#include <cstdint>

namespace core {
class InputStream;
class OutputStream;
struct Mat3;
struct Mat4x3;
struct Ray;
} // namespace core

namespace engine {

// The element types of vertex arrays.
enum VertexElementType {
    VERTEX_UINT8 = 0,
    VERTEX_INT16 = 1,
    VERTEX_INT32 = 2,
    VERTEX_FLOAT = 3,
};

// The vertex-array slots of a mesh; 6 to 12 are general-purpose, read by nothing.
enum VertexSlot {
    VERTEX_POSITION = 0,      // 3 floats
    VERTEX_NORMAL = 1,        // 3 floats
    VERTEX_TANGENT = 2,       // 3 floats
    VERTEX_BITANGENT = 3,     // 3 floats
    VERTEX_COLOR = 4,         // 4 bytes
    VERTEX_TEXCOORD = 5,      // 2 floats
    VERTEX_BONE_INDICES = 13, // one 32-bit integer per influence
    VERTEX_BONE_WEIGHTS = 14, // one float per influence
    VERTEX_SLOT_COUNT = 15,
};

// Returns the size in bytes of one element of a VertexElementType, or 0 for other numbers.
int vertexElementSize(int type);

// The editable, renderer-independent geometry: a vertex count, fifteen vertex-array
// slots, 32-bit indices, segments (draw ranges) and bounds. Every mesh is in the
// process-wide registry while it lives; meshes are shared through counted handles.
//
// Invariant: a slot with data always holds vertex count times stride bytes, so nothing
// reads past a slot. Operations that read indices or segment ranges skip what lies
// outside the vertex or index array instead of reading past it.
class Mesh {
public:
    // Holds one vertex array: data (vertex count times stride bytes, or null) and layout.
    struct VertexArray {
        void* data = nullptr;
        int type = 0;
        int dimension = 0;
        int stride = 0;
    };

    // Identifies a mesh record: the magic "MESH" and the version.
    static const int32_t FILE_MAGIC = 0x4853454D;
    static const int32_t FILE_VERSION = 2;

    // Makes a mesh of n vertices without data in any slot, entered in the registry.
    explicit Mesh(int numVertices = 0);
    // Copies everything but the name (segments share their materials), entered in the registry.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh&) = delete;
    // Frees the slots and leaves the registry.
    virtual ~Mesh();

    // Returns the source file name of a mesh loaded by name (empty otherwise).
    const core::String& getName() const { return m_name; }
    // Sets the source file name.
    void setName(const char* name) { m_name = name; }

    // Returns the vertex count.
    int getNumVertices() const { return m_numVertices; }
    // Sets the vertex count (negative as 0), keeping shared vertices' data and zeroing new ones.
    void setNumVertices(int numVertices);

    // Returns a slot's data, or null (also for a slot number outside 0..14).
    void* getVertexArray(int slot) const;
    // Returns a slot's data only when it has that element type and dimension, else null.
    void* getVertexArray(int slot, int type, int dimension) const;
    // Returns a slot's record (a slot number outside 0..14 gives an empty record).
    const VertexArray& getVertexArrayInfo(int slot) const;
    // Sets a slot's layout and copies its data (or none); throws for a bad type, dimension or slot.
    void setVertexArray(int slot, int type, int dimension, const void* data);

    // Replaces the indices with a copy of count values (which may be the mesh's own).
    void setIndices(const uint32_t* indices, int count);
    // Returns the indices of all segments.
    const core::Array<uint32_t>& getIndices() const { return m_indices; }
    // Returns the number of indices.
    int getNumIndices() const { return m_indices.size(); }

    // Returns the number of segments.
    int getNumSegments() const { return m_segments.size(); }
    // Returns segment i (0..count-1).
    MeshSegment& getSegment(int i) { return m_segments[i]; }
    const MeshSegment& getSegment(int i) const { return m_segments[i]; }
    // Returns the segments in order.
    const core::Array<MeshSegment>& getSegments() const { return m_segments; }
    // Releases every segment's material and removes the segments.
    void clearSegments();
    // Appends a segment {default material, triangles, 0, 0} for the caller to fill.
    MeshSegment& addSegment();

    // Returns or sets the bounding sphere.
    const core::Sphere& getBoundingSphere() const { return m_sphere; }
    void setBoundingSphere(const core::Sphere& sphere) { m_sphere = sphere; }
    // Returns or sets the bounding box.
    const core::Aabb& getBoundingBox() const { return m_box; }
    void setBoundingBox(const core::Aabb& box) { m_box = box; }
    // Recomputes both bounds from the positions (all zero without positions).
    void computeBounds();

    // Transforms positions, normals, tangents and bitangents; recomputes the bounds.
    void transform(const core::Mat4x3& m);
    // Transforms by a basis with zero translation.
    void rotate(const core::Mat3& m);
    // Moves every position; recomputes the bounds.
    void translate(const core::Vec3& offset);
    // Scales every position; recomputes the bounds.
    void scale(float factor);

    // Sets smooth normals from the triangle and quad faces, skipping degenerate ones.
    void computeVertexNormals();
    // Sets tangents and bitangents from texture coordinates; throws, changing nothing, without them.
    void computeTangentVectors();
    // Turns quad segments into triangle segments, whose indices move to the end.
    void triangulate();
    // Reverses the winding of every triangle and quad.
    void flipFaces();
    // Merges byte-identical vertices; the vertices end up in byte order.
    void weldVertices();

    // Returns whether a unit ray hits a triangle, with the nearest distance, number and normal.
    bool raycast(const core::Ray& ray, float& distance, int* triangle = nullptr, core::Vec3* normal = nullptr) const;
    // Returns whether the ray hits any triangle.
    bool raycastAny(const core::Ray& ray) const;

    // Returns why drawing the mesh would read past its data, or an empty string.
    core::String findDrawFault(bool requirePositions) const;

    // Returns a new mesh of the meshes one after the other, each optionally transformed.
    static Mesh* merge(const core::Array<Mesh*>& meshes, const core::Array<core::Mat4x3>* transforms = nullptr);

    // Writes the mesh record of a mesh.
    static void write(const Mesh& mesh, core::OutputStream& stream);
    // Reads a mesh record into a new unnamed mesh; throws core::Exception for a bad record.
    static Mesh* read(core::InputStream& stream);
    // Returns the registered mesh named sourceName, else converts the source through the
    // model processor when needed and reads its native file as one merged mesh named
    // sourceName; throws core::Exception.
    static Mesh* load(const char* sourceName);

    // Returns a plane in x-z facing +y, its texture repeated the given numbers of times.
    static Mesh* createPlane(float width, float depth, float uRepeat, float vRepeat);
    // Returns the regular tetrahedron of edge 1 around the origin, with flat normals.
    static Mesh* createTetrahedron();
    // Returns a box of the given sizes around the origin, four vertices per face.
    static Mesh* createBox(float sizeX, float sizeY, float sizeZ);
    // Returns a unit icosphere of 0 to MAX_SPHERE_SUBDIVISIONS subdivisions (fewer count as
    // 0); more throw core::Exception.
    static Mesh* createSphere(int subdivisions);
    // Returns a cone of height and radius 1 opening along +z from its apex at the origin.
    static Mesh* createCone(int segments);
    // Returns a mesh of the positions and triangle indices, with one triangle segment
    // over all of them (the default material) and no other slots.
    static Mesh* createTriangles(const core::Array<core::Vec3>& positions, const core::Array<uint32_t>& indices);

    // Limits the builders' arguments, beyond which the shapes would not fit in memory.
    static const int MAX_SPHERE_SUBDIVISIONS = 8;
    static const int MAX_CONE_SEGMENTS = 1 << 20;

    // Returns every live mesh, oldest first.
    static const core::Array<Mesh*>& getRegistry();

private:
    template <typename Visit> void forEachIndexedTriangle(Visit visit) const;

    // Returns a float slot's data when it has at least minDimension floats per vertex, or null.
    float* floatData(int slot, int minDimension) const;
    // Returns a new uninitialised block for vertex count times stride bytes (null when empty).
    void* allocateVertexData(int stride) const;
    // Puts data in place of a slot's own, which it frees.
    void installVertexArray(int slot, int type, int dimension, int stride, void* data);
    // Returns the stride of a layout, or throws (storing type and dimension for a bad type).
    int checkLayout(int slot, int type, int dimension);
    // Transforms vertices first..first+count-1, leaving the bounds.
    void transformVertices(const core::Mat4x3& m, int first, int count);
    // Frees every slot's data.
    void freeVertexArrays();

    core::String m_name;
    int m_numVertices;
    VertexArray m_arrays[VERTEX_SLOT_COUNT];
    core::Array<uint32_t> m_indices;
    core::Array<MeshSegment> m_segments;
    core::Sphere m_sphere;
    core::Aabb m_box;
};

} // namespace engine
