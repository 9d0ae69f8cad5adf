/*
 * Checks the vector, matrix and quaternion operations against values worked out by hand and
 * against each other. The conventions pinned down are row vectors multiplied from the left,
 * products that apply the left factor first, and translation kept in the last row. The axis
 * builders and quaternions turn one way, while setEuler and setAxisAngle turn the other, so
 * several tests compare one with the transpose of the other. The helpers supply independently
 * written rotations, a rotation check and captured print output.
 */
#include "MathAsserts.h"

#include "core/src/Mat3.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Quat.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using core::Mat3;
using core::Mat4;
using core::Mat4x3;
using core::Quat;
using core::Vec3;
using core::Vec4;
using mathtest::near;

namespace {

const float PI = 3.14159265358979f;

// The column-vector axis rotations, written out here independently of the builders.
Mat3 columnX(float a) {
    // The constructor takes rows, so each Vec3 is one row of the usual column-vector matrix. Used
    // with a row vector it turns the opposite way to Mat3::rotationX: at a quarter turn (0, 1, 0)
    // goes to (0, 0, -1) instead of (0, 0, 1).
    return Mat3(Vec3(1, 0, 0), Vec3(0, std::cos(a), -std::sin(a)), Vec3(0, std::sin(a), std::cos(a)));
}
Mat3 columnY(float a) {
    return Mat3(Vec3(std::cos(a), 0, std::sin(a)), Vec3(0, 1, 0), Vec3(-std::sin(a), 0, std::cos(a)));
}
Mat3 columnZ(float a) {
    return Mat3(Vec3(std::cos(a), -std::sin(a), 0), Vec3(std::sin(a), std::cos(a), 0), Vec3(0, 0, 1));
}

// Transposing works in place, so the parameter is taken by value and the caller's matrix keeps its
// contents.
Mat3 transposed(Mat3 m) {
    m.transpose();
    return m;
}

// Returns whether the rows are unit length, mutually orthogonal and right-handed.
testing::AssertionResult isRotation(const Mat3& m) {
    const float e = 1e-5f;
    for (int i = 0; i < 3; ++i) {
        // The index (i + 1) % 3 pairs rows 0 and 1, 1 and 2, then 2 and 0, which covers each pair
        // once.
        if (std::fabs(m.row[i].length() - 1.0f) > e || std::fabs(core::dot(m.row[i], m.row[(i + 1) % 3])) > e) {
            return testing::AssertionFailure() << m << " has rows that are not orthonormal";
        }
    }
    // Orthonormal rows also describe a reflection, whose determinant is -1. Only this test tells
    // the two apart.
    if (std::fabs(m.determinant() - 1.0f) > e) {
        return testing::AssertionFailure() << m << " has the determinant " << m.determinant();
    }
    return testing::AssertionSuccess();
}

std::string capturePrint(const Mat3& m) {
    // GoogleTest allows one stdout capture at a time, so each start must be paired with the read
    // that ends it.
    testing::internal::CaptureStdout();
    m.print();
    // Pushes text still held in the C buffer into the capture before it is read back.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string capturePrint(const Mat4x3& m) {
    testing::internal::CaptureStdout();
    m.print();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(Vec3, ProductsAndNormalization) {
    EXPECT_TRUE(near(core::cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1)));
    // Swapping in z for x reverses the sign pattern: z cross y is -x, which a routine with its
    // operands exchanged would get wrong.
    EXPECT_TRUE(near(core::cross(Vec3(0, 0, 1), Vec3(0, 1, 0)), Vec3(-1, 0, 0)));
    // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(core::dot(Vec3(1, 2, 3), Vec3(4, -5, 6)), 12.0f);
    // The length is 5, so the normalized vector is exactly (3/5, 0, -4/5).
    const Vec3 v(3, 0, -4);
    EXPECT_TRUE(near(core::normalize(v), Vec3(0.6f, 0, -0.8f)));
    EXPECT_TRUE(near(v, Vec3(3, 0, -4)));  // the copy leaves the argument alone
    Vec3 w(0, -2, 0);
    w.normalize();
    EXPECT_TRUE(near(w, Vec3(0, -1, 0)));
}

TEST(Vec3, NormalizingZeroGivesNonFiniteComponents) {
    Vec3 zero;
    zero.normalize();
    // There is no guard for zero length: callers must rule it out themselves or check the result.
    // One non-finite component is enough for isFinite to return false.
    EXPECT_FALSE(mathtest::isFinite(zero));
    EXPECT_FALSE(mathtest::isFinite(core::normalize(Vec3())));
}

TEST(Vec3, PointsTakeTheTranslationAndDirectionsDoNot) {
    // The quarter turn takes (1, 2, 3) to (-2, 1, 3), and adding the translation gives (8, 21,
    // 33). Multiplying by the basis alone stops at the first result, which is how directions are
    // transformed.
    const Mat4x3 m(Mat3::rotationZ(PI / 2), Vec3(10, 20, 30));
    Vec3 p(1, 2, 3);
    p *= m;
    EXPECT_TRUE(near(p, Vec3(8, 21, 33)));
    EXPECT_TRUE(near(Vec3(1, 2, 3) * m, Vec3(8, 21, 33)));
    Vec3 d(1, 2, 3);
    d *= m.basis;
    EXPECT_TRUE(near(d, Vec3(-2, 1, 3)));
}

TEST(Vec4, TransformsAsARowVector) {
    // Each result component is v dotted with a column: x = 1*1 + 4*5 = 21, y = 2*2 + 4*6 = 28, z =
    // 3*3 + 4*7 = 37 and w = 3*1 + 4*8 = 35. The 1 in row 2 makes w depend on z, as a projection
    // does.
    const Mat4 m(Vec4(1, 0, 0, 0), Vec4(0, 2, 0, 0), Vec4(0, 0, 3, 1), Vec4(5, 6, 7, 8));
    Vec4 v(1, 2, 3, 4);
    v *= m;
    EXPECT_TRUE(near(v, Vec4(21, 28, 37, 35)));
}

TEST(Mat3, AxisRotationsTurnRowVectorsCounterClockwise) {
    struct Case { Mat3 rotation; Vec3 in, out; };
    // The positive quarter turns run y to z, z to x and x to y. The negative angle checks the
    // reverse direction, and the half turn about y flips x and z but leaves y.
    const Case cases[] = {
        {Mat3::rotationX(PI / 2), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Mat3::rotationY(PI / 2), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Mat3::rotationZ(PI / 2), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Mat3::rotationZ(PI / 2), Vec3(0, 1, 0), Vec3(-1, 0, 0)},
        {Mat3::rotationX(-PI / 2), Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {Mat3::rotationY(PI), Vec3(1, 2, 3), Vec3(-1, 2, -3)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(c.in * c.rotation, c.out)) << c.in;
        EXPECT_TRUE(isRotation(c.rotation));
    }
}

TEST(Mat3, ProductComposesInReadingOrder) {
    const Mat3 a = Mat3::rotationZ(PI / 2);
    const Mat3 b = Mat3::scaling(2, 3, 4);
    // Unequal scale factors make the order visible. With a first, (1, 0, 0) turns to (0, 1, 0) and
    // is then scaled by 3; with b first it is scaled by 2 and then turned, giving (0, 2, 0).
    EXPECT_TRUE(near(Vec3(1, 0, 0) * (a * b), Vec3(0, 3, 0)));
    EXPECT_TRUE(near(Vec3(1, 0, 0) * (b * a), Vec3(0, 2, 0)));
    const Mat3 c(0.3f, 0.7f, -1.1f, core::EULER_XYZ);
    const Vec3 p(0.5f, -2, 3);
    EXPECT_TRUE(near(p * (c * b), (p * c) * b));
}

TEST(Mat3, SetEulerBuildsTheNamedProductOfColumnRotations) {
    // Three different non-zero angles keep the six products distinct, so an order mapped to the
    // wrong product is noticed.
    const float ax = 0.3f, ay = 0.7f, az = -1.1f;
    const Mat3 x = columnX(ax), y = columnY(ay), z = columnZ(az);
    // The position in this array is the order value passed to setEuler, so the entries must follow
    // the numbering of the EULER constants. Entry 0 is x * y * z, which matches EULER_XYZ.
    const Mat3 expected[6] = {x * y * z, x * z * y, y * x * z, y * z * x, z * x * y, z * y * x};
    for (int order = 0; order < 6; ++order) {
        Mat3 m;
        m.setEuler(ax, ay, az, order);
        EXPECT_TRUE(near(m, expected[order])) << "order " << order;
        EXPECT_TRUE(near(Mat3(ax, ay, az, order), expected[order])) << "order " << order;
    }
    // The first order written out element by element.
    const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    const float cz = std::cos(az), sz = std::sin(az);
    // This does not go through operator*, so a fault in the matrix product cannot cancel out on
    // both sides as it could in the loop above.
    const Mat3 xyz(Vec3(cy * cz, -cy * sz, sy), Vec3(cx * sz + sx * sy * cz, cx * cz - sx * sy * sz, -sx * cy),
                   Vec3(sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy));
    EXPECT_TRUE(near(Mat3(ax, ay, az, core::EULER_XYZ), xyz));
}

TEST(Mat3, SetEulerWithAnInvalidOrderKeepsTheMatrix) {
    const Mat3 before = Mat3::rotationX(0.5f);
    // Valid orders run from 0 to 5. The values 6 and -1 lie just outside each end.
    for (int order : {6, -1, 100}) {
        Mat3 m = before;
        m.setEuler(0.3f, 0.7f, -1.1f, order);
        EXPECT_TRUE(near(m, before)) << "order " << order;
    }
    // The constructor has no earlier contents to keep, so an invalid order leaves the identity
    // that a default Mat3 holds.
    EXPECT_TRUE(near(Mat3(0.3f, 0.7f, -1.1f, 6), Mat3()));
}

TEST(Mat3, SetEulerAndSetAxisAngleTurnOppositeToTheAxisBuilders) {
    // With only the z angle set, the product reduces to the z rotation, whose first row at a
    // quarter turn is (cos, -sin, 0) = (0, -1, 0). The builder Mat3::rotationZ sends the same
    // vector to (0, 1, 0).
    EXPECT_TRUE(near(Vec3(1, 0, 0) * Mat3(0, 0, PI / 2, core::EULER_XYZ), Vec3(0, -1, 0)));
    EXPECT_TRUE(near(Vec3(1, 0, 0) * Mat3(Vec3(0, 0, 1), PI / 2), Vec3(0, -1, 0)));
    struct Case { Vec3 axis; Mat3 builder; Mat3 euler; };
    const float a = 0.8f;
    // With two of the angles zero, the order has no effect on the result, so each case can use a
    // different one.
    const Case cases[] = {
        {Vec3(1, 0, 0), Mat3::rotationX(a), Mat3(a, 0, 0, core::EULER_ZYX)},
        {Vec3(0, 1, 0), Mat3::rotationY(a), Mat3(0, a, 0, core::EULER_XZY)},
        {Vec3(0, 0, 1), Mat3::rotationZ(a), Mat3(0, 0, a, core::EULER_YXZ)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(c.euler, transposed(c.builder))) << c.axis;
        EXPECT_TRUE(near(Mat3(c.axis, a), transposed(c.builder))) << c.axis;
    }
}

TEST(Mat3, SetAxisAngleAboutAGeneralAxisKeepsTheAxis) {
    // The axis is already unit length, since 1 + 4 + 4 = 9 and each component is divided by 3.
    const Vec3 axis(1.0f / 3, 2.0f / 3, -2.0f / 3);
    const Mat3 m(axis, 1.3f);
    EXPECT_TRUE(isRotation(m));
    EXPECT_TRUE(near(axis * m, axis));
    // A half turn reverses every direction perpendicular to the axis.
    const Vec3 perpendicular(2.0f / 3, 1.0f / 3, 2.0f / 3);
    // The vector is perpendicular because (2*1 + 1*2 - 2*2) / 9 = 0. The direction of turning does
    // not matter at half a turn, so only the angle and the axis are tested.
    EXPECT_TRUE(near(perpendicular * Mat3(axis, PI), -perpendicular));
}

TEST(Mat3, InverseTransposeAndDeterminant) {
    const Mat3 m(Vec3(2, 0, 1), Vec3(1, 3, 0), Vec3(0, 1, 4));
    // Expanding along row 0: 2 * (3*4 - 0*1) + 1 * (1*1 - 3*0) = 24 + 1 = 25.
    EXPECT_FLOAT_EQ(m.determinant(), 25.0f);
    Mat3 inverse = m;
    // The inverse replaces the matrix in place, so the original is kept in m for the products on
    // both sides.
    inverse.inverse();
    EXPECT_TRUE(near(m * inverse, Mat3()));
    EXPECT_TRUE(near(inverse * m, Mat3()));
    EXPECT_TRUE(near(transposed(m), Mat3(Vec3(2, 1, 0), Vec3(0, 3, 1), Vec3(1, 0, 4))));
    Mat3 scaled = m;
    scaled *= 0.5f;
    EXPECT_TRUE(near(scaled.row[2], Vec3(0, 0.5f, 2)));
}

TEST(Mat3, OrthonormalizeWorksDownFromRowZero) {
    // Row 0 shrinks to (1, 0, 0), row 1 loses its part along row 0 and becomes (0, 1, 0), and row
    // 2 is left with (0, 0, 1). Starting from row 2 instead would keep the slanted direction (1,
    // 1, 1).
    Mat3 m(Vec3(2, 0, 0), Vec3(1, 1, 0), Vec3(1, 1, 1));
    m.orthonormalize();
    EXPECT_TRUE(near(m, Mat3()));
    // A drifted rotation comes back to a rotation with row 0's direction.
    const Mat3 rotation(0.3f, 0.7f, -1.1f, core::EULER_XYZ);
    Mat3 drifted(rotation.row[0] * 1.1f, rotation.row[1] + Vec3(0.01f, -0.02f, 0), rotation.row[2] * 0.9f);
    drifted.orthonormalize();
    EXPECT_TRUE(isRotation(drifted));
    EXPECT_TRUE(near(drifted.row[0], rotation.row[0]));
    // The wider tolerance is needed because row 1 was moved by about 0.022 and orthonormalizing
    // does not recover the lost direction. Row 0 was only scaled, so it meets the default
    // tolerance.
    EXPECT_TRUE(near(drifted, rotation, 0.03f));
}

TEST(Mat3, SetDirection) {
    struct Case { Vec3 direction, row0, row1, row2; };
    // Row 2 takes the normalized direction, row 0 stays horizontal and row 1 completes the basis.
    // For a vertical direction no horizontal row follows from it, and the expected choice is (1,
    // 0, 0): looking up gives row 1 = (0, 0, -1), looking down (0, 0, 1).
    const Case cases[] = {
        {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 0, 5), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0)},
        {Vec3(0, -2, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, -1, 0)},
        {Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0)},
        {Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(-1, 0, 0)},
        // Vertical up to a component whose square underflows: still a finite basis.
        {Vec3(1e-30f, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        // Starting from sevens exposes an element that setDirection fails to overwrite.
        Mat3 m = Mat3::scaling(7, 7, 7);
        m.setDirection(c.direction);
        EXPECT_TRUE(near(m, Mat3(c.row0, c.row1, c.row2))) << c.direction;
    }
    const Vec3 d(1, 2, -3);
    Mat3 m;
    m.setDirection(d);
    EXPECT_TRUE(isRotation(m));
    EXPECT_TRUE(near(m.row[2], core::normalize(d)));
    EXPECT_FLOAT_EQ(m.row[0].y, 0.0f);  // level
    EXPECT_GT(m.row[1].y, 0.0f);        // and upright
}

TEST(Mat3, SetDirectionOfZeroGivesNonFiniteRows) {
    Mat3 m;
    m.setDirection(Vec3());
    // As with normalizing a zero vector, a zero direction is not replaced by a default basis, so
    // the caller must exclude it.
    EXPECT_FALSE(mathtest::isFinite(m.row[0]));
}

TEST(Mat3, RotateAboutRowKeepsThatRow) {
    const Mat3 start(0.3f, 0.7f, -1.1f, core::EULER_XYZ);
    for (int index = 0; index < 3; ++index) {
        Mat3 m = start;
        m.rotateAboutRow(index, 0.9f);
        EXPECT_TRUE(near(m.row[index], start.row[index])) << "row " << index;
        // The turn has the same sense as setAxisAngle about that row, applied after start. Because
        // row vectors are used, the axis is given in the space that start maps into.
        EXPECT_TRUE(near(m, start * Mat3(start.row[index], 0.9f))) << "row " << index;
        EXPECT_TRUE(isRotation(m));
    }
    // With scaled rows the turn is still a rotation about the row's direction.
    Mat3 scaled(start.row[0] * 2, start.row[1] * 3, start.row[2] * 0.5f);
    scaled.rotateAboutRow(2, 0.9f);
    EXPECT_TRUE(near(scaled.row[2], start.row[2] * 0.5f));
    EXPECT_NEAR(scaled.row[0].length(), 2.0f, 1e-5f);
    EXPECT_NEAR(scaled.row[1].length(), 3.0f, 1e-5f);
    EXPECT_NEAR(core::dot(scaled.row[0], scaled.row[1]), 0.0f, 1e-5f);
    // Indices just outside 0 to 2 must leave the matrix as it was.
    for (int index : {-1, 3}) {
        Mat3 m = start;
        m.rotateAboutRow(index, 0.9f);
        EXPECT_TRUE(near(m, start)) << "row " << index;
    }
}

TEST(Mat3, PrintShowsTheTranspose) {
    const Mat3 m(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9.5f));
    // Each printed line is one column of the stored rows: the first elements 1, 4 and 7 come
    // first. The exact string also fixes six decimals, no trailing space and a newline after the
    // last line.
    EXPECT_EQ(capturePrint(m), "1.000000 4.000000 7.000000\n2.000000 5.000000 8.000000\n3.000000 6.000000 9.500000\n");
}

