/*
 * Builds points, lines, triangles and quads into one shared vertex batch and passes that batch to
 * the registered back end. Shapes, images and text end in the add functions, which set the batch
 * kind, reserve vertices and fill them in; a different kind flushes what is pending first. State
 * setters flush before they touch the top of the state stack, because flush draws with whatever
 * state is on top at that moment. All functions share the single object g. A frame runs
 * resetState, beginDraw, drawing, then endDraw, which flushes the rest.
 */
#include "ImmediateMode.h"

#include "Font.h"
#include "RenderableTexture.h"

#include "core/src/Array.h"
#include "core/src/Exception.h"
#include "core/src/Ref.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace engine {

namespace {

// The batch grows in steps of this many vertices and never shrinks.
const int BATCH_STEP = 4096;
// A quarter circle is 32 / 4 = 8 steps; the corner index ranges in fillRoundedRect are written out
// for this value and must change with it.
const int CIRCLE_STEPS = 32;
// Four corners of 8 + 1 points each, both ends of every quarter arc included. It sizes a stack
// array that fillRoundedRect fills without a bounds check.
const int ROUNDED_RECT_POINTS = 36;
const Color WHITE(255, 255, 255, 255);

typedef ImmediateMode::Vertex Vertex;
typedef ImmediateMode::State State;

// The front end's process-wide state; constant-initialised, so it is valid before any
// back end exists.
struct FrontEnd {
    // Not owned: the back end registers through init and its destructor clears this pointer.
    ImmediateMode* backEnd = nullptr;
    // Reported by isDrawing; the adders and flush do not consult it.
    bool drawing = false;
    // The number of vertices in use at the front of batch. The size of batch is the room
    // available, not this count.
    int pending = 0;
    // The batch kind. The batch holds one count of its texture, so that what it draws
    // stays until it is drawn or dropped, whoever lets go of it meanwhile.
    int type = IMMEDIATE_NONE;
    core::Ref<RenderableTexture> texture;
    bool threeD = false;
    // The index of the vertex that vertexPosition appended last, or -1.
    int current = -1;
    // Slots from pending onwards hold leftovers of earlier batches until they are written again.
    core::Array<Vertex> batch;
    core::Array<State> states;
    // The size given to the last resetState, for resetClip without a back end.
    int width = 0;
    int height = 0;
};

FrontEnd g;

// The transform is left to Mat4's default constructor, the same value that setIdentityTransform
// uses as identity.
State defaultState(int width, int height) {
    State state;
    state.lineWidth = 1.0f;
    state.clip[0] = 0;
    state.clip[1] = 0;
    state.clip[2] = width;
    state.clip[3] = height;
    state.blendMode = BLEND_MODE_TRANSLUCENT;
    return state;
}

// Returns the top state; the stack is never seen empty, so that drawing before the
// first frame has a state to use.
State& top() {
    if (g.states.isEmpty()) {
        g.states.append(defaultState(0, 0));
    }
    return g.states.back();
}

// Returns the table of {cos, sin} of i * 2 pi / 32, in floats.
const core::Vec2* circle() {
    static const struct Table {
        core::Vec2 entries[CIRCLE_STEPS];
        Table() {
            const float pi = 3.1415927f;
            for (int i = 0; i < CIRCLE_STEPS; ++i) {
                // For example i = 8 gives 8 * 2 pi / 32 = pi / 2, so entry 8 is about (0, 1),
                // which points down on a screen whose y grows downwards.
                const float angle = static_cast<float>(i) * 2.0f * pi / CIRCLE_STEPS;
                entries[i] = core::Vec2(std::cos(angle), std::sin(angle));
            }
        }
    } table;
    return table.entries;
}

// Makes the batch kind (type, texture, flag), flushing the batch when it differs. The
// texture's count is taken here, once per batch, never per primitive.
inline void setKind(int type, RenderableTexture* texture, bool threeD) {
    // Comparing addresses is enough: the batch's count keeps its texture alive, so another texture
    // cannot turn up at the same address while the batch is pending.
    if (g.type != type || g.texture.get() != texture || g.threeD != threeD) {
        // Must come before the assignments: flush draws with the old type, texture and flag, and
        // then resets the type and texture.
        ImmediateMode::flush();
        g.type = type;
        g.texture = texture;
        g.threeD = threeD;
    }
}

// Returns room for n more vertices at the end of the pending batch (n >= 0, small
// enough that the batch's size stays an int).
Vertex* allocateVertices(int n) {
    // Growing the batch can move it, so a pointer returned by an earlier call must not be used
    // after this one. That is why the current vertex is kept as an index.
    const int need = g.pending + n;
    if (g.batch.size() < need) {
        // Rounds up to whole steps: a need of 5000 gives (5000 + 4095) / 4096 = 2 steps, 8192
        // vertices, while 4096 gives exactly one step.
        g.batch.resize((need + BATCH_STEP - 1) / BATCH_STEP * BATCH_STEP);
    }
    Vertex* vertices = g.batch.data() + g.pending;
    g.pending = need;
    return vertices;
}

// Writes a vertex's position (z 0) and colour, leaving its texture coordinates.
inline void place(Vertex& v, float x, float y, Color colour) {
    v.x = x;
    v.y = y;
    v.z = 0.0f;
    v.colour = colour;
}

inline void place(Vertex& v, float x, float y, float u, float t, Color colour) {
    place(v, x, y, colour);
    v.u = u;
    v.v = t;
}

// Empties the pending batch and forgets its kind and current vertex (the flag stays);
// the batch lets go of its texture, which goes with it when nothing else holds it.
void dropBatch() {
    // The three-dimensional flag is left alone because flush still reads it after calling this
    // function.
    g.pending = 0;
    g.type = IMMEDIATE_NONE;
    g.texture.release();
    g.current = -1;
}

// Adds a line in pixels to a batch of lines of a type.
void addFlatLine(int type, const core::Vec2& from, const core::Vec2& to, Color colour) {
    setKind(type, nullptr, false);
    Vertex* v = allocateVertices(2);
    place(v[0], from.x, from.y, colour);
    place(v[1], to.x, to.y, colour);
}

} // namespace

