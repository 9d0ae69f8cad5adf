#include "engine/gl/ParticleDataGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using engine::Particle;
using engine::ParticleEmitter;
using engine::ParticleUniformsGL;

namespace {

Particle particle(float seed, float age) {
    Particle p;
    p.position = core::Vec3(seed, seed + 1, seed + 2);
    p.velocity = core::Vec3(seed + 3, seed + 4, seed + 5);
    p.age = age;
    p.lifetime = seed + 6;
    p.size = seed + 7;
    p.random = seed + 8;
    return p;
}

} // namespace

TEST(ParticleVerticesGL, EveryLiveParticleGivesFourCornersOfItsEmissionState) {
    core::Array<Particle> particles;
    particles.append(particle(10, 0.0f));
    particles.append(particle(20, -1.0f));  // a free slot between live ones
    particles.append(particle(30, 2.5f));
    std::vector<float> out(3 * engine::PARTICLE_QUAD_BYTES / 4, -99.0f);
    ASSERT_EQ(engine::writeParticleVerticesGL(particles, out.data()), 2);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int floatsPerVertex = engine::PARTICLE_VERTEX_BYTES / 4;
    for (int q = 0; q < 2; ++q) {
        const float seed = q == 0 ? 10.0f : 30.0f;
        const float age = q == 0 ? 0.0f : 2.5f;
        for (int k = 0; k < 4; ++k) {
            const float* v = &out[(4 * q + k) * floatsPerVertex];
            // position, velocity, corner, then age, size, random, lifetime
            const float expected[12] = {seed,     seed + 1,     seed + 2, seed + 3, seed + 4, seed + 5,
                                        corners[k][0], corners[k][1], age, seed + 7, seed + 8, seed + 6};
            for (int i = 0; i < 12; ++i) {
                EXPECT_FLOAT_EQ(v[i], expected[i]) << "particle " << q << " corner " << k << " float " << i;
            }
        }
    }
    // Nothing is written past the live particles.
    EXPECT_FLOAT_EQ(out[8 * floatsPerVertex], -99.0f);
}

TEST(ParticleUniformsGL, FramesComeFromTheFrameSizeAndTheTextureWidth) {
    const struct {
        int frameSize, frameCount, textureWidth;
        float frameRate;
        float expected[4];  // rate, count, per row, frame width / texture width
    } cases[] = {
        {32, 8, 128, 10.0f, {10.0f, 8.0f, 4.0f, 0.25f}},
        // No frame size: the whole width is one frame.
        {0, 4, 64, 5.0f, {5.0f, 4.0f, 1.0f, 1.0f}},
        // No frame count: frame 0 without animation, whatever the rate.
        {16, 0, 64, 12.0f, {0.0f, 1.0f, 4.0f, 0.25f}},
        // A frame wider than the texture, or no texture width, is one frame per row.
        {128, 2, 64, 1.0f, {1.0f, 2.0f, 1.0f, 2.0f}},
        {0, 2, 0, 1.0f, {1.0f, 2.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        ParticleEmitter emitter;
        emitter.frameSize = c.frameSize;
        emitter.frameCount = c.frameCount;
        emitter.frameRate = c.frameRate;
        const ParticleUniformsGL values = engine::particleUniformsGL(emitter, c.textureWidth);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(values.textureAnimParms[i], c.expected[i])
                << "frame size " << c.frameSize << ", count " << c.frameCount << ", width " << c.textureWidth;
        }
    }
}

TEST(ParticleUniformsGL, FadesGroundPlaneAndColourKeys) {
    ParticleEmitter emitter;
    emitter.fadeIn = 0.5f;
    emitter.fadeOut = 0.0f;
    emitter.color0 = core::Vec3(0.1f, 0.2f, 0.3f);
    emitter.color3 = core::Vec3(0.7f, 0.8f, 0.9f);
    ParticleUniformsGL values = engine::particleUniformsGL(emitter, 64);
    EXPECT_FLOAT_EQ(values.fadeParms[0], 2.0f);
    // No fade-out time: an infinite reciprocal, which the shader reads as no fade.
    EXPECT_TRUE(std::isinf(values.fadeParms[1]) && values.fadeParms[1] > 0.0f);
    EXPECT_FLOAT_EQ(values.fadeParms[2], 0.0f);
    EXPECT_EQ(values.clampToGroundPlane, -std::numeric_limits<float>::max());
    // Without colour animation every key is colour 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(values.colorTable[i][0], 0.1f) << i;
        EXPECT_FLOAT_EQ(values.colorTable[i][2], 0.3f) << i;
    }
    emitter.clampToGroundPlane = true;
    emitter.colorAnimation = true;
    values = engine::particleUniformsGL(emitter, 64);
    EXPECT_EQ(values.clampToGroundPlane, 0.0f);
    EXPECT_FLOAT_EQ(values.colorTable[0][1], 0.2f);
    EXPECT_FLOAT_EQ(values.colorTable[1][1], 0.0f);
    EXPECT_FLOAT_EQ(values.colorTable[3][1], 0.8f);
}
