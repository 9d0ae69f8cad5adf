/*
 * Builds meshes with Mesh's shape builders and checks counts, layout, winding, normals and bounds.
 * One parameterised test runs a table of shapes through shared checks, an entry pairing a builder
 * with the numbers its result must show. The tests after it take single shapes and check geometry
 * the table can't express, such as closed edges or flat normals. They read vertices back through
 * two helpers, one going by vertex number and one by place in the index list. The builders return
 * raw pointers, so a built mesh goes straight into a unique_ptr.
 */
#include "core/MathAsserts.h"

#include "engine/Mesh.h"

#include "core/src/Exception.h"
#include "core/src/Ref.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

using core::Vec2;
using core::Vec3;
using engine::Mesh;
using mathtest::isFinite;
using mathtest::near;

namespace {

typedef std::unique_ptr<Mesh> MeshPtr;

// Reads the slot as tightly packed floats, so vertex 2 starts at float 6. The pointer isn't
// checked: the mesh must have this slot with three floats per vertex.
Vec3 vec3At(const Mesh& mesh, int slot, int i) {
    const float* data = static_cast<const float*>(mesh.getVertexArray(slot, engine::VERTEX_FLOAT, 3));
    return Vec3(data[3 * i], data[3 * i + 1], data[3 * i + 2]);
}

// Takes k as a place in the index list, not a vertex number; three places from a multiple of 3
// make a triangle.
Vec3 positionOfIndex(const Mesh& mesh, int k) {
    return vec3At(mesh, engine::VERTEX_POSITION, static_cast<int>(mesh.getIndices()[k]));
}

// One row of the table. The counts are exact, the bounds hold within 1e-5, and radius is that of
// the bounding sphere around the centre of the box. build hands over a new mesh that the test has
// to delete.
struct ShapeCase {
    const char* name;
    std::function<Mesh*()> build;
    int vertices;
    int triangles;
    bool texcoords;
    Vec3 boxMin;
    Vec3 boxMax;
    float radius;
};

// Prints a case by its name in test listings.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class ProceduralShapeTest : public testing::TestWithParam<ShapeCase> {};

// Every builder gives positions and normals (and texture coordinates where it has them),
// one triangle segment over all indices, and bounds from the positions.
TEST_P(ProceduralShapeTest, HasTheShapesCountsLayoutAndBounds) {
    const ShapeCase& c = GetParam();
    // Read before the build, because a mesh enters the registry as it is created.
    const int before = Mesh::getRegistry().size();
    MeshPtr mesh(c.build());
    EXPECT_EQ(Mesh::getRegistry().size(), before + 1);
    EXPECT_TRUE(mesh->getName().isEmpty());
    EXPECT_EQ(mesh->getNumVertices(), c.vertices);
    EXPECT_EQ(mesh->getNumIndices(), 3 * c.triangles);
    ASSERT_EQ(mesh->getNumSegments(), 1);
    EXPECT_EQ(mesh->getSegment(0).primitiveType, engine::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(mesh->getSegment(0).firstIndex, 0);
    // A segment counts primitives, not indices: the plane has 2 here and 6 indices.
    EXPECT_EQ(mesh->getSegment(0).count, c.triangles);
    EXPECT_NE(mesh->getVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3), nullptr);
    EXPECT_NE(mesh->getVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3), nullptr);
    EXPECT_EQ(mesh->getVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2) != nullptr, c.texcoords);
    EXPECT_TRUE(near(mesh->getBoundingBox().min, c.boxMin, 1e-5f));
    EXPECT_TRUE(near(mesh->getBoundingBox().max, c.boxMax, 1e-5f));
    EXPECT_NEAR(mesh->getBoundingSphere().radius, c.radius, 1e-5f);
    EXPECT_TRUE(mesh->findDrawFault(true).isEmpty()) << mesh->findDrawFault(true).c_str();
    // Matters for the degenerate cone: its one triangle has just two vertices to use and so no
    // area, and normalising a zero normal would give NaN.
    for (int i = 0; i < mesh->getNumVertices(); ++i) {
        EXPECT_TRUE(isFinite(vec3At(*mesh, engine::VERTEX_NORMAL, i))) << "vertex " << i;
    }
    if (c.texcoords) {
        const float* uv = static_cast<const float*>(mesh->getVertexArray(engine::VERTEX_TEXCOORD));
        for (int i = 0; i < 2 * mesh->getNumVertices(); ++i) {
            EXPECT_TRUE(std::isfinite(uv[i])) << "texture coordinate " << i;
        }
    }
}