ImmediateMode::~ImmediateMode() {
    // A back end destroyed after another one has registered must not unregister its successor. The
    // batch is dropped, not flushed, since the derived class's drawing operations are already gone
    // when this destructor runs.
    if (g.backEnd == this) {
        g.backEnd = nullptr;
        g.drawing = false;
        dropBatch();
    }
}

// Runs inside the back end's constructor, so it stores the pointer and calls none of its virtual
// operations. Pending vertices are lost, not drawn; the state stack stays as it is.
void ImmediateMode::init(ImmediateMode* backEnd) {
    g.backEnd = backEnd;
    g.drawing = false;
    dropBatch();
    g.batch.clear();
    // Builds the table now, so that the first rounded rectangle does not have to.
    circle();
}

ImmediateMode* ImmediateMode::getBackEnd() {
    return g.backEnd;
}

void ImmediateMode::resetState(int width, int height) {
    // A batch left by a frame that never reached endDraw belongs to no state of this frame.
    dropBatch();
    g.width = width;
    g.height = height;
    g.states.resize(0);
    // Changes the stack alone; the back end is not told about the new clip or blend mode here.
    g.states.append(defaultState(width, height));
}

void ImmediateMode::beginDraw() {
    if (!g.backEnd) {
        throw core::Exception("Cannot draw in immediate mode: there is no renderer");
    }
    g.backEnd->onBeginDraw();
    // Set after onBeginDraw has returned, so an exception from it does not mark drawing as
    // started.
    g.drawing = true;
}

void ImmediateMode::endDraw() {
    // Must precede onEndDraw, which disables scissoring; the last batch still needs its clip.
    flush();
    g.drawing = false;
    if (g.backEnd) {
        g.backEnd->onEndDraw();
    }
}

bool ImmediateMode::isDrawing() {
    return g.drawing;
}

