/*
 * Carries out the state changes and draws of the GL passes on one context, skipping program and
 * blend calls whose value is already cached. A pass makes a program current, binds textures, which
 * take consecutive units, and draws; useProgram and the draw calls set the unit counter back to 0.
 * The names of the attached colour textures are kept so that binding one of them for reading
 * throws. The caches hold only while program and blend changes go through this class;
 * forgetCachedState brings both back to a known state after outside changes.
 */
#include "RenderContextGL.h"

#include "GLStrings.h"
#include "MeshDataGL.h"
#include "RenderableMeshGL.h"
#include "RenderableTextureGL.h"
#include "ShaderProgramGL.h"
#include "TextureGL.h"

#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/Skeleton.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/Mat4x3.h"

namespace engine {

// Vectors multiply from the left: with w = 1, depth 0 becomes -1, 0.5 becomes 0 and 1 stays 1.
const core::Mat4 depthRemapMatrix(core::Vec4(1.0f, 0.0f, 0.0f, 0.0f), core::Vec4(0.0f, 1.0f, 0.0f, 0.0f),
                                  core::Vec4(0.0f, 0.0f, 2.0f, 0.0f), core::Vec4(0.0f, 0.0f, -1.0f, 1.0f));

namespace {

// The bone palette as the shaders take it: three vectors per bone (the transposed
// rows of its 4x3 matrix).
float skinningMatricesGL[MAX_SKINNING_BONES * 3][4];

const GLenum primitiveModes[4] = {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_QUADS};
const int verticesPerPrimitive[4] = {1, 2, 3, 4};

// Returns a printable GL string ("" when GL has none).
const char* glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A kind outside 0 to 3 falls back to triangles; drawPrimitives uses the same fallback for its
// vertex count, so that mode and count agree.
GLenum primitiveMode(int kind) { return primitiveModes[kind >= 0 && kind < 4 ? kind : 2]; }

} // namespace

RenderContextGL::RenderContextGL()
    : m_maxAnisotropy(0.0f), m_currentProgram(nullptr), m_currentBlendMode(BLEND_GL_OFF),
      m_clientVertices(new uint8_t[CLIENT_VERTEX_BYTES]), m_quadIndices(new uint16_t[QUAD_COUNT * 6]),
      m_nextTextureUnit(0), m_framebuffer(0), m_maxTextureUnits(0), m_defaultWidth(0), m_defaultHeight(0),
      m_drawnTextures{0, 0} {
    // Four vertices for each of 16,384 quads make 65,536, so the largest index, 65,535, just fits
    // in 16 bits; a larger QUAD_COUNT would not.
    fillQuadIndices(m_quadIndices, QUAD_COUNT);
}

RenderContextGL::~RenderContextGL() {
    delete[] m_clientVertices;
    delete[] m_quadIndices;
}

void RenderContextGL::initialize() {
    // Created before the capability check, which can throw; deleteGLObjects then still finds the
    // name to delete.
    glGenFramebuffers(1, &m_framebuffer);
    debugPrint("GL_VERSION: %s\n", glText(GL_VERSION));
    debugPrint("GL_VENDOR: %s\n", glText(GL_VENDOR));
    debugPrint("GL_RENDERER: %s\n", glText(GL_RENDERER));
    debugPrint("GL_SHADING_LANGUAGE_VERSION: %s\n", glText(GL_SHADING_LANGUAGE_VERSION));
    // A driver's extension list can be longer than the print buffer.
    const char* extensions = glText(GL_EXTENSIONS);
    debugWrite("GL_EXTENSIONS: ");
    debugWrite(extensions);
    debugWrite("\n");

    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    debugPrint("GL_STENCIL_BITS: %d\n", stencilBits);
    GLint vertexUniforms = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &vertexUniforms);
    debugPrint("GL_MAX_VERTEX_UNIFORM_COMPONENTS: %d\n", vertexUniforms);
    GLint drawBuffers = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    checkGLCapabilities(stencilBits, drawBuffers);

    GLint textureUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &textureUnits);
    m_maxTextureUnits = textureUnits;
    // Stays 0 without the extension, which makes setSamplerState leave the anisotropy parameter
    // alone.
    m_maxAnisotropy = 0.0f;
    if (hasGLExtension("GL_EXT_texture_filter_anisotropic", extensions)) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
    }
    debugPrint("GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: %f\n", m_maxAnisotropy);
    clearGLErrors();
}

