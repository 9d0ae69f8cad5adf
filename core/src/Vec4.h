#pragma once

#include "Vec3.h"

#include <cmath>

namespace core {

struct Mat4;

// A homogeneous 4-D row vector of 32-bit floats, also used for planes and colours.
struct Vec4 {
    float x, y, z, w;

    // Makes the zero vector.
    constexpr Vec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    // Makes the vector (x, y, z, w).
    constexpr Vec4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    // Extends a 3-D vector by w (1 for a point, 0 for a direction).
    constexpr Vec4(const Vec3& v, float vw) : x(v.x), y(v.y), z(v.z), w(vw) {}

    // Returns component i (0 x, 1 y, 2 z, otherwise w).
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    // Returns the x, y and z components.
    Vec3 xyz() const { return Vec3(x, y, z); }

    // Returns the vector pointing the other way.
    Vec4 operator-() const { return Vec4(-x, -y, -z, -w); }
    // Adds, subtracts or scales in place.
    Vec4& operator+=(const Vec4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    Vec4& operator-=(const Vec4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    Vec4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    Vec4& operator/=(float s) { return *this *= 1.0f / s; }
    // Transforms the row vector in place: x row 0 + y row 1 + z row 2 + w row 3.
    inline Vec4& operator*=(const Mat4& m);

    // Returns the squared length over all four components.
    float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    // Returns the length over all four components.
    float length() const { return std::sqrt(lengthSquared()); }
};

// Returns the componentwise sum, difference or scaled vector.
inline Vec4 operator+(const Vec4& a, const Vec4& b) { return Vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vec4 operator-(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vec4 operator*(const Vec4& v, float s) { return Vec4(v.x * s, v.y * s, v.z * s, v.w * s); }
inline Vec4 operator*(float s, const Vec4& v) { return Vec4(v.x * s, v.y * s, v.z * s, v.w * s); }
inline Vec4 operator/(const Vec4& v, float s) { return v * (1.0f / s); }

// Returns the four-component dot product.
inline float dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

static_assert(sizeof(Vec4) == 16, "Vec4 is read and written as 4 packed floats");

} // namespace core
