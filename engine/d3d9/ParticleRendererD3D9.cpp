/*
 * Draws an entity's live particles, one emitter instance at a time, through the shared render
 * context. For an instance it binds the programs and the layout, turns the emitter's properties
 * into blend states and constants, then has the particles written into locked vertex memory and
 * draws them. The context's camera and the renderer's white texture must be in place before
 * drawing starts. Blend factors, culling and depth bias stay as set here afterwards, so a later
 * pass has to set its own.
 */
#include "ParticleRendererD3D9.h"

#include "RenderContextD3D9.h"
#include "RenderableTextureD3D9.h"
#include "RendererResourcesD3D9.h"

#include "d3d/SamplerState.h"
#include "d3d/Shader.h"
#include "d3d/Texture.h"
#include "d3d/VertexDeclaration.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/ParticleEntity.h"
#include "engine/gl/ParticleDataGL.h"

#include "core/src/Exception.h"

namespace engine {

namespace {

const char* const PARTICLE_FILE = "shaders/d3d9/particle.hlsl";

// Returns the 2-D texture of a renderer texture, or null for none or another back end's.
d3d::Texture2D* texture2DOf(RenderableTexture* texture) {
    // The cast yields null both for a null pointer and for a texture of another class, so callers
    // need one test.
    const RenderableTextureD3D9* own = dynamic_cast<RenderableTextureD3D9*>(texture);
    return own ? own->getTexture2D() : nullptr;
}

} // namespace

ParticleRendererD3D9::ParticleRendererD3D9(RenderContextD3D9& context)
    : m_context(context), m_layout(nullptr), m_vertexShader(nullptr), m_pixelShader(nullptr) {
    // The destructor does not run for an object whose constructor throws, so what was already made
    // is released here; the pointers start null, which makes deleting the unmade ones harmless.
    try {
        m_vertexShader = new d3d::VertexShader(PARTICLE_FILE, "particle_vs", nullptr, true, nullptr);
        m_pixelShader = new d3d::PixelShader(PARTICLE_FILE, "particle_ps", nullptr, true, nullptr);
        typedef d3d::VertexDeclaration L;
        m_layout = new L;
        // The order and types must match the floats the vertex writer emits: 3 + 3 + 2 + 4 = 12
        // floats, or 48 bytes a vertex and 192 for a particle's four.
        m_layout->addElement(0, L::TYPE_FLOAT3, L::USAGE_POSITION);
        m_layout->addElement(0, L::TYPE_FLOAT3, L::USAGE_NORMAL);
        m_layout->addElement(0, L::TYPE_FLOAT2, L::USAGE_TEXCOORD);
        m_layout->addElement(0, L::TYPE_FLOAT4, L::USAGE_COLOR);
        m_layout->create();
    } catch (...) {
        release();
        throw;
    }
}

ParticleRendererD3D9::~ParticleRendererD3D9() { release(); }

// Nulling each pointer makes a second call harmless. The context is used here too, so it must
// outlive this object.
void ParticleRendererD3D9::release() {
    delete m_pixelShader;
    m_pixelShader = nullptr;
    delete m_vertexShader;
    m_vertexShader = nullptr;
    delete m_layout;
    m_layout = nullptr;
    // The context's caches must not take a later object at a freed address for bound.
    m_context.forgetBindings();
}

// Both preconditions are tested before the loop, so a missing white texture or camera throws even
// when the entity has nothing alive to draw.
void ParticleRendererD3D9::render(ParticleEntity& entity, bool diffuseMapping) {
    d3d::Texture2D* white = RendererResourcesD3D9::whiteTexture;
    if (!white) {
        throw core::Exception("Cannot draw particles without the renderer's white texture");
    }
    Camera* camera = m_context.camera;
    if (!camera) {
        throw core::Exception("Cannot draw particles without a camera");
    }
    d3d::Device& device = m_context.getDevice();
    for (const ParticleEmitterInstance* instance : entity.getInstances()) {
        const int live = instance->getAliveCount();
        // Skips just this instance, not the rest of the entity; the upper bound keeps the lock
        // below within the ring's size.
        if (live <= 0 || live > RenderContextD3D9::DYNAMIC_VERTEX_BYTES / PARTICLE_QUAD_BYTES) {
            continue;
        }
        const ParticleEmitter& emitter = *instance->getEmitter();
        d3d::Texture2D* own = texture2DOf(emitter.texture.get());

        m_context.setVertexDeclaration(m_layout);
        m_context.setVertexShader(m_vertexShader);
        m_context.setPixelShader(m_pixelShader);
        device.setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        // With source 0.8, alpha 0.25 and 0.4 already in the target, additive gives 0.2 + 0.4 =
        // 0.6, while the other mode gives 0.2 + 0.3 = 0.5.
        device.setRenderState(D3DRS_DESTBLEND,
                              emitter.blendMode == PARTICLE_BLEND_ADDITIVE ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        device.setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // A translucent mesh drawn just before may have left its material's depth bias.
        device.setRenderState(D3DRS_DEPTHBIAS, 0);

        Node* node = entity.getOwner();
        const core::Mat4 localToWorld =
            emitter.objectSpace && node ? core::Mat4(node->getLocalToWorldMatrix()) : core::Mat4();
        // The width is that of the emitter's own texture even when diffuseMapping is off, so that
        // switch changes the bound texture but not these values.
        const ParticleUniformsGL values = particleUniformsGL(emitter, own ? own->getWidth() : white->getWidth());
        // Float constants are registers of four, so each three-part colour is padded; packed
        // tightly, the second colour would start in the first register's fourth component.
        float colours[4][4];
        for (int i = 0; i < 4; ++i) {
            colours[i][0] = values.colorTable[i][0];
            colours[i][1] = values.colorTable[i][1];
            colours[i][2] = values.colorTable[i][2];
            colours[i][3] = 0.0f;
        }
        const float gravity[3] = {emitter.gravity.x, emitter.gravity.y, emitter.gravity.z};
        m_context.setMatrixConstant("g_localToWorld", localToWorld);
        m_context.setMatrixConstant("g_modelView", core::Mat4(camera->getWorldToLocalMatrix()));
        m_context.setMatrixConstant("g_proj", camera->getProjectionMatrix());
        m_context.setFloatConstant("g_fadeParams", values.fadeParms, 3);
        m_context.setFloatConstant("g_textureAnimParams", values.textureAnimParms, 4);
        m_context.setFloatConstant("g_gravity", gravity, 3);
        m_context.setFloatConstant("g_airResistance", &emitter.airResistance, 1);
        m_context.setFloatConstant("g_rotationSpeed", &emitter.rotationSpeed, 1);
        m_context.setFloatConstant("g_clampToGroundPlane", &values.clampToGroundPlane, 1);
        m_context.setFloatConstant("g_depthBias", &emitter.depthBias, 1);
        m_context.setFloatConstant("g_colorTable", &colours[0][0], 16);
        m_context.setFloatConstant("g_opacity", &emitter.opacity, 1);
        m_context.commitConstants();
        m_context.setTexture("g_texture",
                             d3d::SamplerState{diffuseMapping && own ? own : white,
                                               d3d::SamplerState::FILTER_LINEAR_MIP_LINEAR,
                                               d3d::SamplerState::ADDRESS_WRAP, true});

        float* vertices = static_cast<float*>(m_context.lockVertices(live * PARTICLE_QUAD_BYTES));
        // The draw takes the count the writer returns, not the count the lock was sized for.
        const int written = writeParticleVerticesGL(instance->getParticles(), vertices);
        m_context.drawVertices(RenderContextD3D9::PRIMITIVE_QUADS, written);
    }
}

} // namespace engine