// Needs no flush: the new top equals the old one, so the pending batch would be drawn the same
// with either.
void ImmediateMode::pushState() {
    // Copied to a local first, because append may move the storage that top() refers into.
    const State copy = top();
    g.states.append(copy);
}

bool ImmediateMode::popState() {
    // The pending batch belongs to the state about to be removed. It is drawn even when the call
    // then returns false.
    flush();
    if (g.states.size() < 2) {
        return false;
    }
    g.states.removeLast();
    const State& state = top();
    // Clip and blend mode are settings held by the back end, so they have to be sent again.
    // Transform and line width travel with the state in each draw call.
    if (g.backEnd) {
        g.backEnd->setScissorRect(state.clip[0], state.clip[1], state.clip[2], state.clip[3]);
        g.backEnd->applyBlendMode(state.blendMode);
    }
    return true;
}

void ImmediateMode::setTransform(const core::Mat4& transform) {
    flush();
    // Replaces the transform; it is not multiplied with the previous one.
    top().transform = transform;
}

void ImmediateMode::setIdentityTransform() {
    setTransform(core::Mat4());
}

void ImmediateMode::setLineWidth(float width) {
    flush();
    top().lineWidth = width;
}

void ImmediateMode::setBlendMode(int blendMode) {
    flush();
    top().blendMode = blendMode;
    if (g.backEnd) {
        g.backEnd->applyBlendMode(blendMode);
    }
}

void ImmediateMode::clipTo(int x0, int y0, int x1, int y1) {
    flush();
    State& state = top();
    const int* c = state.clip;
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    // Computed into a separate array because c points at the clip being replaced. With a clip of
    // 0, 0, 800, 600, the call (-10, 50, 900, 700) gives 0, 50, 800, 600. A rectangle wholly to
    // the right, x from 900 to 950, clamps to 800 and 800, an empty clip.
    const int clip[4] = {clamp(x0, c[0], c[2]), clamp(y0, c[1], c[3]), clamp(x1, c[0], c[2]), clamp(y1, c[1], c[3])};
    memcpy(state.clip, clip, sizeof clip);
    if (g.backEnd) {
        g.backEnd->setScissorRect(clip[0], clip[1], clip[2], clip[3]);
    }
}

// Widens the top state's clip alone; states below keep theirs, and popState brings them back.
void ImmediateMode::resetClip() {
    flush();
    int width = g.width;
    int height = g.height;
    if (g.backEnd) {
        g.backEnd->getViewportSize(&width, &height);
    }
    State& state = top();
    state.clip[0] = 0;
    state.clip[1] = 0;
    state.clip[2] = width;
    state.clip[3] = height;
    if (g.backEnd) {
        g.backEnd->setScissorRect(0, 0, width, height);
    }
}

void ImmediateMode::getClipRect(int rect[4]) {
    // The size comes from the state's array, since rect is just a pointer here.
    memcpy(rect, top().clip, sizeof top().clip);
}

const ImmediateMode::State& ImmediateMode::getState() {
    // The reference points into the stack, so it must not be kept across a push, pop or
    // resetState.
    return top();
}

int ImmediateMode::getStateDepth() {
    // Called for its side effect: it creates the default state on an empty stack, so the result is
    // at least 1.
    top();
    return g.states.size();
}

void ImmediateMode::beginShape(int type, bool threeD) {
    // A shape of the same kind as the pending batch continues it. Each shape should therefore
    // supply whole primitives: after three line vertices, the third would pair with the next
    // shape's first.
    setKind(type, nullptr, threeD);
}

void ImmediateMode::vertexPosition(float x, float y) {
    // Joins whatever kind is current. A state change in mid-shape flushes and leaves the kind at
    // IMMEDIATE_NONE, whose vertices flush discards, so beginShape has to be called again after
    // one.
    Vertex* v = allocateVertices(1);
    place(*v, x, y, 0.0f, 0.0f, WHITE);
    g.current = g.pending - 1;
}

