#include "SsaoTables.h"

#include <cmath>

namespace engine {

namespace {

// The order in which the occlusion pass takes the spiral's samples.
const int occlusionOrder[SSAO_SAMPLE_COUNT] = {11, 16, 10, 6, 4, 5, 15, 7, 9, 8, 13, 2, 17, 14, 1, 12, 3};

// The position (1 to 16) of each rotation texel's angle among sixteen equal steps, in
// an order that puts distant angles side by side.
const int rotationSteps[SSAO_ROTATION_TEXELS] = {1, 9, 3, 11, 13, 5, 15, 7, 4, 12, 2, 10, 16, 8, 14, 6};

float roundToSixDecimals(double value) { return static_cast<float>(std::round(value * 1e6) / 1e6); }

} // namespace

void ssaoDiscSample(int k, float sample[2]) {
    const double pi = 3.14159265358979323846;
    const double radius = k / 18.0;
    const double angle = (17 - k) * 4.0 * pi / 17.0;
    sample[0] = roundToSixDecimals(radius * std::cos(angle));
    sample[1] = roundToSixDecimals(radius * std::sin(angle));
}

void ssaoSpiralSamples(float samples[SSAO_SAMPLE_COUNT][2]) {
    for (int i = 0; i < SSAO_SAMPLE_COUNT; ++i) {
        ssaoDiscSample(i + 1, samples[i]);
    }
}

void ssaoOcclusionSamples(float samples[SSAO_SAMPLE_COUNT][2]) {
    for (int i = 0; i < SSAO_SAMPLE_COUNT; ++i) {
        ssaoDiscSample(occlusionOrder[i], samples[i]);
    }
}

uint8_t unitToByte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

SsaoRotationTexel ssaoRotationTexel(int i) {
    const int n = rotationSteps[i >= 0 && i < SSAO_ROTATION_TEXELS ? i : 0] - 1;
    const float angle = static_cast<float>(n) * (3.1415927f * 2.0f * 0.0625f);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return SsaoRotationTexel{unitToByte(c * 0.5f + 0.5f), unitToByte(0.5f - s * 0.5f), unitToByte(s * 0.5f + 0.5f)};
}

} // namespace engine
