/*
 * Draws a frame's meshes in deferred passes over shared screen targets. The geometry pass fills
 * the depth buffer and two surface buffers, and the light pass reads these and adds up the lights
 * in the light buffer. The material pass then draws the opaque meshes again at the same depths,
 * combining their materials with that light. The translucent pass blends the sorted rest on top.
 * The passes rely on this order and on the depth buffer staying untouched after the geometry pass.
 * Shadow maps are reused from light to light, so a map is drawn and consumed before the next one
 * begins.
 */
#include "DeferredRendererD3D9.h"

#include "CubeShadowRendererD3D9.h"
#include "LightPassD3D9.h"
#include "PostProcessPassD3D9.h"
#include "RenderContextD3D9.h"
#include "RenderableMeshD3D9.h"
#include "RenderableShaderD3D9.h"
#include "RenderableTextureD3D9.h"
#include "RendererResourcesD3D9.h"
#include "ShadowMapRendererD3D9.h"

#include "d3d/DepthBuffer.h"
#include "d3d/Format.h"
#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"

#include "engine/Camera.h"
#include "engine/CubeShadowTables.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/RenderStats.h"
#include "engine/RenderVisitor.h"
#include "engine/Renderer.h"
#include "engine/TranslucentItem.h"

#include "core/src/Mat4.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace engine {

