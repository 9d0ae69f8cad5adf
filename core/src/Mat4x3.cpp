#include "Mat4x3.h"

#include "Vec4.h"

#include <cstdio>

namespace core {

namespace {

// Returns the determinant of the 3x3 matrix with rows a, b, c.
float det3(float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1, float c2) {
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
}

// Returns a vector orthogonal to the three 4-D vectors a, b and c (the cofactors of
// the first row of the 4x4 matrix whose other rows are a, b, c).
Vec4 cross4(const Vec4& a, const Vec4& b, const Vec4& c) {
    return Vec4(det3(a.y, a.z, a.w, b.y, b.z, b.w, c.y, c.z, c.w), -det3(a.x, a.z, a.w, b.x, b.z, b.w, c.x, c.z, c.w),
                det3(a.x, a.y, a.w, b.x, b.y, b.w, c.x, c.y, c.w), -det3(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z));
}

} // namespace

void Mat4x3::invertRigid() {
    basis.transpose();
    translation = -(translation * basis);
}

void Mat4x3::inverse() {
    const Vec4 rows[4] = {Vec4(basis.row[0], 0.0f), Vec4(basis.row[1], 0.0f), Vec4(basis.row[2], 0.0f),
                          Vec4(translation, 1.0f)};
    Mat4x3 result;
    for (int k = 0; k < 3; ++k) {
        // Column k of the inverse is orthogonal to every row but row k and has the dot
        // product 1 with row k; the fourth column is (0, 0, 0, 1) for any affine matrix.
        const Vec4& a = rows[k == 0 ? 1 : 0];
        const Vec4& b = rows[k == 2 ? 1 : 2];
        const Vec4& c = rows[3];
        Vec4 column = cross4(a, b, c);
        column *= 1.0f / dot(column, rows[k]);
        result.basis.row[0][k] = column.x;
        result.basis.row[1][k] = column.y;
        result.basis.row[2][k] = column.z;
        result.translation[k] = column.w;
    }
    *this = result;
}

void Mat4x3::print() const {
    for (int i = 0; i < 3; ++i) {
        printf("%f %f %f %f\n", static_cast<double>(basis.row[0][i]), static_cast<double>(basis.row[1][i]),
               static_cast<double>(basis.row[2][i]), static_cast<double>(translation[i]));
    }
}

} // namespace core
