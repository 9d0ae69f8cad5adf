/*
 * Draws fog as one full-screen quad that reads the geometry buffer and blends over the target.
 * setFog only stores its values; render turns them into a scale and an offset through fogParams on
 * each call, so a change shows from the next render on.
 */
#include "FogPassGL.h"

#include "RenderContextGL.h"
#include "ShaderProgramGL.h"
#include "TextureGL.h"
#include "UniformsGL.h"

#include <cmath>

namespace engine {

FogPassGL::FogPassGL(RenderContextGL& context)
    : m_context(context), m_start(0.0f), m_end(0.0f), m_program(new ShaderProgramGL) {
    m_program->loadFromFiles("shaders/gl/Fog.vsh", "shaders/gl/Fog.fsh");
}

// The body runs before m_program is destroyed, so the context forgets its cached state while the
// program still exists.
FogPassGL::~FogPassGL() { m_context.forgetCachedState(); }

void FogPassGL::setFog(const core::Vec3& colour, float start, float end) {
    m_colour = colour;
    m_start = start;
    m_end = end;
}

void FogPassGL::fogParams(float start, float end, float params[2]) {
    float length = end - start;
    // A range of no length would divide by zero; the shortest range keeps the step.
    const float shortest = 1e-4f * (std::fabs(start) > 1.0f ? std::fabs(start) : 1.0f);
    // The limit grows with start as float spacing does: a start of 1000 gives 0.1.
    if (std::fabs(length) < shortest) {
        length = shortest;
    }
    // A start of 10 and an end of 50 give 0.025 and -0.25: depth 10 yields 0, depth 50 yields 1.
    params[0] = 1.0f / length;
    params[1] = -start / length;
}

void FogPassGL::render(const Texture2DGL& geometryBuffer, const Texture2DGL& target) {
    m_context.setRenderTargets(&target, nullptr, 0, 0);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    m_context.setBlendMode(BLEND_GL_TRANSLUCENT);
    m_context.useProgram(m_program.get());
    m_context.bindTexture("geometryBuffer", geometryBuffer, -1, -1);
    setUniform(*m_program, "invScreenSize", 1.0f / static_cast<float>(geometryBuffer.getWidth()),
               1.0f / static_cast<float>(geometryBuffer.getHeight()));
    setUniform(*m_program, "fogColor", m_colour);
    float params[2];
    fogParams(m_start, m_end, params);
    setUniform(*m_program, "fogParams", params[0], params[1]);
    m_context.drawFullScreenQuad();
}

} // namespace engine
