/*
 * Turns the front end's vertex batches into GL draws. onBeginDraw prepares context, viewport,
 * scissor box and blend mode; the draw methods then all pass through drawBatch, which picks a
 * program, builds the matrix and draws. Pixel drawing depends on the size that onBeginDraw stores,
 * so it has to run first.
 */
#include "ImmediateModeGL.h"

#include "PixelMappingGL.h"
#include "RenderContextWGL.h"
#include "RenderableTextureGL.h"
#include "RendererGL.h"

#include "core/src/Exception.h"

#include <cstddef>

namespace engine {

namespace {

// The front end's blend modes map onto the context's first four.
int contextBlendMode(int blendMode) {
    // A value outside the range falls back to translucent blending instead of reaching the
    // context.
    return blendMode >= BLEND_MODE_OPAQUE && blendMode <= BLEND_MODE_TRANSLUCENT ? blendMode : BLEND_GL_TRANSLUCENT;
}

} // namespace

ImmediateModeGL::ImmediateModeGL(RendererGL& renderer)
    : m_renderer(renderer), m_context(*renderer.getContext()), m_width(0), m_height(0),
      m_blendMode(BLEND_MODE_TRANSLUCENT) {
    m_colourProgram.loadFromFiles("shaders/gl/ImmediateMode.vsh", "shaders/gl/ImmediateMode.fsh");
    m_textureProgram.loadFromFiles("shaders/gl/ImmediateModeTex.vsh", "shaders/gl/ImmediateModeTex.fsh");
    // Registration comes last, so a program that fails to load throws before the front end knows
    // this object.
    init(this);
}

ImmediateModeGL::~ImmediateModeGL() {
    // The context must not keep pointing at programs that are about to go.
    if (m_context.getCurrentProgram() == &m_colourProgram || m_context.getCurrentProgram() == &m_textureProgram) {
        m_context.useProgram(nullptr);
    }
}

void ImmediateModeGL::onBeginDraw() {
    // GL calls go to whichever context is current, so this precedes them all.
    if (!m_context.makeCurrent()) {
        throw core::Exception("Cannot draw in immediate mode: %s failed (error %lu)", "wglMakeCurrent", GetLastError());
    }
    const Viewport& viewport = m_renderer.getViewport();
    m_width = viewport.width;
    m_height = viewport.height;
    // GL counts window rows from the bottom, so the conversion needs the configured height as well
    // as the viewport.
    const WindowRectGL rect =
        viewportRectGL(viewport.x, viewport.y, viewport.width, viewport.height, m_renderer.getConfig().height);
    glViewport(rect.x, rect.y, rect.width, rect.height);
    checkGLError("glViewport");
    // Clip and blend mode are the front end's top state's, not what an earlier frame left.
    const State& state = getState();
    glEnable(GL_SCISSOR_TEST);
    setScissorRect(state.clip[0], state.clip[1], state.clip[2], state.clip[3]);
    m_blendMode = state.blendMode;
}

// A scissor box left on would also clip later clears and full-screen quads.
void ImmediateModeGL::onEndDraw() { glDisable(GL_SCISSOR_TEST); }

void ImmediateModeGL::setScissorRect(int x0, int y0, int x1, int y1) {
    const WindowRectGL box = scissorRectGL(x0, y0, x1, y1, m_renderer.getConfig().height);
    glScissor(box.x, box.y, box.width, box.height);
    checkGLError("glScissor");
}

// Gives the size stored by the last onBeginDraw, 0 by 0 before the first; a later viewport change
// is not seen until the next one.
void ImmediateModeGL::getViewportSize(int* width, int* height) {
    *width = m_width;
    *height = m_height;
}

void ImmediateModeGL::drawPoints(const Vertex* vertices, int count, const State& state, bool threeD) {
    drawBatch(PRIMITIVE_KIND_POINTS, vertices, count, state, threeD, nullptr);
}

void ImmediateModeGL::drawLines(const Vertex* vertices, int count, const State& state, bool threeD) {
    drawBatch(PRIMITIVE_KIND_LINES, vertices, count, state, threeD, nullptr);
}

void ImmediateModeGL::drawTriangles(const Vertex* vertices, int count, const State& state,
                                    RenderableTexture* texture) {
    drawBatch(PRIMITIVE_KIND_TRIANGLES, vertices, count, state, false, texture);
}

void ImmediateModeGL::drawQuads(const Vertex* vertices, int count, const State& state, RenderableTexture* texture) {
    drawBatch(PRIMITIVE_KIND_QUADS, vertices, count, state, false, texture);
}

void ImmediateModeGL::drawLinesAntialiased(const Vertex* vertices, int count, const State& state, float) {
    drawBatch(PRIMITIVE_KIND_LINES, vertices, count, state, false, nullptr);
}

void ImmediateModeGL::drawBatch(int kind, const Vertex* vertices, int count, const State& state, bool threeD,
                                RenderableTexture* texture) {
    // A texture of another back end, or one without an image, is drawn as no texture.
    const RenderableTextureGL* own = dynamic_cast<RenderableTextureGL*>(texture);
    const TextureGL* glTexture = own ? own->getTexture() : nullptr;
    ShaderProgramGL& program = glTexture ? m_textureProgram : m_colourProgram;

    // This must precede the pointer calls: with a buffer object bound, GL would take the addresses
    // below as offsets into that buffer.
    m_context.bindClientMemory();
    const char* base = reinterpret_cast<const char*>(vertices);
    glEnableVertexAttribArray(ATTRIBUTE_POSITION);
    glEnableVertexAttribArray(ATTRIBUTE_TEXCOORD);
    glEnableVertexAttribArray(ATTRIBUTE_COLOR);
    // With two components GL fills in z as 0 and w as 1, so a flat batch ignores the vertex's z.
    glVertexAttribPointer(ATTRIBUTE_POSITION, threeD ? 3 : 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          base + offsetof(Vertex, x));
    glVertexAttribPointer(ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, u));
    // The bytes are not normalised, so the shader receives each channel as 0 to 255, not 0 to 1.
    glVertexAttribPointer(ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(Vertex),
                          base + offsetof(Vertex, colour));

