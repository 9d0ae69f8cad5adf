#pragma once

#include "Mat3.h"
#include "Vec3.h"

#include <cmath>

namespace core {

// A rotation quaternion (x, y, z, w) with w the scalar part. Products compose in
// reading order like the matrices: (a * b).toMat3() equals a.toMat3() * b.toMat3().
struct Quat {
    float x, y, z, w;

    // Makes the identity rotation (0, 0, 0, 1).
    constexpr Quat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    // Makes the quaternion (x, y, z, w).
    constexpr Quat(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}

    // Returns the rotation by angle radians about a unit axis in the sense of Mat3::rotationZ.
    static Quat fromAxisAngle(const Vec3& axis, float angle) {
        const float s = std::sin(angle * 0.5f);
        return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    }

    // Returns the row-vector rotation matrix of a unit quaternion: p times it rotates p.
    Mat3 toMat3() const {
        return Mat3(Vec3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w)),
                    Vec3(2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w)),
                    Vec3(2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y)));
    }

    // Returns the inverse rotation of a unit quaternion.
    Quat conjugate() const { return Quat(-x, -y, -z, w); }
    // Returns the squared length.
    float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    // Returns the length.
    float length() const { return std::sqrt(lengthSquared()); }
    // Scales in place to unit length; a zero quaternion becomes non-finite.
    void normalize() {
        const float s = 1.0f / length();
        x *= s;
        y *= s;
        z *= s;
        w *= s;
    }

    // Returns the rotation that applies this one first, then q.
    Quat operator*(const Quat& q) const {
        // The Hamilton product q times this: its rotation applies this first.
        return Quat(q.w * x + q.x * w + q.y * z - q.z * y, q.w * y - q.x * z + q.y * w + q.z * x,
                    q.w * z + q.x * y - q.y * x + q.z * w, q.w * w - q.x * x - q.y * y - q.z * z);
    }
    // Adds componentwise in place (for weighted blends, normalized afterwards).
    Quat& operator+=(const Quat& q) {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    // Returns the quaternion with every component scaled by s.
    Quat operator*(float s) const { return Quat(x * s, y * s, z * s, w * s); }
};

// Returns the four-component dot product (negative: blend against the negated rotation).
inline float dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

static_assert(sizeof(Quat) == 16, "Quat is read and written as 4 packed floats");

} // namespace core