TEST(Mat4x3, TwelveNumbersAreReadInTransposedOrder) {
    // Each group of four holds one basis column followed by one translation component, so 4, 8 and
    // 12 form the translation. Printing uses the same layout and gives the arguments back in
    // order.
    const Mat4x3 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_TRUE(near(m.basis, Mat3(Vec3(1, 5, 9), Vec3(2, 6, 10), Vec3(3, 7, 11))));
    EXPECT_TRUE(near(m.translation, Vec3(4, 8, 12)));
    EXPECT_EQ(capturePrint(m), "1.000000 2.000000 3.000000 4.000000\n5.000000 6.000000 7.000000 8.000000\n"
                               "9.000000 10.000000 11.000000 12.000000\n");
}

TEST(Mat4x3, ProductAppliesTheLeftTransformFirst) {
    const Mat4x3 a(Mat3::rotationZ(PI / 2), Vec3(1, 0, 0));
    const Mat4x3 b(Mat3::scaling(2, 2, 2), Vec3(0, 0, 5));
    // With a first, (1, 0, 0) turns to (0, 1, 0), moves to (1, 1, 0), doubles to (2, 2, 0) and
    // ends at (2, 2, 5). With b first it becomes (2, 0, 5), turns to (0, 2, 5) and ends at (1, 2,
    // 5).
    EXPECT_TRUE(near(Vec3(1, 0, 0) * (a * b), Vec3(2, 2, 5)));
    EXPECT_TRUE(near(Vec3(1, 0, 0) * (b * a), Vec3(1, 2, 5)));
    const Mat4x3 c(Mat3(0.3f, 0.7f, -1.1f, core::EULER_ZXY), Vec3(-3, 4, 0.5f));
    const Vec3 p(0.25f, -1, 2);
    EXPECT_TRUE(near(p * (c * a * b), ((p * c) * a) * b));
}

