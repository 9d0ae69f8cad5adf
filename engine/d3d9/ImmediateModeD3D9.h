#pragma once

#include "engine/ImmediateMode.h"

#include "core/src/Mat4.h"

namespace d3d {
class PixelShader;
class VertexDeclaration;
class VertexShader;
} // namespace d3d

namespace engine {

class RenderContextD3D9;

// The Direct3D 9 back end of immediate-mode drawing. It copies the front end's batches
// into the render context's dynamic vertex ring, in pieces that fit it, and draws them
// with a colour or a textured program: in pixels of the renderer's viewport, or, for
// three-dimensional points and lines, with the batch's transform and a depth test. Its
// antialiased lines and rounded rectangles are drawn by the programs of
// "shaders/d3d9/immediate_mode.hlsl", which shade each pixel by its distance from the
// shape.
class ImmediateModeD3D9 : public ImmediateMode {
public:
    // Compiles the programs and builds the two vertex layouts (their errors pass on),
    // then registers the back end with the front end. Draws into the context's device.
    explicit ImmediateModeD3D9(RenderContextD3D9& context);
    // Destroys the programs and layouts (unbinding them); the base unregisters the back
    // end if it is the registered one.
    ~ImmediateModeD3D9() override;

    // Sets the device's viewport to the active renderer's viewport (remembering its
    // size) and turns scissoring and blending on with the clip and blend mode of the
    // front end's top state (not what an earlier frame left).
    void onBeginDraw() override;
    void onEndDraw() override;
    // Sets the scissor rectangle (right and bottom edges exclusive; an inverted one
    // clips everything away); throws d3d::Exception_D3DError "SetScissorRect failed".
    void setScissorRect(int x0, int y0, int x1, int y1) override;
    // Sets the source and destination blend of a BlendMode (Translucent for others).
    void applyBlendMode(int blendMode) override;
    void getViewportSize(int* width, int* height) override;
    void drawPoints(const Vertex* vertices, int count, const State& state, bool threeD) override;
    void drawLines(const Vertex* vertices, int count, const State& state, bool threeD) override;
    void drawTriangles(const Vertex* vertices, int count, const State& state, RenderableTexture* texture) override;
    void drawQuads(const Vertex* vertices, int count, const State& state, RenderableTexture* texture) override;
    // Draws each pair of vertices as a quad around the line, shaded by the distance of
    // each pixel from it, in pieces that fit the vertex ring.
    void drawLinesAntialiased(const Vertex* vertices, int count, const State& state, float lineWidth) override;
    // Draws the rectangle grown by a pixel, shaded by each pixel's distance from the
    // rounded shape, in pixels of the viewport (the state's transform is not applied).
    void drawRoundedRectAntialiased(const float* position, const float* size, float radius,
                                    const Color* colour) override;
    bool supportsAntialiasedRoundedRect() override { return true; }

    // Returns the BlendMode applied last.
    int getBlendMode() const { return m_blendMode; }

private:
    // Draws count vertices of a BatchShapeD3D9: three-dimensional with threeD (depth
    // tested and written), else in pixels; textured when texture is a Direct3D 9 2-D texture.
    void drawBatch(int shape, const Vertex* vertices, int count, const State& state, bool threeD,
                   RenderableTexture* texture);
    // Destroys the programs and layouts made so far.
    void release();
    // Sets the render states of the antialiased shapes: no depth, no culling, no alpha test.
    void flatStates();

    RenderContextD3D9& m_context;
    int m_width;
    int m_height;
    d3d::VertexDeclaration* m_vertexLayout;
    d3d::VertexShader* m_transformShader;
    d3d::PixelShader* m_colourShader;
    d3d::PixelShader* m_textureShader;
    d3d::VertexDeclaration* m_lineLayout;
    d3d::VertexShader* m_lineVertexShader;
    d3d::PixelShader* m_linePixelShader;
    d3d::VertexShader* m_roundedRectVertexShader;
    d3d::PixelShader* m_roundedRectPixelShader;
    int m_blendMode;
};

} // namespace engine
