#pragma once

#include "engine/ParticleEmitter.h"

#include "core/src/Array.h"

namespace engine {

// The bytes of one particle vertex and of the four vertices of one particle.
constexpr int PARTICLE_VERTEX_BYTES = 48;
constexpr int PARTICLE_QUAD_BYTES = 4 * PARTICLE_VERTEX_BYTES;

// The byte offsets of a particle vertex's parts: the emission position and velocity (3
// floats each), the corner's texture coordinate (2 floats) and the particle's age, size,
// random value and lifetime (4 floats).
constexpr int PARTICLE_POSITION_OFFSET = 0;
constexpr int PARTICLE_VELOCITY_OFFSET = 12;
constexpr int PARTICLE_CORNER_OFFSET = 24;
constexpr int PARTICLE_PARMS_OFFSET = 32;

// Writes four vertices for every live particle (age 0 or more), in slot order, into out
// (PARTICLE_QUAD_BYTES per live particle, as floats); the corners run (0, 0), (1, 0),
// (1, 1), (0, 1). Returns the number of particles written.
int writeParticleVerticesGL(const core::Array<Particle>& particles, float* out);

// The values of an emitter that the particle program reads besides its motion ones.
struct ParticleUniformsGL {
    float fadeParms[3];         // 1 / FadeIn, 1 / FadeOut (infinite for 0), FadeOut
    float textureAnimParms[4];  // frame rate, frame count, frames per row, frame width / texture width
    float clampToGroundPlane;   // the lowest height: 0 with ClampToGroundPlane, else the lowest float
    float colorTable[4][3];     // the colour keys, or Color0 four times without ColorAnimation
};

// Returns the values for an emitter whose texture is textureWidth pixels wide. Frames
// are FrameSize pixels wide (the whole width for 0); FrameCount 0 draws frame 0 without
// animation. A frame wider than the texture, or a texture without width, counts as one
// frame per row.
ParticleUniformsGL particleUniformsGL(const ParticleEmitter& emitter, int textureWidth);

} // namespace engine