TEST(Mat4x3, InverseUndoesAnyAffineTransform) {
    const Mat3 rotation(0.3f, 0.7f, -1.1f, core::EULER_YZX);
    // The cases go from rigid to scaled, sheared and mirrored bases. In the last one the eleventh
    // number is 12 because 11 would make the basis determinant 0 and leave no inverse; with 12 it
    // is -4.
    const Mat4x3 cases[] = {
        Mat4x3(rotation, Vec3(4, -5, 6)),
        Mat4x3(Mat3::scaling(2, 0.5f, 3) * rotation, Vec3(-1, 2, 0.25f)),
        Mat4x3(Mat3(Vec3(1, 0.5f, 0), Vec3(0, 1, 0), Vec3(0.25f, 0, 2)), Vec3(3, 3, 3)),  // sheared
        Mat4x3(Mat3::scaling(-1, 1, 1), Vec3(0, 7, 0)),                                   // mirrored
        Mat4x3(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 12),
    };
    for (const Mat4x3& m : cases) {
        Mat4x3 inverse = m;
        inverse.inverse();
        EXPECT_TRUE(near(m * inverse, Mat4x3(), 1e-4f)) << m;
        EXPECT_TRUE(near(inverse * m, Mat4x3(), 1e-4f)) << m;
        EXPECT_TRUE(near(Vec3(1, -2, 3) * m * inverse, Vec3(1, -2, 3), 1e-4f)) << m;
    }
}

