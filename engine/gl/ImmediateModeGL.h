#pragma once

#include "ShaderProgramGL.h"

#include "engine/ImmediateMode.h"

namespace engine {

class RendererGL;
class RenderContextWGL;

// The OpenGL back end of immediate-mode drawing. It draws the front end's batches
// straight from the front end's vertex memory with one of two programs (colour only, or
// colour times a texture), in pixels of the renderer's viewport or, for three-dimensional
// points and lines, with the batch's transform and a depth test. It has no antialiased
// primitives of its own: antialiased lines are drawn as plain lines, and the front end
// fills rounded rectangles itself.
class ImmediateModeGL : public ImmediateMode {
public:
    // Builds the two programs from "shaders/gl/ImmediateMode.vsh"/".fsh" and
    // "shaders/gl/ImmediateModeTex.vsh"/".fsh" (their errors pass on), then registers
    // the back end with the front end. Draws into the renderer's context and viewport.
    explicit ImmediateModeGL(RendererGL& renderer);
    // Frees the programs; the base unregisters the back end if it is the registered one.
    ~ImmediateModeGL() override;

    // Makes the renderer's context current, sets the GL viewport to the renderer's
    // viewport (remembering its size), and turns scissoring on with the clip and blend
    // mode of the front end's top state (left over from no earlier frame).
    void onBeginDraw() override;
    void onEndDraw() override;
    // Sets the scissor box to exactly the pixels of the rectangle (right and bottom edges
    // exclusive); throws core::Exception "GL error: glScissor failed ..." on failure.
    void setScissorRect(int x0, int y0, int x1, int y1) override;
    // Keeps the BlendMode for the following draws.
    void applyBlendMode(int blendMode) override { m_blendMode = blendMode; }
    void getViewportSize(int* width, int* height) override;
    void drawPoints(const Vertex* vertices, int count, const State& state, bool threeD) override;
    void drawLines(const Vertex* vertices, int count, const State& state, bool threeD) override;
    void drawTriangles(const Vertex* vertices, int count, const State& state, RenderableTexture* texture) override;
    void drawQuads(const Vertex* vertices, int count, const State& state, RenderableTexture* texture) override;
    // Draws plain lines, whatever the width.
    void drawLinesAntialiased(const Vertex* vertices, int count, const State& state, float lineWidth) override;
    // Never called: supportsAntialiasedRoundedRect is false.
    void drawRoundedRectAntialiased(const float*, const float*, float, const Color*) override {}
    bool supportsAntialiasedRoundedRect() override { return false; }

    // Returns the BlendMode that the next draw uses.
    int getBlendMode() const { return m_blendMode; }

private:
    // Draws count vertices as a PrimitiveKindGL: three-dimensional with threeD (depth
    // tested and written), else in pixels; textured when texture is a GL texture.
    void drawBatch(int kind, const Vertex* vertices, int count, const State& state, bool threeD,
                   RenderableTexture* texture);

    RendererGL& m_renderer;
    RenderContextWGL& m_context;
    int m_width;
    int m_height;
    ShaderProgramGL m_colourProgram;
    ShaderProgramGL m_textureProgram;
    int m_blendMode;
};

} // namespace engine
