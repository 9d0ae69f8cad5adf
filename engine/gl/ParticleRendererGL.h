#pragma once

#include "ShaderProgramGL.h"

namespace engine {

class Camera;
class ParticleEntity;
class RenderContextGL;

// Draws the live particles of particle entities as quads facing the camera. Each
// particle goes to the GL as four vertices of its state at emission, written into the
// context's client vertex memory; the program of "shaders/gl/ParticleSystem.vsh"/".fsh"
// moves it to its age and shapes its image from the emitter's properties. Blending is
// the emitter's; depth test and depth writes are left to the pass that calls it.
class ParticleRendererGL {
public:
    // Builds the particle program (its errors pass on).
    explicit ParticleRendererGL(RenderContextGL& context);
    ParticleRendererGL(const ParticleRendererGL&) = delete;
    ParticleRendererGL& operator=(const ParticleRendererGL&) = delete;

    // Draws every emitter instance of an entity that has live particles, seen from a
    // camera: with the emitter's texture when textured, else with the white texture.
    // An instance of more particles than the client vertex memory holds (more than
    // 5,461) is not drawn. An emitter without a GL texture draws its particles white,
    // as one frame. Needs the renderer's default resources.
    void draw(Camera& camera, ParticleEntity& entity, bool textured);

    // Returns the particle program.
    ShaderProgramGL& getProgram() { return m_program; }

private:
    RenderContextGL& m_context;
    ShaderProgramGL m_program;
};

} // namespace engine