TEST(Mat4x3, InvertRigidAgreesWithInverseForARotationAndTranslation) {
    const Mat4x3 m(Mat3(0.3f, 0.7f, -1.1f, core::EULER_XYZ), Vec3(4, -5, 6));
    Mat4x3 rigid = m;
    // The basis here is a pure rotation, the case in which the rigid and the general inverse must
    // agree. Bases with scale or shear are tested with inverse() alone.
    rigid.invertRigid();
    Mat4x3 general = m;
    general.inverse();
    EXPECT_TRUE(near(rigid, general));
    EXPECT_TRUE(near(m * rigid, Mat4x3()));
}

TEST(Mat4x3, SetEulerClearsTheTranslation) {
    Mat4x3 m(Mat3::scaling(2, 2, 2), Vec3(1, 2, 3));
    // The call replaces the whole transform, including the scale, so a translation has to be set
    // after it and not before.
    m.setEuler(0.3f, 0.7f, -1.1f, core::EULER_YXZ);
    EXPECT_TRUE(near(m, Mat4x3(Mat3(0.3f, 0.7f, -1.1f, core::EULER_YXZ), Vec3())));
}

TEST(Mat4, SixteenNumbersAreReadByColumns) {
    const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // The first four arguments fill the first element of each row, so row 0 collects 1, 5, 9 and
    // 13. Transposing therefore restores the order in which they were written.
    EXPECT_TRUE(near(m.row[0], Vec4(1, 5, 9, 13)));
    EXPECT_TRUE(near(m.row[3], Vec4(4, 8, 12, 16)));
    Mat4 t = m;
    t.transpose();
    EXPECT_TRUE(near(t.row[0], Vec4(1, 2, 3, 4)));
    EXPECT_TRUE(near(t.row[3], Vec4(13, 14, 15, 16)));
}