void RenderContextGL::deleteGLObjects() {
    if (m_framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
}

void RenderContextGL::bindDefaultFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The colour textures are no longer being drawn into, so bindTexture must stop refusing them.
    m_drawnTextures[0] = 0;
    m_drawnTextures[1] = 0;
}

void RenderContextGL::resize(int width, int height) {
    m_defaultWidth = width;
    m_defaultHeight = height;
}

void RenderContextGL::setBlendMode(int mode) {
    // This holds from the first call on, because the constructor's BLEND_GL_OFF matches GL's
    // initial state of disabled blending.
    if (mode == m_currentBlendMode) {
        return;
    }
    switch (mode) {
    case BLEND_GL_ADDITIVE:
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case BLEND_GL_MODULATIVE:
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    case BLEND_GL_TRANSLUCENT:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BLEND_GL_ADDITIVE_BY_ALPHA:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    default:
        // An unknown mode is cached as off, so that the cache names the state GL is really in:
        // mode 9 is stored as 0.
        mode = BLEND_GL_OFF;
        glDisable(GL_BLEND);
        break;
    }
    m_currentBlendMode = mode;
}

// The same block is handed out each time, so vertices must be written and drawn before anything
// else asks for it, drawFullScreenQuad included.
void* RenderContextGL::getClientVertices(int bytes) {
    return bytes >= 0 && bytes <= CLIENT_VERTEX_BYTES ? m_clientVertices : nullptr;
}

void RenderContextGL::bindClientMemory() {
    // With a buffer bound, a client pointer would be read as an offset into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void RenderContextGL::drawArrays(int kind, int first, int count) {
    glDrawArrays(primitiveMode(kind), first, count);
    // The draw has used its textures, so the next one can bind from unit 0 without another
    // useProgram.
    m_nextTextureUnit = 0;
}

void RenderContextGL::drawPrimitives(int kind, int primitiveCount) {
    // Turns primitives into vertices: 5 lines draw 10 vertices, 5 quads draw 20.
    glDrawArrays(primitiveMode(kind), 0, primitiveCount * verticesPerPrimitive[kind >= 0 && kind < 4 ? kind : 2]);
    m_nextTextureUnit = 0;
}

void RenderContextGL::useProgram(ShaderProgramGL* program) {
    if (program != m_currentProgram) {
        glUseProgram(program ? program->getProgram() : 0);
        m_currentProgram = program;
    }
    // Restarts even when the program is unchanged, so that repeated use of one program does not
    // run out of units.
    m_nextTextureUnit = 0;
}

// Changes GL along with the cache: if only the cache were cleared, useProgram(nullptr) would see
// no difference and leave the old program current. The framebuffer binding is not touched.
void RenderContextGL::forgetCachedState() {
    m_currentProgram = nullptr;
    glUseProgram(0);
    m_currentBlendMode = BLEND_GL_OFF;
    glDisable(GL_BLEND);
    m_nextTextureUnit = 0;
}

