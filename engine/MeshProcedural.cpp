// The builders of simple shapes: plane, tetrahedron, box, icosphere and cone.

#include "Mesh.h"

#include "core/src/Exception.h"

#include "core/src/Array.h"
#include "core/src/Ref.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

#include <cmath>
#include <cstdint>

namespace engine {

namespace {

const float PI = 3.14159265358979323846f;

// Returns a mesh of the positions, texture coordinates (or none) and triangle indices,
// with one triangle segment; normals are left to the caller.
Mesh* makeMesh(const core::Array<core::Vec3>& positions, const core::Array<core::Vec2>* texcoords,
               const core::Array<uint32_t>& indices) {
    core::ScopedPtr<Mesh> mesh(new Mesh(positions.size()));
    mesh->setVertexArray(VERTEX_POSITION, VERTEX_FLOAT, 3, positions.data());
    // Only a pointer is passed on, without a length, so texcoords must hold one entry per
    // position.
    if (texcoords) {
        mesh->setVertexArray(VERTEX_TEXCOORD, VERTEX_FLOAT, 2, texcoords->data());
    }
    mesh->setIndices(indices.data(), indices.size());
    MeshSegment& segment = mesh->addSegment();
    segment.primitiveType = PRIMITIVE_TRIANGLES;
    segment.firstIndex = 0;
    // Counted in triangles, not indices: the 36 indices of a box give 12.
    segment.count = indices.size() / 3;
    return mesh.release();
}

// Appends the triangle (a, b, c).
void addTriangle(core::Array<uint32_t>& indices, uint32_t a, uint32_t b, uint32_t c) {
    indices.append(a);
    indices.append(b);
    indices.append(c);
}

// Finds the midpoint vertices of edges during one subdivision pass: an open-addressing
// table over 64-bit edge keys, sized once for the pass, so that no pass allocates per
// edge and the keys stay exact however many vertices there are.
class EdgeTable {
public:
    // Makes room for up to edgeCount edges.
    explicit EdgeTable(int edgeCount) {
        // A power of two lets m_mask replace a modulo, and twice the edge count keeps the table at
        // most half full. The 30 edges of the first sphere pass raise it from 16 to 64, so the
        // mask is 63. The table never grows: with more distinct edges than promised it could fill
        // up, and the probe in midpoint() would not end.
        int capacity = 16;
        while (capacity < 2 * edgeCount) {
            capacity *= 2;
        }
        m_mask = static_cast<uint32_t>(capacity - 1);
        m_keys.resize(capacity, EMPTY);
        m_values.resize(capacity, 0);
    }

    // Returns the midpoint vertex of the edge a-b, appending it to positions when new.
    uint32_t midpoint(uint32_t a, uint32_t b, core::Array<core::Vec3>& positions) {
        // The smaller index goes into the high half, so 7-3 and 3-7 both give 0x0000000300000007.
        // The two triangles at an edge walk it in opposite directions and must get the same
        // vertex, or the surface would split there.
        const uint64_t key = a < b ? (static_cast<uint64_t>(a) << 32) | b : (static_cast<uint64_t>(b) << 32) | a;
        uint32_t slot = hash(key) & m_mask;
        // Linear probing, wrapped by the mask. Entries are never removed, so reaching an empty
        // slot proves the edge is new, and that slot then takes it.
        while (m_keys[static_cast<int>(slot)] != EMPTY) {
            if (m_keys[static_cast<int>(slot)] == key) {
                return m_values[static_cast<int>(slot)];
            }
            slot = (slot + 1) & m_mask;
        }
        const uint32_t vertex = static_cast<uint32_t>(positions.size());
        core::Vec3 middle = (positions[static_cast<int>(a)] + positions[static_cast<int>(b)]) * 0.5f;
        // The middle of a chord lies inside the sphere; normalizing pushes it out to radius 1.
        middle.normalize();
        positions.append(middle);
        m_keys[static_cast<int>(slot)] = key;
        m_values[static_cast<int>(slot)] = vertex;
        return vertex;
    }

private:
    // No edge forms this key, since both of its ends would have to be vertex 0xFFFFFFFF.
    static constexpr uint64_t EMPTY = ~static_cast<uint64_t>(0);