TEST(Mat4, WideningKeepsTheAffineTransform) {
    const Mat4x3 a(Mat3(0.3f, 0.7f, -1.1f, core::EULER_XYZ) * Mat3::scaling(1, 2, 3), Vec3(4, -5, 6));
    const Mat4x3 b(Mat3::rotationY(1.0f), Vec3(0, 1, 0));
    const Mat4 wide(a);
    EXPECT_TRUE(near(wide.row[3], Vec4(4, -5, 6, 1)));
    // The last column must be (0, 0, 0, 1) so that w passes through unchanged: points with w = 1
    // pick up row 3, and directions with w = 0 ignore it.
    EXPECT_TRUE(near(Vec4(wide.row[0][3], wide.row[1][3], wide.row[2][3], wide.row[3][3]), Vec4(0, 0, 0, 1)));
    const Vec3 p(1, 2, 3);
    EXPECT_TRUE(near(Vec4(p, 1) * wide, Vec4(p * a, 1), 1e-5f));
    EXPECT_TRUE(near(Vec4(p, 0) * wide, Vec4(p * a.basis, 0), 1e-5f));
    // Widening before or after the product must give the same matrix.
    EXPECT_TRUE(near(Mat4(a * b), Mat4(a) * Mat4(b), 1e-5f));
}

