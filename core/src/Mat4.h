#pragma once

#include "Mat4x3.h"
#include "Vec3.h"
#include "Vec4.h"

namespace core {

// A 4x4 matrix of four row vectors, for projections and their products; a Vec4 v
// transforms as v.x row 0 + v.y row 1 + v.z row 2 + v.w row 3. Products compose in
// reading order (this applied first). Projections are left-handed (the camera looks
// along +z) with depth 0 to 1; perspective's fov spans x in radians and y is scaled by a
// further 1/aspect (aspect is height over width).
struct Mat4 {
    Vec4 row[4];

    // Makes the identity.
    constexpr Mat4()
        : row{Vec4(1.0f, 0.0f, 0.0f, 0.0f), Vec4(0.0f, 1.0f, 0.0f, 0.0f), Vec4(0.0f, 0.0f, 1.0f, 0.0f),
              Vec4(0.0f, 0.0f, 0.0f, 1.0f)} {}
    // Makes the matrix with the given rows.
    constexpr Mat4(const Vec4& row0, const Vec4& row1, const Vec4& row2, const Vec4& row3)
        : row{row0, row1, row2, row3} {}
    // Widens an affine transform: the basis rows with w = 0, then the translation with w = 1.
    explicit constexpr Mat4(const Mat4x3& m)
        : row{Vec4(m.basis.row[0], 0.0f), Vec4(m.basis.row[1], 0.0f), Vec4(m.basis.row[2], 0.0f),
              Vec4(m.translation, 1.0f)} {}
    // Makes the matrix from sixteen numbers column by column (m00, m10, m20, m30 first).
    constexpr Mat4(float m00, float m10, float m20, float m30, float m01, float m11, float m21, float m31,
                   float m02, float m12, float m22, float m32, float m03, float m13, float m23, float m33)
        : row{Vec4(m00, m01, m02, m03), Vec4(m10, m11, m12, m13), Vec4(m20, m21, m22, m23),
              Vec4(m30, m31, m32, m33)} {}

    // Returns row i (0 to 3).
    Vec4& operator[](int i) { return row[i]; }
    const Vec4& operator[](int i) const { return row[i]; }

    // Returns this times m (this applied first).
    Mat4 operator*(const Mat4& m) const;
    // Sets this to this times m.
    Mat4& operator*=(const Mat4& m) { return *this = *this * m; }
    // Scales all sixteen elements by s.
    Mat4& operator*=(float s) {
        for (Vec4& r : row) {
            r *= s;
        }
        return *this;
    }
    // Scales all sixteen elements by 1/s.
    Mat4& operator/=(float s) { return *this *= 1.0f / s; }

    // Transposes in place.
    void transpose();
    // Returns the determinant.
    float determinant() const;
    // Inverts in place through the adjugate; a singular matrix gives non-finite elements.
    void inverse();

    // Returns a left-handed projection, depth 0 at zNear to 1 at zFar, fov across x, y over aspect.
    static Mat4 perspective(float fov, float aspect, float zNear, float zFar);
    // Returns the orthographic projection of the box (lo, hi): x and y to -1..1, z to 0..1.
    static Mat4 orthographic(const Vec3& lo, const Vec3& hi);
};

// Returns the row vector v transformed by m.
inline Vec4 operator*(const Vec4& v, const Mat4& m) {
    return m.row[0] * v.x + m.row[1] * v.y + m.row[2] * v.z + m.row[3] * v.w;
}

inline Vec4& Vec4::operator*=(const Mat4& m) { return *this = *this * m; }

inline Mat4 Mat4::operator*(const Mat4& m) const {
    return Mat4(row[0] * m, row[1] * m, row[2] * m, row[3] * m);
}

static_assert(sizeof(Mat4) == 64, "Mat4 is read and written as 16 packed floats");

} // namespace core