void RenderContextGL::setSamplerState(const TextureGL& texture, int filter, int address) {
    const GLenum target = texture.getTarget();
    // Filters and wrap modes are stored in the texture object, so a negative argument keeps what
    // an earlier call set.
    glBindTexture(target, texture.getName());
    if (filter >= 0) {
        static const GLenum filters[6][2] = {
            {GL_NEAREST, GL_NEAREST},
            {GL_LINEAR, GL_LINEAR},
            {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
            {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
            {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
            {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        };
        // Filters 4 and 5 have the same entries and differ in the anisotropy set below. For a
        // texture of one level, 2 becomes 0 (nearest) and 3 to 5 become 1 (linear).
        int index = filter < 6 ? filter : 5;
        if (texture.getLevels() == 1) {
            // Mip-mapped filtering of a texture without levels would sample nothing.
            index = index == 0 || index == 2 ? 0 : 1;
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filters[index][0]);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filters[index][1]);
        if (m_maxAnisotropy > 0.0f) {
            // Written for the other filters too, because the texture object would otherwise keep
            // the anisotropy of an earlier filter 5.
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, filter == 5 ? m_maxAnisotropy : 1.0f);
        }
    }
    if (address >= 0) {
        const GLint wrap = address == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    }
}

void RenderContextGL::bindTexture(const char* uniform, const TextureGL& texture, int filter, int address) {
    // Both checks are repeated from the overload so that the exception can name the uniform. A
    // limit of 0, as before initialize, turns the unit check off.
    if (m_maxTextureUnits > 0 && m_nextTextureUnit >= m_maxTextureUnits) {
        throw core::Exception("Too many textures for one draw: texture %s needs unit %d of %d", uniform,
                              m_nextTextureUnit + 1, m_maxTextureUnits);
    }
    const GLuint name = texture.getName();
    if (name && (name == m_drawnTextures[0] || name == m_drawnTextures[1])) {
        throw core::Exception("Texture %s is also the render target it is drawn into", uniform);
    }
    // Without a program the location is -1: the texture still takes a unit and gets its sampling,
    // but no sampler uniform is set.
    bindTexture(m_currentProgram ? m_currentProgram->findUniform(uniform) : -1, texture, filter, address);
}

void RenderContextGL::bindTexture(GLint location, const TextureGL& texture, int filter, int address) {
    if (m_maxTextureUnits > 0 && m_nextTextureUnit >= m_maxTextureUnits) {
        throw core::Exception("Too many textures for one draw: a texture needs unit %d of %d", m_nextTextureUnit + 1,
                              m_maxTextureUnits);
    }
    const GLuint name = texture.getName();
    // Name 0 is exempt, since an empty colour attachment is recorded as 0 as well.
    if (name && (name == m_drawnTextures[0] || name == m_drawnTextures[1])) {
        throw core::Exception("A texture is also the render target it is drawn into");
    }
    // Taken after the checks, so a call that throws uses up no unit.
    const int unit = m_nextTextureUnit++;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(texture.getTarget(), texture.getName());
    if (m_currentProgram && location >= 0) {
        glUniform1i(location, unit);
    }
    // Binds the texture once more on the active unit, so it has to follow glActiveTexture.
    setSamplerState(texture, filter, address);
}

// The program must be current before this call: without one, float parameters are dropped while
// textures are still bound. Textures take units in parameter order, after those the pass has
// already bound.
void RenderContextGL::setMaterialParams(const Material& material) {
    for (int i = 0; i < material.getParamCount(); ++i) {
        const ShaderParam& param = material.getParam(i);
        if (param.type == SHADER_PARAM_TEXTURE) {
            // A texture of another back end is skipped like a missing one.
            const RenderableTextureGL* own = dynamic_cast<RenderableTextureGL*>(param.texture.get());
            const TextureGL* texture = own ? own->getTexture() : nullptr;
            if (texture) {
                bindTexture(param.name.c_str(), *texture, param.filter, param.addressMode);
            }
            continue;
        }
        if (!m_currentProgram) {
            continue;
        }
        // GL ignores uniform calls at location -1, so the location is not checked.
        const GLint location = m_currentProgram->findUniform(param.name.c_str());
        const float* v = param.values;
        switch (param.type) {
        case SHADER_PARAM_FLOAT1:
            glUniform1f(location, v[0]);
            break;
        case SHADER_PARAM_FLOAT2:
            glUniform2f(location, v[0], v[1]);
            break;
        case SHADER_PARAM_FLOAT3:
            glUniform3f(location, v[0], v[1], v[2]);
            break;
        case SHADER_PARAM_FLOAT4:
            glUniform4f(location, v[0], v[1], v[2], v[3]);
            break;
        default:
            break;
        }
    }
}

void RenderContextGL::drawFullScreenQuad() {
    static const float corners[8] = {-1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
    // The 32 bytes always fit, so null needs no check. The quad overwrites whatever vertices the
    // shared block held.
    float* vertices = static_cast<float*>(getClientVertices(sizeof corners));
    for (int i = 0; i < 8; ++i) {
        vertices[i] = corners[i];
    }
    bindClientMemory();
    glEnableVertexAttribArray(ATTRIBUTE_POSITION);
    glVertexAttribPointer(ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, 8, vertices);
    drawArrays(PRIMITIVE_KIND_QUADS, 0, 4);
    glDisableVertexAttribArray(ATTRIBUTE_POSITION);
}

void RenderContextGL::drawMesh(RenderableMeshGL& mesh) {
    mesh.bind();
    for (int i = 0; i < mesh.getSegments().size(); ++i) {
        mesh.drawSegment(i);
    }
    // The segments share the textures bound before this call, so the units restart only after the
    // last one.
    m_nextTextureUnit = 0;
    endMeshDraws();
}

void RenderContextGL::endMeshDraws() {
    glActiveTexture(GL_TEXTURE0);
    // An attribute left enabled would make a later draw fetch from its old pointer.
    for (int i = 0; i < ATTRIBUTE_COUNT; ++i) {
        glDisableVertexAttribArray(i);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Acts on the bound framebuffer, so callers bind the framebuffer object first. The recorded name
// must change together with the attachment, as bindTexture compares against it.
void RenderContextGL::attachColour(int i, const TextureGL* texture, GLenum target) {
    m_drawnTextures[i] = texture ? texture->getName() : 0;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, target, texture ? texture->getName() : 0, 0);
}

// Both are set on each switch of targets because the single framebuffer object keeps its
// attachments from the previous one. Completeness is judged over all attachments together, so this
// runs after the colour textures are attached.
void RenderContextGL::attachDepthStencilAndCheck(GLuint depth, GLuint stencil) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        throw core::Exception("Could not set render targets (glCheckFramebufferStatus returned %d)",
                              static_cast<int>(status));
    }
}

void RenderContextGL::setRenderTargets(const TextureGL* colour0, const TextureGL* colour1, GLuint depth,
                                       GLuint stencil) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    attachColour(0, colour0, GL_TEXTURE_2D);
    attachColour(1, colour1, GL_TEXTURE_2D);
    attachDepthStencilAndCheck(depth, stencil);
}

void RenderContextGL::setCubeFaceRenderTarget(const TextureGL& cube, int face, GLuint depth, GLuint stencil) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // GL numbers the face targets consecutively, so face 3 is the positive X target plus 3, which
    // is -Y. A face outside 0 to 5 draws into face 0.
    attachColour(0, &cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + (face >= 0 && face < 6 ? face : 0));
    // Slot 1 may still hold a texture from an earlier setRenderTargets.
    attachColour(1, nullptr, GL_TEXTURE_2D);
    attachDepthStencilAndCheck(depth, stencil);
}

