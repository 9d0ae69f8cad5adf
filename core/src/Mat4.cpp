/*
 * Implements the larger Mat4 operations: transpose, determinant, inverse and the two projection
 * builders. Determinant and inverse both start from one set of twelve 2x2 sub-determinants, so the
 * inverse gets its divisor without a second expansion. The builders put their offsets in row 3, as
 * the row-vector convention needs.
 */
#include "Mat4.h"

#include <cmath>

namespace core {

void Mat4::transpose() {
    for (int i = 0; i < 4; ++i) {
        // Starting past the diagonal swaps each pair once; a full range would swap it back.
        for (int j = i + 1; j < 4; ++j) {
            const float t = row[i][j];
            row[i][j] = row[j][i];
            row[j][i] = t;
        }
    }
}

namespace {

// The 2x2 sub-determinants of rows 0 and 1 (s) and of rows 2 and 3 (c), each over the
// column pair named by its digits; every cofactor of the matrix is built from them.
struct SubDeterminants {
    float s01, s02, s03, s12, s13, s23;
    float c01, c02, c03, c12, c13, c23;

    explicit SubDeterminants(const Mat4& m) {
        const Vec4& a = m.row[0];
        const Vec4& b = m.row[1];
        const Vec4& c = m.row[2];
        const Vec4& d = m.row[3];
        s01 = a.x * b.y - a.y * b.x;
        s02 = a.x * b.z - a.z * b.x;
        s03 = a.x * b.w - a.w * b.x;
        s12 = a.y * b.z - a.z * b.y;
        s13 = a.y * b.w - a.w * b.y;
        s23 = a.z * b.w - a.w * b.z;
        c01 = c.x * d.y - c.y * d.x;
        c02 = c.x * d.z - c.z * d.x;
        c03 = c.x * d.w - c.w * d.x;
        c12 = c.y * d.z - c.z * d.y;
        c13 = c.y * d.w - c.w * d.y;
        c23 = c.z * d.w - c.w * d.z;
    }

    // Expands along rows 0 and 1 together: each column pair of s multiplies the complementary pair
    // of c, as s01 with c23.
    float determinant() const {
        return s01 * c23 - s02 * c13 + s03 * c12 + s12 * c03 - s13 * c02 + s23 * c01;
    }
};

} // namespace

float Mat4::determinant() const { return SubDeterminants(*this).determinant(); }

void Mat4::inverse() {
    // The sub-determinants and row copies are taken first because the assignments below overwrite
    // their source.
    const SubDeterminants k(*this);
    const Vec4 a = row[0];
    const Vec4 b = row[1];
    const Vec4 c = row[2];
    const Vec4 d = row[3];
    row[0] = Vec4(b.y * k.c23 - b.z * k.c13 + b.w * k.c12, -a.y * k.c23 + a.z * k.c13 - a.w * k.c12,
                  d.y * k.s23 - d.z * k.s13 + d.w * k.s12, -c.y * k.s23 + c.z * k.s13 - c.w * k.s12);
    row[1] = Vec4(-b.x * k.c23 + b.z * k.c03 - b.w * k.c02, a.x * k.c23 - a.z * k.c03 + a.w * k.c02,
                  -d.x * k.s23 + d.z * k.s03 - d.w * k.s02, c.x * k.s23 - c.z * k.s03 + c.w * k.s02);
    row[2] = Vec4(b.x * k.c13 - b.y * k.c03 + b.w * k.c01, -a.x * k.c13 + a.y * k.c03 - a.w * k.c01,
                  d.x * k.s13 - d.y * k.s03 + d.w * k.s01, -c.x * k.s13 + c.y * k.s03 - c.w * k.s01);
    row[3] = Vec4(-b.x * k.c12 + b.y * k.c02 - b.z * k.c01, a.x * k.c12 - a.y * k.c02 + a.z * k.c01,
                  -d.x * k.s12 + d.y * k.s02 - d.z * k.s01, c.x * k.s12 - c.y * k.s02 + c.z * k.s01);
    *this *= 1.0f / k.determinant();
}

Mat4 Mat4::perspective(float fov, float aspect, float zNear, float zFar) {
    const float t = std::tan(fov * 0.5f);
    const float depth = zFar / (zFar - zNear);
    // The identity would leave a 1 in row 3 w, making the resulting w equal z + 1 instead of z.
    Mat4 m{Vec4(), Vec4(), Vec4(), Vec4()};
    m.row[0].x = 1.0f / t;
    m.row[1].y = 1.0f / (t * aspect);
    // After the division by w = z, zNear maps to 0 and zFar to 1: for 1 and 5 depth is 1.25, and z
    // = 5 gives (5 - 1) * 1.25 / 5 = 1.
    m.row[2].z = depth;
    m.row[2].w = 1.0f;
    m.row[3].z = -zNear * depth;
    return m;
}

// Scales each axis by the box size, then shifts lo to the lower bound: x from 0 to 800 gets scale
// 0.0025 and offset -1, so 800 maps to 1. A box with no extent along an axis divides by zero.
Mat4 Mat4::orthographic(const Vec3& lo, const Vec3& hi) {
    Mat4 m;
    m.row[0].x = 2.0f / (hi.x - lo.x);
    m.row[1].y = 2.0f / (hi.y - lo.y);
    m.row[2].z = 1.0f / (hi.z - lo.z);
    m.row[3] = Vec4(-lo.x * m.row[0].x - 1.0f, -lo.y * m.row[1].y - 1.0f, -lo.z * m.row[2].z, 1.0f);
    return m;
}

} // namespace core
