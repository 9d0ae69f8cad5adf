/*
 * Computes screen-space ambient occlusion from the geometry buffer and blends it into the colour
 * buffer. A frame runs four full-screen draws: a depth copy, the occlusion itself, a horizontal
 * blur into a temporary target, and a vertical blur drawn straight onto the colour buffer. Each
 * pass reads what the one before it wrote, so their order is fixed. The screen-sized targets come
 * and go with resize, while the programs and the small rotation texture last as long as the pass.
 * Without targets, rendering and clearing do nothing.
 */
#include "SsaoPassGL.h"

#include "RenderContextGL.h"
#include "ShaderProgramGL.h"
#include "TextureGL.h"
#include "UniformsGL.h"

#include "engine/Camera.h"
#include "engine/SsaoTables.h"

#include "core/src/Vec4.h"

namespace engine {

namespace {

const float PIXEL_RADIUS = 35.0f;
const float BLUR_THRESHOLD = 0.02f;

// Returns a program from two files, or throws.
ShaderProgramGL* loadProgram(const char* vertex, const char* fragment) {
    // The scoped pointer frees the record if loading throws; release hands it to the caller on
    // success.
    core::ScopedPtr<ShaderProgramGL> program(new ShaderProgramGL);
    program->loadFromFiles(vertex, fragment);
    return program.release();
}

// Returns the high-quality occlusion program: the occlusion files with the fragment
// shader compiled with USE_HIGH_QUALITY.
ShaderProgramGL* loadHighQualityProgram() {
    static const char* const defines[] = {"USE_HIGH_QUALITY", nullptr};
    const GLuint vertex = loadShaderFileGL("shaders/gl/AmbientOcclusion.vsh", GL_VERTEX_SHADER, nullptr);
    GLuint fragment = 0;
    core::ScopedPtr<ShaderProgramGL> program(new ShaderProgramGL);
    // Covers both the fragment compile and the link. The fragment name is still 0 if its compile
    // threw, so only the vertex shader needs deleting in that case.
    try {
        fragment = loadShaderFileGL("shaders/gl/AmbientOcclusion.fsh", GL_FRAGMENT_SHADER, defines);
        program->createFromShaders(vertex, fragment);
    } catch (...) {
        glDeleteShader(vertex);
        if (fragment) {
            glDeleteShader(fragment);
        }
        throw;
    }
    // The program keeps the attached shaders alive.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program.release();
}

Texture2DGL* makeTarget(int width, int height, GLenum format) {
    return new Texture2DGL(width, height, 1, format, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

} // namespace

SsaoPassGL::SsaoPassGL(RenderContextGL& context, int width, int height)
    : m_context(context), m_width(0), m_height(0) {
    // A size of 0 leaves the targets unmade but the programs still load, so a later resize is
    // enough to get the pass working.
    resize(width, height);
    m_prepareDepthProgram.reset(
        loadProgram("shaders/gl/AmbientOcclusionPrepareDepth.vsh", "shaders/gl/AmbientOcclusionPrepareDepth.fsh"));
    m_ssaoProgram.reset(loadProgram("shaders/gl/AmbientOcclusion.vsh", "shaders/gl/AmbientOcclusion.fsh"));
    m_ssaoHighProgram.reset(loadHighQualityProgram());
    m_blurXProgram.reset(loadProgram("shaders/gl/AmbientOcclusionBlur.vsh", "shaders/gl/AmbientOcclusionBlurX.fsh"));
    m_blurYProgram.reset(loadProgram("shaders/gl/AmbientOcclusionBlur.vsh", "shaders/gl/AmbientOcclusionBlurY.fsh"));

    // The shader reads red = sine, green = negated sine, blue = alpha = cosine (each
    // scaled into 0..1): the bytes go up as blue, green, red, alpha.
    uint8_t texels[SSAO_ROTATION_TEXELS * 4];
    for (int i = 0; i < SSAO_ROTATION_TEXELS; ++i) {
        const SsaoRotationTexel t = ssaoRotationTexel(i);
        texels[4 * i] = t.cosine;
        texels[4 * i + 1] = t.negatedSine;
        texels[4 * i + 2] = t.sine;
        texels[4 * i + 3] = t.cosine;
    }
    m_rotationTexture.reset(new Texture2DGL(4, 4, 1, GL_RGBA8, GL_NEAREST, GL_NEAREST, GL_REPEAT));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Writes into whichever texture is bound to GL_TEXTURE_2D, so this relies on the texture made
    // above still being bound. A row is 4 texels of 4 bytes, 16 bytes, which fits the unpack
    // alignment of 4 without padding.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    checkGLError("glTexImage2D");
}

SsaoPassGL::~SsaoPassGL() {
    // The programs go with the records; the context must not keep a freed one current.
    m_context.forgetCachedState();
}

void SsaoPassGL::deleteTargets() {
    m_depthCopy.reset();
    m_ssaoBuffer.reset();
    m_ssaoTemp.reset();
}

void SsaoPassGL::resize(int width, int height) {
    // The old targets go before the new ones are made, so the two sets do not take up memory
    // together. For a size without area the pointers then stay null, which is what render and
    // clearOcclusion test.
    deleteTargets();
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) {
        return;
    }
    m_depthCopy.reset(makeTarget(width, height, GL_R16F));
    m_ssaoBuffer.reset(makeTarget(width, height, GL_RGBA16F));
    m_ssaoTemp.reset(makeTarget(width, height, GL_RG16F));
}

void SsaoPassGL::clearOcclusion() {
    if (!m_ssaoBuffer) {
        return;
    }
    m_context.setRenderTargets(m_ssaoBuffer.get(), nullptr, 0, 0);
    // Scissoring and the colour mask also limit glClear, so both are reset to let the white reach
    // every texel and channel.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void SsaoPassGL::render(Camera& camera, const Texture2DGL& geometryBuffer, const Texture2DGL& colourBuffer,
                        int quality) {
    if (!m_depthCopy) {
        return;
    }
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    const core::Mat4& inverseProjection = camera.getInverseProjectionMatrix();
    // Takes the top left and bottom right corners of clip space back to view space; the products
    // are homogeneous and must be divided by w before use.
    core::Vec4 p1 = core::Vec4(-1.0f, 1.0f, 0.0f, 1.0f) * inverseProjection;
    core::Vec4 p2 = core::Vec4(1.0f, -1.0f, 0.0f, 1.0f) * inverseProjection;
    p1 *= 1.0f / p1.w;
    p2 *= 1.0f / p2.w;
    // The size of one pixel in view space per unit of depth: the difference between the x/z slopes
    // of the two edges, divided by the width. Slopes of -1 and 1 over 1000 pixels give 0.002, so
    // at depth 50 a pixel spans 0.1. The y factor takes top minus bottom because p1 is the upper
    // corner.
    const float screenToViewX = (p2.x / p2.z - p1.x / p1.z) / w;
    const float screenToViewY = (p1.y / p1.z - p2.y / p2.z) / h;

    // The quads must neither be rejected by these tests nor write depth. This method does not
    // restore the states, so code that runs afterwards has to set what it needs.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    m_context.setBlendMode(BLEND_GL_OFF);

    m_context.setRenderTargets(m_depthCopy.get(), nullptr, 0, 0);
    m_context.useProgram(m_prepareDepthProgram.get());
    m_context.bindTexture("geometryBuffer", geometryBuffer, -1, -1);
    setUniform(*m_prepareDepthProgram, "invScreenSize", 1.0f / w, 1.0f / h);
    m_context.drawFullScreenQuad();

    // A quality of 1 or more picks the high-quality program, 0 or less the plain one; both take
    // the same inputs below.
    ShaderProgramGL& occlusion = quality >= 1 ? *m_ssaoHighProgram : *m_ssaoProgram;
    m_context.setRenderTargets(m_ssaoBuffer.get(), nullptr, 0, 0);
    m_context.useProgram(&occlusion);
    m_context.bindTexture("geometryBuffer", geometryBuffer, -1, -1);
    m_context.bindTexture("depthBuffer", *m_depthCopy, -1, -1);
    m_context.bindTexture("rotTex", *m_rotationTexture, -1, -1);
    setMatrixUniform(occlusion, "invProjectionMatrix", inverseProjection);
    // The near distance is a divisor here, so it must not be 0.
    setUniform(occlusion, "invNear", 1.0f / camera.getNear());
    float samples[SSAO_SAMPLE_COUNT][2];
    ssaoOcclusionSamples(samples);
    // glUniform2fv writes to the program in use, so it has to come after useProgram; the same goes
    // for the blur offsets further down.
    glUniform2fv(occlusion.findUniform("samples"), SSAO_SAMPLE_COUNT, &samples[0][0]);
    setUniform(occlusion, "pixRadius", PIXEL_RADIUS);
    setUniform(occlusion, "screenToView", screenToViewX, screenToViewY);
    setUniform(occlusion, "invScreenSize", 1.0f / w, 1.0f / h);
    m_context.drawFullScreenQuad();

    // Four x, y offsets in texture coordinates, at 2 and 1 texels to either side; for a width of
    // 1000 the x values are -0.002, -0.001, 0.001 and 0.002. The centre is not in the list.
    const float across[8] = {-2.0f / w, 0.0f, -1.0f / w, 0.0f, 1.0f / w, 0.0f, 2.0f / w, 0.0f};
    // The blur needs a target of its own, because a texture cannot be reliably sampled while it is
    // being drawn into.
    m_context.setRenderTargets(m_ssaoTemp.get(), nullptr, 0, 0);
    m_context.useProgram(m_blurXProgram.get());
    m_context.bindTexture("ssaoBuffer", *m_ssaoBuffer, -1, -1);
    setUniform(*m_blurXProgram, "threshold", BLUR_THRESHOLD);
    glUniform2fv(m_blurXProgram->findUniform("offset"), 4, across);
    setUniform(*m_blurXProgram, "invScreenSize", 1.0f / w, 1.0f / h);
    m_context.drawFullScreenQuad();

    const float down[8] = {0.0f, -2.0f / h, 0.0f, -1.0f / h, 0.0f, 1.0f / h, 0.0f, 2.0f / h};
    // The second blur writes to the caller's colour buffer directly, which saves a separate pass
    // for combining the two.
    m_context.setRenderTargets(&colourBuffer, nullptr, 0, 0);
    m_context.useProgram(m_blurYProgram.get());
    m_context.bindTexture("ssaoBuffer", *m_ssaoTemp, -1, -1);
    setUniform(*m_blurYProgram, "threshold", BLUR_THRESHOLD);
    glUniform2fv(m_blurYProgram->findUniform("offset"), 4, down);
    setUniform(*m_blurYProgram, "invScreenSize", 1.0f / w, 1.0f / h);
    // Blending stays off for the earlier passes, which overwrite their targets, and is switched on
    // just for this draw, which has to combine with the colour already there. The mode is still
    // set on return.
    m_context.setBlendMode(BLEND_GL_MODULATIVE);
    m_context.drawFullScreenQuad();
}

} // namespace engine