void ImmediateMode::vertexColor(Color colour) {
    // A flush resets the index to -1, so a colour set after one cannot land on a vertex of an
    // older batch.
    if (g.current >= 0) {
        g.batch[g.current].colour = colour;
    }
}

void ImmediateMode::vertexTexcoord(float u, float v) {
    if (g.current >= 0) {
        Vertex& vertex = g.batch[g.current];
        vertex.u = u;
        vertex.v = v;
    }
}

void ImmediateMode::endShape() {
    g.current = -1;
}

void ImmediateMode::drawPoint(int x, int y, Color colour) {
    addPoint(core::Vec2(static_cast<float>(x), static_cast<float>(y)), colour);
}

void ImmediateMode::drawLine(int x0, int y0, int x1, int y1, Color colour) {
    addLine(core::Vec2(static_cast<float>(x0), static_cast<float>(y0)),
            core::Vec2(static_cast<float>(x1), static_cast<float>(y1)), colour);
}

void ImmediateMode::drawLineAntialiased(int x0, int y0, int x1, int y1, Color colour) {
    addLineAntialiased(core::Vec2(static_cast<float>(x0), static_cast<float>(y0)),
                       core::Vec2(static_cast<float>(x1), static_cast<float>(y1)), colour);
}

void ImmediateMode::drawRect(int x0, int y0, int x1, int y1, Color colour) {
    // The corners may come in any order: swapping them yields the same four edges.
    drawLine(x0, y0, x1, y0, colour);
    drawLine(x1, y1, x1, y0, colour);
    drawLine(x0, y1, x1, y1, colour);
    drawLine(x0, y0, x0, y1, colour);
}

void ImmediateMode::fillRect(int x, int y, int width, int height, Color colour) {
    addRect(core::Vec2(static_cast<float>(x), static_cast<float>(y)),
            core::Vec2(static_cast<float>(width), static_cast<float>(height)), colour);
}

void ImmediateMode::fillPolygon(const core::Vec2* points, int count, Color colour) {
    addPolygon(points, count, colour);
}

void ImmediateMode::fillRoundedRect(int x, int y, int width, int height, float radius, Color colour) {
    // These four values locate the centres of the corner arcs. With x = 10, width = 100 and radius
    // = 8, right is 102 and left is 18.
    const float right = static_cast<float>(x + width) - radius;
    const float left = static_cast<float>(x) + radius;
    const float upper = static_cast<float>(y) + radius;
    const float lower = static_cast<float>(y + height) - radius;
    const core::Vec2* c = circle();
    core::Vec2 points[ROUNDED_RECT_POINTS];
    int n = 0;
    // The four corners clockwise in screen space (y down), from the bottom right.
    const struct {
        // An arc's centre, then its first and last index into the circle table, both included.
        // Index 0 points right, 8 down, 16 left and 24 up; neighbouring corners share an index but
        // apply it to different centres, which leaves the straight edges between them.
        float cx, cy;
        int first, last;
    } corners[4] = {{right, lower, 0, 8}, {left, lower, 8, 16}, {left, upper, 16, 24}, {right, upper, 24, 31}};
    for (const auto& corner : corners) {
        for (int i = corner.first; i <= corner.last; ++i) {
            points[n++] = core::Vec2(corner.cx + radius * c[i].x, corner.cy + radius * c[i].y);
        }
    }
    // The last arc would end at index 32, past the table; that angle is a full turn, so entry 0
    // stands for it. This makes 9 + 9 + 9 + 8 + 1 = 36 points.
    points[n++] = core::Vec2(right + radius * c[0].x, upper + radius * c[0].y);
    addPolygon(points, n, colour);
}

void ImmediateMode::fillRoundedRectAntialiased(int x, int y, int width, int height, float radius, Color colour) {
    // The back end draws the rectangle at once, outside the batch, so earlier primitives must be
    // drawn first or they would end up on top of it.
    flush();
    if (g.backEnd && g.backEnd->supportsAntialiasedRoundedRect()) {
        const float position[2] = {static_cast<float>(x), static_cast<float>(y)};
        const float size[2] = {static_cast<float>(width), static_cast<float>(height)};
        g.backEnd->drawRoundedRectAntialiased(position, size, radius, &colour);
    } else {
        fillRoundedRect(x, y, width, height, radius, colour);
    }
}

