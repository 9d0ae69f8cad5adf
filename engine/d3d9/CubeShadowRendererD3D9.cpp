/*
 * Renders a point light's surroundings into the six faces of a cube map and blurs such a cube into
 * a second one. For a face it derives a view from the light's position, gathers the casters inside
 * that face's frustum and hands them to the caster drawing, which works for a single flat map too.
 * The shader context is shared with the other passes, so render targets, samplers and states are
 * set up anew here, and a caller has to bind its own targets again afterwards. A separate routine
 * shrinks a face of 16-bit texels on the CPU.
 */
#include "CubeShadowRendererD3D9.h"

#include "DeferredRendererD3D9.h"

#include "RenderContextD3D9.h"
#include "RenderableMeshD3D9.h"
#include "RenderableShaderD3D9.h"
#include "RendererResourcesD3D9.h"

#include "d3d/DepthBuffer.h"
#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"

#include "engine/CubeShadowTables.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/RenderStats.h"
#include "engine/ShadowMapVisitor.h"
#include "engine/TranslucentItem.h"

#include "core/src/Frustum.h"
#include "core/src/Mat4.h"
#include "core/src/Plane.h"

#include <cmath>
#include <cstddef>
#include <memory>

namespace engine {

namespace {

const char* const BLUR_FILE = "shaders/d3d9/blur_cube_map.hlsl";
// A quarter turn (pi / 2). With an aspect ratio of 1, six such views meet edge to edge and cover
// every direction around the light.
const float CUBE_FACE_FOV = 1.5707964f;
const float CUBE_NEAR = 0.1f;

// Returns a caster's program of a slot: its material's surface shader's, else the default's.
template <typename Shader>
Shader* casterProgram(const Material& material, const RenderableShaderD3D9& fallback, int slot,
                      Shader* (RenderableShaderD3D9::*get)(int) const) {
    // The cast yields null both for a material without a shader and for a shader of another kind.
    // A shader that lacks just this slot also falls back, so one material can mix its own programs
    // with the default ones.
    const RenderableShaderD3D9* own = dynamic_cast<RenderableShaderD3D9*>(material.getShader());
    Shader* program = own ? (own->*get)(slot) : nullptr;
    return program ? program : (fallback.*get)(slot);
}

// Returns the float of a half float's bits.
float fromHalf(uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value = 0.0f;
    if (exponent == 0) {
        // Exponent 0 holds zero and the subnormals, which have no implied leading bit: the
        // mantissa counts steps of 2^-24.
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    } else {
        // Puts the implied leading bit back and scales. For 0x3C00 the exponent is 15 and the
        // mantissa 0, so this is 1024 x 2^-10 = 1.
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    }
    return (half & 0x8000) ? -value : value;
}

// Returns the half float nearest a float (a mean of half floats, so within their range).
uint16_t toHalf(float value) {
    const uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    value = std::fabs(value);
    if (std::isnan(value)) {
        return 0x7E00;
    }
    if (value == 0.0f) {
        return sign;
    }
    // The largest finite half is 65504 and the next step would be 65536. From the midpoint 65520
    // upward the nearest value is out of range, so the result is infinity.
    if (value >= 65520.0f) {
        return static_cast<uint16_t>(sign | 0x7C00);
    }
    int exponent = 0;
    std::frexp(value, &exponent);  // value = f * 2^exponent, f in [0.5, 1)
    // The smallest normal half, 2^-14, is 0.5 x 2^-13 in the form frexp gives, hence the limit of
    // -13. A value that rounds up to 1024 steps becomes 0x0400, which is exactly that smallest
    // normal, so the two ranges join without a gap.
    if (exponent < -13) {
        // Below the smallest normal half: steps of 2^-24.
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::lrint(std::ldexp(value, 24))));
    }
    // Ten bits after the leading one; rounding may carry into the exponent, as the bits allow.
    const long scaled = std::lrint(std::ldexp(value, 11 - exponent));
    // For 1.0 frexp gives exponent 1 and the scaled mantissa is 1024, so the bits are (15 << 10) +
    // 0 = 0x3C00. The mantissa is added rather than combined with OR, so that a rounded 2048 moves
    // on to the next exponent.
    return static_cast<uint16_t>(sign | (((exponent + 14) << 10) + (scaled - 0x400)));
}

} // namespace

