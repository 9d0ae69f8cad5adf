/*
 * Runs full-screen image passes: a quad is drawn over a target while a pixel program reads a
 * source texture. The free functions hold what such passes share, namely binding a target, setting
 * fixed states, dropping shaders from the context and refusing to read the texture being written.
 * The base pass makes one draw from source to target, and the blur makes two through a temporary
 * texture. States set here are not restored, so whatever draws next must set its own.
 */
#include "PostProcessPassD3D9.h"

#include "RenderContextD3D9.h"

#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"

#include "core/src/Exception.h"
#include "core/src/Mat4.h"

namespace engine {

namespace {

const char* const POST_FILE = "shaders/d3d9/post.hlsl";

} // namespace

// A null target means the context's frame target. The viewport comes last because binding a render
// target in Direct3D 9 resets it to the whole surface, which would discard the rectangle.
void bindPassTarget(RenderContextD3D9& context, d3d::Texture2D* target, int x, int y, int width, int height) {
    if (target) {
        context.getDevice().setTextureRenderTarget(0, target, 0);
    } else {
        context.bindFrameTarget();
    }
    context.setViewport(x, y, width, height);
}

// Sets every state that could mask or alter the quad, whatever the previous pass left. Blending is
// source times its factor plus destination times its factor: ONE and ZERO simply replace the
// target, so blending is turned off for that pair, while ONE and ONE turn it on and add.
void setFullScreenPassState(RenderContextD3D9& context, D3DBLEND source, D3DBLEND destination) {
    d3d::Device& device = context.getDevice();
    device.setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device.setRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device.setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device.setRenderState(D3DRS_STENCILENABLE, FALSE);
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device.setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.setRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    device.setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // A wireframe quad would leave most of the image untouched.
    device.setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    const bool blending = source != D3DBLEND_ONE || destination != D3DBLEND_ZERO;
    device.setRenderState(D3DRS_ALPHABLENDENABLE, blending ? TRUE : FALSE);
    if (blending) {
        device.setRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device.setRenderState(D3DRS_SRCBLEND, source);
        device.setRenderState(D3DRS_DESTBLEND, destination);
    }
}

// Must be called while the shaders still exist. It clears a slot just when it holds the given
// shader, so a shader bound by another pass stays bound.
void forgetPassShaders(RenderContextD3D9& context, const d3d::VertexShader* vertex, const d3d::PixelShader* pixel) {
    if (context.getVertexShader() == vertex) {
        context.setVertexShader(nullptr);
    }
    if (context.getPixelShader() == pixel) {
        context.setPixelShader(nullptr);
    }
}

// Direct3D 9 leaves the result undefined when a texture is sampled while being the render target.
// A null target, the frame, passes this test.
void checkNotSampled(const d3d::Texture2D& sampled, const d3d::Texture2D* target, const char* pass) {
    if (&sampled == target) {
        throw core::Exception("The %s pass cannot read the texture it draws into", pass);
    }
}

PostProcessPassD3D9::PostProcessPassD3D9(RenderContextD3D9& context, const char* vertexEntry, const char* pixelEntry)
    : m_context(context), m_vertexShader(new d3d::VertexShader(POST_FILE, vertexEntry, nullptr, true, nullptr)),
      m_pixelShader(new d3d::PixelShader(POST_FILE, pixelEntry, nullptr, true, nullptr)) {}

// The body runs before the members are destroyed, so the context lets go of the shaders before
// they are deleted.
PostProcessPassD3D9::~PostProcessPassD3D9() { forgetPassShaders(m_context, m_vertexShader.get(), m_pixelShader.get()); }

// The texture check precedes the size check, so using one texture as source and target throws even
// for an empty rectangle. An empty rectangle otherwise returns before any state or target is
// touched.
void PostProcessPassD3D9::render(d3d::Texture2D& source, d3d::Texture2D* target, int x, int y, int width,
                                 int height) {
    checkNotSampled(source, target, "post-processing");
    if (width <= 0 || height <= 0) {
        return;
    }
    bindPassTarget(m_context, target, x, y, width, height);
    setFullScreenPassState(m_context, D3DBLEND_ONE, D3DBLEND_ZERO);
    m_context.setVertexShader(m_vertexShader.get());
    m_context.setPixelShader(m_pixelShader.get());
    m_context.setTexture("g_tex", d3d::SamplerState{&source, d3d::SamplerState::FILTER_POINT,
                                                    d3d::SamplerState::ADDRESS_CLAMP, false});
    // The size of one source texel in texture coordinates; a 1280 wide source gives 1/1280 =
    // 0.00078125. It follows the source, not the target rectangle.
    const float invTexRes[2] = {1.0f / static_cast<float>(source.getWidth()),
                                1.0f / static_cast<float>(source.getHeight())};
    m_context.setFloatConstant("g_invTexRes", invTexRes, 2);
    m_context.commitConstants();
    m_context.drawFullScreenQuad();
}

// Blurs in place: across into the temporary, then down back into the texture, whose previous image
// is replaced. Splitting the directions costs 2 * TAPS reads a pixel instead of TAPS * TAPS. The
// temporary's old content is lost, and both sizes must match because one set of texel offsets
// serves both steps.
void BlurPassD3D9::blur(d3d::Texture2D& texture, d3d::Texture2D& temporary) {
    checkNotSampled(texture, &temporary, "blur");
    const int width = texture.getWidth();
    const int height = texture.getHeight();
    if (temporary.getWidth() != width || temporary.getHeight() != height) {
        throw core::Exception("The blur needs a temporary texture of %dx%d, not %dx%d", width, height,
                              temporary.getWidth(), temporary.getHeight());
    }
    setFullScreenPassState(m_context, D3DBLEND_ONE, D3DBLEND_ZERO);
    m_context.setVertexShader(m_vertexShader.get());
    m_context.setPixelShader(m_pixelShader.get());
    const float invTexRes[2] = {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)};
    // One tap a register: the offset in texture coordinates and the weight.
    float across[TAPS][4] = {};
    float down[TAPS][4] = {};
    // Offsets run from -(TAPS / 2) texels upwards, so an odd TAPS is centred on the pixel; at
    // width 512, k = -1 gives -0.001953125. All taps weigh the same, so brightness is kept only
    // while TAPS * TAP_WEIGHT is 1. Components not set here stay 0, which keeps each step on one
    // axis.
    for (int i = 0; i < TAPS; ++i) {
        const float k = static_cast<float>(i - TAPS / 2);
        across[i][0] = k / static_cast<float>(width);
        down[i][1] = k / static_cast<float>(height);
        across[i][2] = TAP_WEIGHT;
        down[i][2] = TAP_WEIGHT;
    }
    struct Step {
        d3d::Texture2D* from;
        d3d::Texture2D* to;
        const float* samples;
    };
    // The order matters: the second step reads what the first wrote, and the result ends in the
    // caller's texture.
    const Step steps[2] = {{&texture, &temporary, &across[0][0]}, {&temporary, &texture, &down[0][0]}};
    for (const Step& step : steps) {
        // Binding the target sets the viewport to the whole of it.
        m_context.getDevice().setTextureRenderTarget(0, step.to, 0);
        // Rebinding for each step also takes the new target out of the sampler before the draw,
        // since the second step draws into the texture the first one read.
        m_context.setTexture("g_tex", d3d::SamplerState{step.from, d3d::SamplerState::FILTER_LINEAR,
                                                        d3d::SamplerState::ADDRESS_CLAMP, false});
        m_context.setFloatConstant("g_samples", step.samples, 4 * TAPS);
        m_context.setFloatConstant("g_invTexRes", invTexRes, 2);
        m_context.commitConstants();
        m_context.drawFullScreenQuad();
    }
}

// This pass and the FXAA pass supply just their entry names and draw through the base render.
TonemapPassD3D9::TonemapPassD3D9(RenderContextD3D9& context)
    : PostProcessPassD3D9(context, "tonemap_vs", "tonemap_ps") {}

FxaaPassD3D9::FxaaPassD3D9(RenderContextD3D9& context) : PostProcessPassD3D9(context, "fxaa_vs", "fxaa_ps") {}

BlurPassD3D9::BlurPassD3D9(RenderContextD3D9& context) : PostProcessPassD3D9(context, "blur_vs", "blur_ps") {}

} // namespace engine
