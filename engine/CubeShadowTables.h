#pragma once

#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"
#include "core/src/Vec3.h"

namespace engine {

// The tables that both renderers' point-light cube shadows share. Faces come in the
// order +X, -X, +Y, -Y, +Z, -Z.

constexpr int CUBE_FACE_COUNT = 6;
constexpr int CUBE_BLUR_SAMPLE_COUNT = 16;

// Returns the basis of the camera that renders a face: rows right, up and forward
// (forward is the face's axis).
const core::Mat3& cubeFaceBasis(int face);
// Returns the transform of a face's camera placed at a light's world position (its
// rigid inverse is the face's view).
core::Mat4x3 cubeFaceTransform(int face, const core::Vec3& lightPosition);
// Returns the rotation that turns a face's pixel position (x, y, 1), x and y from -1 to
// 1 with y upward in the drawn image, into the cube direction that the texel holds:
// direction i is dot(row i, (x, y, 1)). Images drawn into cube faces this way are read
// back upright by cube lookups.
const core::Mat3& cubeBlurFaceRotation(int face);
// Fills the sixteen unit directions of the cube blur: a fixed pseudo-random set (the
// same on every call) within a cone of the full angle around +y.
void cubeBlurSampleDirections(float coneAngle, core::Vec3 directions[CUBE_BLUR_SAMPLE_COUNT]);

// The sizes of the cube shadow classes: powers of two from 1 to 2 to the power of
// classCount - 1, the smallest sizes below minimumSize having no cube.
// Returns the index of the first class whose size is at least size (the last class
// when none is), skipping the classes below minimumSize.
int cubeShadowClassFor(int size, int minimumSize, int classCount);

} // namespace engine