    // Mixes the key's bits so that neighbouring edges spread over the table.
    static uint32_t hash(uint64_t key) {
        // The mask keeps only low bits, which in the raw key come from the larger index alone, so
        // edges sharing that vertex would start at one slot. The shifts and the multiplication
        // bring the smaller index down into them.
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return static_cast<uint32_t>(key);
    }

    uint32_t m_mask;
    core::Array<uint64_t> m_keys;
    core::Array<uint32_t> m_values;
};

} // namespace

// Sets neither texture coordinates nor normals; a caller that needs normals has to compute them
// afterwards.
Mesh* Mesh::createTriangles(const core::Array<core::Vec3>& positions, const core::Array<uint32_t>& indices) {
    return makeMesh(positions, nullptr, indices);
}

// The rectangle is centred on the origin at y = 0 and, for positive sizes, wound to face +y. v is
// 0 along the +z edge and vRepeat along the -z edge.
Mesh* Mesh::createPlane(float width, float depth, float uRepeat, float vRepeat) {
    const float x = width * 0.5f;
    const float z = depth * 0.5f;
    core::Array<core::Vec3> positions;
    positions.reserve(4);
    positions.append(core::Vec3(-x, 0.0f, z));
    positions.append(core::Vec3(x, 0.0f, z));
    positions.append(core::Vec3(x, 0.0f, -z));
    positions.append(core::Vec3(-x, 0.0f, -z));
    core::Array<core::Vec2> texcoords;
    texcoords.reserve(4);
    texcoords.append(core::Vec2(0.0f, 0.0f));
    texcoords.append(core::Vec2(uRepeat, 0.0f));
    texcoords.append(core::Vec2(uRepeat, vRepeat));
    texcoords.append(core::Vec2(0.0f, vRepeat));
    core::Array<uint32_t> indices;
    indices.reserve(6);
    addTriangle(indices, 0, 1, 2);
    addTriangle(indices, 0, 2, 3);
    core::ScopedPtr<Mesh> mesh(makeMesh(positions, &texcoords, indices));
    mesh->computeVertexNormals();
    return mesh.release();
}

Mesh* Mesh::createTetrahedron() {
    // All edges have length 1. The height is sqrt(6)/3, about 0.816, and h is a quarter of it,
    // which centres the solid on the origin: the base lies at y = -0.204 and the tip at 0.612.
    const float h = std::sqrt(6.0f) / 12.0f;
    const core::Vec3 p0(std::sqrt(3.0f) / 3.0f, -h, 0.0f);
    const core::Vec3 p1(-std::sqrt(3.0f) / 6.0f, -h, 0.5f);
    const core::Vec3 p2(-std::sqrt(3.0f) / 6.0f, -h, -0.5f);
    const core::Vec3 p3(0.0f, std::sqrt(6.0f) / 3.0f - h, 0.0f);
    const core::Vec3 faces[4][3] = {{p0, p1, p2}, {p1, p3, p2}, {p2, p3, p0}, {p3, p1, p0}};
    const core::Vec2 corners[3] = {core::Vec2(0.0f, 0.0f), core::Vec2(1.0f, 0.0f), core::Vec2(0.0f, 1.0f)};
    core::Array<core::Vec3> positions;
    core::Array<core::Vec2> texcoords;
    core::Array<uint32_t> indices;
    positions.reserve(12);
    texcoords.reserve(12);
    indices.reserve(12);
    // Corners are repeated for each face, 12 vertices instead of 4, because a vertex holds one
    // normal and one texture coordinate while its faces need different ones.
    for (const auto& face : faces) {
        for (int corner = 0; corner < 3; ++corner) {
            indices.append(static_cast<uint32_t>(positions.size()));
            positions.append(face[corner]);
            texcoords.append(corners[corner]);
        }
    }
    core::ScopedPtr<Mesh> mesh(makeMesh(positions, &texcoords, indices));
    mesh->computeVertexNormals();
    return mesh.release();
}

Mesh* Mesh::createBox(float sizeX, float sizeY, float sizeZ) {
    const float x = sizeX * 0.5f;
    const float y = sizeY * 0.5f;
    const float z = sizeZ * 0.5f;
    const core::Vec3 c[8] = {core::Vec3(-x, -y, -z), core::Vec3(x, -y, -z), core::Vec3(x, y, -z),
                             core::Vec3(-x, y, -z),  core::Vec3(-x, -y, z), core::Vec3(x, -y, z),
                             core::Vec3(x, y, z),    core::Vec3(-x, y, z)};
    // -z, +z, +x, +y, -x, -y, each wound to face outward.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {6, 5, 1, 2}, {7, 6, 2, 3}, {0, 4, 7, 3}, {0, 1, 5, 4}};
    const core::Vec2 corners[4] = {core::Vec2(0.0f, 0.0f), core::Vec2(1.0f, 0.0f), core::Vec2(1.0f, 1.0f),
                                   core::Vec2(0.0f, 1.0f)};
    core::Array<core::Vec3> positions;
    core::Array<core::Vec2> texcoords;
    core::Array<uint32_t> indices;
    positions.reserve(24);
    texcoords.reserve(24);
    indices.reserve(36);
    // Face k owns vertices 4k to 4k + 3, so no normal is shared across a box edge. Face 2 becomes
    // the triangles (8, 9, 10) and (8, 10, 11).
    for (int k = 0; k < 6; ++k) {
        for (int corner = 0; corner < 4; ++corner) {
            positions.append(c[faces[k][corner]]);
            texcoords.append(corners[corner]);
        }
        const uint32_t base = static_cast<uint32_t>(4 * k);
        addTriangle(indices, base, base + 1, base + 2);
        addTriangle(indices, base, base + 2, base + 3);
    }
    core::ScopedPtr<Mesh> mesh(makeMesh(positions, &texcoords, indices));
    mesh->computeVertexNormals();
    return mesh.release();
}

Mesh* Mesh::createSphere(int subdivisions) {
    // A negative count would make the shift below undefined, so it is treated as no subdivision.
    if (subdivisions < 0) {
        subdivisions = 0;
    }
    if (subdivisions > MAX_SPHERE_SUBDIVISIONS) {
        // Past this the vertex and index counts no longer fit.
        throw core::Exception("Too many sphere subdivisions: %d (at most %d)", subdivisions, MAX_SPHERE_SUBDIVISIONS);
    }
    // 10 * 4^n + 2 vertices and 20 * 4^n triangles after n passes.
    const int finalTriangles = 20 << (2 * subdivisions);
    core::Array<core::Vec3> positions;
    // One pass gives 80 triangles and 42 vertices: the 12 corners plus a midpoint for each of the
    // 30 edges.
    positions.reserve(finalTriangles / 2 + 2);
    core::Array<uint32_t> indices;
    indices.reserve(3 * finalTriangles);

    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float s = 1.0f / std::sqrt(t * t + 1.0f);
    const float base[12][3] = {{t, 1, 0},  {-t, 1, 0}, {t, -1, 0}, {-t, -1, 0}, {1, 0, t},  {1, 0, -t},
                               {-1, 0, t}, {-1, 0, -t}, {0, t, 1}, {0, -t, 1},  {0, t, -1}, {0, -t, -1}};
    for (const auto& v : base) {
        core::Vec3 p(v[0] * s, v[1] * s, v[2] * s);
        p.normalize();
        positions.append(p);
    }
    const uint32_t faces[20][3] = {{0, 8, 4},  {0, 5, 10}, {2, 4, 9},  {2, 11, 5}, {1, 6, 8},
                                   {1, 10, 7}, {3, 9, 6},  {3, 7, 11}, {0, 10, 8}, {1, 8, 10},
                                   {2, 9, 11}, {3, 11, 9}, {4, 2, 0},  {5, 0, 2},  {6, 1, 3},
                                   {7, 3, 1},  {8, 6, 4},  {9, 4, 6},  {10, 5, 7}, {11, 7, 5}};
    for (const auto& f : faces) {
        addTriangle(indices, f[0], f[1], f[2]);
    }

    for (int pass = 0; pass < subdivisions; ++pass) {
        // Taken before the loop appends to indices, so that new triangles wait for the next pass.
        const int triangles = indices.size() / 3;
        // A closed mesh has 3/2 edges per triangle.
        EdgeTable edges(triangles * 3 / 2);
        for (int k = 0; k < triangles; ++k) {
            // The corners are copied out first, because this triangle's place is reused for the
            // middle one while the three corner triangles go to the end. All four keep the winding
            // of a, b, c.
            const uint32_t a = indices[3 * k], b = indices[3 * k + 1], c = indices[3 * k + 2];
            const uint32_t ab = edges.midpoint(a, b, positions);
            const uint32_t bc = edges.midpoint(b, c, positions);
            const uint32_t ca = edges.midpoint(c, a, positions);
            indices[3 * k] = ab;
            indices[3 * k + 1] = bc;
            indices[3 * k + 2] = ca;
            addTriangle(indices, a, ab, ca);
            addTriangle(indices, b, bc, ab);
            addTriangle(indices, c, ca, bc);
        }
    }

    core::Array<core::Vec2> texcoords;
    texcoords.reserve(positions.size());
    for (const core::Vec3& p : positions) {
        // At the poles x and z are both 0 and x/z has no value; 0 gives the seam's u there.
        const float ratio = p.x == 0.0f && p.z == 0.0f ? 0.0f : p.x / p.z;
        // The arctangent covers only half a turn, so the sign of z picks the half: a is between 0
        // and pi for z > 0, and between -pi and 0 for z < 0.
        const float a = p.z > 0.0f ? std::atan(ratio) + PI / 2.0f : std::atan(ratio) - PI / 2.0f;
        // The result is negative: (0, 0, 1) has a = pi/2 and u = -1, while (0, 0, -1) has a =
        // -pi/2 and u = -0.5.
        const float u = -(a / (2.0f * PI) + 0.75f);
        // v runs from 0 at y = 1 to 1 at y = -1. At a pole the divisor is 0 and the quotient
        // infinite, which the arctangent turns into plus or minus pi/2.
        const float v = 0.5f - std::atan(p.y / std::sqrt(p.x * p.x + p.z * p.z)) / PI;
        texcoords.append(core::Vec2(u, v));
    }
    core::ScopedPtr<Mesh> mesh(makeMesh(positions, &texcoords, indices));
    // On a unit sphere the position is the normal.
    mesh->setVertexArray(VERTEX_NORMAL, VERTEX_FLOAT, 3, positions.data());
    return mesh.release();
}

Mesh* Mesh::createCone(int segments) {
    // Counts out of range are clamped here, where createSphere throws for too many. With 0
    // segments only the apex vertex is left and there are no triangles.
    const int n = segments < 0 ? 0 : (segments > MAX_CONE_SEGMENTS ? MAX_CONE_SEGMENTS : segments);
    core::Array<core::Vec3> positions;
    positions.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        const float angle = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
        // The rim has radius 1 in the plane z = 1, and the cone narrows to its apex at the origin.
        positions.append(core::Vec3(std::sin(angle), std::cos(angle), 1.0f));
    }
    positions.append(core::Vec3(0.0f, 0.0f, 0.0f));
    core::Array<uint32_t> indices;
    indices.reserve(3 * (n + (n >= 3 ? n - 2 : 0)));
    const uint32_t apex = static_cast<uint32_t>(n);
    for (int i = 0; i < n; ++i) {
        // The modulo closes the ring: with 4 segments the last side is (3, 0, 4).
        addTriangle(indices, static_cast<uint32_t>(i), static_cast<uint32_t>((i + 1) % n), apex);
    }
    // The base is a fan around rim vertex 0, wound against the sides so that it faces +z: 4
    // segments give (0, 2, 1) and (0, 3, 2). Fewer than 3 segments enclose no base, and the loop
    // does not run.
    for (int g = 1; g + 1 < n; ++g) {
        addTriangle(indices, 0, static_cast<uint32_t>(g + 1), static_cast<uint32_t>(g));
    }
    core::ScopedPtr<Mesh> mesh(makeMesh(positions, nullptr, indices));
    mesh->computeVertexNormals();
    return mesh.release();
}

} // namespace engine