void averageShadowFace(const uint8_t* from, int fromPitch, int fromEdge, uint8_t* to, int toPitch, int toEdge,
                       int channels, bool halfFloats) {
    // The smaller edge must be at least 1 and divide the larger one. Going from 512 to 128 gives
    // blocks of 4 by 4 texels and a weight of 1/16; a target larger than the source would give a
    // block of 0 and a division by zero.
    const int block = fromEdge / toEdge;
    const float weight = 1.0f / static_cast<float>(block * block);
    for (int y = 0; y < toEdge; ++y) {
        // Pitches are in bytes and may include padding, so the row is found by byte offset before
        // the pointer becomes one to 16-bit values.
        uint16_t* out = reinterpret_cast<uint16_t*>(to + static_cast<ptrdiff_t>(y) * toPitch);
        for (int x = 0; x < toEdge; ++x) {
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int by = 0; by < block; ++by) {
                    const uint16_t* row =
                        reinterpret_cast<const uint16_t*>(from + static_cast<ptrdiff_t>(y * block + by) * fromPitch);
                    for (int bx = 0; bx < block; ++bx) {
                        const uint16_t bits = row[(x * block + bx) * channels + c];
                        sum += halfFloats ? fromHalf(bits) : static_cast<float>(bits);
                    }
                }
                const float mean = sum * weight;
                // Unsigned fractions are averaged as their raw integers, which gives the same mean
                // as averaging the fractions. Rounding to the nearest integer avoids the downward
                // drift that truncation would add to the stored distances.
                out[x * channels + c] = halfFloats ? toHalf(mean) : static_cast<uint16_t>(std::lrint(mean));
            }
        }
    }
}

// Goes through the casters segment by segment, since material, programs and cull mode can change
// from one segment to the next. The caller has already bound the target, viewport and states.
void drawShadowCasters(RenderContextD3D9& context, RenderableShaderD3D9& fallback,
                       const core::Array<MeshEntity*>& casters, const core::Mat4& lightView,
                       const core::Mat4& lightViewProjection, const core::Vec3& lightPosition, float invRange,
                       bool depthOnly, bool staticOnly) {
    d3d::Device& device = context.getDevice();
    for (MeshEntity* entity : casters) {
        RenderableMeshD3D9* mesh = dynamic_cast<RenderableMeshD3D9*>(entity->getMesh());
        Node* node = entity->getOwner();
        if (!mesh || !node || (staticOnly && !entity->getStaticShadow())) {
            continue;
        }
        // Skinning needs both a mesh with skinning data and an entity with a skeleton; a skinned
        // mesh without a skeleton is drawn by the rigid program.
        const bool skinned = mesh->isSkinned() && entity->getSkeleton();
        const core::Mat4 world(node->getLocalToWorldMatrix());
        // Row-vector order: the object's transform applies first, then the light's.
        const core::Mat4 viewProj = world * lightViewProjection;
        const core::Mat4 view = world * lightView;
        mesh->bind(context);
        for (int i = 0; i < mesh->getSegments().size(); ++i) {
            const Material& material = *segmentMaterial(*entity, i);
            if (material.getBlendMode() != BLEND_MODE_OPAQUE) {
                continue;  // translucent surfaces cast no shadow
            }
            const bool alphaTest = material.getAlphaTest();
            const int vertexSlot = skinned ? RenderableShaderD3D9::VS_SHADOW_SKINNING : RenderableShaderD3D9::VS_SHADOW;
            const int pixelSlot =
                depthOnly ? (alphaTest ? RenderableShaderD3D9::PS_SHADOW_DIR_LIGHT_ALPHA_TEST
                                       : RenderableShaderD3D9::PS_SHADOW_DIR_LIGHT)
                          : (alphaTest ? RenderableShaderD3D9::PS_SHADOW_ALPHA_TEST : RenderableShaderD3D9::PS_SHADOW);
            // The programs come before the constants, because setMatrixConstant looks names up in
            // the tables of the programs bound at that moment.
            context.setVertexShader(casterProgram(material, fallback, vertexSlot, &RenderableShaderD3D9::getVertexShader));
            context.setPixelShader(casterProgram(material, fallback, pixelSlot, &RenderableShaderD3D9::getPixelShader));
            context.setFloatConstant("g_invLightRange", &invRange, 1);
            context.setVec3Constant("g_lightPosition", lightPosition);
            setMatrixConstant(context, "g_viewProjMatrix", viewProj);
            setMatrixConstant(context, "g_viewMatrix", view);
            setMatrixConstant(context, "g_worldMatrix", world);
            if (skinned) {
                context.setSkinningMatrices(*entity);
            }
            if (material.getParamCount() > 0) {
                context.setMaterialParameters(material);
            }
            // Only the alpha-tested programs get the diffuse map here, to cut holes into the
            // shadow. A material without one gets the white texture.
            if (alphaTest) {
                d3d::BaseTexture* diffuse = d3dTextureOf(material.getDiffuseMap());
                context.setTexture("g_diffuseMap",
                                   d3d::SamplerState{diffuse ? diffuse : RendererResourcesD3D9::whiteTexture,
                                                     d3d::SamplerState::FILTER_LINEAR_MIP_POINT,
                                                     material.getTextureAddressMode(), false});
            }
            // The values set above have to be committed before the draw call that uses them.
            context.commitConstants();
            device.setRenderState(D3DRS_CULLMODE, material.getDoubleSided() ? D3DCULL_NONE : D3DCULL_CCW);
            mesh->drawSegment(context, i);
            ++RenderStats::shadowSegments;
        }
    }
}

