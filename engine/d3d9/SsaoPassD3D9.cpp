/*
 * Darkens the colour buffer in four full-screen draws, each feeding the next: geometry buffer to
 * m_depthCopy, both of these to m_ssaoBuffer, that to m_ssaoTemp, and that onto the colour buffer.
 * For each draw, render calls beginDraw to bind the target and programs, then sets textures and
 * constants by name, commits the constants and draws. The targets follow the geometry buffer's
 * size, while the rotation texture and the programs last as long as the pass.
 */
#include "SsaoPassD3D9.h"

#include "PostProcessPassD3D9.h"
#include "RenderContextD3D9.h"

#include "d3d/Device.h"
#include "d3d/Format.h"
#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"

#include "engine/Camera.h"
#include "engine/Color.h"
#include "engine/SsaoTables.h"

#include "core/src/Exception.h"
#include "core/src/Vec4.h"

#include <cstdint>

namespace engine {

namespace {

const char* const SSAO_FILE = "shaders/d3d9/ssao.hlsl";
// Passed to the shader unchanged at every target size.
const float PIXEL_RADIUS = 35.0f;
// Both blur draws take the same value, so across and down treat depth edges alike.
const float BLUR_THRESHOLD = 0.02f;

d3d::VertexShader* vertexProgram(const char* entry) {
    return new d3d::VertexShader(SSAO_FILE, entry, nullptr, true, nullptr);
}

d3d::PixelShader* pixelProgram(const char* entry) {
    return new d3d::PixelShader(SSAO_FILE, entry, nullptr, true, nullptr);
}

// Direct3D 9 requires render targets to be in the default pool, which must be emptied before a
// device reset; resize with a side of 0 frees these textures for that.
d3d::Texture2D* makeTarget(int width, int height, D3DFORMAT format) {
    return new d3d::Texture2D(width, height, 1, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
}

// Point filtering returns stored values without mixing depths of neighbouring surfaces, and
// clamping keeps reads beyond the border from wrapping to the opposite side.
d3d::SamplerState pointClamp(d3d::Texture2D* texture) {
    return d3d::SamplerState{texture, d3d::SamplerState::FILTER_POINT, d3d::SamplerState::ADDRESS_CLAMP, false};
}

} // namespace

SsaoPassD3D9::SsaoPassD3D9(RenderContextD3D9& context) : m_context(context) {
    resize(context.getWidth(), context.getHeight());
    m_depthVertex.reset(vertexProgram("downscale_depth_vs"));
    m_depthPixel.reset(pixelProgram("downscale_depth_ps"));
    m_ssaoVertex.reset(vertexProgram("ssao_vs"));
    m_ssaoPixel.reset(pixelProgram("ssao_ps"));
    m_ssaoHighPixel.reset(pixelProgram("ssao_high_ps"));
    m_blurVertex.reset(vertexProgram("blur_vs"));
    m_blurXPixel.reset(pixelProgram("blurX_ps"));
    m_blurYPixel.reset(pixelProgram("blurY_ps"));

    // A8R8G8B8 lies in memory as blue, green, red, alpha: the shader reads red = alpha =
    // cosine, green = negated sine, blue = sine (each scaled into 0..1).
    m_rotationTexture.reset(new d3d::Texture2D(4, 4, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED));
    const D3DLOCKED_RECT locked = m_rotationTexture->lockRect(0);
    for (int i = 0; i < SSAO_ROTATION_TEXELS; ++i) {
        const SsaoRotationTexel t = ssaoRotationTexel(i);
        // Texel i goes to row i / 4 and column i % 4: i = 6 is row 1, column 2, at byte Pitch + 8.
        // The 4 by 4 texture holds 16 texels, which SSAO_ROTATION_TEXELS must not exceed.
        uint8_t* texel = static_cast<uint8_t*>(locked.pBits) + (i / 4) * locked.Pitch + 4 * (i % 4);
        texel[0] = t.sine;
        texel[1] = t.negatedSine;
        texel[2] = t.cosine;
        texel[3] = t.cosine;
    }
    m_rotationTexture->unlockRect(0);
}

// Takes the programs out of the context while they still exist, since the members are deleted
// after this body. The high-quality and vertical blur programs share a vertex program that has
// already been passed, hence the nulls.
SsaoPassD3D9::~SsaoPassD3D9() {
    forgetPassShaders(m_context, m_depthVertex.get(), m_depthPixel.get());
    forgetPassShaders(m_context, m_ssaoVertex.get(), m_ssaoPixel.get());
    forgetPassShaders(m_context, nullptr, m_ssaoHighPixel.get());
    forgetPassShaders(m_context, m_blurVertex.get(), m_blurXPixel.get());
    forgetPassShaders(m_context, nullptr, m_blurYPixel.get());
}

void SsaoPassD3D9::resize(int width, int height) {
    // The old targets go first, so old and new ones never occupy video memory together. If a
    // format or texture then fails, the pass is left without a depth copy.
    m_depthCopy.reset();
    m_ssaoBuffer.reset();
    m_ssaoTemp.reset();
    if (width <= 0 || height <= 0) {
        return;
    }
    // The lists run from the smallest format up. Depth needs one channel, while occlusion needs
    // two, as it keeps the view depth beside the occlusion, so its list starts at G16R16F.
    static const D3DFORMAT DEPTH_FORMATS[] = {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_UNKNOWN};
    static const D3DFORMAT OCCLUSION_FORMATS[] = {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_UNKNOWN};
    const D3DFORMAT depthFormat = d3d::chooseRenderTargetFormat(DEPTH_FORMATS, D3DUSAGE_RENDERTARGET);
    const D3DFORMAT occlusionFormat = d3d::chooseRenderTargetFormat(OCCLUSION_FORMATS, D3DUSAGE_RENDERTARGET);
    m_ssaoBuffer.reset(makeTarget(width, height, occlusionFormat));
    m_ssaoTemp.reset(makeTarget(width, height, occlusionFormat));
    // Made last on purpose of order: a depth copy implies that both occlusion targets exist.
    // render tests only this one, and after a failed resize it therefore tries again.
    m_depthCopy.reset(makeTarget(width, height, depthFormat));
}

void SsaoPassD3D9::beginDraw(d3d::VertexShader& vertex, d3d::PixelShader& pixel, d3d::Texture2D& target, int x,
                             int y, int width, int height) {
    bindPassTarget(m_context, &target, x, y, width, height);
    m_context.setVertexShader(&vertex);
    m_context.setPixelShader(&pixel);
}

void SsaoPassD3D9::clearOcclusion() {
    if (!m_ssaoBuffer) {
        return;
    }
    // A clear covers the viewport and the scissor rectangle: both take the whole target.
    bindPassTarget(m_context, m_ssaoBuffer.get(), 0, 0, m_ssaoBuffer->getWidth(), m_ssaoBuffer->getHeight());
    d3d::Device& device = m_context.getDevice();
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device.setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device.clear(Color(255, 255, 255, 255), d3d::Device::CLEAR_TARGET);
}

void SsaoPassD3D9::render(d3d::Texture2D& geometryBuffer, d3d::Texture2D& colourBuffer, int x, int y, int width,
                          int height, int quality) {
    // The geometry buffer is sampled while the last draw writes the colour buffer, so they must
    // differ. This and the camera check come before the empty viewport test and throw even when
    // nothing would be drawn.
    checkNotSampled(geometryBuffer, &colourBuffer, "ambient occlusion");
    Camera* camera = m_context.camera;
    if (!camera) {
        throw core::Exception("Ambient occlusion needs the frame's camera");
    }
    if (width <= 0 || height <= 0) {
        return;
    }
    const int w = geometryBuffer.getWidth();
    const int h = geometryBuffer.getHeight();
    // The size compared is the whole geometry buffer's, not the viewport's, so changing only the
    // viewport does not remake the targets.
    if (!m_depthCopy || m_depthCopy->getWidth() != w || m_depthCopy->getHeight() != h) {
        resize(w, h);
    }
    const float invW = 1.0f / static_cast<float>(w);
    const float invH = 1.0f / static_cast<float>(h);
    const float invScreenSize[2] = {invW, invH};

    // The view-space size of a pixel at depth 1, from the corners of the near plane.
    const core::Mat4& inverseProjection = camera->getInverseProjectionMatrix();
    // Top-left and bottom-right corners of the near plane, brought into view space; the division
    // by w follows below.
    core::Vec4 p1 = core::Vec4(-1.0f, 1.0f, 0.0f, 1.0f) * inverseProjection;
    core::Vec4 p2 = core::Vec4(1.0f, -1.0f, 0.0f, 1.0f) * inverseProjection;
    p1 *= 1.0f / p1.w;
    p2 *= 1.0f / p2.w;
    // x / z and y / z are the same at all depths along a ray, so their span over the pixel count
    // is a pixel's size at depth 1. With a 90 degree view 1000 pixels wide, x / z runs from -1 to
    // 1 and a pixel measures 0.002, or 0.02 at depth 10.
    const float screenToView[2] = {(p2.x / p2.z - p1.x / p1.z) * invW, (p1.y / p1.z - p2.y / p2.z) * invH};

    // One and zero replace the target's contents. This holds for the first three draws, whose
    // targets still contain the previous frame.
    setFullScreenPassState(m_context, D3DBLEND_ONE, D3DBLEND_ZERO);

    // Source and target have the same size, so this draw copies without reducing the resolution.
    beginDraw(*m_depthVertex, *m_depthPixel, *m_depthCopy, x, y, width, height);
    m_context.setTexture("g_geometryBuffer", pointClamp(&geometryBuffer));
    m_context.setFloatConstant("g_invScreenSize", invScreenSize, 2);
    m_context.commitConstants();
    m_context.drawFullScreenQuad();

    beginDraw(*m_ssaoVertex, quality > 0 ? *m_ssaoHighPixel : *m_ssaoPixel, *m_ssaoBuffer, x, y, width, height);
    m_context.setTexture("g_geometryBuffer", pointClamp(&geometryBuffer));
    m_context.setTexture("g_depthBuffer", pointClamp(m_depthCopy.get()));
    // Wrapping repeats the 4 by 4 pattern over the screen, and point filtering keeps neighbouring
    // rotations from being averaged.
    m_context.setTexture("g_rotTex", d3d::SamplerState{m_rotationTexture.get(), d3d::SamplerState::FILTER_POINT,
                                                       d3d::SamplerState::ADDRESS_WRAP, false});
    m_context.setMatrixConstant("g_invProjectionMatrix", inverseProjection);
    const float invNear = 1.0f / camera->getNear();
    m_context.setFloatConstant("g_invNear", &invNear, 1);
    float samples[SSAO_SAMPLE_COUNT][2];
    ssaoOcclusionSamples(samples);
    m_context.setVec2ArrayConstant("g_samples", samples, SSAO_SAMPLE_COUNT);
    m_context.setFloatConstant("g_pixRadius", &PIXEL_RADIUS, 1);
    m_context.setFloatConstant("g_screenToView", screenToView, 2);
    m_context.setFloatConstant("g_invScreenSize", invScreenSize, 2);
    m_context.commitConstants();
    m_context.drawFullScreenQuad();

    // Two neighbours on each side, in texture coordinates, without the centre: at a width of 1000
    // they are -0.002, -0.001, 0.001 and 0.002.
    const float across[4][2] = {{-2.0f * invW, 0.0f}, {-invW, 0.0f}, {invW, 0.0f}, {2.0f * invW, 0.0f}};
    // Goes to a second target because a texture cannot be read and written in one draw. It also
    // leaves the raw occlusion intact for getSsaoBuffer.
    beginDraw(*m_blurVertex, *m_blurXPixel, *m_ssaoTemp, x, y, width, height);
    m_context.setTexture("g_ssaoBuffer", pointClamp(m_ssaoBuffer.get()));
    m_context.setFloatConstant("g_threshold", &BLUR_THRESHOLD, 1);
    m_context.setVec2ArrayConstant("g_offset", across, 4);
    m_context.setFloatConstant("g_invScreenSize", invScreenSize, 2);
    m_context.commitConstants();
    m_context.drawFullScreenQuad();

    // The second blur multiplies the image by the occlusion as it writes it.
    const float down[4][2] = {{0.0f, -2.0f * invH}, {0.0f, -invH}, {0.0f, invH}, {0.0f, 2.0f * invH}};
    beginDraw(*m_blurVertex, *m_blurYPixel, colourBuffer, x, y, width, height);
    m_context.setTexture("g_ssaoBuffer", pointClamp(m_ssaoTemp.get()));
    m_context.setFloatConstant("g_threshold", &BLUR_THRESHOLD, 1);
    m_context.setVec2ArrayConstant("g_offset", down, 4);
    m_context.setFloatConstant("g_invScreenSize", invScreenSize, 2);
    m_context.commitConstants();
    // Source times destination: a colour of 0.8 under an occlusion value of 0.5 becomes 0.4. It
    // has to come after the three overwriting draws, and render does not restore the blend state
    // afterwards.
    setFullScreenPassState(m_context, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
    m_context.drawFullScreenQuad();
}

} // namespace engine
