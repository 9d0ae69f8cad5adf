#pragma once

#include "core/src/Vec3.h"

namespace engine {

// A listener's or emitter's facing: two orthogonal unit vectors, as 3-D panning needs.
struct SoundOrientation {
    core::Vec3 front;
    core::Vec3 top;
};

// Returns the gain of a source at a distance from the listener: t is the distance's
// place between the minimum and maximum distance, clamped to [0, 1], and the gain falls
// from about 0.9965 at t = 0 to about 0 at t = 1 as (1 / (1 + 16 t) - 0.0588) * 1.0588.
// When the maximum is not above the minimum, sources within the minimum distance have
// t = 0 and all others t = 1; a distance that is not a number counts as 0.
float soundDistanceGain(float distance, float minDistance, float maxDistance);

// Returns the facing of a node's basis rows (front = row 2, top = row 1) made
// orthonormal: the front normalised, the top made orthogonal to it and normalised. A
// front of no length (or not finite) gives the default facing, +z front and +y top; a
// top that is parallel to the front is replaced by +y, or by -z when the front is
// vertical.
SoundOrientation soundOrientation(const core::Vec3& front, const core::Vec3& top);

} // namespace engine
