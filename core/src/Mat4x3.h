#pragma once

#include "Mat3.h"
#include "Vec3.h"

namespace core {

// An affine transform: a basis (the rows that the axes map to) followed by a
// translation. A point p maps to p times basis + translation; a direction uses the
// basis alone. Products compose in reading order (this applied first).
struct Mat4x3 {
    Mat3 basis;
    Vec3 translation;

    // Makes the identity: identity basis, zero translation.
    constexpr Mat4x3() : basis(), translation() {}
    // Makes the transform from a basis and a translation.
    constexpr Mat4x3(const Mat3& rows, const Vec3& offset) : basis(rows), translation(offset) {}
    // Makes the transform from the x, then y, then z components of rows 0 to 2 and translation.
    constexpr Mat4x3(float r0x, float r1x, float r2x, float tx, float r0y, float r1y, float r2y, float ty,
                     float r0z, float r1z, float r2z, float tz)
        : basis(Vec3(r0x, r0y, r0z), Vec3(r1x, r1y, r1z), Vec3(r2x, r2y, r2z)), translation(tx, ty, tz) {}

    // Sets the identity.
    void setIdentity() { *this = Mat4x3(); }
    // Sets all twelve elements to 0.
    void setZero() {
        basis.setZero();
        translation = Vec3();
    }
    // Sets the basis from Mat3::setEuler (kept when the order is invalid) and a zero translation.
    void setEuler(float ax, float ay, float az, int order) {
        basis.setEuler(ax, ay, az, order);
        translation = Vec3();
    }

    // Returns this times m: this transform first, then m.
    Mat4x3 operator*(const Mat4x3& m) const;
    // Sets this to this times m.
    Mat4x3& operator*=(const Mat4x3& m) { return *this = *this * m; }

    // Inverts a rotation plus translation in place (wrong for a basis with scale or shear).
    void invertRigid();
    // Inverts any invertible affine transform in place; a singular one gives non-finite elements.
    void inverse();
    // Writes the transpose to standard output, in the twelve-number constructor's order.
    void print() const;
};

// Returns the point p transformed by m: p times basis + translation.
inline Vec3 operator*(const Vec3& p, const Mat4x3& m) { return p * m.basis + m.translation; }

inline Vec3& Vec3::operator*=(const Mat4x3& m) { return *this = *this * m; }

inline Mat4x3 Mat4x3::operator*(const Mat4x3& m) const {
    return Mat4x3(basis * m.basis, translation * m);
}

static_assert(sizeof(Mat4x3) == 48, "Mat4x3 is read and written as 12 packed floats");

} // namespace core