namespace {

// The translucent entities of the frame, kept between frames so that sorting them
// allocates nothing once the list has grown.
core::Array<TranslucentItem> translucentItems;

// The cone of the point-light shadow blur: three degrees.
const float SHADOW_BLUR_CONE = 0.05235988f;
// The samplers a pixel shader has.
const int SAMPLER_COUNT = 16;

// Half floats per channel keep values above 1. Direct3D 9 accepts render-target textures in the
// default pool only.
d3d::Texture2D* makeScreenTarget(int width, int height) {
    return new d3d::Texture2D(width, height, 1, D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
}

// An entity without a mesh of this back end counts as having no segments, which keeps it out of
// the translucent list as well.
int segmentCountOf(const MeshEntity& entity) {
    const RenderableMeshD3D9* mesh = dynamic_cast<RenderableMeshD3D9*>(entity.getMesh());
    return mesh ? mesh->getSegments().size() : 0;
}

// Returns a material's surface program of a slot, or the default shader's when the
// material has no Direct3D 9 surface shader with that slot.
template <typename Shader>
Shader* surfaceProgram(const Material& material, const RenderableShaderD3D9& fallback, int slot,
                       Shader* (RenderableShaderD3D9::*get)(int) const) {
    // A material shader that lacks this slot, or belongs to another back end, falls back to the
    // default program for this slot alone.
    const RenderableShaderD3D9* own = dynamic_cast<RenderableShaderD3D9*>(material.getShader());
    Shader* program = own ? (own->*get)(slot) : nullptr;
    return program ? program : (fallback.*get)(slot);
}

// One segment with a normal map is enough to switch the whole mesh to the normal-mapped programs;
// its other segments then get the flat normal texture in drawItem.
bool hasNormalMappedSegment(const MeshEntity& entity, int segmentCount) {
    for (int i = 0; i < segmentCount; ++i) {
        if (d3dTextureOf(segmentMaterial(entity, i)->getNormalMap())) {
            return true;
        }
    }
    return false;
}

// The sampler filter of the renderer's TextureFilter setting.
int materialFilter(int textureFilter) {
    // 0 or less picks linear filtering with the nearest mip level, 1 blends between mip levels as
    // well, and larger values are anisotropic.
    return textureFilter <= 0 ? d3d::SamplerState::FILTER_LINEAR_MIP_POINT
                              : (textureFilter == 1 ? d3d::SamplerState::FILTER_LINEAR_MIP_LINEAR
                                                    : d3d::SamplerState::FILTER_ANISOTROPIC);
}

// Returns the blend factors of a material blend mode.
void blendFactorsOf(int blendMode, DWORD& source, DWORD& destination) {
    // The hardware computes source x first factor + destination x second factor. Modulative
    // therefore gives the plain product of the two colours. Translucent mixes by alpha: a source
    // of 1 at alpha 0.25 over 0.4 gives 0.25 + 0.3 = 0.55. The default case replaces the
    // destination.
    switch (blendMode) {
    case BLEND_MODE_ADDITIVE:
        source = D3DBLEND_ONE;
        destination = D3DBLEND_ONE;
        break;
    case BLEND_MODE_MODULATIVE:
        source = D3DBLEND_DESTCOLOR;
        destination = D3DBLEND_ZERO;
        break;
    case BLEND_MODE_TRANSLUCENT:
        source = D3DBLEND_SRCALPHA;
        destination = D3DBLEND_INVSRCALPHA;
        break;
    default:
        source = D3DBLEND_ONE;
        destination = D3DBLEND_ZERO;
        break;
    }
}

// Render states are passed as DWORDs, but the depth bias is read as the bits of a float. An
// ordinary conversion would turn a bias of 0.001 into 0; copying the bits keeps it, as 1.0 becomes
// 0x3F800000.
DWORD bitsOf(float value) {
    DWORD bits = 0;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Writes the rotation from object to view space for directions: the product of the
// two rotation parts, each row of unit length, as three registers of its columns.
void setNormalMatrix(RenderContextD3D9& context, const core::Mat3& world, const core::Mat3& view) {
    core::Mat3 m = world * view;
    float columns[12] = {};
    for (int r = 0; r < 3; ++r) {
        const float length = m.row[r].length();
        // A row's length is the scale along that object axis: an object scaled by 2 has rows of
        // length 2, which are brought back to 1. A row of zero length is left alone, since
        // dividing by it would give infinities.
        if (length > 0.0f) {
            m.row[r] = m.row[r] * (1.0f / length);
        }
    }
    for (int k = 0; k < 3; ++k) {
        // The matrix is written transposed: register k holds column k, so the dot product of an
        // object-space direction with register k is component k of the result.
        columns[4 * k] = m.row[0][k];
        columns[4 * k + 1] = m.row[1][k];
        columns[4 * k + 2] = m.row[2][k];
    }
    context.setFloatConstant("g_normalMatrix", columns, 12);
}

} // namespace

// Null comes back for a null texture and for one of another back end alike, so callers need a
// single check before choosing a substitute.
d3d::BaseTexture* d3dTextureOf(RenderableTexture* texture) {
    RenderableTextureD3D9* own = dynamic_cast<RenderableTextureD3D9*>(texture);
    return own ? own->getTexture() : nullptr;
}

// Blend factors are fixed at one and one, so enabling the blend adds to the target. The scissor
// test and the depth bias are not covered, and passes that depend on them set them separately.
void applyPassStates(d3d::Device& device, const PassStates& states) {
    device.setRenderState(D3DRS_ZENABLE, states.depthTest ? D3DZB_TRUE : D3DZB_FALSE);
    device.setRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device.setRenderState(D3DRS_ZWRITEENABLE, states.depthWrite ? TRUE : FALSE);
    device.setRenderState(D3DRS_ALPHABLENDENABLE, states.additive ? TRUE : FALSE);
    device.setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device.setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device.setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device.setRenderState(D3DRS_STENCILENABLE, states.stencil ? TRUE : FALSE);
    device.setRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device.setRenderState(D3DRS_COLORWRITEENABLE, states.colourWrite);
    device.setRenderState(D3DRS_CULLMODE, states.cull);
    device.setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

// Run before a change of render targets: a texture still bound to a sampler must not be drawn into
// at the same time.
void unbindSamplers(d3d::Device& device) {
    for (int i = 0; i < SAMPLER_COUNT; ++i) {
        device.setTexture(i, nullptr);
    }
}

// Writes the matrix into whichever of the two bound programs declares the name. Programs without
// the constant are skipped, so callers may set matrices that a program does not use. The programs
// must be bound first, since their tables are what is searched.
void setMatrixConstant(RenderContextD3D9& context, const char* name, const core::Mat4& m) {
    d3d::ConstantTable* tables[2] = {context.getVertexShader() ? context.getVertexShader()->getConstantTable() : nullptr,
                                     context.getPixelShader() ? context.getPixelShader()->getConstantTable() : nullptr};
    for (d3d::ConstantTable* table : tables) {
        d3d::ShaderConstant* constant = table ? table->findConstant(name) : nullptr;
        if (constant && constant->data) {
            constant->setMatrix(m);
        }
    }
}

DeferredRendererD3D9::DeferredRendererD3D9(RenderContextD3D9& context, RenderVisitor& visitor, int width, int height)
    : m_context(context), m_visitor(visitor), m_width(0), m_height(0), 
      m_settings(DeferredSettings::initial(width, height)), m_shadowFormat(D3DFMT_UNKNOWN), m_depthBuffer(nullptr),
      m_colourBuffer(nullptr), m_geometryBuffer(nullptr), m_glossinessBuffer(nullptr), m_lightBuffer(nullptr),
      m_shadowMap(nullptr), m_shadowMapTemp(nullptr), m_shadowDepthBuffer(nullptr), m_defaultShader(nullptr),
      m_ambientLight(nullptr), m_pointLight(nullptr), m_spotLight(nullptr), m_directionalLight(nullptr),
      m_cubeShadows(nullptr), m_spotShadows(nullptr), m_cascadeShadows(nullptr), m_blur(nullptr) {
    try {
        resize(width, height);
        // The candidate formats have at least two channels of 16 bits, for the distance and its
        // square; D3DFMT_UNKNOWN ends the list.
        const D3DFORMAT shadowFormats[] = {D3DFMT_G16R16, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_UNKNOWN};
        m_shadowFormat = d3d::chooseRenderTargetFormat(shadowFormats, D3DUSAGE_RENDERTARGET);
        m_shadowMap = new d3d::Texture2D(SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 1, m_shadowFormat, D3DUSAGE_RENDERTARGET,
                                         D3DPOOL_DEFAULT);
        m_shadowMapTemp = new d3d::Texture2D(SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 1, m_shadowFormat,
                                             D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
        // One depth buffer serves the spot, cascade and cube shadow maps, which are drawn one
        // after another. A cube must not be larger than this buffer.
        m_shadowDepthBuffer = new d3d::DepthBuffer(SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, D3DFMT_D24X8, true);
        for (int i = 0; i < CUBE_CLASS_COUNT; ++i) {
            // The index is the base-two logarithm of the edge, so entry 8 is the cube of 256.
            // Sizes below the smallest cube keep a null entry, so that the index still gives the
            // size directly.
            const int edge = 1 << i;
            const bool real = edge >= SMALLEST_CUBE;
            m_cubeShadowMaps.append(
                real ? new d3d::TextureCube(edge, 1, m_shadowFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT) : nullptr);
            m_cubeShadowTemps.append(
                real ? new d3d::TextureCube(edge, 1, m_shadowFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT) : nullptr);
        }
        // Comes before the shadow renderers, which receive references to this shader and to the
        // depth buffer.
        m_defaultShader = new RenderableShaderD3D9;
        m_defaultShader->initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
        m_ambientLight = new AmbientLightPassD3D9(context);
        m_pointLight = new LightPassD3D9(context, "pointlight");
        m_spotLight = new LightPassD3D9(context, "spotlight");
        m_directionalLight = new LightPassD3D9(context, "dirlight");
        m_cubeShadows = new CubeShadowRendererD3D9(context, *m_shadowDepthBuffer, *m_defaultShader);
        m_spotShadows = new ShadowMapRendererD3D9(context, *m_shadowDepthBuffer, *m_defaultShader);
        m_cascadeShadows = new ShadowMapRendererD3D9(context, *m_shadowDepthBuffer, *m_defaultShader);
        m_blur = new BlurPassD3D9(context);
    } catch (...) {
        // C++ runs no destructor for an object whose constructor throws, so the cleanup is called
        // here. The null initialisers let it delete members that were not reached.
        release();
        throw;
    }
}

DeferredRendererD3D9::~DeferredRendererD3D9() { release(); }

// Deletes in dependency order: the shadow renderers hold references to the default shader and the
// shadow depth buffer, so they go first. Pointers are set to null, which makes a second call
// harmless.
void DeferredRendererD3D9::release() {
    delete m_blur;
    m_blur = nullptr;
    for (int i = 0; i < m_cubeShadowMaps.size(); ++i) {
        delete m_cubeShadowMaps[i];
        delete m_cubeShadowTemps[i];
    }
    m_cubeShadowMaps.clear();
    m_cubeShadowTemps.clear();
    delete m_cascadeShadows;
    m_cascadeShadows = nullptr;
    delete m_spotShadows;
    m_spotShadows = nullptr;
    delete m_cubeShadows;
    m_cubeShadows = nullptr;
    delete m_directionalLight;
    m_directionalLight = nullptr;
    delete m_spotLight;
    m_spotLight = nullptr;
    delete m_pointLight;
    m_pointLight = nullptr;
    delete m_ambientLight;
    m_ambientLight = nullptr;
    // The surface shader's programs may still be bound.
    m_context.setVertexShader(nullptr);
    m_context.setPixelShader(nullptr);
    delete m_defaultShader;
    m_defaultShader = nullptr;
    delete m_shadowDepthBuffer;
    m_shadowDepthBuffer = nullptr;
    delete m_shadowMapTemp;
    m_shadowMapTemp = nullptr;
    delete m_shadowMap;
    m_shadowMap = nullptr;
    deleteTargets();
}

void DeferredRendererD3D9::deleteTargets() {
    // Holds the addresses of the members rather than their values, so that the loop can also set
    // them to null. The destructor may then run after a resize to zero has already deleted the
    // targets.
    d3d::Texture2D** targets[] = {&m_lightBuffer, &m_glossinessBuffer, &m_geometryBuffer, &m_colourBuffer};
    for (d3d::Texture2D** target : targets) {
        delete *target;
        *target = nullptr;
    }
}

void DeferredRendererD3D9::resize(int width, int height) {
    // A size without area leaves no targets at all. The passes use them without checking, so a
    // resize to a real size has to come before the next frame is drawn.
    if (width <= 0 || height <= 0) {
        deleteTargets();
        m_width = 0;
        m_height = 0;
        return;
    }
    // The colour buffer keeps light above 1 for tone mapping, as the others do. All four
    // are made before any old one goes, so a failure leaves the targets as they were.
    d3d::Texture2D** targets[] = {&m_colourBuffer, &m_geometryBuffer, &m_glossinessBuffer, &m_lightBuffer};
    std::unique_ptr<d3d::Texture2D> made[4];
    for (std::unique_ptr<d3d::Texture2D>& texture : made) {
        texture.reset(makeScreenTarget(width, height));
    }
    for (int i = 0; i < 4; ++i) {
        delete *targets[i];
        *targets[i] = made[i].release();
    }
    // The size is recorded last, once the new textures have been made and moved into place.
    m_width = width;
    m_height = height;
}

// The passes read this copy and not the renderer, so a changed setting takes effect when this is
// called again.
void DeferredRendererD3D9::copySettings(const Renderer& renderer) {
    m_settings = DeferredSettings::of(renderer);
}

// Has to follow the binding of the targets, because Direct3D 9 resets the viewport to the full
// surface when the first render target is set.
void DeferredRendererD3D9::applyViewport() {
    m_context.setViewport(m_settings.viewport.x, m_settings.viewport.y, m_settings.viewport.width, m_settings.viewport.height);
}

void DeferredRendererD3D9::bindTargets(d3d::Texture2D* first, d3d::Texture2D* second) {
    d3d::Device& device = m_context.getDevice();
    unbindSamplers(device);
    device.setTextureRenderTarget(0, first, 0);
    if (second) {
        device.setTextureRenderTarget(1, second, 0);
    } else {
        // The second target stays bound until it is cleared explicitly, and a pass with one target
        // would otherwise still have the previous pass's texture attached.
        device.setRenderTarget(1, nullptr);
    }
    device.setDepthBuffer(m_depthBuffer);
}

void DeferredRendererD3D9::geometryPass() {
    d3d::Device& device = m_context.getDevice();
    bindTargets(m_geometryBuffer, m_glossinessBuffer);
    applyViewport();
    device.setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The scissor test also limits a clear, so it is switched off before the clear and not after
    // it.
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device.clear(Color(0, 0, 0, 0), d3d::Device::CLEAR_TARGET | d3d::Device::CLEAR_DEPTH | d3d::Device::CLEAR_STENCIL);
    applyPassStates(device, PassStates{true, true, false, false, 0xF, D3DCULL_CCW});
    // Follows applyPassStates, which always sets solid fill. The material pass uses the same fill
    // mode; with a different one its test for equal depth would not match the pixels drawn here.
    device.setRenderState(D3DRS_FILLMODE, m_settings.wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    for (MeshEntity* entity : m_visitor.getMeshEntities()) {
        drawItem(*entity, PASS_GEOMETRY);
        RenderableMeshD3D9* mesh = dynamic_cast<RenderableMeshD3D9*>(entity->getMesh());
        Node* node = entity->getOwner();
        if (mesh && node) {
            // Tangent frames take precedence: an entity with both flags set shows its frames and
            // not its normals on their own.
            if (entity->getDrawTangents()) {
                mesh->drawTangentFrames(node->getLocalToWorldMatrix());
            } else if (entity->getDrawNormals()) {
                mesh->drawNormals(node->getLocalToWorldMatrix());
            }
        }
    }
    device.setRenderTarget(1, nullptr);
    // drawItem leaves the last material's depth bias set, and it would shift the depths of
    // whatever is drawn next.
    device.setRenderState(D3DRS_DEPTHBIAS, 0);
}

// Drawing a shadow map changes the target, the depth buffer and the viewport. This puts them back
// without clearing, so the light gathered so far stays, and it also detaches the shadow map as a
// target before it is sampled.
void DeferredRendererD3D9::restoreLightTarget() {
    bindTargets(m_lightBuffer, nullptr);
    applyViewport();
}

void DeferredRendererD3D9::lightPass() {
    d3d::Device& device = m_context.getDevice();
    restoreLightTarget();
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device.setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Clears colour alone. The depth from the geometry pass is still needed by the passes that
    // follow.
    device.clear(Color(0, 0, 0, 0), d3d::Device::CLEAR_TARGET);
    for (LightEntity* light : m_visitor.getLightEntities()) {
        switch (light->getLightType()) {
        case LIGHT_AMBIENT:
            m_ambientLight->render(*light, *m_geometryBuffer);
            break;
        case LIGHT_DIRECTIONAL:
            renderDirectionalLight(*light);
            break;
        case LIGHT_SPOT: {
            d3d::Texture2D* map = nullptr;
            if (light->getCastShadow() && m_settings.renderShadows) {
                // The map is shared by the spot and directional lights, so this light has to be
                // drawn before another one overwrites it.
                m_spotShadows->renderSpotShadowMap(*light, *m_shadowMap);
                if (m_settings.shadowQuality > 0) {
                    m_blur->blur(*m_shadowMap, *m_shadowMapTemp);
                }
                restoreLightTarget();
                // The pointer stays null for a light without shadows, and the spotlight pass is
                // given that in place of a map.
                map = m_shadowMap;
            }
            m_spotLight->renderSpotLight(*light, *m_geometryBuffer, *m_glossinessBuffer, map);
            break;
        }
        case LIGHT_POINT: {
            // A light of no range reaches nothing (and would make a projection of no depth).
            if (!(light->getLightRange() > 0.0f)) {
                break;
            }
            d3d::BaseTexture* cube = preparePointShadow(*light);
            m_pointLight->renderPointLight(*light, *m_geometryBuffer, *m_glossinessBuffer, cube, m_settings.viewport.x,
                                           m_settings.viewport.y, m_settings.viewport.width, m_settings.viewport.height);
            break;
        }
        default:
            break;
        }
    }
    // Switches off the scissor and stencil tests, so that neither carries over from the lights
    // into the next pass.
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device.setRenderState(D3DRS_STENCILENABLE, FALSE);
}

void DeferredRendererD3D9::computeCascadeSplits(LightEntity& light, float splits[5]) const {
    Camera& camera = *m_context.camera;
    const double n = camera.getNear();
    // The cascades end at the shadow distance or the far plane, whichever is nearer, so no shadow
    // texels go to depths that cannot be seen.
    const double f = std::fmin(light.getMaxShadowDistance(), camera.getFar());
    for (int i = 0; i <= 4; ++i) {
        const double t = 0.25 * i;
        // Mixes logarithmic splits (70 percent) with even ones (30 percent). With near 1 and far
        // 81 the first split is 0.7 x 3 + 0.3 x 21 = 8.4, and the full list is 1, 8.4, 18.6, 37.2
        // and 81. The near distance must be above zero, since it divides the far one.
        splits[i] = static_cast<float>(static_cast<double>(0.7f) * n * std::pow(f / n, t) +
                                       static_cast<double>(0.3f) * (n + (f - n) * t));
    }
}

void DeferredRendererD3D9::renderDirectionalLight(LightEntity& light) {
    if (!light.getCastShadow() || !m_settings.renderShadows) {
        // Without shadows one pass covers the whole view; the null map goes with an empty depth
        // range.
        m_directionalLight->renderDirectionalLight(light, *m_geometryBuffer, *m_glossinessBuffer, nullptr,
                                                   core::Mat4(), 0.0f, 0.0f);
        return;
    }
    float splits[5];
    computeCascadeSplits(light, splits);
    // The four cascades share one map, so each is rendered and lit before the next replaces it. A
    // range starts at the split where the previous one ended. These maps are not blurred, unlike
    // those of spot lights.
    for (int i = 0; i < 4; ++i) {
        core::Mat4 lightViewProjection;
        // Also fills in the matrix, which the lighting call below needs to find a pixel's place in
        // this cascade's map.
        m_cascadeShadows->renderCascadeShadowMap(light, *m_shadowMap, lightViewProjection, splits[i], splits[i + 1]);
        restoreLightTarget();
        m_directionalLight->renderDirectionalLight(light, *m_geometryBuffer, *m_glossinessBuffer, m_shadowMap,
                                                   lightViewProjection, splits[i], splits[i + 1]);
    }
}

d3d::BaseTexture* DeferredRendererD3D9::preparePointShadow(LightEntity& light) {
    if (!light.getCastShadow() || !m_settings.renderShadows) {
        return nullptr;
    }
    // A static map is used when it is a cube; anything else a script set is ignored.
    d3d::BaseTexture* baked = d3dTextureOf(light.getStaticShadowMap());
    if (baked && dynamic_cast<d3d::TextureCube*>(baked)) {
        // Returned as it is, without a blur. No target was changed on this path, so nothing has to
        // be restored.
        return baked;
    }
    const int sizeClass = cubeShadowClassFor(light.getShadowMapSize(), SMALLEST_CUBE, CUBE_CLASS_COUNT);
    // The class must be one for which the constructor made a cube, as smaller ones have a null
    // entry; the smallest cube is passed above as the lower limit.
    d3d::TextureCube& cube = *m_cubeShadowMaps[sizeClass];
    if (m_settings.shadowQuality > 0) {
        // The blur cannot work in place, so the raw distances go into the spare cube and the
        // blurred ones into the cube that is returned. Without the blur the light is rendered
        // straight into the latter, and the caller sees no difference.
        m_cubeShadows->renderCubeShadowMap(light, *m_cubeShadowTemps[sizeClass], false);
        m_cubeShadows->blurCubeMap(*m_cubeShadowTemps[sizeClass], cube, SHADOW_BLUR_CONE);
    } else {
        m_cubeShadows->renderCubeShadowMap(light, cube, false);
    }
    restoreLightTarget();
    return &cube;
}

void DeferredRendererD3D9::beginColourPass(DWORD depthFunction) {
    d3d::Device& device = m_context.getDevice();
    bindTargets(m_colourBuffer, nullptr);
    applyViewport();
    // Depth writes are off, so the colour passes test against the geometry pass's depths without
    // changing them.
    applyPassStates(device, PassStates{true, false, false, false, 0xF, D3DCULL_CCW});
    // Replaces the less-or-equal test that applyPassStates has just set, so it has to come after
    // that call.
    device.setRenderState(D3DRS_ZFUNC, depthFunction);
    device.setRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device.setRenderState(D3DRS_FILLMODE, m_settings.wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void DeferredRendererD3D9::materialPass() {
    d3d::Device& device = m_context.getDevice();
    // Only the surface that won the geometry pass has an equal depth, so hidden surfaces are not
    // shaded. This works because both passes draw through drawItem with the same matrices and
    // depth bias; a vertex program that placed a vertex differently in one of them would leave
    // holes.
    beginColourPass(D3DCMP_EQUAL);
    // Pixels that no opaque mesh covers keep this colour as the background.
    device.clear(m_settings.clearColour, d3d::Device::CLEAR_TARGET);
    for (MeshEntity* entity : m_visitor.getMeshEntities()) {
        drawItem(*entity, PASS_MATERIAL);
    }
    device.setRenderState(D3DRS_DEPTHBIAS, 0);
}

const core::Array<TranslucentItem>& DeferredRendererD3D9::beginTranslucent() {
    // Less or equal lets surfaces in front of the opaque ones through and hides those behind.
    // Translucent surfaces write no depth and so do not hide each other, which is why their
    // drawing order matters.
    beginColourPass(D3DCMP_LESSEQUAL);
    m_context.getDevice().setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Needs a camera. The returned list is one shared by the whole file and is refilled by the
    // next call, so the caller must finish with it before then.
    gatherTranslucentItems(translucentItems, m_context.camera->getWorldToLocalMatrix(), m_visitor.getMeshEntities(),
                           m_visitor.getParticleEntities(), segmentCountOf);
    return translucentItems;
}

// Draws the segments of one entity that belong to a pass. An entity with both opaque and
// translucent segments goes through here in several passes and contributes different segments to
// them.
void DeferredRendererD3D9::drawItem(MeshEntity& entity, int pass) {
    RenderableMeshD3D9* mesh = dynamic_cast<RenderableMeshD3D9*>(entity.getMesh());
    Node* node = entity.getOwner();
    Camera* camera = m_context.camera;
    if (!m_settings.renderMeshes || !mesh || !node || !camera) {
        return;
    }
    d3d::Device& device = m_context.getDevice();
    const int segments = mesh->getSegments().size();
    const bool skinned = mesh->isSkinned() && entity.getSkeleton();
    // Decided once for the whole mesh. Without tangents in the mesh a normal map cannot be
    // oriented, so the plain programs are used even when a material has one.
    const bool normalMapped =
        pass == PASS_GEOMETRY && mesh->hasTangentFrame() && hasNormalMappedSegment(entity, segments);
    const core::Mat4x3& world = node->getLocalToWorldMatrix();
    const core::Mat4 worldMatrix(world);
    const core::Mat4 viewProj = worldMatrix * camera->getViewProjectionMatrix();
    const core::Mat4 view(world * camera->getWorldToLocalMatrix());
    const int filter = materialFilter(m_settings.textureFilter);
    // One over the light buffer's size turns a pixel position into a texture coordinate: at a
    // width of 1280, pixel 640 maps to 0.5.
    const float invSize[2] = {1.0f / static_cast<float>(m_lightBuffer->getWidth()),
                              1.0f / static_cast<float>(m_lightBuffer->getHeight())};
    mesh->bind(m_context);
    for (int i = 0; i < segments; ++i) {
        const Material& material = *segmentMaterial(entity, i);
        const bool opaque = material.getBlendMode() == BLEND_MODE_OPAQUE;
        // Opaque segments pass in the geometry and material passes, the others in the translucent
        // pass. For an additive segment in the geometry pass this compares false with true and
        // skips it.
        if (opaque != (pass != PASS_TRANSLUCENT)) {
            continue;
        }
        const bool alphaTest = material.getAlphaTest() && pass != PASS_TRANSLUCENT;
        int vertexSlot = skinned ? RenderableShaderD3D9::VS_SURFACE_SKINNING : RenderableShaderD3D9::VS_SURFACE;
        int pixelSlot = 0;
        if (pass == PASS_GEOMETRY) {
            if (normalMapped) {
                vertexSlot = skinned ? RenderableShaderD3D9::VS_SURFACE_NORMAL_MAP_SKINNING
                                     : RenderableShaderD3D9::VS_SURFACE_NORMAL_MAP;
                pixelSlot = alphaTest ? RenderableShaderD3D9::PS_GEOMETRY_NORMAL_MAP_ALPHA_TEST
                                      : RenderableShaderD3D9::PS_GEOMETRY_NORMAL_MAP;
            } else {
                pixelSlot = alphaTest ? RenderableShaderD3D9::PS_GEOMETRY_ALPHA_TEST : RenderableShaderD3D9::PS_GEOMETRY;
            }
        } else if (pass == PASS_MATERIAL && material.getLighting()) {
            pixelSlot = alphaTest ? RenderableShaderD3D9::PS_MATERIAL_ALPHA_TEST : RenderableShaderD3D9::PS_MATERIAL;
        } else {
            // Translucent segments end up here whatever their lighting flag says, together with
            // opaque ones whose material has lighting turned off.
            pixelSlot = alphaTest ? RenderableShaderD3D9::PS_UNLIT_ALPHA_TEST : RenderableShaderD3D9::PS_UNLIT;
        }
        // Binding comes first, because the constants and textures below are looked up by name in
        // the programs now bound.
        m_context.setVertexShader(
            surfaceProgram(material, *m_defaultShader, vertexSlot, &RenderableShaderD3D9::getVertexShader));
        m_context.setPixelShader(
            surfaceProgram(material, *m_defaultShader, pixelSlot, &RenderableShaderD3D9::getPixelShader));
        setMatrixConstant(m_context, "g_viewProjMatrix", viewProj);
        setMatrixConstant(m_context, "g_viewMatrix", view);
        setMatrixConstant(m_context, "g_worldMatrix", worldMatrix);
        setNormalMatrix(m_context, world.basis, camera->getWorldToLocalMatrix().basis);
        if (skinned) {
            m_context.setSkinningMatrices(entity);
        }
        // The geometry pass runs before the light buffer is filled for this frame, so it gets no
        // light texture.
        if (pass != PASS_GEOMETRY) {
            m_context.setTexture("g_lightBuffer", d3d::SamplerState{m_lightBuffer, d3d::SamplerState::FILTER_POINT,
                                                                    d3d::SamplerState::ADDRESS_CLAMP, false});
        }
        m_context.setFloatConstant("g_invScreenSize", invSize, 2);
        m_context.setVec3Constant("g_emissiveColor", entity.getEmissiveColor());
        const float glossiness = material.getGlossiness();
        m_context.setFloatConstant("g_glossiness", &glossiness, 1);
        if (material.getParamCount() > 0) {
            m_context.setMaterialParameters(material);
        }
        DWORD source = D3DBLEND_ONE;
        DWORD destination = D3DBLEND_ZERO;
        // The factors matter only where blending is enabled, as beginTranslucent does; for the
        // opaque passes they are set but have no effect.
        blendFactorsOf(material.getBlendMode(), source, destination);
        device.setRenderState(D3DRS_SRCBLEND, source);
        device.setRenderState(D3DRS_DESTBLEND, destination);
        device.setRenderState(D3DRS_CULLMODE, material.getDoubleSided() ? D3DCULL_NONE : D3DCULL_CCW);
        // The bias has to be the same in the geometry and material passes, or the equal-depth test
        // would reject the segment. It remains set after the loop, and both of those passes reset
        // it at their end.
        device.setRenderState(D3DRS_DEPTHBIAS, bitsOf(material.getDepthBias()));

        const int address = material.getTextureAddressMode();
        // A missing or disabled map is replaced by a neutral texture instead of another program:
        // white leaves a product unchanged, and the flat normal leaves the surface direction as it
        // is.
        d3d::BaseTexture* diffuse = m_settings.diffuseMapping ? d3dTextureOf(material.getDiffuseMap()) : nullptr;
        d3d::BaseTexture* specular = d3dTextureOf(material.getSpecularMap());
        d3d::BaseTexture* normal = m_settings.normalMapping ? d3dTextureOf(material.getNormalMap()) : nullptr;
        m_context.setTexture("g_diffuseMap",
                             d3d::SamplerState{diffuse ? diffuse : RendererResourcesD3D9::whiteTexture, filter, address,
                                               true});
        m_context.setTexture("g_specularMap",
                             d3d::SamplerState{specular ? specular : RendererResourcesD3D9::whiteTexture, filter,
                                               address, true});
        m_context.setTexture("g_normalMap",
                             d3d::SamplerState{normal ? normal : RendererResourcesD3D9::flatNormalTexture, filter,
                                               address, false});
        // Comes after the last constant and texture of the segment, so that the draw call sees the
        // complete set.
        m_context.commitConstants();
        mesh->drawSegment(m_context, i);
        ++RenderStats::drawSegments;
    }
}

} // namespace engine