void ImmediateMode::drawText(const char* text, int x, int y, const Font* font, Color colour, int maxChars) {
    addText(text, core::Vec2(static_cast<float>(x), static_cast<float>(y)), font, colour, maxChars);
}

void ImmediateMode::drawImage(RenderableTexture* texture, int x, int y, Color colour, int flags) {
    if (!texture) {
        return;
    }
    const float width = static_cast<float>(texture->getWidth());
    const float height = static_cast<float>(texture->getHeight());
    // The whole texture is coordinates 0 to 1, so no division by its size is needed here.
    addImageQuad(texture, core::Vec2(static_cast<float>(x), static_cast<float>(y)), core::Vec2(width, height),
                 core::Vec2(0.0f, 0.0f), core::Vec2(1.0f, 1.0f), colour, flags);
}

void ImmediateMode::drawImageRect(RenderableTexture* texture, int x, int y, int sourceX, int sourceY,
                                  int sourceWidth, int sourceHeight, Color colour, int flags) {
    drawImageRectScaled(texture, x, y, sourceX, sourceY, sourceWidth, sourceHeight, sourceWidth, sourceHeight,
                        colour, flags);
}

void ImmediateMode::drawImageRectScaled(RenderableTexture* texture, int x, int y, int sourceX, int sourceY,
                                        int sourceWidth, int sourceHeight, int width, int height, Color colour,
                                        int flags) {
    if (!texture) {
        return;
    }
    const float w = static_cast<float>(texture->getWidth());
    const float h = static_cast<float>(texture->getHeight());
    // Texture coordinates divide by the texture's size.
    if (w <= 0.0f || h <= 0.0f) {
        return;
    }
    // Turns texture pixels into fractions: in a texture 256 wide, sourceX = 64 and sourceWidth =
    // 32 give u from 0.25 to 0.375.
    addImageQuad(texture, core::Vec2(static_cast<float>(x), static_cast<float>(y)),
                 core::Vec2(static_cast<float>(width), static_cast<float>(height)),
                 core::Vec2(static_cast<float>(sourceX) / w, static_cast<float>(sourceY) / h),
                 core::Vec2(static_cast<float>(sourceX + sourceWidth) / w,
                            static_cast<float>(sourceY + sourceHeight) / h),
                 colour, flags);
}

void ImmediateMode::addPoint(const core::Vec2& point, Color colour) {
    setKind(IMMEDIATE_POINTS, nullptr, false);
    place(*allocateVertices(1), point.x, point.y, colour);
}

void ImmediateMode::addPoint3D(const core::Vec3& point, Color colour) {
    setKind(IMMEDIATE_POINTS, nullptr, true);
    Vertex& v = *allocateVertices(1);
    place(v, point.x, point.y, colour);
    // Must follow place, which sets z to 0.
    v.z = point.z;
}

void ImmediateMode::addLine(const core::Vec2& from, const core::Vec2& to, Color colour) {
    addFlatLine(IMMEDIATE_LINES, from, to, colour);
}

void ImmediateMode::addLine3D(const core::Vec3& from, const core::Vec3& to, Color colour) {
    setKind(IMMEDIATE_LINES, nullptr, true);
    Vertex* v = allocateVertices(2);
    place(v[0], from.x, from.y, colour);
    v[0].z = from.z;
    place(v[1], to.x, to.y, colour);
    v[1].z = to.z;
}

void ImmediateMode::addLineAntialiased(const core::Vec2& from, const core::Vec2& to, Color colour) {
    addFlatLine(IMMEDIATE_LINES_ANTIALIASED, from, to, colour);
}

