/*
 * Turns batches of points, lines, triangles and quads into Direct3D 9 draws. The constructor
 * builds the programs and layouts once; onBeginDraw then takes over the viewport size, from which
 * the later draws build their pixel projection. A draw binds its layout and programs, sets the
 * states it depends on, commits its constants, and then locks, fills and draws the vertex ring
 * piece by piece. Scissor and blend settings are shared by the draws between onBeginDraw and
 * onEndDraw, while depth, culling and alpha test are set again by each draw.
 */
#include "ImmediateModeD3D9.h"

#include "ImmediateBatchD3D9.h"
#include "RenderContextD3D9.h"
#include "RenderableTextureD3D9.h"

#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"
#include "d3d/VertexDeclaration.h"

#include "engine/Renderer.h"

#include <cstring>

namespace engine {

namespace {

// The size is written down in two headers; if they drifted apart, a full piece could ask
// lockVertices for more than the ring holds.
static_assert(IMMEDIATE_RING_BYTES == RenderContextD3D9::DYNAMIC_VERTEX_BYTES,
              "batch pieces are cut to the context's vertex ring");

// The position stands to the right of the matrix in mul, so the program sees the transpose of the
// row-vector matrix that the C++ side builds.
const char* const TRANSFORM_PROGRAM =
    "float4x4 g_transform; void main(float4 pos : POSITION, float4 color : COLOR, float2 texcoord : TEXCOORD, "
    "out float4 oPos : POSITION, out float4 oColor : COLOR, out float2 oTexcoord : TEXCOORD ) "
    "{ oPos = mul(g_transform, pos); oColor = color; oTexcoord = texcoord; }";
// The texture coordinate is unused, but keeps the inputs equal to the textured program's, so that
// one vertex program serves both.
const char* const COLOUR_PROGRAM =
    "void main(float4 color : COLOR, float2 texcoord : TEXCOORD, out float4 oColor : COLOR) { oColor = color; }";
// The vertex colour tints the texel; opaque white leaves it unchanged.
const char* const TEXTURE_PROGRAM =
    "sampler2D g_tex; void main(float4 color : COLOR, float2 texcoord : TEXCOORD, out float4 oColor : COLOR) "
    "{ oColor = tex2D(g_tex, texcoord) * color; }";
const char* const SHAPE_FILE = "shaders/d3d9/immediate_mode.hlsl";

// A front-end vertex as the vertex layout reads it: the colour packed for Direct3D.
struct PackedVertex {
    // The order must follow the vertex elements listed in the constructor: position at byte 0,
    // texture coordinate at 12, colour at 20.
    float x, y, z;
    float u, v;
    uint32_t colour;
};
static_assert(sizeof(PackedVertex) == sizeof(ImmediateMode::Vertex), "vertices keep their 24 bytes");

// The Direct3D primitive of each batch shape (quads go through the quad indices).
const int PRIMITIVE_OF_SHAPE[4] = {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_TRIANGLELIST,
                                   RenderContextD3D9::PRIMITIVE_QUADS};

// Builds a layout of stream 0 from element types and usages.
d3d::VertexDeclaration* makeLayout(const int (*elements)[2], int count) {
    // The caller owns the result. If adding an element or creating the layout throws, it is
    // deleted here, because the caller has no pointer to it yet.
    d3d::VertexDeclaration* layout = new d3d::VertexDeclaration;
    try {
        for (int i = 0; i < count; ++i) {
            layout->addElement(0, elements[i][0], elements[i][1]);
        }
        layout->create();
    } catch (...) {
        delete layout;
        throw;
    }
    return layout;
}

} // namespace

// The context's size serves until onBeginDraw finds an active renderer. Every pointer starts null
// so that release can run after a failure at any step.
ImmediateModeD3D9::ImmediateModeD3D9(RenderContextD3D9& context)
    : m_context(context), m_width(context.getWidth()), m_height(context.getHeight()), m_vertexLayout(nullptr),
      m_transformShader(nullptr), m_colourShader(nullptr), m_textureShader(nullptr), m_lineLayout(nullptr),
      m_lineVertexShader(nullptr), m_linePixelShader(nullptr), m_roundedRectVertexShader(nullptr),
      m_roundedRectPixelShader(nullptr), m_blendMode(BLEND_MODE_TRANSLUCENT) {
    typedef d3d::VertexDeclaration L;
    const int vertex[3][2] = {{L::TYPE_FLOAT3, L::USAGE_POSITION}, {L::TYPE_FLOAT2, L::USAGE_TEXCOORD},
                              {L::TYPE_COLOR, L::USAGE_COLOR}};
    // Follows the members of LineVertexD3D9: corner, from, to and colour, at bytes 0, 8, 16 and
    // 24.
    const int line[4][2] = {{L::TYPE_FLOAT2, L::USAGE_POSITION}, {L::TYPE_FLOAT2, L::USAGE_TEXCOORD},
                            {L::TYPE_FLOAT2, L::USAGE_TEXCOORD}, {L::TYPE_COLOR, L::USAGE_COLOR}};
    try {
        m_vertexLayout = makeLayout(vertex, 3);
        // The fourth argument is false for program text held in this file and true for the path of
        // a shader file.
        m_transformShader = new d3d::VertexShader(TRANSFORM_PROGRAM, "main", nullptr, false, nullptr);
        m_colourShader = new d3d::PixelShader(COLOUR_PROGRAM, "main", nullptr, false, nullptr);
        m_textureShader = new d3d::PixelShader(TEXTURE_PROGRAM, "main", nullptr, false, nullptr);
        m_lineLayout = makeLayout(line, 4);
        m_lineVertexShader = new d3d::VertexShader(SHAPE_FILE, "line_vs", nullptr, true, nullptr);
        m_linePixelShader = new d3d::PixelShader(SHAPE_FILE, "line_ps", nullptr, true, nullptr);
        m_roundedRectVertexShader = new d3d::VertexShader(SHAPE_FILE, "rounded_rect_vs", nullptr, true, nullptr);
        m_roundedRectPixelShader = new d3d::PixelShader(SHAPE_FILE, "rounded_rect_ps", nullptr, true, nullptr);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was made so
        // far is freed here.
        release();
        throw;
    }
    // Registering comes last, so that a constructor that failed halfway leaves no unfinished back
    // end registered.
    init(this);
}

ImmediateModeD3D9::~ImmediateModeD3D9() { release(); }

// Deleting null does nothing, so this also works on a partly built object, and the nulled pointers
// let it run twice.
void ImmediateModeD3D9::release() {
    delete m_roundedRectPixelShader;
    m_roundedRectPixelShader = nullptr;
    delete m_roundedRectVertexShader;
    m_roundedRectVertexShader = nullptr;
    delete m_linePixelShader;
    m_linePixelShader = nullptr;
    delete m_lineVertexShader;
    m_lineVertexShader = nullptr;
    delete m_lineLayout;
    m_lineLayout = nullptr;
    delete m_textureShader;
    m_textureShader = nullptr;
    delete m_colourShader;
    m_colourShader = nullptr;
    delete m_transformShader;
    m_transformShader = nullptr;
    delete m_vertexLayout;
    m_vertexLayout = nullptr;
    // The context's caches must not take a later object at a freed address for bound.
    m_context.forgetBindings();
}

// Without an active renderer the size and the device's viewport stay as they were, and only the
// states below are set.
void ImmediateModeD3D9::onBeginDraw() {
    const Renderer* renderer = Renderer::getActive();
    if (renderer) {
        const Viewport& viewport = renderer->getViewport();
        m_width = viewport.width;
        m_height = viewport.height;
        m_context.setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    }
    d3d::Device& device = m_context.getDevice();
    device.setRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device.setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Clip and blend mode are the front end's top state's, not what an earlier frame left.
    const State& state = getState();
    setScissorRect(state.clip[0], state.clip[1], state.clip[2], state.clip[3]);
    applyBlendMode(state.blendMode);
}

// Blending, the viewport and the states of the last draw stay set; a pass that follows has to set
// what it needs.
void ImmediateModeD3D9::onEndDraw() { m_context.getDevice().setRenderState(D3DRS_SCISSORTESTENABLE, FALSE); }

void ImmediateModeD3D9::setScissorRect(int x0, int y0, int x1, int y1) {
    // An inverted rectangle is refused by the device; as an empty one it clips everything.
    m_context.getDevice().setScissorRect(x0, y0, x1 > x0 ? x1 : x0, y1 > y0 ? y1 : y0);
}

// The factors weigh the drawn colour and the colour already in the target. Opaque replaces the
// target, additive sums both without regard to alpha, modulative multiplies them, and translucent
// mixes them by the drawn alpha.
void ImmediateModeD3D9::applyBlendMode(int blendMode) {
    DWORD source = D3DBLEND_SRCALPHA;
    DWORD destination = D3DBLEND_INVSRCALPHA;
    switch (blendMode) {
    case BLEND_MODE_OPAQUE:
        source = D3DBLEND_ONE;
        destination = D3DBLEND_ZERO;
        break;
    case BLEND_MODE_ADDITIVE:
        source = D3DBLEND_ONE;
        destination = D3DBLEND_ONE;
        break;
    case BLEND_MODE_MODULATIVE:
        source = D3DBLEND_DESTCOLOR;
        destination = D3DBLEND_ZERO;
        break;
    default:
        // An unknown mode is recorded as translucent, so that getBlendMode reports the factors
        // that are really set.
        blendMode = BLEND_MODE_TRANSLUCENT;
        break;
    }
    d3d::Device& device = m_context.getDevice();
    device.setRenderState(D3DRS_SRCBLEND, source);
    device.setRenderState(D3DRS_DESTBLEND, destination);
    m_blendMode = blendMode;
}

void ImmediateModeD3D9::getViewportSize(int* width, int* height) {
    *width = m_width;
    *height = m_height;
}

// The count is in vertices, here and in the three methods below; drawBatch turns it into
// primitives.
void ImmediateModeD3D9::drawPoints(const Vertex* vertices, int count, const State& state, bool threeD) {
    drawBatch(BATCH_POINTS, vertices, count, state, threeD, nullptr);
}

void ImmediateModeD3D9::drawLines(const Vertex* vertices, int count, const State& state, bool threeD) {
    drawBatch(BATCH_LINES, vertices, count, state, threeD, nullptr);
}

// Triangles and quads have no three-dimensional form here: they go through the pixel projection
// without a depth test.
void ImmediateModeD3D9::drawTriangles(const Vertex* vertices, int count, const State& state,
                                      RenderableTexture* texture) {
    drawBatch(BATCH_TRIANGLES, vertices, count, state, false, texture);
}

void ImmediateModeD3D9::drawQuads(const Vertex* vertices, int count, const State& state, RenderableTexture* texture) {
    drawBatch(BATCH_QUADS, vertices, count, state, false, texture);
}

// Sets everything that the batch depends on once, then draws it in as many pieces as the ring
// requires. Depth states are written for both kinds of batch, so two- and three-dimensional ones
// may follow each other in either order.
void ImmediateModeD3D9::drawBatch(int shape, const Vertex* vertices, int count, const State& state, bool threeD,
                                  RenderableTexture* texture) {
    // A texture of another back end, or one without a 2-D image, is drawn as no texture.
    const RenderableTextureD3D9* own = dynamic_cast<RenderableTextureD3D9*>(texture);
    d3d::Texture2D* image = own ? own->getTexture2D() : nullptr;
    m_context.setVertexDeclaration(m_vertexLayout);
    m_context.setVertexShader(m_transformShader);
    m_context.setPixelShader(image ? m_textureShader : m_colourShader);

    d3d::Device& device = m_context.getDevice();
    device.setRenderState(D3DRS_ZENABLE, threeD ? D3DZB_TRUE : D3DZB_FALSE);
    // Less-or-equal lets a shape at the same depth as an earlier one draw over it.
    device.setRenderState(D3DRS_ZFUNC, threeD ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    device.setRenderState(D3DRS_ZWRITEENABLE, threeD ? TRUE : FALSE);
    // Two-dimensional shapes have no back: a polygon wound either way, or a mirroring
    // transform, is drawn as given.
    device.setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.setRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // Vectors are rows, so the batch's transform applies first, in pixels, and the projection
    // after it. A three-dimensional batch gets no projection here; its transform must lead to clip
    // space by itself.
    core::Mat4 transform = state.transform;
    if (!threeD) {
        transform *= pixelProjectionD3D9(m_width, m_height, shape == BATCH_TRIANGLES || shape == BATCH_QUADS);
    }
    m_context.setMatrixConstant("g_transform", transform);
    // Only the textured program declares g_tex, so the sampler is set just when that program is
    // bound.
    if (image) {
        m_context.setTexture("g_tex", d3d::SamplerState{image, d3d::SamplerState::FILTER_LINEAR_MIP_LINEAR,
                                                        d3d::SamplerState::ADDRESS_WRAP, false});
    }
    // One commit serves all pieces, since only the vertices change between them.
    m_context.commitConstants();

    // The shape's value is one less than its vertex count: BATCH_TRIANGLES is 2 and takes 3.
    const int perPrimitive = shape + 1;
    const int largest = primitivesPerPiece(shape);
    // The division drops an incomplete last primitive: 11 vertices give 3 triangles and the last 2
    // vertices are ignored. A count too small for one primitive draws nothing.
    int remaining = count / perPrimitive;
    while (remaining > 0) {
        // A batch of 20000 quads goes out as 10922 and then 9078.
        const int n = remaining < largest ? remaining : largest;
        const int vertexCount = n * perPrimitive;
        const int bytes = vertexCount * static_cast<int>(sizeof(PackedVertex));
        // Each lock is filled and drawn before the next one, so a piece must not exceed the bytes
        // asked for here.
        PackedVertex* out = static_cast<PackedVertex*>(m_context.lockVertices(bytes));
        for (int i = 0; i < vertexCount; ++i) {
            const Vertex& v = vertices[i];
            // Copied member by member rather than as a block, because the colour has to be
            // repacked into Direct3D's channel order.
            out[i] = PackedVertex{v.x, v.y, v.z, v.u, v.v, packedColourD3D9(v.colour)};
        }
        // The draw takes the number of primitives, not of vertices.
        m_context.drawVertices(PRIMITIVE_OF_SHAPE[shape], n);
        vertices += vertexCount;
        remaining -= n;
    }
}

// The depth function is left alone, as it has no effect with the depth test off. Blending stays as
// applyBlendMode set it.
void ImmediateModeD3D9::flatStates() {
    d3d::Device& device = m_context.getDevice();
    device.setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device.setRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device.setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void ImmediateModeD3D9::drawLinesAntialiased(const Vertex* vertices, int count, const State& state,
                                             float lineWidth) {
    m_context.setVertexDeclaration(m_lineLayout);
    m_context.setVertexShader(m_lineVertexShader);
    m_context.setPixelShader(m_linePixelShader);
    flatStates();
    // No half-pixel shift, as for plain lines: integer coordinates stay on pixel centres.
    m_context.setMatrixConstant("g_transform", state.transform * pixelProjectionD3D9(m_width, m_height, false));
    m_context.setFloatConstant("g_lineWidth", &lineWidth, 1);
    m_context.commitConstants();

    // An odd last vertex has no partner and is left out.
    int remaining = count / 2;
    while (remaining > 0) {
        const int n = remaining < IMMEDIATE_MAX_LINES ? remaining : IMMEDIATE_MAX_LINES;
        // A line takes 4 * 28 = 112 bytes, so at most 9362 lines go into one piece, which is also
        // below the quad limit.
        LineVertexD3D9* out = static_cast<LineVertexD3D9*>(m_context.lockVertices(n * 4 * LINE_VERTEX_BYTES));
        for (int i = 0; i < n; ++i) {
            lineQuadD3D9(vertices[2 * i], vertices[2 * i + 1], lineWidth, out + 4 * i);
        }
        m_context.drawVertices(RenderContextD3D9::PRIMITIVE_QUADS, n);
        vertices += 2 * n;
        remaining -= n;
    }
}

void ImmediateModeD3D9::drawRoundedRectAntialiased(const float* position, const float* size, float radius,
                                                   const Color* colour) {
    m_context.setVertexDeclaration(m_vertexLayout);
    m_context.setVertexShader(m_roundedRectVertexShader);
    m_context.setPixelShader(m_roundedRectPixelShader);
    flatStates();
    const float x = position[0];
    const float y = position[1];
    // The rectangle without its rounded border: its top left, then its size. Position (10, 20),
    // size (100, 50) and radius 8 give (18, 28) and (84, 34). The radius must not exceed half the
    // shorter side, or the inner size turns negative.
    const float inner[4] = {x + radius, y + radius, size[0] - 2.0f * radius, size[1] - 2.0f * radius};
    // Scales the byte channels from 0 to 255 down to 0 to 1.
    const float rgba[4] = {colour->r / 255.0f, colour->g / 255.0f, colour->b / 255.0f, colour->a / 255.0f};
    m_context.setMatrixConstant("g_transform", pixelProjectionD3D9(m_width, m_height, false));
    m_context.setFloatConstant("g_rectPos", inner, 2);
    m_context.setFloatConstant("g_rectSize", inner + 2, 2);
    m_context.setFloatConstant("g_rectRadius", &radius, 1);
    m_context.setFloatConstant("g_color", rgba, 4);
    m_context.commitConstants();

    // The rectangle grown by a pixel all round, so that its antialiased rim is inside.
    const float left = x - 1.0f;
    // With the numbers above, the quad runs from (9, 19) to (111, 71).
    const float top = y - 1.0f;
    const float right = x + size[0] + 1.0f;
    const float bottom = y + size[1] + 1.0f;
    // Only the positions matter in these vertices; the colour travels in g_color. The corners go
    // round the rectangle in order, as a fan needs.
    const PackedVertex corners[4] = {{left, top, 0.0f, 0.0f, 0.0f, 0u},
                                     {right, top, 0.0f, 0.0f, 0.0f, 0u},
                                     {right, bottom, 0.0f, 0.0f, 0.0f, 0u},
                                     {left, bottom, 0.0f, 0.0f, 0.0f, 0u}};
    memcpy(m_context.lockVertices(sizeof corners), corners, sizeof corners);
    // The fan gives two triangles that share the first corner: 0, 1, 2 and 0, 2, 3.
    m_context.drawVertices(D3DPT_TRIANGLEFAN, 2);
}

} // namespace engine
