#pragma once

#include "Color.h"
#include "RenderEntity.h"

#include "core/src/Aabb.h"
#include "core/src/Array.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Profiler.h"
#include "core/src/String.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"

namespace engine {

class Font;

// Wireframe shapes and texts that any part of the engine, and the scripts, queue for
// the current frame. Shapes become line segments when they are queued; only points,
// lines and texts are kept, in five process-wide lists, until render draws them through
// the immediate-mode back end at the end of the next scene render and empties the
// lists. A transform takes a local point p to p.x row 0 + p.y row 1 + p.z row 2 +
// translation. Main thread only.
class DebugDraw {
public:
    struct Point {
        core::Vec3 position;
        Color colour;
    };
    struct Line {
        core::Vec3 from;
        core::Vec3 to;
        Color colour;
    };
    // A line in pixels, top left origin.
    struct Line2D {
        core::Vec2 from;
        core::Vec2 to;
        Color colour;
    };
    // A text at a pixel position (x, y; z unused) or a world position.
    struct TextItem {
        core::String text;
        core::Vec3 position;
        float scale;  // always 1
        Color colour;
    };

    static const Color WHITE;
    static const Color RED;
    static const Color GREEN;
    static const Color BLUE;
    // The most segments a sphere or cone is drawn with; more are taken as this many.
    static const int MAX_SEGMENTS = 256;

    // Queue one point, one 3-D line or one 2-D line.
    static void drawPoint(const core::Vec3& position, Color colour);
    static void drawLine(const core::Vec3& from, const core::Vec3& to, Color colour);
    static void drawLine2D(const core::Vec2& from, const core::Vec2& to, Color colour);
    // Queues the four sides of the rectangle through two corners, or of {x0, y0, x1, y1}.
    static void drawRect2D(const core::Vec2& corner, const core::Vec2& opposite, Color colour);
    static void drawRect2D(const float rect[4], Color colour);
    // Queues the twelve edges of the box between min and max, its corners transformed
    // (by the identity without a transform).
    static void drawBox(const core::Vec3& min, const core::Vec3& max, const core::Mat4x3& transform, Color colour);
    static void drawBox(const core::Vec3& min, const core::Vec3& max, Color colour);
    static void drawBox(const core::Aabb& box, const core::Mat4x3& transform, Color colour);
    // Queues a world box.
    static void drawBounds(const core::Aabb& box, Color colour);
    // Queues segments rings of 2 x segments lines and 2 x segments half meridians of
    // segments lines (nothing for fewer than 1 segment).
    static void drawSphere(const core::Vec3& centre, float radius, const core::Mat4x3& transform, Color colour,
                           int segments);
    static void drawSphere(const core::Vec3& centre, float radius, Color colour, int segments);
    // Queues 136 lines of a capsule along local z: the straight part of a height, two
    // half-sphere caps of a radius.
    static void drawCapsule(float height, float radius, const core::Mat4x3& transform, Color colour);
    // Queues 2 x segments lines of a cone with its base on local z = 0 and its apex at height.
    static void drawCone(float height, float radius, const core::Mat4x3& transform, Color colour, int segments);
    // Queues the 12 edges of a pyramid along local z with a full angle (radians) across x
    // and aspect times that across y, cut at two distances.
    static void drawFrustum(const core::Mat4x3& transform, float angle, float aspect, float nearDistance,
                            float farDistance, Color colour);
    // Queues the transform's three axes from its translation, length long, in red, green and blue.
    static void drawBase(const core::Mat4x3& transform, float length);
    // Queues six lines of a cross of a size, under a transform or at a position.
    static void drawCross(const core::Mat4x3& transform, float size, Color colour);
    static void drawCross(const core::Vec3& position, float size, Color colour);
    // Queues the 33 edges of a film camera model about size long.
    static void drawCamera(const core::Mat4x3& transform, float size, Color colour);
    // Queue a text at a pixel position or at a world position (null is taken as "").
    static void drawText(const char* text, const core::Vec2& position, Color colour);
    static void drawText3D(const char* text, const core::Vec3& position, Color colour);

    // Draws everything queued, then empties the lists: points and 3-D lines depth-tested
    // under the view-projection, then 2-D lines and texts in pixels, and 3-D texts at
    // their projected positions (those behind the camera are dropped); the top
    // immediate-mode state keeps the identity transform. Texts need a font (without one
    // they are dropped); without an immediate-mode back end nothing is drawn.
    static void render(const core::Mat4& viewProjection, const Font* font);
    // Empties the five lists.
    static void clear();

    // Return the lists.
    static const core::Array<Point>& getPoints();
    static const core::Array<Line>& getLines();
    static const core::Array<Line2D>& getLines2D();
    static const core::Array<TextItem>& getTexts();
    static const core::Array<TextItem>& getTexts3D();

    // Returns the queue as the sink that entities draw their outlines into.
    static DebugDrawSink& sink();
    // Returns the queue as the sink of the profiler's lines (2-D texts).
    static core::Profiler::TextSink& textSink();
};

} // namespace engine