void ImmediateMode::addRect(const core::Vec2& position, const core::Vec2& size, Color colour) {
    setKind(IMMEDIATE_QUADS, nullptr, false);
    Vertex* v = allocateVertices(4);
    const float x1 = position.x + size.x;
    const float y1 = position.y + size.y;
    // The corners run around the quad, as drawQuads expects, not row by row.
    place(v[0], position.x, position.y, colour);
    place(v[1], x1, position.y, colour);
    place(v[2], x1, y1, colour);
    place(v[3], position.x, y1, colour);
}

void ImmediateMode::addPolygon(const core::Vec2* points, int count, Color colour) {
    if (!points || count < 3) {
        return;
    }
    setKind(IMMEDIATE_TRIANGLES, nullptr, false);
    // A fan of count points has count - 2 triangles. Four points give 6 vertices: 0, 1, 2 and 0,
    // 2, 3.
    Vertex* v = allocateVertices(3 * (count - 2));
    for (int i = 1; i + 1 < count; ++i, v += 3) {
        place(v[0], points[0].x, points[0].y, colour);
        place(v[1], points[i].x, points[i].y, colour);
        place(v[2], points[i + 1].x, points[i + 1].y, colour);
    }
}

void ImmediateMode::addImageQuad(RenderableTexture* texture, const core::Vec2& position, const core::Vec2& size,
                                 const core::Vec2& uvMin, const core::Vec2& uvMax, Color colour, int flags) {
    // Images drawn in a row from one texture share a batch; a change of texture starts a new one.
    setKind(IMMEDIATE_QUADS, texture, false);
    const int turns = flags & IMAGE_QUARTER_TURNS;
    // Set for two and three quarter turns. A half turn equals mirroring both axes, so it is folded
    // into the mirrors and cancels one that is already set. With flags = 2 + 4, swapU is false and
    // swapV true: a half turn plus a horizontal mirror is a vertical mirror.
    const bool half = (flags & 2) != 0;
    const bool swapU = ((flags & IMAGE_MIRROR_HORIZONTAL) != 0) != half;
    const bool swapV = ((flags & IMAGE_MIRROR_VERTICAL) != 0) != half;
    const float uA = swapU ? uvMax.x : uvMin.x;
    const float uB = swapU ? uvMin.x : uvMax.x;
    const float vA = swapV ? uvMax.y : uvMin.y;
    const float vB = swapV ? uvMin.y : uvMax.y;
    const float x = position.x;
    const float y = position.y;
    const float w = size.x;
    const float h = size.y;
    Vertex* v = allocateVertices(4);
    // The image's top left corner goes to the top right, a clockwise quarter turn; three turns add
    // the half turn already in the swapped coordinates. The position stays the top left of the
    // turned box: an image 64 by 32 at 10, 20 covers x 10 to 42 and y 20 to 84.
    if (turns == 1 || turns == 3) {
        // A quarter turn lays the image's width down the screen.
        place(v[0], x + h, y, uA, vA, colour);
        place(v[1], x + h, y + w, uB, vA, colour);
        place(v[2], x, y + w, uB, vB, colour);
        place(v[3], x, y, uA, vB, colour);
    } else {
        place(v[0], x, y, uA, vA, colour);
        place(v[1], x + w, y, uB, vA, colour);
        place(v[2], x + w, y + h, uB, vB, colour);
        place(v[3], x, y + h, uA, vB, colour);
    }
}

