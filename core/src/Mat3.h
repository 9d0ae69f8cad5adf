#pragma once

#include "Vec3.h"

namespace core {

// The orders of Mat3::setEuler, named after the product they build (script names
// "xyz", "xzy", "yxz", "yzx", "zxy", "zyx").
enum EulerOrder {
    EULER_XYZ = 0,
    EULER_XZY = 1,
    EULER_YXZ = 2,
    EULER_YZX = 3,
    EULER_ZXY = 4,
    EULER_ZYX = 5,
};

// A 3x3 matrix of three row vectors; a row vector p transforms as p.x row 0 + p.y row 1
// + p.z row 2, so the rows of a rotation are the images of the coordinate axes.
// Products compose in reading order: p times (A times B) = (p times A) times B.
// rotationX/Y/Z turn row vectors counter-clockwise; setEuler and setAxisAngle build the
// transposes, which turn points the opposite way for the same angles.
struct Mat3 {
    Vec3 row[3];

    // Makes the identity.
    constexpr Mat3() : row{Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)} {}
    // Makes the matrix with the given rows.
    constexpr Mat3(const Vec3& row0, const Vec3& row1, const Vec3& row2) : row{row0, row1, row2} {}
    // Makes the setEuler rotation; an order outside 0 to 5 leaves the identity.
    Mat3(float ax, float ay, float az, int order) : Mat3() { setEuler(ax, ay, az, order); }
    // Makes the setAxisAngle rotation about a unit axis.
    Mat3(const Vec3& axis, float angle) { setAxisAngle(axis, angle); }

    // Returns row i (0 to 2).
    Vec3& operator[](int i) { return row[i]; }
    const Vec3& operator[](int i) const { return row[i]; }

    // Sets the identity.
    void setIdentity() { *this = Mat3(); }
    // Sets all nine elements to 0.
    void setZero() { row[0] = row[1] = row[2] = Vec3(); }
    // Transposes in place.
    void transpose();
    // Scales all nine elements.
    Mat3& operator*=(float s) {
        row[0] *= s;
        row[1] *= s;
        row[2] *= s;
        return *this;
    }
    // Returns this times m (this applied first).
    Mat3 operator*(const Mat3& m) const;
    // Sets this to this times m.
    Mat3& operator*=(const Mat3& m) { return *this = *this * m; }
    // Returns the determinant.
    float determinant() const { return dot(row[0], cross(row[1], row[2])); }
    // Inverts in place through cofactors; a singular matrix gives non-finite elements.
    void inverse();
    // Makes the rows orthonormal by Gram-Schmidt, keeping the direction of row 0.
    void orthonormalize();

    // Returns the rotation turning row vectors by angle radians about x (y toward z).
    static Mat3 rotationX(float angle);
    // Returns the rotation turning row vectors by angle radians about y (z toward x).
    static Mat3 rotationY(float angle);
    // Returns the rotation turning row vectors by angle radians about z (x toward y).
    static Mat3 rotationZ(float angle);
    // Sets the EulerOrder product of transposed axis rotations; other orders change nothing.
    void setEuler(float ax, float ay, float az, int order);
    // Sets the rotation about a unit axis in the sense of setEuler (the axis is not normalized).
    void setAxisAngle(const Vec3& axis, float angle);
    // Sets a rotation with row 2 along the direction and row 0 level (non-finite for zero).
    void setDirection(const Vec3& direction);
    // Returns the diagonal matrix (sx, sy, sz).
    static Mat3 scaling(float sx, float sy, float sz) {
        return Mat3(Vec3(sx, 0.0f, 0.0f), Vec3(0.0f, sy, 0.0f), Vec3(0.0f, 0.0f, sz));
    }
    // Sets the diagonal matrix (sx, sy, sz).
    void setScale(float sx, float sy, float sz) { *this = scaling(sx, sy, sz); }
    // Turns this by setAxisAngle about the direction of row index (0 to 2), keeping that row.
    void rotateAboutRow(int index, float angle);
    // Writes the transpose to standard output: line i holds component i of rows 0 to 2.
    void print() const;
};

// Returns the direction v transformed by m: v.x row 0 + v.y row 1 + v.z row 2.
inline Vec3 operator*(const Vec3& v, const Mat3& m) { return m.row[0] * v.x + m.row[1] * v.y + m.row[2] * v.z; }

inline Vec3& Vec3::operator*=(const Mat3& m) { return *this = *this * m; }

inline Mat3 Mat3::operator*(const Mat3& m) const { return Mat3(row[0] * m, row[1] * m, row[2] * m); }

static_assert(sizeof(Mat3) == 36, "Mat3 is read and written as 9 packed floats");

} // namespace core
