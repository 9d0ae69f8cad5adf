/*
 * Draws one full-screen quad that reads view depth from the geometry buffer and alpha-blends the
 * fog colour over what the target already holds. The colour and range stay in the object between
 * frames, so setFog is needed only when they change, and before the first render that should show
 * fog.
 */
#include "FogPassD3D9.h"

#include "PostProcessPassD3D9.h"
#include "RenderContextD3D9.h"

#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"

#include "engine/FogParams.h"

namespace engine {

namespace {

const char* const FOG_FILE = "shaders/d3d9/fog.hlsl";

} // namespace

FogPassD3D9::FogPassD3D9(RenderContextD3D9& context)
    : m_context(context), m_colour(0.0f, 0.0f, 0.0f), m_start(0.0f), m_end(0.0f),
      m_vertexShader(new d3d::VertexShader(FOG_FILE, "fog_vs", nullptr, true, nullptr)),
      m_pixelShader(new d3d::PixelShader(FOG_FILE, "fog_ps", nullptr, true, nullptr)) {}

// The body runs before the members are destroyed, so both shaders still exist while the context is
// told to forget them.
FogPassD3D9::~FogPassD3D9() { forgetPassShaders(m_context, m_vertexShader.get(), m_pixelShader.get()); }

void FogPassD3D9::setFog(const core::Vec3& colour, float start, float end) {
    m_colour = colour;
    m_start = start;
    m_end = end;
}

void FogPassD3D9::render(d3d::Texture2D& geometryBuffer, d3d::Texture2D& target, int x, int y, int width,
                         int height) {
    // Checked ahead of the size test, so passing one texture for both throws even with an empty
    // viewport.
    checkNotSampled(geometryBuffer, &target, "fog");
    if (width <= 0 || height <= 0) {
        return;
    }
    bindPassTarget(m_context, &target, x, y, width, height);
    // The result is fog * alpha + target * (1 - alpha): an alpha of 0.25 keeps three quarters of
    // the scene colour.
    setFullScreenPassState(m_context, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    m_context.setVertexShader(m_vertexShader.get());
    m_context.setPixelShader(m_pixelShader.get());
    m_context.setTexture("g_geometryBuffer", d3d::SamplerState{&geometryBuffer, d3d::SamplerState::FILTER_POINT,
                                                               d3d::SamplerState::ADDRESS_CLAMP, false});
    // Texel size comes from the whole buffer, not the viewport: a width of 1280 gives 0.00078125.
    const float invScreenSize[2] = {1.0f / static_cast<float>(geometryBuffer.getWidth()),
                                    1.0f / static_cast<float>(geometryBuffer.getHeight())};
    m_context.setFloatConstant("g_invScreenSize", invScreenSize, 2);
    m_context.setVec3Constant("g_fogColor", m_colour);
    float params[2];
    linearFogParams(m_start, m_end, params);
    m_context.setFloatConstant("g_fogParams", params, 2);
    m_context.commitConstants();
    m_context.drawFullScreenQuad();
}

} // namespace engine
