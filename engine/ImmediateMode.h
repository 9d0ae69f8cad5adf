#pragma once

#include "BlendMode.h"
#include "Color.h"

#include "core/src/Mat4.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

namespace engine {

class Font;
class RenderableTexture;

// The primitive types of a batch (script names "points", "lines", "lines_antialiased",
// "triangles", "quads").
enum ImmediatePrimitive {
    IMMEDIATE_NONE = -1,
    IMMEDIATE_POINTS = 0,
    IMMEDIATE_LINES = 1,
    IMMEDIATE_LINES_ANTIALIASED = 2,
    IMMEDIATE_TRIANGLES = 3,
    IMMEDIATE_QUADS = 4,
};

// The bits of an image's flags: a number of quarter turns and two mirrors.
enum ImageFlag {
    IMAGE_QUARTER_TURNS = 3,
    IMAGE_MIRROR_HORIZONTAL = 4,
    IMAGE_MIRROR_VERTICAL = 8,
};

// Immediate-mode drawing of overlays (shapes, images, text) and debug lines, in two
// halves. The front end is the static functions over one process-wide state: it
// collects vertices of one batch kind (primitive type, texture, three-dimensional
// flag), keeps a stack of drawing states, builds shapes, images and text out of
// primitives, and hands each finished batch to the back end. The back end is this
// class's virtual operations, which each renderer implements; its constructor
// registers it with init.
//
// Every state change flushes the pending batch first, so a batch is always drawn with
// the state that was current while it was built. A batch holds a count (core::Ref) of
// its texture, an image's, a font's atlas or a render target, from its first primitive
// until it is drawn or dropped: a texture whose other holders let go of it meanwhile is
// drawn all the same and goes then. Textures drawn are therefore counted ones; one that
// nothing counts would go with the batch. Without the three-dimensional flag
// vertices are in pixels (x right, y down, origin at the viewport's top left) and the
// back end applies the state's transform, then maps pixels to the viewport, without a
// depth test; with it (points and lines only) the transform goes to clip space and the
// back end tests and writes depth.
//
// Calls with no back end registered build batches as usual; flushing then drops them,
// and only beginDraw refuses (core::Exception). Main thread only.
class ImmediateMode {
public:
    // The unit of every batch, 24 bytes.
    struct Vertex {
        float x, y, z;
        float u, v;
        Color colour;
    };

    // One drawing state.
    struct State {
        core::Mat4 transform;  // applied to every vertex of a batch
        float lineWidth;       // of antialiased lines
        int clip[4];           // x0, y0, x1, y1 in pixels, top left origin
        int blendMode;         // a BlendMode
    };

    // Unregisters the back end if it is the registered one.
    virtual ~ImmediateMode();
    ImmediateMode(const ImmediateMode&) = delete;
    ImmediateMode& operator=(const ImmediateMode&) = delete;

    // The back end's operations.
    // Prepares drawing into the active renderer's viewport, remembers its size for
    // getViewportSize, and enables scissoring and blending.
    virtual void onBeginDraw() = 0;
    // Disables scissoring.
    virtual void onEndDraw() = 0;
    // Clips all following drawing to a rectangle in pixels (top left origin).
    virtual void setScissorRect(int x0, int y0, int x1, int y1) = 0;
    // Sets the BlendMode.
    virtual void applyBlendMode(int blendMode) = 0;
    // Returns the size remembered by onBeginDraw.
    virtual void getViewportSize(int* width, int* height) = 0;
    // Draw count points, count/2 separate lines, count/3 triangles or count/4 quads (each
    // four vertices around the quad); textured primitives multiply colour and texture.
    virtual void drawPoints(const Vertex* vertices, int count, const State& state, bool threeD) = 0;
    virtual void drawLines(const Vertex* vertices, int count, const State& state, bool threeD) = 0;
    virtual void drawTriangles(const Vertex* vertices, int count, const State& state,
                               RenderableTexture* texture) = 0;
    virtual void drawQuads(const Vertex* vertices, int count, const State& state, RenderableTexture* texture) = 0;
    // Draws count/2 antialiased lines of a width.
    virtual void drawLinesAntialiased(const Vertex* vertices, int count, const State& state, float lineWidth) = 0;
    // Fills a rounded rectangle with an antialiased rim (position and size two floats
    // each); only called when supportsAntialiasedRoundedRect says so.
    virtual void drawRoundedRectAntialiased(const float* position, const float* size, float radius,
                                            const Color* colour) = 0;
    // Returns whether drawRoundedRectAntialiased draws.
    virtual bool supportsAntialiasedRoundedRect() = 0;

