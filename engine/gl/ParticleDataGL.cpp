/*
 * Prepares what the particle shaders read: each live particle becomes four vertices that differ
 * only in their corner, and an emitter's settings become uniform values. No motion is worked out
 * here; position, velocity and age are copied through.
 */
#include "ParticleDataGL.h"

#include <limits>

namespace engine {

namespace {

const float CORNERS[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

// Returns 1 / t, infinite for 0 (the shader then skips that fade).
float reciprocal(float t) { return t != 0.0f ? 1.0f / t : std::numeric_limits<float>::infinity(); }

} // namespace

int writeParticleVerticesGL(const core::Array<Particle>& particles, float* out) {
    int written = 0;
    for (const Particle& p : particles) {
        // The negated test also skips a NaN age. Skipped slots leave no gap in out, so the return
        // value, not the array size, tells how many quads to draw.
        if (!(p.age >= 0.0f)) {
            continue;
        }
        for (const float* corner : CORNERS) {
            out[0] = p.position.x;
            out[1] = p.position.y;
            out[2] = p.position.z;
            out[3] = p.velocity.x;
            out[4] = p.velocity.y;
            out[5] = p.velocity.z;
            out[6] = corner[0];
            out[7] = corner[1];
            out[8] = p.age;
            out[9] = p.size;
            out[10] = p.random;
            out[11] = p.lifetime;
            // The 48 bytes are the 12 floats written above.
            out += PARTICLE_VERTEX_BYTES / sizeof(float);
        }
        ++written;
    }
    return written;
}

ParticleUniformsGL particleUniformsGL(const ParticleEmitter& emitter, int textureWidth) {
    ParticleUniformsGL values;
    values.fadeParms[0] = reciprocal(emitter.fadeIn);
    values.fadeParms[1] = reciprocal(emitter.fadeOut);
    values.fadeParms[2] = emitter.fadeOut;

    const int frameSize = emitter.frameSize > 0 ? emitter.frameSize : textureWidth;
    const bool animated = emitter.frameCount > 0;
    // A 256-pixel texture with 64-pixel frames gives 4 per row and a width fraction of 0.25. The
    // tests come first to avoid dividing by 0 and to keep the result at 1 or more.
    const int perRow = frameSize > 0 && textureWidth >= frameSize ? textureWidth / frameSize : 1;
    values.textureAnimParms[0] = animated ? emitter.frameRate : 0.0f;
    values.textureAnimParms[1] = animated ? static_cast<float>(emitter.frameCount) : 1.0f;
    values.textureAnimParms[2] = static_cast<float>(perRow);
    values.textureAnimParms[3] =
        textureWidth > 0 && frameSize > 0 ? static_cast<float>(frameSize) / static_cast<float>(textureWidth) : 1.0f;

    values.clampToGroundPlane = emitter.clampToGroundPlane ? 0.0f : -std::numeric_limits<float>::max();
    for (int i = 0; i < 4; ++i) {
        const core::Vec3& colour = emitter.colorKey(emitter.colorAnimation ? i : 0);
        values.colorTable[i][0] = colour.x;
        values.colorTable[i][1] = colour.y;
        values.colorTable[i][2] = colour.z;
    }
    return values;
}

} // namespace engine