TEST(Mat4, InverseOfGeneralMatrices) {
    struct Case { Mat4 m; float determinant; };
    // The perspective determinant is the x and y scales, 1.7320508 * 2.3094011 = 4, times near *
    // far / (far - near) = 0.5025126. The last case is the product of its scales, 2 * 4 * 8 = 64.
    const Case cases[] = {
        {Mat4(Vec4(2, -1, 1, 3), Vec4(1, 3, -2, 0.5f), Vec4(0.5f, 1, 4, 1), Vec4(1, 2, -1, 2)), 38.25f},  // no zeros
        {Mat4::perspective(PI / 3, 0.75f, 0.5f, 100), 2.0100503f},
        {Mat4(Mat4x3(Mat3::scaling(2, 4, 8), Vec3(1, 2, 3))), 64},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.m.determinant(), c.determinant, 1e-4f) << c.m;
        Mat4 inverse = c.m;
        inverse.inverse();
        EXPECT_TRUE(near(c.m * inverse, Mat4(), 1e-4f)) << c.m;
        EXPECT_TRUE(near(inverse * c.m, Mat4(), 1e-4f)) << c.m;
    }
}

TEST(Mat4, ScalingAllElements) {
    Mat4 m(Mat4x3(Mat3::scaling(2, 4, 8), Vec3(1, 2, 3)));
    m /= 2;
    EXPECT_TRUE(near(m.row[2], Vec4(0, 0, 4, 0)));
    // The division includes the w element, so a point transformed by this matrix comes out with w
    // = 0.5. Dividing by that w gives the same position as before.
    EXPECT_TRUE(near(m.row[3], Vec4(0.5f, 1, 1.5f, 0.5f)));
}