void setShadowRenderStates(RenderContextD3D9& context) {
    d3d::Device& device = context.getDevice();
    applyPassStates(device, PassStates{true, true, false, false, 0xF, D3DCULL_CCW});
    // applyPassStates touches neither the scissor test nor the depth bias, so both are reset here.
    // A bias or scissor left by an earlier pass would otherwise shift or clip the shadow map.
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device.setRenderState(D3DRS_DEPTHBIAS, 0);
}

CubeShadowRendererD3D9::CubeShadowRendererD3D9(RenderContextD3D9& context, d3d::DepthBuffer& depthBuffer,
                                               RenderableShaderD3D9& defaultShader)
    : m_context(context), m_depthBuffer(depthBuffer), m_defaultShader(defaultShader), m_blurVertex(nullptr),
      m_blurPixel(nullptr), m_casters(new ShadowMapVisitor) {
    // If compiling the pixel program throws, the destructor does not run for the half-built
    // object. The unique_ptr frees the vertex program in that case, and ownership passes to the
    // member once nothing more can throw.
    std::unique_ptr<d3d::VertexShader> vertex(new d3d::VertexShader(BLUR_FILE, "blur_vs", nullptr, true, nullptr));
    m_blurPixel = new d3d::PixelShader(BLUR_FILE, "blur_ps", nullptr, true, nullptr);
    m_blurVertex = vertex.release();
}

CubeShadowRendererD3D9::~CubeShadowRendererD3D9() {
    // Unbinds both programs if either is still current, so that the context is not left pointing
    // at a deleted one.
    if (m_context.getVertexShader() == m_blurVertex || m_context.getPixelShader() == m_blurPixel) {
        m_context.setVertexShader(nullptr);
        m_context.setPixelShader(nullptr);
    }
    delete m_blurPixel;
    delete m_blurVertex;
}

