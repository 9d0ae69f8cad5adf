/*
 * Queues wireframe shapes, lines and texts for the current frame and draws them in one go. The
 * shape functions split their shape into line segments at the moment of the call, with the
 * transform already applied, and append them to file-level lists that all callers share. The
 * render step draws the lists through ImmediateMode in two passes, first the world points and
 * lines under the view-projection, then the pixel lines and texts under the identity, and clears
 * them. Two sink objects let entities and the profiler queue through the same functions by way of
 * interfaces.
 */
#include "DebugDraw.h"

#include "ImmediateMode.h"

#include <climits>
#include <cmath>

namespace engine {

namespace {

const float PI = 3.1415927f;

// The five lists; constant-initialised, so they are valid from static initialisation
// to exit.
core::Array<DebugDraw::Point> points;
core::Array<DebugDraw::Line> lines;
core::Array<DebugDraw::Line2D> lines2D;
core::Array<DebugDraw::TextItem> texts;
core::Array<DebugDraw::TextItem> texts3D;

const core::Mat4x3 IDENTITY;

// Limits only the upper end: 1000 becomes 256, while 0 and negative counts pass through, so
// callers have to reject them before dividing by the result.
int boundedSegments(int segments) {
    return segments < DebugDraw::MAX_SEGMENTS ? segments : DebugDraw::MAX_SEGMENTS;
}

// The ends are transformed now, so the queued line is in world space and later changes to the
// caller's matrix do not move it.
void line(const core::Vec3& from, const core::Vec3& to, const core::Mat4x3& transform, Color colour) {
    lines.append(DebugDraw::Line{from * transform, to * transform, colour});
}

// The film camera model: its points (before scaling) and the edges between them.
const float CAMERA_POINTS[27][3] = {
    {10.9f, 20.2f, -25.4f},  {10.9f, 20.2f, 25.4f},   {10.9f, -20.2f, 25.4f}, {10.9f, -20.2f, -25.4f},
    {-10.9f, 20.2f, -25.4f}, {-10.9f, 20.2f, 25.4f},  {-10.9f, -20.2f, 25.4f}, {-10.9f, -20.2f, -25.4f},
    {10.9f, -10.3f, 50.7f},  {10.9f, -5.5f, 25.4f},   {10.9f, 5.5f, 25.4f},   {10.9f, 10.3f, 50.7f},
    {-10.9f, -10.3f, 50.7f}, {-10.9f, -5.5f, 25.4f},  {-10.9f, 5.5f, 25.4f},  {-10.9f, 10.3f, 50.7f},
    {0.0f, 20.2f, 25.4f},    {0.0f, 31.7f, 36.9f},    {0.0f, 47.9f, 36.9f},   {0.0f, 59.4f, 25.4f},
    {0.0f, 59.4f, 11.5f},    {0.0f, 47.9f, 0.0f},     {0.0f, 59.4f, -11.5f},  {0.0f, 59.4f, -25.4f},
    {0.0f, 47.9f, -36.9f},   {0.0f, 31.7f, -36.9f},   {0.0f, 20.2f, -25.4f},
};
// Pairs of indices into CAMERA_POINTS: 12 edges of the body's box, 10 of the flared part in front
// of it, and 11 of the closed outline on top, which lies in the plane x = 0.
const int CAMERA_EDGES[33][2] = {
    {0, 1},   {1, 2},   {2, 3},   {3, 0},   {4, 5},   {5, 6},   {6, 7},   {7, 4},   {0, 4},   {1, 5},   {2, 6},
    {3, 7},   {8, 9},   {10, 11}, {11, 8},  {12, 13}, {14, 15}, {15, 12}, {8, 12},  {11, 15}, {9, 13},  {10, 14},
    {16, 17}, {17, 18}, {18, 19}, {19, 20}, {20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 25}, {25, 26}, {16, 26},
};
// The length of the body along z, from -25.4 to 25.4; drawCamera divides by it, so size is the
// body's length without the parts that stick out.
const float CAMERA_MODEL_SIZE = 50.8f;

// Has no state of its own: each call goes on to the static function of the same name, so entities
// need only the sink interface.
struct EntitySink : DebugDrawSink {
    void drawLine(const core::Vec3& from, const core::Vec3& to, Color colour) override {
        DebugDraw::drawLine(from, to, colour);
    }
    void drawBounds(const core::Aabb& box, Color colour) override { DebugDraw::drawBounds(box, colour); }
    void drawSphere(const core::Vec3& centre, float radius, Color colour, int segments) override {
        DebugDraw::drawSphere(centre, radius, colour, segments);
    }
    void drawFrustum(const core::Mat4x3& transform, float angle, float aspect, float nearDistance,
                     float farDistance, Color colour) override {
        DebugDraw::drawFrustum(transform, angle, aspect, nearDistance, farDistance, colour);
    }
};

struct ProfilerSink : core::Profiler::TextSink {
    void drawText(const char* text, float x, float y, uint32_t colour) override {
        DebugDraw::drawText(text, core::Vec2(x, y), Color::fromWord(colour));
    }
};

} // namespace

const Color DebugDraw::WHITE(255, 255, 255, 255);
const Color DebugDraw::RED(255, 0, 0, 255);
const Color DebugDraw::GREEN(0, 255, 0, 255);
const Color DebugDraw::BLUE(0, 0, 255, 255);

void DebugDraw::drawPoint(const core::Vec3& position, Color colour) {
    points.append(Point{position, colour});
}

void DebugDraw::drawLine(const core::Vec3& from, const core::Vec3& to, Color colour) {
    lines.append(Line{from, to, colour});
}

void DebugDraw::drawLine2D(const core::Vec2& from, const core::Vec2& to, Color colour) {
    lines2D.append(Line2D{from, to, colour});
}

void DebugDraw::drawRect2D(const core::Vec2& a, const core::Vec2& b, Color colour) {
    drawLine2D(core::Vec2(a.x, a.y), core::Vec2(b.x, a.y), colour);
    drawLine2D(core::Vec2(b.x, a.y), core::Vec2(b.x, b.y), colour);
    drawLine2D(core::Vec2(b.x, b.y), core::Vec2(a.x, b.y), colour);
    drawLine2D(core::Vec2(a.x, b.y), core::Vec2(a.x, a.y), colour);
}

void DebugDraw::drawRect2D(const float rect[4], Color colour) {
    drawRect2D(core::Vec2(rect[0], rect[1]), core::Vec2(rect[2], rect[3]), colour);
}

void DebugDraw::drawBox(const core::Vec3& min, const core::Vec3& max, const core::Mat4x3& transform, Color colour) {
    // Corner i takes max on the axes whose bit is set (x 1, y 2, z 4).
    core::Vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = core::Vec3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z) * transform;
    }
    // The two corners of each pair differ in one bit, so each edge runs along one axis: the first
    // eight close the faces at min.z and max.z, the last four join them.
    static const int EDGES[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : EDGES) {
        lines.append(Line{corners[edge[0]], corners[edge[1]], colour});
    }
}