// Without a skeleton or an owner node nothing is uploaded, and the program keeps the palette it
// had.
void RenderContextGL::setSkinningMatrices(MeshEntity& entity) {
    const Skeleton* skeleton = entity.getSkeleton();
    Node* node = entity.getOwner();
    if (!skeleton || !node) {
        return;
    }
    const int bones = skeleton->getBoneCount();
    // Checked before the matrices are computed, because the arrays here have room for
    // MAX_SKINNING_BONES bones.
    if (bones > MAX_SKINNING_BONES) {
        throw core::Exception("Skeleton of %d bones cannot be drawn skinned (at most %d)", bones, MAX_SKINNING_BONES);
    }
    core::Mat4x3 matrices[MAX_SKINNING_BONES];
    skeleton->computeSkinningMatrices(node->getWorldToLocalMatrix(), matrices);
    for (int i = 0; i < bones; ++i) {
        const core::Mat4x3& m = matrices[i];
        for (int c = 0; c < 3; ++c) {
            // Column c of the basis becomes one vector with the translation in w, so a dot product
            // with (x, y, z, 1) yields one coordinate. An identity basis with translation (5, 0,
            // 0) gives (1, 0, 0, 5) for c = 0.
            float* v = skinningMatricesGL[3 * i + c];
            v[0] = m.basis.row[0][c];
            v[1] = m.basis.row[1][c];
            v[2] = m.basis.row[2][c];
            v[3] = m.translation[c];
        }
    }
    if (m_currentProgram && bones > 0) {
        // Only the vectors in use are sent: 10 bones upload 30 of them.
        glUniform4fv(m_currentProgram->getUniformLocation(UNIFORM_SKINNING_MATRICES), 3 * bones,
                     &skinningMatricesGL[0][0]);
    }
}

} // namespace engine
