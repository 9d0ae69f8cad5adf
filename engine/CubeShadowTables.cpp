/*
 * Supplies the fixed face orientations for drawing and blurring cube shadows, the blur's sample
 * directions and the choice of a size class. Both matrix tables are indexed by the same face
 * number through one range check, so they must keep the same face order. Nothing here changes
 * state that outlives a call.
 */
#include "CubeShadowTables.h"

#include "core/src/Random.h"

namespace engine {

namespace {

const core::Mat3 faceBases[CUBE_FACE_COUNT] = {
    core::Mat3(core::Vec3(0, 0, -1), core::Vec3(0, 1, 0), core::Vec3(1, 0, 0)),
    core::Mat3(core::Vec3(0, 0, 1), core::Vec3(0, 1, 0), core::Vec3(-1, 0, 0)),
    core::Mat3(core::Vec3(1, 0, 0), core::Vec3(0, 0, -1), core::Vec3(0, 1, 0)),
    core::Mat3(core::Vec3(1, 0, 0), core::Vec3(0, 0, 1), core::Vec3(0, -1, 0)),
    core::Mat3(core::Vec3(1, 0, 0), core::Vec3(0, 1, 0), core::Vec3(0, 0, 1)),
    core::Mat3(core::Vec3(-1, 0, 0), core::Vec3(0, 1, 0), core::Vec3(0, 0, -1)),
};

// Face 0 turns (x, y, 1) into (1, -y, -x), so the face's centre (0, 0, 1) gives +X.
const core::Mat3 blurFaceRotations[CUBE_FACE_COUNT] = {
    core::Mat3(core::Vec3(0, 0, 1), core::Vec3(0, -1, 0), core::Vec3(-1, 0, 0)),
    core::Mat3(core::Vec3(0, 0, -1), core::Vec3(0, -1, 0), core::Vec3(1, 0, 0)),
    core::Mat3(core::Vec3(1, 0, 0), core::Vec3(0, 0, 1), core::Vec3(0, 1, 0)),
    core::Mat3(core::Vec3(1, 0, 0), core::Vec3(0, 0, -1), core::Vec3(0, -1, 0)),
    core::Mat3(core::Vec3(1, 0, 0), core::Vec3(0, -1, 0), core::Vec3(0, 0, 1)),
    core::Mat3(core::Vec3(-1, 0, 0), core::Vec3(0, -1, 0), core::Vec3(0, 0, -1)),
};

// A face outside 0 to 5 becomes 0, not the nearest one: 6 gives +X, not -Z.
int clampFace(int face) { return face >= 0 && face < CUBE_FACE_COUNT ? face : 0; }

} // namespace

const core::Mat3& cubeFaceBasis(int face) { return faceBases[clampFace(face)]; }

core::Mat4x3 cubeFaceTransform(int face, const core::Vec3& lightPosition) {
    return core::Mat4x3(cubeFaceBasis(face), lightPosition);
}

const core::Mat3& cubeBlurFaceRotation(int face) { return blurFaceRotations[clampFace(face)]; }

void cubeBlurSampleDirections(float coneAngle, core::Vec3 directions[CUBE_BLUR_SAMPLE_COUNT]) {
    const float pi = 3.1415927f;
    const double toUnit = 1.0 / 4294967296.0;
    core::Random random;
    for (int i = 0; i < CUBE_BLUR_SAMPLE_COUNT; ++i) {
        const float u1 = static_cast<float>(random.next() * toUnit);
        const float u2 = static_cast<float>(random.next() * toUnit);
        const float yaw = u1 * 2.0f * pi - pi;
        // Centres the pitch on zero: with a coneAngle of 0.2, a u2 of 0.75 gives -0.1 + 0.15 =
        // 0.05.
        const float pitch = -coneAngle * 0.5f + u2 * coneAngle;
        const core::Mat3 rotation(pitch, yaw, 0.0f, core::EULER_XYZ);
        directions[i] = rotation.row[1];
    }
}

// With minimumSize 16 and ten classes, size 5 gives 4 (edge 16), 100 gives 7 (edge 128) and 2000
// falls back to 9 (edge 512).
int cubeShadowClassFor(int size, int minimumSize, int classCount) {
    for (int i = 0; i < classCount; ++i) {
        const int edge = 1 << i;
        if (edge >= minimumSize && edge >= size) {
            return i;
        }
    }
    return classCount - 1;
}

} // namespace engine