    // Frame and state.
    // Registers a back end (each back end's constructor calls it): clears the drawing
    // flag and the pending batch and frees the vertex batch.
    static void init(ImmediateMode* backEnd);
    // Returns the registered back end, or null.
    static ImmediateMode* getBackEnd();
    // Empties the state stack (dropping any batch left from an unfinished frame) and
    // pushes the default state: identity, line width 1, clip 0, 0, width, height,
    // Translucent. Before the first call the stack holds the default state of size 0 by 0.
    static void resetState(int width, int height);
    // Starts drawing: the back end's onBeginDraw, then the drawing flag; throws
    // core::Exception with no back end registered.
    static void beginDraw();
    // Flushes, clears the drawing flag, then the back end's onEndDraw.
    static void endDraw();
    // Returns whether drawing is between beginDraw and endDraw.
    static bool isDrawing();
    // Pushes a copy of the top state.
    static void pushState();
    // Flushes; removes the top state and re-applies the new top's clip and blend mode;
    // false, changing nothing, when only one state is left.
    static bool popState();
    // Flush, then change the top state.
    static void setTransform(const core::Mat4& transform);
    static void setIdentityTransform();
    static void setLineWidth(float width);
    static void setBlendMode(int blendMode);
    // Flushes; clamps the rectangle into the current clip and makes it the clip.
    static void clipTo(int x0, int y0, int x1, int y1);
    // Flushes; the clip becomes the whole viewport (the back end's size).
    static void resetClip();
    // Copies the top state's clip rectangle (x0, y0, x1, y1).
    static void getClipRect(int rect[4]);
    // Returns the top state.
    static const State& getState();
    // Returns the number of states on the stack.
    static int getStateDepth();

    // User shapes.
    // Starts a batch of a ImmediatePrimitive, flushing when the batch kind differs.
    static void beginShape(int type, bool threeD);
    // Appends a vertex at x, y, 0 in opaque white and makes it the current vertex.
    static void vertexPosition(float x, float y);
    // Change the current vertex; nothing without one.
    static void vertexColor(Color colour);
    static void vertexTexcoord(float u, float v);
    // Forgets the current vertex (the batch stays pending).
    static void endShape();

    // Shapes in pixels.
    static void drawPoint(int x, int y, Color colour);
    static void drawLine(int x0, int y0, int x1, int y1, Color colour);
    // Draws with the top state's line width.
    static void drawLineAntialiased(int x0, int y0, int x1, int y1, Color colour);
    // Outlines the rectangle through two opposite corners.
    static void drawRect(int x0, int y0, int x1, int y1, Color colour);
    // Fills the rectangle at x, y of a size.
    static void fillRect(int x, int y, int width, int height, Color colour);
    // Fills a convex polygon as a fan from its first point; fewer than 3 draw nothing.
    static void fillPolygon(const core::Vec2* points, int count, Color colour);
    // Fills a rectangle with corners of a radius, as a fan of 36 outline points.
    static void fillRoundedRect(int x, int y, int width, int height, float radius, Color colour);
    // Flushes, then draws with the back end's antialiased rounded rectangle where it
    // has one, else as fillRoundedRect.
    static void fillRoundedRectAntialiased(int x, int y, int width, int height, float radius, Color colour);
    // Draws at most maxChars bytes of text with the font's glyphs, the pen starting at x, y.
    static void drawText(const char* text, int x, int y, const Font* font, Color colour, int maxChars);
    // Draw a texture, or a source rectangle of it in texture pixels, at its own size or
    // scaled into width by height pixels, turned and mirrored by ImageFlag bits. A
    // texture of no pixels draws nothing.
    static void drawImage(RenderableTexture* texture, int x, int y, Color colour, int flags);
    static void drawImageRect(RenderableTexture* texture, int x, int y, int sourceX, int sourceY, int sourceWidth,
                              int sourceHeight, Color colour, int flags);
    static void drawImageRectScaled(RenderableTexture* texture, int x, int y, int sourceX, int sourceY,
                                    int sourceWidth, int sourceHeight, int width, int height, Color colour,
                                    int flags);

    // The primitive adders under the shapes and debug drawing; each sets its batch kind.
    static void addPoint(const core::Vec2& point, Color colour);
    static void addPoint3D(const core::Vec3& point, Color colour);
    static void addLine(const core::Vec2& from, const core::Vec2& to, Color colour);
    static void addLine3D(const core::Vec3& from, const core::Vec3& to, Color colour);
    static void addLineAntialiased(const core::Vec2& from, const core::Vec2& to, Color colour);
    static void addRect(const core::Vec2& position, const core::Vec2& size, Color colour);
    static void addPolygon(const core::Vec2* points, int count, Color colour);
    static void addImageQuad(RenderableTexture* texture, const core::Vec2& position, const core::Vec2& size,
                             const core::Vec2& uvMin, const core::Vec2& uvMax, Color colour, int flags);
    static void addText(const char* text, const core::Vec2& position, const Font* font, Color colour,
                        int maxChars);

    // Hands the pending batch to the back end (dropped without one) and empties it.
    static void flush();
    // Returns the number of pending vertices.
    static int getPendingCount();

protected:
    ImmediateMode() = default;
};

} // namespace engine
