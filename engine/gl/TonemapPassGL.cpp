/*
 * Draws the source through one shader program as a full-screen quad, after selecting the
 * destination and switching off tests and blending that could reject or mix its pixels.
 */
#include "TonemapPassGL.h"

#include "RenderContextGL.h"
#include "ShaderProgramGL.h"
#include "TextureGL.h"
#include "UniformsGL.h"

namespace engine {

TonemapPassGL::TonemapPassGL(RenderContextGL& context) : m_context(context), m_program(new ShaderProgramGL) {
    m_program->loadFromFiles("shaders/gl/Tonemap.vsh", "shaders/gl/Tonemap.fsh");
}

TonemapPassGL::~TonemapPassGL() { m_context.forgetCachedState(); }

void TonemapPassGL::render(const Texture2DGL& source, const TextureGL* target) {
    if (target) {
        m_context.setRenderTargets(target, nullptr, 0, 0);
    } else {
        m_context.bindDefaultFramebuffer();
    }
    // These settings are not restored afterwards, so later drawing must set what it needs.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    m_context.setBlendMode(BLEND_GL_OFF);
    m_context.useProgram(m_program.get());
    m_context.bindTexture("sourceTex", source, -1, -1);
    // Needs the program already current, since glUniform calls act on that one. The size is the
    // source's, not the target's: a width of 1280 gives 0.00078125.
    setUniform(*m_program, "invScreenSize", 1.0f / static_cast<float>(source.getWidth()),
               1.0f / static_cast<float>(source.getHeight()));
    m_context.drawFullScreenQuad();
}

} // namespace engine