void CubeShadowRendererD3D9::renderCubeShadowMap(LightEntity& light, d3d::TextureCube& cube, bool staticOnly,
                                                 d3d::DepthBuffer* depthBuffer) {
    d3d::Device& device = m_context.getDevice();
    // The cube may still be bound for sampling from an earlier light, and Direct3D 9 does not
    // allow a texture to be read while it is a render target.
    unbindSamplers(device);
    setShadowRenderStates(m_context);
    const float range = light.getLightRange();
    const core::Mat4 projection = core::Mat4::perspective(CUBE_FACE_FOV, 1.0f, CUBE_NEAR, range);
    Node* owner = light.getOwner();
    Scene* scene = owner ? owner->getScene() : nullptr;
    const core::Vec3 position = owner ? owner->getLocalToWorldMatrix().translation : core::Vec3();
    const float invRange = range > 0.0f ? 1.0f / range : 0.0f;
    device.setDepthBuffer(depthBuffer ? depthBuffer : &m_depthBuffer);
    for (int face = 0; face < CUBE_FACE_COUNT; ++face) {
        device.setCubeFaceRenderTarget(0, &cube, face, 0);
        m_context.setViewport(0, 0, cube.getWidth(), cube.getWidth());
        // Clearing comes before the test below, so a light without a scene or a range still leaves
        // white faces instead of the previous light's distances.
        device.clear(Color(255, 255, 255, 255), d3d::Device::CLEAR_TARGET | d3d::Device::CLEAR_DEPTH);
        if (!scene || !(range > 0.0f)) {
            continue;
        }
        // The face transform leads from the face's space to the world and is what the frustum is
        // built from; its inverse is the view. The rigid inverse holds only for a rotation with a
        // translation, without scale.
        const core::Mat4x3 faceTransform = cubeFaceTransform(face, position);
        core::Mat4x3 view = faceTransform;
        view.invertRigid();
        core::Plane planes[6];
        core::computeSpotLightFrustum(planes, CUBE_FACE_FOV, CUBE_NEAR, range, faceTransform);
        // The casters are gathered anew for each face, so an entity that straddles two frusta can
        // be drawn into both faces.
        m_casters->gather(scene, planes, 6);
        const core::Mat4 lightView(view);
        drawShadowCasters(m_context, m_defaultShader, m_casters->getMeshEntities(), lightView, lightView * projection,
                          position, invRange, false, staticOnly);
    }
}

// Source and target must be different cubes, since the source is sampled while a face of the
// target is being written. The depth buffer stays unbound afterwards, so the next pass has to bind
// its own.
void CubeShadowRendererD3D9::blurCubeMap(d3d::TextureCube& source, d3d::TextureCube& target, float coneAngle) {
    d3d::Device& device = m_context.getDevice();
    unbindSamplers(device);
    // No depth: a depth buffer smaller than the cube could not be bound with it.
    device.getD3DDevice()->SetDepthStencilSurface(nullptr);
    applyPassStates(device, PassStates{false, false, false, false, 0xF, D3DCULL_NONE});
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    m_context.setVertexShader(m_blurVertex);
    m_context.setPixelShader(m_blurPixel);
    core::Vec3 samples[CUBE_BLUR_SAMPLE_COUNT];
    cubeBlurSampleDirections(coneAngle, samples);
    // A shader register holds four floats, so each direction takes four slots with the last left
    // at zero. The constant is counted in floats, not in directions.
    float packed[4 * CUBE_BLUR_SAMPLE_COUNT] = {};
    for (int i = 0; i < CUBE_BLUR_SAMPLE_COUNT; ++i) {
        packed[4 * i] = samples[i].x;
        packed[4 * i + 1] = samples[i].y;
        packed[4 * i + 2] = samples[i].z;
    }
    m_context.setFloatConstant("g_samples", packed, 4 * CUBE_BLUR_SAMPLE_COUNT);
    const float faceSize = static_cast<float>(source.getWidth());
    m_context.setFloatConstant("g_faceSize", &faceSize, 1);
    for (int face = 0; face < CUBE_FACE_COUNT; ++face) {
        // The sample directions are set once, before the loop; what changes from face to face is
        // this rotation, padded to three registers of four floats.
        const core::Mat3& rows = cubeBlurFaceRotation(face);
        const float rotation[12] = {rows.row[0].x, rows.row[0].y, rows.row[0].z, 0.0f,
                                    rows.row[1].x, rows.row[1].y, rows.row[1].z, 0.0f,
                                    rows.row[2].x, rows.row[2].y, rows.row[2].z, 0.0f};
        m_context.setFloatConstant("g_faceRot", rotation, 12);
        // The source is bound once the target face is, and never while it is a target.
        device.setCubeFaceRenderTarget(0, &target, face, 0);
        m_context.setViewport(0, 0, target.getWidth(), target.getWidth());
        m_context.setTexture("g_tex", d3d::SamplerState{&source, d3d::SamplerState::FILTER_LINEAR,
                                                        d3d::SamplerState::ADDRESS_CLAMP, false});
        m_context.commitConstants();
        m_context.drawFullScreenQuad();
    }
    // Releases the source, so that it can become a render target again for the next light.
    unbindSamplers(device);
}

} // namespace engine