    // The program has to be current before the matrix upload below, because glUniformMatrix4fv
    // writes to the current program.
    m_context.useProgram(&program);
    glDisable(GL_CULL_FACE);
    // The mode comes from m_blendMode, as last set by onBeginDraw or applyBlendMode, and not from
    // the state argument.
    m_context.setBlendMode(contextBlendMode(m_blendMode));
    glDisable(GL_ALPHA_TEST);
    if (threeD) {
        glEnable(GL_DEPTH_TEST);
        // Equal depths pass, so a line drawn again at the same depth replaces the earlier one.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    if (glTexture) {
        m_context.bindTexture(program.getUniformLocation(UNIFORM_TEXTURE), *glTexture, -1, -1);
    }
    // A copy is extended here, since the caller's state must stay unchanged for its next batch.
    core::Mat4 transform = state.transform;
    if (!threeD) {
        // Points and lines are lit by the pixel their centre falls in, so they are moved
        // onto pixel centres; filled shapes keep pixel corners.
        const bool centres = kind == PRIMITIVE_KIND_POINTS || kind == PRIMITIVE_KIND_LINES;
        transform *= pixelMatrixGL(m_width, m_height, centres);
    }
    transform *= depthRemapMatrix;
    glUniformMatrix4fv(program.getUniformLocation(UNIFORM_MODEL_VIEW_PROJ), 1, GL_FALSE, &transform.row[0].x);

    m_context.drawArrays(kind, 0, count);
    // The arrays point into the caller's vertex memory, which need not outlive this call; left
    // enabled, they could make a later draw read from it.
    glDisableVertexAttribArray(ATTRIBUTE_POSITION);
    glDisableVertexAttribArray(ATTRIBUTE_TEXCOORD);
    glDisableVertexAttribArray(ATTRIBUTE_COLOR);
}

} // namespace engine