TEST(Mat4, PerspectiveIsLeftHandedWithDepthFromZeroToOne) {
    // The depth scale is 101 / (101 - 1) = 1.01 and row 3 holds its negative times the near
    // distance 1. The 1 in row 2 copies z into w for the later division.
    const Mat4 m = Mat4::perspective(PI / 2, 1, 1, 101);
    EXPECT_TRUE(near(m, Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1.01f, 1), Vec4(0, 0, -1.01f, 0))));
    struct Case { Vec3 point; Vec3 projected; };
    const Case cases[] = {
        {Vec3(0, 0, 1), Vec3(0, 0, 0)},
        {Vec3(0, 0, 101), Vec3(0, 0, 1)},
        {Vec3(0, 0, 51), Vec3(0, 0, 1.01f - 1.01f / 51)},
        {Vec3(10, -5, 10), Vec3(1, -0.5f, 1.01f - 1.01f / 10)},
    };
    for (const Case& c : cases) {
        const Vec4 clip = Vec4(c.point, 1) * m;
        // Dividing by w gives the projected position. At z = 51, halfway between the planes, depth
        // is already about 0.99, because it varies with 1 / z.
        EXPECT_TRUE(near(clip.xyz() / clip.w, c.projected)) << c.point;
    }
    // fov spans x; y is scaled by a further 1 / aspect.
    const Mat4 tall = Mat4::perspective(PI / 2, 0.5f, 1, 101);
    EXPECT_FLOAT_EQ(tall.row[0].x, 1.0f);
    EXPECT_FLOAT_EQ(tall.row[1].y, 2.0f);
}

