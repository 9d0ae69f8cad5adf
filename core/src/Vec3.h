#pragma once

#include <cmath>

namespace core {

struct Mat3;
struct Mat4x3;

// A 3-D point or direction of 32-bit floats: a row vector that matrices multiply on
// the left (p' = p times M).
struct Vec3 {
    float x, y, z;

    // Makes the zero vector.
    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    // Makes the vector (x, y, z).
    constexpr Vec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    // Returns component i (0 x, 1 y, otherwise z).
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    // Returns the vector pointing the other way.
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    // Adds, subtracts or scales in place.
    Vec3& operator+=(const Vec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vec3& operator-=(const Vec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vec3& operator/=(float s) { return *this *= 1.0f / s; }
    // Transforms the point in place: x row 0 + y row 1 + z row 2 + translation.
    inline Vec3& operator*=(const Mat4x3& m);
    // Transforms the direction in place: x row 0 + y row 1 + z row 2.
    inline Vec3& operator*=(const Mat3& m);

    // Returns the squared length.
    float lengthSquared() const { return x * x + y * y + z * z; }
    // Returns the length.
    float length() const { return std::sqrt(lengthSquared()); }
    // Scales the vector in place by 1/length; a zero vector becomes non-finite.
    void normalize() { *this *= 1.0f / length(); }
};

// Returns the componentwise sum, difference or scaled vector.
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec3 operator*(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
inline Vec3 operator*(float s, const Vec3& v) { return Vec3(v.x * s, v.y * s, v.z * s); }
inline Vec3 operator/(const Vec3& v, float s) { return v * (1.0f / s); }

// Returns the dot product.
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Returns the cross product a x b (right-handed: x cross y is z).
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Returns a copy scaled to unit length; a zero vector gives non-finite components.
inline Vec3 normalize(const Vec3& v) { return v * (1.0f / v.length()); }
// Returns the componentwise product.
inline Vec3 scale(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
// Returns the componentwise smaller of two vectors.
inline Vec3 componentMin(const Vec3& a, const Vec3& b) {
    return Vec3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
// Returns the componentwise larger of two vectors.
inline Vec3 componentMax(const Vec3& a, const Vec3& b) {
    return Vec3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
// Returns the point a fraction t of the way from a to b.
inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

static_assert(sizeof(Vec3) == 12, "Vec3 is read and written as 3 packed floats");

} // namespace core
