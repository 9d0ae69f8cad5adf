#include "core/MathAsserts.h"

#include "engine/CubeShadowTables.h"

#include <gtest/gtest.h>

#include <cmath>

using mathtest::componentsNear;

namespace {

// The face that a cube lookup of a direction reads, and the texel coordinates s, t (0
// to 1) on it, by the selection table of GL cube maps.
struct CubeTexel {
    int face;
    float s;
    float t;
};

CubeTexel lookUp(const core::Vec3& d) {
    const float ax = std::fabs(d.x);
    const float ay = std::fabs(d.y);
    const float az = std::fabs(d.z);
    int face;
    float sc;
    float tc;
    float ma;
    if (ax >= ay && ax >= az) {
        face = d.x > 0 ? 0 : 1;
        sc = d.x > 0 ? -d.z : d.z;
        tc = -d.y;
        ma = ax;
    } else if (ay >= az) {
        face = d.y > 0 ? 2 : 3;
        sc = d.x;
        tc = d.y > 0 ? d.z : -d.z;
        ma = ay;
    } else {
        face = d.z > 0 ? 4 : 5;
        sc = d.z > 0 ? d.x : -d.x;
        tc = -d.y;
        ma = az;
    }
    return CubeTexel{face, (sc / ma + 1.0f) * 0.5f, (tc / ma + 1.0f) * 0.5f};
}

const core::Vec3 axes[6] = {core::Vec3(1, 0, 0),  core::Vec3(-1, 0, 0), core::Vec3(0, 1, 0),
                            core::Vec3(0, -1, 0), core::Vec3(0, 0, 1),  core::Vec3(0, 0, -1)};

} // namespace

TEST(CubeShadowTablesTest, FaceCamerasLookAlongTheirAxisWithAnOrthonormalLeftHandedBasis) {
    for (int face = 0; face < engine::CUBE_FACE_COUNT; ++face) {
        const core::Mat3& b = engine::cubeFaceBasis(face);
        EXPECT_TRUE(componentsNear(b.row[2], axes[face], 0.0f)) << face;
        EXPECT_FLOAT_EQ(dot(b.row[0], b.row[1]), 0.0f);
        EXPECT_TRUE(componentsNear(cross(b.row[0], b.row[1]), b.row[2], 0.0f)) << face;
        const core::Mat4x3 t = engine::cubeFaceTransform(face, core::Vec3(1, 2, 3));
        EXPECT_TRUE(componentsNear(t.translation, core::Vec3(1, 2, 3), 0.0f));
    }
}

TEST(CubeShadowTablesTest, BlurTexelsReadBackWhereTheyWereDrawn) {
    // A texel drawn at (x, y) of a face (y upward, as rows of a drawn target count)
    // must hold the direction that a cube lookup takes to that face at s, t = (x, y)
    // turned into 0..1; otherwise the blur would move the shadow.
    const float points[][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {-0.75f, 0.25f}, {0.9f, -0.9f}};
    for (int face = 0; face < engine::CUBE_FACE_COUNT; ++face) {
        const core::Mat3& m = engine::cubeBlurFaceRotation(face);
        for (const float* p : points) {
            const core::Vec3 texel(p[0], p[1], 1.0f);
            const core::Vec3 direction(dot(m.row[0], texel), dot(m.row[1], texel), dot(m.row[2], texel));
            const CubeTexel read = lookUp(direction);
            EXPECT_EQ(read.face, face) << face << " at " << p[0] << ", " << p[1];
            EXPECT_NEAR(read.s, (p[0] + 1.0f) * 0.5f, 1e-6f) << face;
            EXPECT_NEAR(read.t, (p[1] + 1.0f) * 0.5f, 1e-6f) << face;
        }
    }
}

TEST(CubeShadowTablesTest, BlurDirectionsAreAFixedSetOfUnitVectorsInsideTheCone) {
    const float cone = 0.05235988f;
    core::Vec3 first[engine::CUBE_BLUR_SAMPLE_COUNT];
    core::Vec3 second[engine::CUBE_BLUR_SAMPLE_COUNT];
    engine::cubeBlurSampleDirections(cone, first);
    engine::cubeBlurSampleDirections(cone, second);
    int distinct = 0;
    for (int i = 0; i < engine::CUBE_BLUR_SAMPLE_COUNT; ++i) {
        EXPECT_TRUE(componentsNear(first[i], second[i], 0.0f)) << i;
        EXPECT_NEAR(first[i].length(), 1.0f, 1e-5f);
        EXPECT_LE(std::acos(std::fmin(first[i].y, 1.0f)), cone * 0.5f + 1e-4f) << i;
        distinct += i > 0 && !componentsNear(first[i], first[i - 1], 0.0f);
    }
    EXPECT_EQ(distinct, engine::CUBE_BLUR_SAMPLE_COUNT - 1);
    // A cone of no width takes the axis itself sixteen times.
    engine::cubeBlurSampleDirections(0.0f, first);
    for (const core::Vec3& d : first) {
        EXPECT_NEAR(d.y, 1.0f, 1e-6f);
    }
}

TEST(CubeShadowTablesTest, ALightTakesTheSmallestCubeAtLeastItsSizeWithinTheClasses) {
    const int cases[][2] = {{100, 7}, {128, 7}, {129, 8}, {256, 8}, {512, 8}, {1000, 8},
                            {16, 4},  {17, 5},  {1, 4},   {0, 4},   {-5, 4}};
    for (const int* c : cases) {
        EXPECT_EQ(engine::cubeShadowClassFor(c[0], 16, 9), c[1]) << c[0];
    }
    EXPECT_EQ(engine::cubeShadowClassFor(1000, 16, 10), 9);  // up to 512 with ten classes
}