const float ROOT3 = std::sqrt(3.0f);
// With edges of length 1 the tetrahedron is sqrt(6) / 3 high, about 0.816, and its centroid lies a
// quarter of that above the base, about 0.204.
const float TETRA_H = std::sqrt(6.0f) / 12.0f;
// The icosahedron's largest coordinate: t / sqrt(t * t + 1) for the golden ratio t.
const float ICOSA_EXTENT = 0.85065081f;
const Vec3 ICOSA(ICOSA_EXTENT, ICOSA_EXTENT, ICOSA_EXTENT);

// A sphere of n subdivisions has 10 * 4^n + 2 vertices and 20 * 4^n triangles, so n = 4 gives 2562
// and 5120; a negative n counts as 0. A cone of n sides has n + 1 vertices and n side triangles,
// plus n - 2 for the cap once n exceeds 2: 8 + 6 = 14 for n = 8. The case names become part of the
// test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ProceduralShapeTest,
    testing::Values(
        ShapeCase{"Plane", [] { return Mesh::createPlane(2, 2, 1, 1); }, 4, 2, true, Vec3(-1, 0, -1), Vec3(1, 0, 1),
                  std::sqrt(2.0f)},
        ShapeCase{"Tetrahedron", [] { return Mesh::createTetrahedron(); }, 12, 4, true,
                  Vec3(-ROOT3 / 6, -TETRA_H, -0.5f), Vec3(ROOT3 / 3, std::sqrt(6.0f) / 3 - TETRA_H, 0.5f),
                  // About the box's centre, which is not the centroid.
                  std::sqrt(29.0f / 48.0f)},
        ShapeCase{"Box", [] { return Mesh::createBox(2, 2, 2); }, 24, 12, true, Vec3(-1, -1, -1), Vec3(1, 1, 1),
                  ROOT3},
        ShapeCase{"FlatBox", [] { return Mesh::createBox(4, 0.5f, 1); }, 24, 12, true, Vec3(-2, -0.25f, -0.5f),
                  Vec3(2, 0.25f, 0.5f), std::sqrt(4 + 0.0625f + 0.25f)},
        ShapeCase{"Icosahedron", [] { return Mesh::createSphere(0); }, 12, 20, true, -ICOSA, ICOSA, 1.0f},
        ShapeCase{"SphereOfOne", [] { return Mesh::createSphere(1); }, 42, 80, true, Vec3(-1, -1, -1), Vec3(1, 1, 1),
                  1.0f},
        ShapeCase{"SphereOfFour", [] { return Mesh::createSphere(4); }, 2562, 5120, true, Vec3(-1, -1, -1),
                  Vec3(1, 1, 1), 1.0f},
        ShapeCase{"NegativeSubdivisions", [] { return Mesh::createSphere(-3); }, 12, 20, true, -ICOSA, ICOSA, 1.0f},
        ShapeCase{"Cone", [] { return Mesh::createCone(8); }, 9, 14, false, Vec3(-1, -1, 0), Vec3(1, 1, 1),
                  std::sqrt(1.25f)},
        ShapeCase{"ConeWithoutCap", [] { return Mesh::createCone(2); }, 3, 2, false, Vec3(0, -1, 0), Vec3(0, 1, 1),
                  std::sqrt(1.25f)},
        ShapeCase{"DegenerateCone", [] { return Mesh::createCone(1); }, 2, 1, false, Vec3(0, 0, 0), Vec3(0, 1, 1),
                  std::sqrt(0.5f)},
        ShapeCase{"ApexOnly", [] { return Mesh::createCone(0); }, 1, 0, false, Vec3(), Vec3(), 0.0f}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(ProceduralMeshTest, SphereVerticesAreUnitLengthAndTheirOwnNormals) {
    MeshPtr sphere(Mesh::createSphere(2));
    EXPECT_EQ(sphere->getNumVertices(), 162);
    for (int i = 0; i < sphere->getNumVertices(); ++i) {
        const Vec3 p = vec3At(*sphere, engine::VERTEX_POSITION, i);
        EXPECT_NEAR(p.length(), 1.0f, 1e-5f) << i;
        // On a unit sphere around the origin the outward normal at a point is the point itself, so
        // no tolerance is allowed.
        EXPECT_TRUE(near(vec3At(*sphere, engine::VERTEX_NORMAL, i), p, 0.0f)) << i;
    }
    EXPECT_TRUE(near(sphere->getBoundingBox().min, Vec3(-1, -1, -1), 1e-5f));
    EXPECT_TRUE(near(sphere->getBoundingBox().max, Vec3(1, 1, 1), 1e-5f));
    EXPECT_NEAR(sphere->getBoundingSphere().radius, 1.0f, 1e-5f);
    // The vertex on the +y axis, where x/z has no value, still has a finite u.
    const float* uv = static_cast<const float*>(sphere->getVertexArray(engine::VERTEX_TEXCOORD));
    // Records that a vertex on the axis was met; without it the loop could pass having checked
    // nothing.
    bool pole = false;
    for (int i = 0; i < sphere->getNumVertices(); ++i) {
        const Vec3 p = vec3At(*sphere, engine::VERTEX_POSITION, i);
        if (p.x == 0.0f && p.z == 0.0f) {
            pole = true;
            EXPECT_TRUE(std::isfinite(uv[2 * i])) << i;
            EXPECT_NEAR(uv[2 * i + 1], p.y > 0 ? 0.0f : 1.0f, 1e-6f) << i;
        }
    }
    EXPECT_TRUE(pole);
}

// Midpoints are shared between neighbouring triangles, so the sphere is closed: every
// edge belongs to exactly two triangles, running opposite ways.
TEST(ProceduralMeshTest, SubdividedSphereIsClosedAndWoundOutward) {
    for (int n : {0, 1, 3}) {
        MeshPtr sphere(Mesh::createSphere(n));
        // Counts directed edges: one that two triangles run in opposite ways makes two entries of
        // 1.
        std::map<std::pair<uint32_t, uint32_t>, int> edges;
        const core::Array<uint32_t>& indices = sphere->getIndices();
        for (int k = 0; k < indices.size(); k += 3) {
            for (int e = 0; e < 3; ++e) {
                ++edges[std::make_pair(indices[k + e], indices[k + (e + 1) % 3])];
            }
            const Vec3 a = positionOfIndex(*sphere, k);
            const Vec3 b = positionOfIndex(*sphere, k + 1);
            const Vec3 c = positionOfIndex(*sphere, k + 2);
            // a + b + c points from the origin through the middle of the triangle, so a positive
            // product means that the winding faces outward.
            EXPECT_GT(dot(cross(b - a, c - a), a + b + c), 0.0f) << "subdivisions " << n << ", triangle " << k / 3;
        }
        // Each index starts one directed edge, so equal sizes mean that none is repeated: 60 for
        // the 20 triangles at n = 0.
        EXPECT_EQ(static_cast<int>(edges.size()), indices.size());
        for (const auto& edge : edges) {
            EXPECT_EQ(edge.second, 1);
            EXPECT_EQ(edges.count(std::make_pair(edge.first.second, edge.first.first)), 1u);
        }
    }
}

// 1 << (2 * n) is 4^n. The products are ints, and 60 * 4^n fits up to n = 12, which bounds how far
// the limit can be raised with these checks.
TEST(ProceduralMeshTest, SubdivisionsBeyondTheLimitAreRefused) {
    MeshPtr sphere(Mesh::createSphere(Mesh::MAX_SPHERE_SUBDIVISIONS));
    EXPECT_EQ(sphere->getNumVertices(), 10 * (1 << (2 * Mesh::MAX_SPHERE_SUBDIVISIONS)) + 2);
    EXPECT_EQ(sphere->getNumIndices(), 3 * 20 * (1 << (2 * Mesh::MAX_SPHERE_SUBDIVISIONS)));
    EXPECT_THROW(Mesh::createSphere(Mesh::MAX_SPHERE_SUBDIVISIONS + 1), core::Exception);
}

TEST(ProceduralMeshTest, PlaneFacesUpWithRepeatedTexture) {
    // Size along x and z, then the texture repeats along each: vertex 1 lies at half of 3 and 5,
    // and the far texture corner reads (2, 4).
    MeshPtr plane(Mesh::createPlane(3, 5, 2, 4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(vec3At(*plane, engine::VERTEX_NORMAL, i), Vec3(0, 1, 0))) << i;
    }
    EXPECT_TRUE(near(vec3At(*plane, engine::VERTEX_POSITION, 1), Vec3(1.5f, 0, 2.5f)));
    const Vec2* uv = static_cast<const Vec2*>(plane->getVertexArray(engine::VERTEX_TEXCOORD));
    EXPECT_EQ(uv[2].x, 2.0f);
    EXPECT_EQ(uv[2].y, 4.0f);
    EXPECT_EQ(uv[3].x, 0.0f);
}

TEST(ProceduralMeshTest, TetrahedronIsRegularAroundTheOriginWithFlatNormals) {
    MeshPtr tetra(Mesh::createTetrahedron());
    Vec3 sum;
    for (int k = 0; k < 12; k += 3) {
        const Vec3 a = positionOfIndex(*tetra, k);
        const Vec3 b = positionOfIndex(*tetra, k + 1);
        const Vec3 c = positionOfIndex(*tetra, k + 2);
        EXPECT_NEAR((b - a).length(), 1.0f, 1e-5f);
        EXPECT_NEAR((c - b).length(), 1.0f, 1e-5f);
        EXPECT_NEAR((a - c).length(), 1.0f, 1e-5f);
        // Taken from the winding, so a face wound the wrong way fails as well as a wrong normal.
        const Vec3 faceNormal = normalize(cross(b - a, c - a));
        for (int corner = 0; corner < 3; ++corner) {
            EXPECT_TRUE(near(vec3At(*tetra, engine::VERTEX_NORMAL, static_cast<int>(tetra->getIndices()[k + corner])),
                             faceNormal));
        }
        // Each of the four corners belongs to three faces, so the 12 points count it three times
        // and their mean is the centroid.
        sum += a + b + c;
    }
    EXPECT_TRUE(near(sum * (1.0f / 12.0f), Vec3(), 1e-6f));
}

TEST(ProceduralMeshTest, BoxFacesPointOutward) {
    MeshPtr box(Mesh::createBox(2, 4, 6));
    for (int i = 0; i < 24; ++i) {
        const Vec3 n = vec3At(*box, engine::VERTEX_NORMAL, i);
        const Vec3 p = vec3At(*box, engine::VERTEX_POSITION, i);
        // The normal is one axis, and the vertex lies on that axis's outer side.
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f) << i;
        // Sides of 2, 4 and 6 put the faces 1, 2 and 3 from the centre. For the normal (0, -1, 0)
        // and a vertex at y = -2 both values are 2; an inward normal would give -2.
        EXPECT_NEAR(dot(n, p), std::fabs(n.x) * 1 + std::fabs(n.y) * 2 + std::fabs(n.z) * 3, 1e-5f) << i;
    }
}

TEST(ProceduralMeshTest, ConeOpensAlongZFromItsApex) {
    MeshPtr cone(Mesh::createCone(4));
    EXPECT_TRUE(near(vec3At(*cone, engine::VERTEX_POSITION, 4), Vec3()));
    EXPECT_TRUE(near(vec3At(*cone, engine::VERTEX_POSITION, 1), Vec3(1, 0, 1), 1e-6f));
    // Four side triangles meet at the apex, vertex 4, the last wrapping from 3 back to 0. The
    // other two fan out from vertex 0 to cap the rim, wound so that they face +z.
    EXPECT_EQ(std::vector<uint32_t>(cone->getIndices().begin(), cone->getIndices().end()),
              (std::vector<uint32_t>{0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 2, 1, 0, 3, 2}));
}

} // namespace
