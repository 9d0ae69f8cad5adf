#pragma once

#include <cstdint>

namespace engine {

// The sample tables of screen-space ambient occlusion and soft directional shadows,
// which both renderers share.

constexpr int SSAO_SAMPLE_COUNT = 17;
constexpr int SSAO_ROTATION_TEXELS = 16;

// Returns sample k (1 to 17) of the spiral disc: radius k / 18, angle (17 - k) x 4pi / 17,
// each coordinate rounded to six decimals (sample 17 lies on the positive x axis).
void ssaoDiscSample(int k, float sample[2]);
// Fills the seventeen samples in spiral order (k = 1 to 17), as the directional
// lights' soft shadows take them.
void ssaoSpiralSamples(float samples[SSAO_SAMPLE_COUNT][2]);
// Fills the seventeen samples in the order in which the occlusion pass takes them.
void ssaoOcclusionSamples(float samples[SSAO_SAMPLE_COUNT][2]);

// One texel of the 4 by 4 rotation texture: the bytes of cos a x 0.5 + 0.5,
// 0.5 - sin a x 0.5 and sin a x 0.5 + 0.5 for the texel's angle a; each back end lays
// them out in its own channels.
struct SsaoRotationTexel {
    uint8_t cosine;
    uint8_t negatedSine;
    uint8_t sine;
};

// Returns texel i (0 to 15, in row order) of the rotation texture.
SsaoRotationTexel ssaoRotationTexel(int i);
// Returns the byte of a value from 0 to 1: truncated after scaling by 255, clamped.
uint8_t unitToByte(float value);

} // namespace engine
