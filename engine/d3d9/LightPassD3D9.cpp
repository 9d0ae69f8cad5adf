/*
 * Adds the light of ambient, directional, spot and point lights to the current target by drawing
 * full-screen quads that read the geometry buffer. Spot and point lights first draw their volume
 * into the stencil buffer, so that only pixels inside it are lit; a directional light with a
 * shadow map uses the stencil to stay within one cascade. The passes share that buffer and count
 * on finding it at zero, which is why they reset what they flagged. The context's camera must be
 * set before a light is rendered, and work happens in its view space.
 */
#include "LightPassD3D9.h"

#include "DeferredRendererD3D9.h"
#include "RenderContextD3D9.h"
#include "RendererResourcesD3D9.h"

#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"

#include "engine/Camera.h"
#include "engine/LightEntity.h"
#include "engine/LightScissor.h"
#include "engine/Node.h"
#include "engine/SsaoTables.h"

#include "core/src/Mat4.h"
#include "core/src/String.h"

#include <cmath>
#include <memory>

namespace engine {

namespace {

const char* const LIGHTS_FILE = "shaders/d3d9/lights.hlsl";

// The caller owns the program that this and lightPixelShader return.
d3d::VertexShader* lightVertexShader(const char* entry) {
    return new d3d::VertexShader(LIGHTS_FILE, entry, nullptr, true, nullptr);
}

d3d::PixelShader* lightPixelShader(const char* entry) {
    return new d3d::PixelShader(LIGHTS_FILE, entry, nullptr, true, nullptr);
}

// Unbinds a program the context still holds before it goes.
template <typename Shader> void dropShader(RenderContextD3D9& context, Shader*& shader) {
    // The template serves both program types, so both slots are compared by address. A null shader
    // is accepted, as after a constructor that failed halfway.
    if (context.getVertexShader() == static_cast<void*>(shader)) {
        context.setVertexShader(nullptr);
    }
    if (context.getPixelShader() == static_cast<void*>(shader)) {
        context.setPixelShader(nullptr);
    }
    delete shader;
    shader = nullptr;
}

// Point filtering reads one texel as stored, without mixing neighbouring surfaces, and clamping
// keeps lookups beyond the edge on the border texel.
const d3d::SamplerState pointClamp(d3d::BaseTexture* texture) {
    return d3d::SamplerState{texture, d3d::SamplerState::FILTER_POINT, d3d::SamplerState::ADDRESS_CLAMP, false};
}

void setFloat(RenderContextD3D9& context, const char* name, float value) { context.setFloatConstant(name, &value, 1); }

// Sets the constants of every screen-space light program: the geometry buffer's size
// and the camera's near distance and inverse projection for unprojecting pixels, and
// the light's colour.
void setScreenConstants(RenderContextD3D9& context, LightEntity& light, d3d::Texture2D& geometryBuffer) {
    // The camera is dereferenced unchecked, so it must be set. Nothing is committed here: callers
    // may add constants of their own first.
    Camera& camera = *context.camera;
    context.setTexture("g_geometryBuffer", pointClamp(&geometryBuffer));
    const float invSize[2] = {1.0f / static_cast<float>(geometryBuffer.getWidth()),
                              1.0f / static_cast<float>(geometryBuffer.getHeight())};
    context.setFloatConstant("g_invScreenSize", invSize, 2);
    setFloat(context, "g_invNear", 1.0f / camera.getNear());
    setMatrixConstant(context, "g_invProjectionMatrix", camera.getInverseProjectionMatrix());
    context.setVec3Constant("g_lightColor", light.getColor());
}

// Turns the one-sided stencil test on: a comparison with a reference, an operation where
// it and the depth test pass, nothing changed where either fails.
void setStencilTest(d3d::Device& device, D3DCMPFUNC function, DWORD reference, D3DSTENCILOP pass) {
    // Leaves the two-sided mode alone and relies on drawVolumeStencil having turned it off again.
    device.setRenderState(D3DRS_STENCILENABLE, TRUE);
    device.setRenderState(D3DRS_STENCILFUNC, function);
    device.setRenderState(D3DRS_STENCILREF, reference);
    device.setRenderState(D3DRS_STENCILPASS, pass);
    device.setRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device.setRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
}

// A light without an owner node counts as standing at the world's origin.
core::Vec3 worldPositionOf(const LightEntity& light) {
    Node* owner = light.getOwner();
    return owner ? owner->getLocalToWorldMatrix().translation : core::Vec3();
}

// A light shines along its node's local z axis, the third row of the basis; without a node, along
// the world's z.
core::Vec3 worldAxisOf(const LightEntity& light) {
    Node* owner = light.getOwner();
    return owner ? owner->getLocalToWorldMatrix().basis.row[2] : core::Vec3(0.0f, 0.0f, 1.0f);
}

} // namespace

// Maps clip space from -1 to 1 onto texture coordinates from 0 to 1, for row vectors. The y axis
// is negated because texture rows run downward, and half a texel is added to reach texel centres
// in Direct3D 9: at width 1024, x = -1 gives 0.5 / 1024.
core::Mat4 shadowTextureBias(int width, int height) {
    core::Mat4 bias;
    bias.row[0].x = 0.5f;
    bias.row[1].y = -0.5f;
    bias.row[3].x = 0.5f / static_cast<float>(width) + 0.5f;
    bias.row[3].y = 0.5f / static_cast<float>(height) + 0.5f;
    return bias;
}

void setAdditiveLightStates(RenderContextD3D9& context, bool depthTest) {
    applyPassStates(context.getDevice(), PassStates{depthTest, false, true, false, 0xF, D3DCULL_NONE});
}

AmbientLightPassD3D9::AmbientLightPassD3D9(RenderContextD3D9& context)
    : m_context(context), m_vertex(nullptr), m_pixel(nullptr) {
    // The destructor does not run if compiling the pixel program throws, so the vertex program is
    // held by a smart pointer until both exist.
    std::unique_ptr<d3d::VertexShader> vertex(lightVertexShader("ambientlight_vs"));
    m_pixel = lightPixelShader("ambientlight_ps");
    m_vertex = vertex.release();
}

AmbientLightPassD3D9::~AmbientLightPassD3D9() {
    dropShader(m_context, m_pixel);
    dropShader(m_context, m_vertex);
}

// The light contributes only its colour, and the quad is drawn without a depth or stencil test, so
// no pixel is left out.
void AmbientLightPassD3D9::render(LightEntity& light, d3d::Texture2D& geometryBuffer) {
    m_context.setVertexShader(m_vertex);
    m_context.setPixelShader(m_pixel);
    setScreenConstants(m_context, light, geometryBuffer);
    m_context.commitConstants();
    setAdditiveLightStates(m_context, false);
    m_context.drawFullScreenQuad();
}

LightPassD3D9::LightPassD3D9(RenderContextD3D9& context, const char* kind)
    : m_context(context), m_lightVertex(nullptr), m_lightPixel(nullptr), m_shadowPixel(nullptr),
      m_stencilVertex(nullptr), m_stencilPixel(nullptr) {
    const core::String name(kind);
    try {
        // The kind is the prefix of the entry points in the shader file: kind + "_vs", "_ps" and
        // "_shadow_ps". The stencil pair is the same for each kind.
        m_lightVertex = lightVertexShader((name + "_vs").c_str());
        m_lightPixel = lightPixelShader((name + "_ps").c_str());
        m_shadowPixel = lightPixelShader((name + "_shadow_ps").c_str());
        m_stencilVertex = lightVertexShader("stencil_vs");
        m_stencilPixel = lightPixelShader("stencil_ps");
    } catch (...) {
        // Frees the programs made before the failure, since the destructor will not run;
        // dropShader skips over those still null.
        release();
        throw;
    }
}

LightPassD3D9::~LightPassD3D9() { release(); }

void LightPassD3D9::release() {
    dropShader(m_context, m_stencilPixel);
    dropShader(m_context, m_stencilVertex);
    dropShader(m_context, m_shadowPixel);
    dropShader(m_context, m_lightPixel);
    dropShader(m_context, m_lightVertex);
}

// Binds the programs and the constants that the three kinds of light share. The caller adds its
// own constants and must then commit them before drawing.
void LightPassD3D9::beginScreenLight(d3d::PixelShader* pixel, LightEntity& light, d3d::Texture2D& geometryBuffer,
                                     d3d::Texture2D& glossinessBuffer) {
    m_context.setVertexShader(m_lightVertex);
    m_context.setPixelShader(pixel);
    setScreenConstants(m_context, light, geometryBuffer);
    m_context.setTexture("g_glossinessBuffer", pointClamp(&glossinessBuffer));
}

// Lights the whole screen without a shadow map. With one, it lights the cascade between the view
// depths start and end: pixels past the end are flagged in the stencil first, then the light is
// drawn where no flag is set.
void LightPassD3D9::renderDirectionalLight(LightEntity& light, d3d::Texture2D& geometryBuffer,
                                           d3d::Texture2D& glossinessBuffer, d3d::Texture2D* shadowMap,
                                           const core::Mat4& lightViewProjection, float start, float end) {
    Camera& camera = *m_context.camera;
    d3d::Device& device = m_context.getDevice();
    const core::Mat4& projection = camera.getProjectionMatrix();
    if (shadowMap) {
        // Flags the pixels beyond the cascade: a quad at the depth of its far end.
        applyPassStates(device, PassStates{true, false, false, true, 0, D3DCULL_NONE});
        // The quad passes the depth test only where the stored surface lies behind the cascade's
        // end, so just those pixels go from 0 to 1.
        setStencilTest(device, D3DCMP_ALWAYS, 0, D3DSTENCILOP_INCR);
        m_context.setVertexShader(m_stencilVertex);
        m_context.setPixelShader(m_stencilPixel);
        // Projecting a point on the view axis and dividing by w gives the depth value that the
        // buffer holds for that distance.
        const core::Vec4 farEnd = core::Vec4(0.0f, 0.0f, end, 1.0f) * projection;
        // Only the z translation is changed, so the quad still covers the screen but moves to that
        // depth.
        core::Mat4 push;
        push.row[3].z = farEnd.z / farEnd.w;
        setMatrixConstant(m_context, "g_viewProjMatrix", push);
        m_context.commitConstants();
        m_context.drawFullScreenQuad();
    }
    // This has to follow the stencil step, which binds programs of its own.
    beginScreenLight(shadowMap ? m_shadowPixel : m_lightPixel, light, geometryBuffer, glossinessBuffer);
    // The basis alone turns the direction into view space; a translation would be wrong for a
    // direction.
    m_context.setVec3Constant("g_lightDirection", worldAxisOf(light) * camera.getWorldToLocalMatrix().basis);
    float startZ = 0.0f;
    if (shadowMap) {
        const core::Vec4 nearEnd = core::Vec4(0.0f, 0.0f, start, 1.0f) * projection;
        // The cascade's near end as a depth value, found like farEnd. Without a shadow map it
        // stays 0, the front of Direct3D's depth range.
        startZ = nearEnd.z / nearEnd.w;
        // Read from left to right: view space to world, to the light's clip space, to shadow map
        // coordinates.
        setMatrixConstant(m_context, "g_shadowProjMatrix",
                          core::Mat4(camera.getLocalToWorldMatrix()) * lightViewProjection *
                              shadowTextureBias(shadowMap->getWidth(), shadowMap->getHeight()));
        m_context.setTexture("g_shadowMap", pointClamp(shadowMap));
        m_context.setTexture("g_rotTex", d3d::SamplerState{RendererResourcesD3D9::rotationTexture,
                                                           d3d::SamplerState::FILTER_POINT,
                                                           d3d::SamplerState::ADDRESS_WRAP, false});
        float spiral[SSAO_SAMPLE_COUNT][2];
        ssaoSpiralSamples(spiral);
        // Each sample fills a four-float shader register of which two floats are used: sample 2
        // lands in packed[8] and packed[9].
        float packed[4 * SSAO_SAMPLE_COUNT] = {};
        for (int i = 0; i < SSAO_SAMPLE_COUNT; ++i) {
            packed[4 * i] = spiral[i][0];
            packed[4 * i + 1] = spiral[i][1];
        }
        m_context.setFloatConstant("g_samples", packed, 4 * SSAO_SAMPLE_COUNT);
        // Shadows fade out over the last fifth of their distance.
        const float reach = std::fmin(light.getMaxShadowDistance(), camera.getFar());
        // A scale and an offset, so that distance * scale + offset runs from 0 to 1 over the fade.
        // With a reach of 100 they are 0.05 and -4: distance 80 gives 0 and 100 gives 1. The reach
        // must be above zero.
        const float fade[2] = {1.0f / (reach - 0.8f * reach), -0.8f * reach / (reach - 0.8f * reach)};
        m_context.setFloatConstant("g_shadowFade", fade, 2);
    }
    setFloat(m_context, "g_cascadeStartZ", startZ);
    m_context.commitConstants();
    setAdditiveLightStates(m_context, true);
    if (shadowMap) {
        // Only the pixels before the cascade's far end.
        setStencilTest(device, D3DCMP_EQUAL, 0, D3DSTENCILOP_KEEP);
    }
    m_context.drawFullScreenQuad();
    device.setRenderState(D3DRS_STENCILENABLE, FALSE);
    if (shadowMap) {
        // The light pass keeps the flags, so they are wiped here; otherwise the next cascade or
        // light would find pixels at 1. Colour and depth are untouched.
        device.clear(Color(0, 0, 0, 0), d3d::Device::CLEAR_STENCIL);
    }
}

void LightPassD3D9::renderSpotLight(LightEntity& light, d3d::Texture2D& geometryBuffer,
                                    d3d::Texture2D& glossinessBuffer, d3d::Texture2D* shadowMap) {
    Camera& camera = *m_context.camera;
    // Comes first because it binds the stencil programs, which beginScreenLight then replaces.
    drawSpotStencil(light);
    beginScreenLight(shadowMap ? m_shadowPixel : m_lightPixel, light, geometryBuffer, glossinessBuffer);
    const float range = light.getLightRange();
    const float halfAngle = light.getSpotAngle() * 0.5f;
    // Clamped so that the inner angle below stays between 0 and the outer one.
    const float sharpness = std::fmin(std::fmax(light.getSpotSharpness(), 0.0f), 1.0f);
    // Cosines of the outer and the inner edge of the fade. A spot angle of 90 degrees with
    // sharpness 0.5 gives about 0.707 and 0.924. Sharpness 0 puts the inner edge on the axis, and
    // 1 makes both edges meet.
    const float falloff[2] = {std::cos(halfAngle), std::cos(sharpness * halfAngle)};
    m_context.setFloatConstant("g_spotFalloff", falloff, 2);
    m_context.setVec3Constant("g_lightPosition", worldPositionOf(light) * camera.getWorldToLocalMatrix());
    m_context.setVec3Constant("g_lightDirection", worldAxisOf(light) * camera.getWorldToLocalMatrix().basis);
    // A range of zero or less gives 0 instead of a division by zero.
    setFloat(m_context, "g_invLightRange", range > 0.0f ? 1.0f / range : 0.0f);
    Node* owner = light.getOwner();
    if (shadowMap && owner) {
        m_context.setTexture("g_shadowMap", d3d::SamplerState{shadowMap, d3d::SamplerState::FILTER_LINEAR,
                                                              d3d::SamplerState::ADDRESS_CLAMP, false});
        // From view space through the world into the space of the light's node, which is why an
        // owner is needed.
        const core::Mat4 toLight(camera.getLocalToWorldMatrix() * owner->getWorldToLocalMatrix());
        // The map must have been drawn with this same projection, square, from 0.1 to the light's
        // range, or the lookups would not match it.
        setMatrixConstant(m_context, "g_shadowProjMatrix",
                          toLight * core::Mat4::perspective(light.getSpotAngle(), 1.0f, 0.1f, range) *
                              shadowTextureBias(shadowMap->getWidth(), shadowMap->getHeight()));
    }
    m_context.commitConstants();
    setAdditiveLightStates(m_context, false);
    useVolumeStencil();
    m_context.drawFullScreenQuad();
    m_context.getDevice().setRenderState(D3DRS_STENCILENABLE, FALSE);
}

// The last four arguments are the viewport that the scissor rectangle is worked out in. The light
// is limited by that rectangle and, where possible, by a stencilled sphere as well.
void LightPassD3D9::renderPointLight(LightEntity& light, d3d::Texture2D& geometryBuffer,
                                     d3d::Texture2D& glossinessBuffer, d3d::BaseTexture* shadowCube, int x, int y,
                                     int width, int height) {
    Camera& camera = *m_context.camera;
    const core::Vec3 position = worldPositionOf(light) * camera.getWorldToLocalMatrix();
    const float range = light.getLightRange();
    // An area of 0 means that the light touches nothing on the screen; no scissor is left on at
    // this early return.
    if (setLightScissor(camera, position, range, x, y, width, height) == 0) {
        return;
    }
    // A sphere reaching past the far plane has back faces that the depth test cannot
    // place; the scissor alone limits it then.
    const bool stencil = camera.getFar() > position.z + range;
    // With the far plane at 1000, a light at depth 950 with range 100 reaches 1050 and is drawn
    // without the stencil.
    if (stencil) {
        drawPointStencil(light);
    }
    beginScreenLight(shadowCube ? m_shadowPixel : m_lightPixel, light, geometryBuffer, glossinessBuffer);
    m_context.setVec3Constant("g_lightPosition", position);
    m_context.setVec3Constant("g_lightDirection", worldAxisOf(light) * camera.getWorldToLocalMatrix().basis);
    setFloat(m_context, "g_invLightRange", range > 0.0f ? 1.0f / range : 0.0f);
    if (shadowCube) {
        m_context.setTexture("g_shadowCubeMap", d3d::SamplerState{shadowCube, d3d::SamplerState::FILTER_LINEAR,
                                                                  d3d::SamplerState::ADDRESS_CLAMP, false});
        // View space to the offset from the light, measured in ranges.
        core::Mat4x3 toLight = camera.getLocalToWorldMatrix();
        // Taking away the light's position leaves an offset along the world's axes; the light's
        // own rotation plays no part.
        toLight.translation -= worldPositionOf(light);
        core::Mat4 shadowProj(toLight);
        // Dividing the x, y and z columns in all four rows scales the whole result, translation
        // included: a point 5 units away from a light of range 10 comes out with length 0.5.
        for (int r = 0; r < 4; ++r) {
            shadowProj.row[r].x /= range;
            shadowProj.row[r].y /= range;
            shadowProj.row[r].z /= range;
        }
        setMatrixConstant(m_context, "g_shadowProjMatrix", shadowProj);
    }
    m_context.commitConstants();
    setAdditiveLightStates(m_context, false);
    d3d::Device& device = m_context.getDevice();
    if (stencil) {
        useVolumeStencil();
    }
    m_context.drawFullScreenQuad();
    device.setRenderState(D3DRS_STENCILENABLE, FALSE);
    // Both tests go off again, so that the next pass is not cut to this light's rectangle.
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

// Lights the pixels that drawVolumeStencil left at 1, those inside the volume.
void LightPassD3D9::useVolumeStencil() {
    // Lit pixels reset their flag for the next light.
    setStencilTest(m_context.getDevice(), D3DCMP_EQUAL, 1, D3DSTENCILOP_ZERO);
}

// Scales the mesh by the range along each axis and moves it to the light. The mesh has to be a
// sphere of radius 1 for the volume to match the range.
void LightPassD3D9::drawPointStencil(LightEntity& light) {
    const float range = light.getLightRange();
    core::Mat4 sphere;
    sphere.row[0].x = range;
    sphere.row[1].y = range;
    sphere.row[2].z = range;
    sphere.row[3] = core::Vec4(worldPositionOf(light), 1.0f);
    drawVolumeStencil(*RendererResourcesD3D9::sphereMesh, sphere);
}

void LightPassD3D9::drawSpotStencil(LightEntity& light) {
    // The ten-sided cone encloses the round one: its sides touch the circle.
    const float range = light.getLightRange();
    // The cone's radius at its far end, widened for the ten sides. The angle is 72 degrees, and
    // sin 72 equals cos 18, the ratio of a regular decagon's inner to its outer radius. Range 10
    // and a spot angle of 90 degrees give 10 / 0.951, about 10.51. The spot angle must stay below
    // 180 degrees for the tangent to be usable.
    const float radius = std::tan(light.getSpotAngle() * 0.5f) * range / std::sin(1.2566370964050293f);
    core::Mat4 scale;
    scale.row[0].x = radius;
    scale.row[1].y = radius;
    // The cone extends along z, the axis that worldAxisOf takes as the light's direction.
    scale.row[2].z = range;
    Node* owner = light.getOwner();
    drawVolumeStencil(*RendererResourcesD3D9::coneMesh,
                      owner ? scale * core::Mat4(owner->getLocalToWorldMatrix()) : scale);
}

// Leaves 1 in the stencil where the visible surface lies inside the volume. There, only the back
// face fails the depth test and adds 1. A surface in front of the volume fails both faces, +1 and
// -1, and one behind it fails neither, so both stay at 0. Counting failures also works with the
// camera inside the volume.
void LightPassD3D9::drawVolumeStencil(RenderableMeshD3D9& volume, const core::Mat4& transform) {
    d3d::Device& device = m_context.getDevice();
    applyPassStates(device, PassStates{true, false, false, true, 0, D3DCULL_NONE});
    // Two-sided z-fail: a surface inside the sphere lies in front of its back faces only.
    device.setRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    device.setRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device.setRenderState(D3DRS_STENCILREF, 0);
    device.setRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device.setRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    // The plain decrement and increment wrap around, so faces may come in either order: 0 can go
    // below zero to the highest value and return to 0.
    device.setRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR);
    device.setRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    device.setRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
    device.setRenderState(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    device.setRenderState(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INCR);
    m_context.setVertexShader(m_stencilVertex);
    m_context.setPixelShader(m_stencilPixel);
    setMatrixConstant(m_context, "g_viewProjMatrix", transform * m_context.camera->getViewProjectionMatrix());
    m_context.commitConstants();
    m_context.drawMeshSegment(volume);
    // The light passes set only the one-sided stencil states, so the two-sided mode must be off
    // before they draw.
    device.setRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    // Lets the light pass write colour again after this stencil-only draw.
    device.setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
}

// Returns the area of the light's rectangle in pixels, with 0 telling the caller to skip the
// light. For a viewport at y = 0 with height 600, low 100 and high 300 become the device rows 300
// to 500.
int LightPassD3D9::setLightScissor(Camera& camera, const core::Vec3& viewPosition, float radius, int x, int y,
                                   int width, int height) {
    const LightScissor rect =
        computeLightScissor(camera.getInverseProjectionMatrix(), viewPosition, radius, width, height);
    d3d::Device& device = m_context.getDevice();
    // An empty rectangle needs no scissor because nothing will be drawn, and one that fills the
    // viewport would cut nothing off.
    if (rect.area == 0 || rect.area == width * height) {
        device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        return rect.area;
    }
    // The rectangle's rows count upward from the viewport's bottom; Direct3D's downward from the top.
    device.setScissorRect(x + rect.left, y + height - rect.high, x + rect.right, y + height - rect.low);
    device.setRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    return rect.area;
}

} // namespace engine