void DebugDraw::drawBox(const core::Vec3& min, const core::Vec3& max, Color colour) {
    drawBox(min, max, IDENTITY, colour);
}

void DebugDraw::drawBox(const core::Aabb& box, const core::Mat4x3& transform, Color colour) {
    drawBox(box.min, box.max, transform, colour);
}

void DebugDraw::drawBounds(const core::Aabb& box, Color colour) {
    drawBox(box.min, box.max, IDENTITY, colour);
}

// The angle theta runs from the bottom pole, at c.y - r, to the top one, and phi goes round the y
// axis. The centre and radius are in local space, so the transform moves and may stretch the
// sphere.
void DebugDraw::drawSphere(const core::Vec3& c, float r, const core::Mat4x3& transform, Color colour,
                           int segments) {
    const int n = boundedSegments(segments);
    if (n < 1) {
        return;
    }
    auto at = [&](float theta, float phi) {
        return core::Vec3(c.x + r * std::sin(theta) * std::cos(phi), c.y - r * std::cos(theta),
                          c.z + r * std::sin(theta) * std::sin(phi));
    };
    // Both steps come to PI / n, 22.5 degrees for n = 8, which makes 8 rings of 16 lines and 16
    // half meridians of 8 lines, 256 in all. The count grows with the square of n: the limit of
    // 256 segments queues 262144 lines.
    const float latitude = PI / static_cast<float>(n);
    const float longitude = 2.0f * PI / static_cast<float>(2 * n);
    // Rings from the bottom; the first is a point, its lines of zero length.
    for (int k = 0; k < n; ++k) {
        const float theta = static_cast<float>(k) * latitude;
        for (int j = 0; j < 2 * n; ++j) {
            line(at(theta, static_cast<float>(j) * longitude), at(theta, static_cast<float>(j + 1) * longitude),
                 transform, colour);
        }
    }
    for (int j = 0; j < 2 * n; ++j) {
        const float phi = static_cast<float>(j) * longitude;
        for (int k = 0; k < n; ++k) {
            line(at(static_cast<float>(k) * latitude, phi), at(static_cast<float>(k + 1) * latitude, phi), transform,
                 colour);
        }
    }
}

void DebugDraw::drawSphere(const core::Vec3& centre, float radius, Color colour, int segments) {
    drawSphere(centre, radius, IDENTITY, colour, segments);
}