void ImmediateMode::addText(const char* text, const core::Vec2& position, const Font* font, Color colour,
                            int maxChars) {
    if (!text || !font) {
        return;
    }
    // The batch's vertex count must stay an int.
    const size_t room = static_cast<size_t>(INT_MAX - BATCH_STEP - g.pending) / 4;
    size_t length = strlen(text);
    // The limit leaves out BATCH_STEP because allocateVertices adds up to 4095 when rounding. It
    // also makes the casts to int below fit. If setKind then flushes, there is more room than
    // computed, never less.
    length = length < room ? length : room;
    const int n = maxChars < static_cast<int>(length) ? maxChars : static_cast<int>(length);
    if (n <= 0) {
        return;
    }
    // Comes after the check for nothing to draw, so empty text does not break up the pending
    // batch.
    setKind(IMMEDIATE_QUADS, font->getTexture(), false);
    // Reserves for every byte in one call, which keeps v valid through the loop. Three bytes with
    // a widthless space in the middle reserve 12 vertices and use 8; the other 4 are returned at
    // the end.
    Vertex* v = allocateVertices(4 * n);
    // The pen starts on a whole pixel, rounded down: 10.7 becomes 10 and -0.5 becomes -1. Later
    // lines return to this x.
    const float lineStart = std::floor(position.x);
    float penX = lineStart;
    float penY = std::floor(position.y);
    const float lineHeight = static_cast<float>(font->getLineHeight());
    int used = 0;
    for (int i = 0; i < n; ++i) {
        // Converted to unsigned because char may be signed, which would make bytes above 127
        // negative. Each byte looks up its own glyph; multi-byte sequences are not combined.
        const uint8_t b = static_cast<uint8_t>(text[i]);
        const Font::Glyph& glyph = font->getGlyph(b);
        // The newline byte is not skipped afterwards: its own glyph and advance still apply, at
        // the start of the new line.
        if (b == '\n') {
            penY += lineHeight;
            penX = lineStart;
        }
        if (glyph.width != 0) {
            const float x0 = penX + static_cast<float>(glyph.xOffset);
            const float y0 = penY + static_cast<float>(glyph.yOffset);
            const float x1 = x0 + static_cast<float>(glyph.width);
            const float y1 = y0 + static_cast<float>(glyph.height);
            // Indexed by vertices used, not by i, so the quads stay packed when a glyph has no
            // width.
            Vertex* q = v + used;
            place(q[0], x0, y0, glyph.uMin, glyph.vMin, colour);
            place(q[1], x1, y0, glyph.uMax, glyph.vMin, colour);
            place(q[2], x1, y1, glyph.uMax, glyph.vMax, colour);
            place(q[3], x0, y1, glyph.uMin, glyph.vMax, colour);
            used += 4;
        }
        penX += static_cast<float>(glyph.advance);
    }
    // Glyphs without width (spaces) give their reserved vertices back.
    g.pending -= 4 * n - used;
}

void ImmediateMode::flush() {
    // The batch is emptied before the back end sees it, so a back end that throws does
    // not have the same vertices handed to it again; their slots stay intact meanwhile.
    // Its count of the texture lives through the drawing, which may be the last of it.
    const int count = g.pending;
    // Copied because dropBatch resets it.
    const int type = g.type;
    const core::Ref<RenderableTexture> texture(std::move(g.texture));
    dropBatch();
    if (count < 1 || !g.backEnd) {
        return;
    }
    // Valid during the draw call alone: the next primitives overwrite these slots from the start.
    const Vertex* vertices = g.batch.data();
    // Still the state the batch was built under, since the setters flush before they change it.
    const State& state = top();
    switch (type) {
    case IMMEDIATE_POINTS:
        g.backEnd->drawPoints(vertices, count, state, g.threeD);
        break;
    case IMMEDIATE_LINES:
        g.backEnd->drawLines(vertices, count, state, g.threeD);
        break;
    case IMMEDIATE_LINES_ANTIALIASED:
        // The three-dimensional flag is not passed on for antialiased lines, triangles or quads;
        // these are drawn flat.
        g.backEnd->drawLinesAntialiased(vertices, count, state, state.lineWidth);
        break;
    case IMMEDIATE_TRIANGLES:
        g.backEnd->drawTriangles(vertices, count, state, texture.get());
        break;
    case IMMEDIATE_QUADS:
        g.backEnd->drawQuads(vertices, count, state, texture.get());
        break;
    // Vertices appended with no kind set, or with a type outside the enum, are discarded here.
    default:
        break;
    }
}

int ImmediateMode::getPendingCount() {
    // Counts vertices, not primitives: one filled rectangle adds 4.
    return g.pending;
}

} // namespace engine
