#include "FogParams.h"

#include <cmath>

namespace engine {

void linearFogParams(float start, float end, float params[2]) {
    float length = end - start;
    // The shortest range keeps the step finite at any distance.
    const float shortest = 1e-4f * (std::fabs(start) > 1.0f ? std::fabs(start) : 1.0f);
    if (std::fabs(length) < shortest) {
        length = shortest;
    }
    params[0] = 1.0f / length;
    params[1] = -start / length;
}

} // namespace engine