// The height is that of the straight part only, so the whole capsule measures height + 2r along z.
void DebugDraw::drawCapsule(float height, float r, const core::Mat4x3& transform, Color colour) {
    const float c = height / 2.0f;
    const float quarter = PI / 4.0f;
    const float eighth = PI / 8.0f;
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * quarter;
        line(core::Vec3(r * std::cos(a), r * std::sin(a), c), core::Vec3(r * std::cos(a), r * std::sin(a), -c),
             transform, colour);
    }
    // A point of a cap at a latitude above the straight part and a longitude.
    auto cap = [&](float latitude, float a, float side) {
        const float ring = r * std::cos(latitude);
        return core::Vec3(ring * std::cos(a), ring * std::sin(a), side * (c + r * std::sin(latitude)));
    };
    // Rings at 0, 22.5, 45 and 67.5 degrees; the one at 0 is the seam with the straight part, and
    // the pole needs none.
    for (int i = 0; i < 4; ++i) {
        const float b = static_cast<float>(i) * eighth;
        for (float side : {1.0f, -1.0f}) {
            for (int j = 0; j < 8; ++j) {
                line(cap(b, static_cast<float>(j) * quarter, side), cap(b, static_cast<float>(j + 1) * quarter, side),
                     transform, colour);
            }
        }
    }
    // The fourth step reaches 90 degrees, where the ring radius shrinks to about 0 and the eight
    // meridians of a cap meet.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 8; ++j) {
            const float a = static_cast<float>(j) * quarter;
            for (float side : {1.0f, -1.0f}) {
                line(cap(static_cast<float>(i) * eighth, a, side), cap(static_cast<float>(i + 1) * eighth, a, side),
                     transform, colour);
            }
        }
    }
}

void DebugDraw::drawCone(float height, float radius, const core::Mat4x3& transform, Color colour, int segments) {
    const int n = boundedSegments(segments);
    if (n < 1) {
        return;
    }
    const core::Vec3 apex(0.0f, 0.0f, height);
    const float step = 2.0f * PI / static_cast<float>(n);
    auto base = [&](int k) {
        const float a = static_cast<float>(k) * step;
        return core::Vec3(radius * std::cos(a), radius * std::sin(a), 0.0f);
    };
    for (int k = 0; k < n; ++k) {
        line(base(k), base(k + 1), transform, colour);
        line(base(k), apex, transform, colour);
    }
}

