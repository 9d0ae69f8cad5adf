/*
 * Lets GoogleTest checks compare vectors and matrices component by component and print both sides
 * on a mismatch. A check calls near(), which picks the componentsNear overload for its type; the
 * matrix overloads reduce to the row vectors, and these to scalar differences. On failure near()
 * streams both values through the operators in namespace core, where argument-dependent lookup
 * finds them.
 */
#pragma once

#include "core/src/Mat3.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// Comparisons of math values within a tolerance, printing both values on failure.

namespace core {

inline std::ostream& operator<<(std::ostream& out, const Vec3& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& out, const Vec4& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline std::ostream& operator<<(std::ostream& out, const Mat3& m) {
    return out << "[" << m.row[0] << " " << m.row[1] << " " << m.row[2] << "]";
}
inline std::ostream& operator<<(std::ostream& out, const Mat4x3& m) {
    return out << "[" << m.basis << " + " << m.translation << "]";
}
inline std::ostream& operator<<(std::ostream& out, const Mat4& m) {
    return out << "[" << m.row[0] << " " << m.row[1] << " " << m.row[2] << " " << m.row[3] << "]";
}

} // namespace core

namespace mathtest {

// The bound is absolute, not relative to the size of the values. Between 128 and 256 neighbouring
// floats lie about 1.5e-5 apart, so there the default accepts only equal values and a caller must
// pass a larger tolerance.
const float TOLERANCE = 1e-5f;

// Returns whether every component of a differs from b's by at most tolerance.
inline bool componentsNear(const core::Vec3& a, const core::Vec3& b, float tolerance) {
    // A NaN component makes its comparison false, so NaN never counts as near anything, not even
    // another NaN. Two equal infinities fail too, because their difference is NaN.
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
inline bool componentsNear(const core::Vec4& a, const core::Vec4& b, float tolerance) {
    return componentsNear(a.xyz(), b.xyz(), tolerance) && std::fabs(a.w - b.w) <= tolerance;
}
inline bool componentsNear(const core::Mat3& a, const core::Mat3& b, float tolerance) {
    return componentsNear(a.row[0], b.row[0], tolerance) && componentsNear(a.row[1], b.row[1], tolerance) &&
           componentsNear(a.row[2], b.row[2], tolerance);
}
inline bool componentsNear(const core::Mat4x3& a, const core::Mat4x3& b, float tolerance) {
    return componentsNear(a.basis, b.basis, tolerance) && componentsNear(a.translation, b.translation, tolerance);
}
inline bool componentsNear(const core::Mat4& a, const core::Mat4& b, float tolerance) {
    return componentsNear(a.row[0], b.row[0], tolerance) && componentsNear(a.row[1], b.row[1], tolerance) &&
           componentsNear(a.row[2], b.row[2], tolerance) && componentsNear(a.row[3], b.row[3], tolerance);
}

// Succeeds when actual matches expected within tolerance, otherwise shows both.
template <typename T>
testing::AssertionResult near(const T& actual, const T& expected, float tolerance = TOLERANCE) {
    if (componentsNear(actual, expected, tolerance)) {
        return testing::AssertionSuccess();
    }
    // The stream's default precision is six significant digits, so two values that differ only
    // slightly can print alike here.
    return testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// Returns whether every component is finite.
inline bool isFinite(const core::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace mathtest