TEST(Mat4, OrthographicMapsTheBoxToClipSpace) {
    // Both x and y map to the range from -1 to 1, but z maps to the range from 0 to 1, so the
    // middle depth 5 gives 0.5.
    const Mat4 m = Mat4::orthographic(Vec3(-2, -1, 0), Vec3(2, 1, 10));
    struct Case { Vec3 point; Vec3 projected; };
    const Case cases[] = {
        {Vec3(2, 1, 10), Vec3(1, 1, 1)},
        {Vec3(-2, -1, 0), Vec3(-1, -1, 0)},
        {Vec3(0, 0, 5), Vec3(0, 0, 0.5f)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(Vec4(c.point, 1) * m, Vec4(c.projected, 1))) << c.point;
    }
    // A box away from the origin tests the offsets: x = 10 is its minimum, y = 30 its maximum and
    // z = 6 the middle of 5 to 7.
    const Mat4 offset = Mat4::orthographic(Vec3(10, 20, 5), Vec3(14, 30, 7));
    EXPECT_TRUE(near(Vec4(10, 30, 6, 1) * offset, Vec4(-1, 1, 0.5f, 1)));
}

TEST(Quat, ToMat3MatchesTheAxisBuilders) {
    struct Case { Quat q; Mat3 expected; };
    const Vec3 axis = core::normalize(Vec3(1, 2, -2));
    // The components are given as x, y, z, w and hold half the angle, so a quarter turn about z
    // uses the sine and cosine of PI / 4.
    const Case cases[] = {
        {Quat(), Mat3()},
        {Quat(0, 0, std::sin(PI / 4), std::cos(PI / 4)), Mat3::rotationZ(PI / 2)},
        {Quat::fromAxisAngle(Vec3(1, 0, 0), 0.8f), Mat3::rotationX(0.8f)},
        {Quat::fromAxisAngle(Vec3(0, 1, 0), -1.2f), Mat3::rotationY(-1.2f)},
        // setAxisAngle turns the other way, so the quaternion gives its transpose.
        {Quat::fromAxisAngle(axis, 1.3f), transposed(Mat3(axis, 1.3f))},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(c.q.toMat3(), c.expected)) << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w;
    }
}

TEST(Quat, ProductComposesInReadingOrder) {
    const Quat a = Quat::fromAxisAngle(core::normalize(Vec3(1, -2, 2)), 0.7f);
    const Quat b = Quat::fromAxisAngle(core::normalize(Vec3(3, 1, 2)), 1.9f);
    EXPECT_TRUE(near((a * b).toMat3(), a.toMat3() * b.toMat3()));
    EXPECT_TRUE(near((b * a).toMat3(), b.toMat3() * a.toMat3()));
    // For a unit quaternion the conjugate is the inverse, so the product is the identity (0, 0, 0,
    // 1).
    const Quat none = b * b.conjugate();
    EXPECT_TRUE(near(Vec4(none.x, none.y, none.z, none.w), Vec4(0, 0, 0, 1)));
    Quat blended = a * 0.5f;
    blended += b * 0.5f;
    // The average of two different unit quaternions that are not opposite is shorter than 1, so it
    // is normalized before being turned into a rotation matrix.
    blended.normalize();
    EXPECT_NEAR(blended.length(), 1.0f, 1e-6f);
    EXPECT_TRUE(isRotation(blended.toMat3()));
}
