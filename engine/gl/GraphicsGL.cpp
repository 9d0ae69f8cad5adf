/*
 * Performs full-screen draws in three steps: choose a target, choose a material, draw the quad.
 * blit runs them in that order, and a caller using them singly must set target and material before
 * drawRect, which passes on no state itself.
 */
#include "GraphicsGL.h"

#include "RenderContextGL.h"
#include "RenderableShaderGL.h"
#include "RenderableTextureGL.h"
#include "ShaderProgramGL.h"

#include "engine/Material.h"

#include "core/src/Exception.h"

namespace engine {

GraphicsGL::GraphicsGL(RenderContextGL& context, Material* blitMaterial)
    : m_context(context), m_blitMaterial(blitMaterial) {}

void GraphicsGL::setRenderTarget(RenderableTexture* target) {
    // A texture of another back end has no GL image to draw into.
    const RenderableTextureGL* own = dynamic_cast<RenderableTextureGL*>(target);
    const TextureGL* texture = own ? own->getTexture() : nullptr;
    // A null target and an unusable one both leave texture null, but only the first means the
    // window; the other must not end up drawn there.
    if (target && !texture) {
        throw core::Exception("Cannot draw into a texture that has no image");
    }
    if (texture) {
        m_context.setRenderTargets(texture, nullptr, 0, 0);
        glViewport(0, 0, texture->getWidth(), texture->getHeight());
    } else {
        m_context.bindDefaultFramebuffer();
        glViewport(0, 0, m_context.getDefaultWidth(), m_context.getDefaultHeight());
    }
    checkGLError("glViewport");
}

void GraphicsGL::setMaterial(Material* material) {
    RenderableShaderGL* shader = material ? dynamic_cast<RenderableShaderGL*>(material->getShader()) : nullptr;
    ShaderProgramGL* program = shader ? shader->getProgram(0) : nullptr;
    // The check comes before this method changes any GL state, and it covers a null material too.
    if (!program) {
        throw core::Exception("Material %s has no shader to draw with", material ? material->getName().c_str() : "(none)");
    }
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_context.setBlendMode(BLEND_GL_OFF);
    m_context.useProgram(program);
    m_context.setMaterialParams(*material);
}

void GraphicsGL::clear(const Color& colour) {
    // A clear writes only through the masks; a pass may have left them off.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GraphicsGL::drawRect() { m_context.drawFullScreenQuad(); }

void GraphicsGL::blit(RenderableTexture* source, RenderableTexture* destination, Material* material) {
    Material* used = material ? material : m_blitMaterial;
    setRenderTarget(destination);
    // The texture is set before setMaterial, which hands the material's parameters to the program.
    // With no material at all, setMaterial throws after the target has already been switched.
    if (used) {
        used->setTexture("sourceTex", source);
    }
    setMaterial(used);
    drawRect();
}

} // namespace engine