void DebugDraw::drawFrustum(const core::Mat4x3& transform, float angle, float aspect, float nearDistance,
                            float farDistance, Color colour) {
    // The half width per unit of distance. With an angle of 90 degrees t is 1, so aspect 0.5 and
    // distances 1 and 10 give near corners at x 1, y 0.5 and far corners at x 10, y 5, each with
    // both signs.
    const float t = std::tan(angle / 2.0f);
    // The corners go round the rectangle, so (i + 1) % 4 is a neighbour and corner 3 joins back to
    // corner 0.
    static const float SIGNS[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    core::Vec3 nearCorners[4];
    core::Vec3 farCorners[4];
    for (int i = 0; i < 4; ++i) {
        nearCorners[i] = core::Vec3(SIGNS[i][0] * t * nearDistance, SIGNS[i][1] * t * aspect * nearDistance,
                                    nearDistance);
        farCorners[i] =
            core::Vec3(SIGNS[i][0] * t * farDistance, SIGNS[i][1] * t * aspect * farDistance, farDistance);
    }
    for (int i = 0; i < 4; ++i) {
        line(nearCorners[i], nearCorners[(i + 1) % 4], transform, colour);
    }
    for (int i = 0; i < 4; ++i) {
        line(farCorners[i], farCorners[(i + 1) % 4], transform, colour);
    }
    for (int i = 0; i < 4; ++i) {
        line(nearCorners[i], farCorners[i], transform, colour);
    }
}

void DebugDraw::drawBase(const core::Mat4x3& transform, float length) {
    const core::Vec3& origin = transform.translation;
    const Color colours[3] = {RED, GREEN, BLUE};
    for (int i = 0; i < 3; ++i) {
        // The rows are the local axes in world space already, so they need no further transform; a
        // scaled basis lengthens its axes to match.
        lines.append(Line{origin, origin + transform.basis.row[i] * length, colours[i]});
    }
}

void DebugDraw::drawCross(const core::Mat4x3& transform, float size, Color colour) {
    // A size of 2 gives h = 1 and u = 0.7: two lines of length 2 along x and y, and four diagonals
    // whose ends have coordinates of plus or minus 0.7.
    const float h = size / 2.0f;
    const float u = 0.7f * h;
    line(core::Vec3(-h, 0.0f, 0.0f), core::Vec3(h, 0.0f, 0.0f), transform, colour);
    line(core::Vec3(0.0f, -h, 0.0f), core::Vec3(0.0f, h, 0.0f), transform, colour);
    line(core::Vec3(-u, -u, -u), core::Vec3(u, u, u), transform, colour);
    line(core::Vec3(u, -u, -u), core::Vec3(-u, u, u), transform, colour);
    line(core::Vec3(-u, -u, u), core::Vec3(u, u, -u), transform, colour);
    line(core::Vec3(u, -u, u), core::Vec3(-u, u, -u), transform, colour);
}

void DebugDraw::drawCross(const core::Vec3& position, float size, Color colour) {
    drawCross(core::Mat4x3(core::Mat3(), position), size, colour);
}

void DebugDraw::drawCamera(const core::Mat4x3& transform, float size, Color colour) {
    const float scale = size / CAMERA_MODEL_SIZE;
    for (const auto& edge : CAMERA_EDGES) {
        const float* a = CAMERA_POINTS[edge[0]];
        const float* b = CAMERA_POINTS[edge[1]];
        line(core::Vec3(a[0], a[1], a[2]) * scale, core::Vec3(b[0], b[1], b[2]) * scale, transform, colour);
    }
}

void DebugDraw::drawText(const char* text, const core::Vec2& position, Color colour) {
    texts.append(TextItem{core::String(text ? text : ""), core::Vec3(position.x, position.y, 0.0f), 1.0f, colour});
}

void DebugDraw::drawText3D(const char* text, const core::Vec3& position, Color colour) {
    texts3D.append(TextItem{core::String(text ? text : ""), position, 1.0f, colour});
}

void DebugDraw::render(const core::Mat4& viewProjection, const Font* font) {
    ImmediateMode* backEnd = ImmediateMode::getBackEnd();
    if (!backEnd) {
        // Still empties the lists, which would otherwise grow from frame to frame with no back
        // end.
        clear();
        return;
    }
    ImmediateMode::flush();

    // Points and lines in the world, depth-tested against the scene.
    ImmediateMode::setTransform(viewProjection);
    ImmediateMode::beginDraw();
    for (const Point& point : points) {
        ImmediateMode::addPoint3D(point.position, point.colour);
    }
    for (const Line& l : lines) {
        ImmediateMode::addLine3D(l.from, l.to, l.colour);
    }
    ImmediateMode::endDraw();

    // Lines and texts in pixels.
    ImmediateMode::setIdentityTransform();
    ImmediateMode::beginDraw();
    // The size of the viewport being drawn now, which onBeginDraw has just taken.
    int width = 0;
    int height = 0;
    // Has to follow beginDraw, which refreshes the size; the projected texts below need it.
    backEnd->getViewportSize(&width, &height);
    for (const Line2D& l : lines2D) {
        ImmediateMode::addLine(l.from, l.to, l.colour);
    }
    for (const TextItem& text : texts) {
        ImmediateMode::addText(text.text.c_str(), core::Vec2(text.position.x, text.position.y), font, text.colour,
                               INT_MAX);
    }
    for (const TextItem& text : texts3D) {
        const core::Vec4 clip = core::Vec4(text.position, 1.0f) * viewProjection;
        // Behind the camera or level with it; the test also keeps the divisions below away from w
        // = 0. Points off to the side are not dropped here.
        if (clip.w <= 0.0f) {
            continue;
        }
        // Maps -1 to 1 onto 0 to width, so 0.5 in a viewport 800 wide gives 0.75 * 800 = 600. The
        // y formula is turned over because pixels count downwards: 0.5 at a height of 600 gives
        // 150.
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width));
        const int y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(height));
        ImmediateMode::addText(text.text.c_str(), core::Vec2(static_cast<float>(x), static_cast<float>(y)), font,
                               text.colour, INT_MAX);
    }
    ImmediateMode::endDraw();
    // A shape lasts one render; whatever should stay visible has to be queued again each frame.
    clear();
}

void DebugDraw::clear() {
    points.resize(0);
    lines.resize(0);
    lines2D.resize(0);
    texts.resize(0);
    texts3D.resize(0);
}

// This and the getters below return the live lists, not copies, so the contents change with the
// next queued item or clear.
const core::Array<DebugDraw::Point>& DebugDraw::getPoints() {
    return points;
}

const core::Array<DebugDraw::Line>& DebugDraw::getLines() {
    return lines;
}

const core::Array<DebugDraw::Line2D>& DebugDraw::getLines2D() {
    return lines2D;
}

const core::Array<DebugDraw::TextItem>& DebugDraw::getTexts() {
    return texts;
}

const core::Array<DebugDraw::TextItem>& DebugDraw::getTexts3D() {
    return texts3D;
}

// Built on the first call and shared by all callers, who get a reference and do not own it.
DebugDrawSink& DebugDraw::sink() {
    static EntitySink instance;
    return instance;
}

core::Profiler::TextSink& DebugDraw::textSink() {
    static ProfilerSink instance;
    return instance;
}

} // namespace engine
