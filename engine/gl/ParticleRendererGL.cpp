/*
 * Draws a particle entity one emitter instance at a time: vertices are written into memory lent by
 * the context, the emitter's values go up as uniforms, and one quad draw follows. Each instance
 * finishes its draw before the next asks for memory, so the vertices of two instances are never
 * needed at once. Instances that are empty or too large are passed over without an error.
 */
#include "ParticleRendererGL.h"

#include "ParticleDataGL.h"
#include "RenderContextGL.h"
#include "RenderableTextureGL.h"
#include "RendererResourcesGL.h"
#include "TextureGL.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/ParticleEntity.h"

#include "core/src/Exception.h"

namespace engine {

namespace {

// Returns the GL texture of a renderer texture, or null for none or another back end's.
const TextureGL* glTextureOf(RenderableTexture* texture) {
    const RenderableTextureGL* own = dynamic_cast<RenderableTextureGL*>(texture);
    return own ? own->getTexture() : nullptr;
}

void setMatrix(const ShaderProgramGL& program, int uniform, const core::Mat4& m) {
    // The 16 floats go up in memory order without transposing; GL takes each row as a column,
    // which turns the row-vector matrix into the column-vector form.
    glUniformMatrix4fv(program.getUniformLocation(uniform), 1, GL_FALSE, &m.row[0].x);
}

} // namespace

ParticleRendererGL::ParticleRendererGL(RenderContextGL& context) : m_context(context) {
    m_program.loadFromFiles("shaders/gl/ParticleSystem.vsh", "shaders/gl/ParticleSystem.fsh");
}

void ParticleRendererGL::draw(Camera& camera, ParticleEntity& entity, bool textured) {
    const TextureGL* white = glTextureOf(whiteTextureGL);
    // White stands in for a missing texture below, so it is required up front, even when the
    // entity has nothing alive.
    if (!white) {
        throw core::Exception("Cannot draw particles without the renderer's white texture");
    }
    const core::Mat4 view(camera.getWorldToLocalMatrix());
    const core::Mat4 projection = camera.getProjectionMatrix() * depthRemapMatrix;
    const ShaderProgramGL& p = m_program;
    bool drawn = false;
    for (const ParticleEmitterInstance* instance : entity.getInstances()) {
        const int live = instance->getAliveCount();
        if (live <= 0) {
            continue;
        }
        // Room for every live particle, or the instance is not drawn this frame.
        const bool fits = live <= RenderContextGL::CLIENT_VERTEX_BYTES / PARTICLE_QUAD_BYTES;
        // The limit is tested before the product is formed, so the size cannot overflow; 100 live
        // particles ask for 19200 bytes.
        float* vertices = fits ? static_cast<float*>(m_context.getClientVertices(live * PARTICLE_QUAD_BYTES)) : nullptr;
        if (!vertices) {
            continue;
        }
        const ParticleEmitter& emitter = *instance->getEmitter();
        const TextureGL* own = glTextureOf(emitter.texture.get());
        const TextureGL& image = textured && own ? *own : *white;

        m_context.useProgram(&m_program);
        m_context.setBlendMode(emitter.blendMode == PARTICLE_BLEND_ADDITIVE ? BLEND_GL_ADDITIVE_BY_ALPHA
                                                                            : BLEND_GL_TRANSLUCENT);
        glDisable(GL_CULL_FACE);

        Node* node = entity.getOwner();
        // Particles outside object space are taken as being in world space already, so they get
        // the identity, as does an entity without a node.
        const core::Mat4 localToWorld =
            emitter.objectSpace && node ? core::Mat4(node->getLocalToWorldMatrix()) : core::Mat4();
        // The frame layout follows the emitter's own texture even when textured is false and white
        // is bound.
        const ParticleUniformsGL values = particleUniformsGL(emitter, own ? own->getWidth() : white->getWidth());
        setMatrix(p, UNIFORM_LOCAL_TO_WORLD, localToWorld);
        setMatrix(p, UNIFORM_MODEL_VIEW, view);
        setMatrix(p, UNIFORM_PROJ, projection);
        glUniform3fv(p.getUniformLocation(UNIFORM_FADE_PARMS), 1, values.fadeParms);
        glUniform4fv(p.getUniformLocation(UNIFORM_TEXTURE_ANIM_PARMS), 1, values.textureAnimParms);
        glUniform3f(p.getUniformLocation(UNIFORM_GRAVITY), emitter.gravity.x, emitter.gravity.y, emitter.gravity.z);
        glUniform1f(p.getUniformLocation(UNIFORM_AIR_RESISTANCE), emitter.airResistance);
        glUniform1f(p.getUniformLocation(UNIFORM_ROTATION_SPEED), emitter.rotationSpeed);
        glUniform1f(p.getUniformLocation(UNIFORM_DEPTH_BIAS), emitter.depthBias);
        glUniform1f(p.getUniformLocation(UNIFORM_OPACITY), emitter.opacity);
        glUniform1f(p.getUniformLocation(UNIFORM_CLAMP_TO_GROUND_PLANE), values.clampToGroundPlane);
        glUniform3fv(p.getUniformLocation(UNIFORM_COLOR_TABLE), 4, &values.colorTable[0][0]);
        m_context.bindTexture(p.getUniformLocation(UNIFORM_TEXTURE), image, -1, -1);

        // The memory was sized from getAliveCount, so that count must cover every particle with an
        // age of 0 or more, which is what gets written here.
        const int written = writeParticleVerticesGL(instance->getParticles(), vertices);
        m_context.bindClientMemory();
        // The pointers given to GL below are real addresses and not buffer offsets, so the
        // vertices must stay in place and unchanged until the draw has been issued.
        const char* base = reinterpret_cast<const char*>(vertices);
        glEnableVertexAttribArray(ATTRIBUTE_POSITION);
        glEnableVertexAttribArray(ATTRIBUTE_VELOCITY);
        glEnableVertexAttribArray(ATTRIBUTE_TEXCOORD);
        glEnableVertexAttribArray(ATTRIBUTE_PARTICLE_PARMS);
        glVertexAttribPointer(ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, PARTICLE_VERTEX_BYTES,
                              base + PARTICLE_POSITION_OFFSET);
        glVertexAttribPointer(ATTRIBUTE_VELOCITY, 3, GL_FLOAT, GL_FALSE, PARTICLE_VERTEX_BYTES,
                              base + PARTICLE_VELOCITY_OFFSET);
        glVertexAttribPointer(ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, PARTICLE_VERTEX_BYTES,
                              base + PARTICLE_CORNER_OFFSET);
        glVertexAttribPointer(ATTRIBUTE_PARTICLE_PARMS, 4, GL_FLOAT, GL_FALSE, PARTICLE_VERTEX_BYTES,
                              base + PARTICLE_PARMS_OFFSET);
        m_context.drawPrimitives(PRIMITIVE_KIND_QUADS, written);
        drawn = true;
    }
    // Arrays left enabled would make a later draw read through these old pointers. Nothing was
    // enabled here if no instance was drawn.
    if (drawn) {
        for (int i = 0; i < ATTRIBUTE_COUNT; ++i) {
            glDisableVertexAttribArray(i);
        }
    }
}

} // namespace engine
