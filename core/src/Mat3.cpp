#include "Mat3.h"

#include <cmath>
#include <cstdio>

namespace core {

void Mat3::transpose() {
    float t = row[0].y;
    row[0].y = row[1].x;
    row[1].x = t;
    t = row[0].z;
    row[0].z = row[2].x;
    row[2].x = t;
    t = row[1].z;
    row[1].z = row[2].y;
    row[2].y = t;
}

void Mat3::inverse() {
    // Column k of the inverse is the cross product of the two other rows over the
    // determinant, which makes row i dot column k equal to 1 for i = k and 0 otherwise.
    const float invDet = 1.0f / determinant();
    Mat3 columns(cross(row[1], row[2]), cross(row[2], row[0]), cross(row[0], row[1]));
    columns.transpose();
    columns *= invDet;
    *this = columns;
}

void Mat3::orthonormalize() {
    row[0].normalize();
    row[1] -= row[0] * dot(row[1], row[0]);
    row[1].normalize();
    row[2] -= row[0] * dot(row[2], row[0]);
    row[2] -= row[1] * dot(row[2], row[1]);
    row[2].normalize();
}

Mat3 Mat3::rotationX(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Mat3(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, c, s), Vec3(0.0f, -s, c));
}

Mat3 Mat3::rotationY(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Mat3(Vec3(c, 0.0f, -s), Vec3(0.0f, 1.0f, 0.0f), Vec3(s, 0.0f, c));
}

Mat3 Mat3::rotationZ(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Mat3(Vec3(c, s, 0.0f), Vec3(-s, c, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
}

void Mat3::setEuler(float ax, float ay, float az, int order) {
    if (order < EULER_XYZ || order > EULER_ZYX) {
        return;
    }
    // The column-vector forms of the axis rotations, that is the transposes of
    // rotationX, rotationY and rotationZ.
    Mat3 x = rotationX(ax);
    Mat3 y = rotationY(ay);
    Mat3 z = rotationZ(az);
    x.transpose();
    y.transpose();
    z.transpose();
    switch (order) {
    case EULER_XYZ: *this = x * y * z; break;
    case EULER_XZY: *this = x * z * y; break;
    case EULER_YXZ: *this = y * x * z; break;
    case EULER_YZX: *this = y * z * x; break;
    case EULER_ZXY: *this = z * x * y; break;
    default: *this = z * y * x; break;
    }
}

void Mat3::setAxisAngle(const Vec3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    row[0] = Vec3(x * x + c * (1.0f - x * x), t * x * y - s * z, t * x * z + s * y);
    row[1] = Vec3(t * x * y + s * z, y * y + c * (1.0f - y * y), t * y * z - s * x);
    row[2] = Vec3(t * x * z - s * y, t * y * z + s * x, z * z + c * (1.0f - z * z));
}

void Mat3::setDirection(const Vec3& direction) {
    row[2] = direction;
    // Up cross direction has the length sqrt(x*x + z*z); where that underflows to 0 the
    // direction is vertical for our purposes, even when x or z is a tiny non-zero value.
    if (direction.x * direction.x + direction.z * direction.z > 0.0f) {
        row[1] = Vec3(0.0f, 1.0f, 0.0f);
        row[0] = cross(row[1], direction);
        row[1] = cross(direction, row[0]);
    } else {
        row[0] = Vec3(1.0f, 0.0f, 0.0f);
        row[1] = cross(direction, row[0]);
        row[0] = cross(row[1], direction);
    }
    row[0].normalize();
    row[1].normalize();
    row[2].normalize();
}

void Mat3::rotateAboutRow(int index, float angle) {
    if (index < 0 || index > 2) {
        return;
    }
    // A scaled row still names only a direction; an unnormalized axis would shear.
    *this *= Mat3(normalize(row[index]), angle);
}

void Mat3::print() const {
    for (int i = 0; i < 3; ++i) {
        printf("%f %f %f\n", static_cast<double>(row[0][i]), static_cast<double>(row[1][i]),
               static_cast<double>(row[2][i]));
    }
}

} // namespace core
