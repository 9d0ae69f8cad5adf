#pragma once

#include <cmath>

namespace core {

// A 2-D point or direction of 32-bit floats.
struct Vec2 {
    float x, y;

    // Makes the zero vector.
    constexpr Vec2() : x(0.0f), y(0.0f) {}
    // Makes the vector (x, y).
    constexpr Vec2(float vx, float vy) : x(vx), y(vy) {}

    // Returns component i (0 x, otherwise y).
    float operator[](int i) const { return i == 0 ? x : y; }
    float& operator[](int i) { return i == 0 ? x : y; }

    // Returns the vector pointing the other way.
    Vec2 operator-() const { return Vec2(-x, -y); }
    // Adds, subtracts or scales in place.
    Vec2& operator+=(const Vec2& v) { x += v.x; y += v.y; return *this; }
    Vec2& operator-=(const Vec2& v) { x -= v.x; y -= v.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    Vec2& operator/=(float s) { return *this *= 1.0f / s; }

    // Returns the squared length.
    float lengthSquared() const { return x * x + y * y; }
    // Returns the length.
    float length() const { return std::sqrt(lengthSquared()); }
    // Scales the vector in place to unit length; a zero vector becomes non-finite.
    void normalize() { *this *= 1.0f / length(); }
};

// Returns the componentwise sum, difference or scaled vector.
inline Vec2 operator+(const Vec2& a, const Vec2& b) { return Vec2(a.x + b.x, a.y + b.y); }
inline Vec2 operator-(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); }
inline Vec2 operator*(const Vec2& v, float s) { return Vec2(v.x * s, v.y * s); }
inline Vec2 operator*(float s, const Vec2& v) { return Vec2(v.x * s, v.y * s); }
inline Vec2 operator/(const Vec2& v, float s) { return v * (1.0f / s); }

// Returns the dot product.
inline float dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }

static_assert(sizeof(Vec2) == 8, "Vec2 is read and written as 2 packed floats");

} // namespace core
