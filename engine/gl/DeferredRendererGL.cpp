/*
 * Draws a frame by deferred shading: opaque meshes first leave surface data in two screen targets,
 * lights are summed from that data into a third, and the meshes are then drawn again into a
 * fourth, reading that sum. The geometry pass must come first, because the later passes test
 * against the depth-stencil storage it clears and fills. A shadowed point light without a static
 * cube map has its cube rendered just before the light is added, so the render target and viewport
 * change in mid-pass and have to be restored. GL state and the context's current program carry
 * over between methods, so the order of calls matters.
 */
#include "DeferredRendererGL.h"

#include "ParticleRendererGL.h"
#include "RenderContextGL.h"
#include "RenderableMeshGL.h"
#include "RenderableShaderGL.h"
#include "RenderableTextureGL.h"
#include "RendererResourcesGL.h"
#include "ShaderProgramGL.h"
#include "TextureGL.h"
#include "UniformsGL.h"

#include "engine/Camera.h"
#include "engine/CubeShadowTables.h"
#include "engine/LightEntity.h"
#include "engine/LightScissor.h"
#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/ParticleEntity.h"
#include "engine/RenderStats.h"
#include "engine/RenderVisitor.h"
#include "engine/Renderer.h"
#include "engine/ShadowMapVisitor.h"
#include "engine/TranslucentItem.h"

#include "core/src/Exception.h"
#include "core/src/Frustum.h"
#include "core/src/Plane.h"

namespace engine {

namespace {

// The translucent entities of the frame, kept between frames so that sorting them
// allocates nothing once the list has grown.
core::Array<TranslucentItem> translucentItems;

// The cone of the point-light shadow blur: three degrees.
const float SHADOW_BLUR_CONE = 0.05235988f;
// A quarter turn (pi / 2) in radians, so that the six square faces of a cube together cover every
// direction without gaps or overlap.
const float CUBE_FACE_FOV = 1.5707964f;
// Casters closer to the light than this are clipped from its shadow cube.
const float CUBE_NEAR = 0.1f;

// Returns a new renderbuffer of a format and size.
GLuint makeRenderbuffer(GLenum format, int width, int height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    checkGLError("glRenderbufferStorage");
    return name;
}

// Zeroes the caller's name as well, so a second call does nothing and hasTargets() sees that the
// storage is gone.
void deleteRenderbuffer(GLuint& name) {
    if (name) {
        glDeleteRenderbuffers(1, &name);
        name = 0;
    }
}

// Half floats let summed light go above 1 and let stored values be negative. Nearest filtering
// keeps a read at a pixel's centre from mixing in neighbouring surfaces.
Texture2DGL* makeScreenTarget(int width, int height) {
    return new Texture2DGL(width, height, 1, GL_RGBA16F, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

// The scoped pointer deletes the program if loading throws. On success the caller owns the result.
ShaderProgramGL* loadProgram(const char* vertex, const char* fragment) {
    core::ScopedPtr<ShaderProgramGL> program(new ShaderProgramGL);
    program->loadFromFiles(vertex, fragment);
    return program.release();
}

const TextureGL* glTextureOf(RenderableTexture* texture) { return RenderableTextureGL::glTextureOf(texture); }

// Returns a material's surface program of a slot, or the default shader's when the
// material has no GL surface shader with that slot.
ShaderProgramGL* surfaceProgram(const Material& material, const RenderableShaderGL& fallback, int slot) {
    // The cast gives null both for a material without a shader and for a shader of another kind,
    // so both cases end at the fallback.
    const RenderableShaderGL* own = dynamic_cast<RenderableShaderGL*>(material.getShader());
    ShaderProgramGL* program = own ? own->getProgram(slot) : nullptr;
    return program ? program : fallback.getProgram(slot);
}

// One mapped segment is enough, because drawItem makes this choice for the whole entity. Its
// segments without a map then read the flat normal texture.
bool hasNormalMappedSegment(const MeshEntity& entity, int segmentCount) {
    for (int i = 0; i < segmentCount; ++i) {
        if (glTextureOf(segmentMaterial(entity, i)->getNormalMap())) {
            return true;
        }
    }
    return false;
}

void setCulling(bool doubleSided) {
    if (doubleSided) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
    }
}

// Only switches the test. The comparison itself (keep alpha above 0.5) is set by geometryPass and
// is relied on by the material and shadow drawing too.
void setAlphaTest(bool on) {
    if (on) {
        glEnable(GL_ALPHA_TEST);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
}

// Returns the view-space position of a light.
core::Vec3 viewPositionOf(const LightEntity& light, Camera& camera) {
    Node* owner = light.getOwner();
    // A light without an owner node counts as standing at the world origin.
    const core::Vec3 world = owner ? owner->getLocalToWorldMatrix().translation : core::Vec3();
    return world * camera.getWorldToLocalMatrix();
}

// Returns the filter index of the renderer's TextureFilter setting.
int materialFilter(int textureFilter) {
    // Settings of 0 or less take the nearest mip level, 1 blends between levels, and 2 or more
    // selects anisotropic filtering.
    return textureFilter <= 0 ? TEXTURE_FILTER_LINEAR_MIP_NEAREST
                              : (textureFilter == 1 ? TEXTURE_FILTER_LINEAR_MIP_LINEAR : TEXTURE_FILTER_ANISOTROPIC);
}

} // namespace

// The raw pointers start as null and the size as 0, because the destructor does not run when a
// constructor throws: the catch block calls release() itself, which must then find either a real
// object or null in each of them.
DeferredRendererGL::DeferredRendererGL(RenderContextGL& context, int width, int height)
    : m_context(context), m_width(0), m_height(0), m_settings(DeferredSettings::initial(width, height)),
      m_depthStencil(0), m_geometryBuffer(nullptr), m_glossinessBuffer(nullptr), m_lightBuffer(nullptr),
      m_colourBuffer(nullptr), m_ambientProgram(nullptr), m_pointProgram(nullptr), m_pointShadowProgram(nullptr),
      m_directionalProgram(nullptr), m_stencilProgram(nullptr), m_blurCubeProgram(nullptr),
      m_casters(new ShadowMapVisitor) {
    try {
        m_particles.reset(new ParticleRendererGL(context));
        m_defaultShader.reset(new RenderableShaderGL);
        m_defaultShader->initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
        m_ambientProgram = loadProgram("shaders/gl/AmbientLight.vsh", "shaders/gl/AmbientLight.fsh");
        m_pointProgram = loadProgram("shaders/gl/PointLight.vsh", "shaders/gl/PointLight.fsh");
        m_pointShadowProgram = loadProgram("shaders/gl/PointLight.vsh", "shaders/gl/PointLight_CastShadow.fsh");
        m_directionalProgram = loadProgram("shaders/gl/DirectionalLight.vsh", "shaders/gl/DirectionalLight.fsh");
        m_stencilProgram = loadProgram("shaders/gl/Stencil.vsh", "shaders/gl/Stencil.fsh");
        m_blurCubeProgram = loadProgram("shaders/gl/BlurCubeMap.vsh", "shaders/gl/BlurCubeMap.fsh");
        resize(width, height);
        for (int i = 0; i < CUBE_CLASS_COUNT; ++i) {
            // The index is the base-two logarithm of the edge: class 4 is 16 pixels and class 8 is
            // 256. Classes 0 to 3 get null and 0 entries rather than being left out, so that one
            // class number indexes all three arrays.
            const int edge = 1 << i;
            const bool real = edge >= SMALLEST_CUBE;
            m_cubeShadowMaps.append(real ? new TextureCubeGL(edge, 1, GL_RG16) : nullptr);
            m_cubeShadowTemps.append(real ? new TextureCubeGL(edge, 1, GL_RG16) : nullptr);
            m_cubeDepthBuffers.append(real ? makeRenderbuffer(GL_DEPTH_COMPONENT24, edge, edge) : 0);
        }
    } catch (...) {
        release();
        throw;
    }
}

DeferredRendererGL::~DeferredRendererGL() { release(); }

void DeferredRendererGL::release() {
    deleteTargets();
    for (int i = 0; i < m_cubeShadowMaps.size(); ++i) {
        delete m_cubeShadowMaps[i];
        delete m_cubeShadowTemps[i];
        deleteRenderbuffer(m_cubeDepthBuffers[i]);
    }
    m_cubeShadowMaps.clear();
    m_cubeShadowTemps.clear();
    m_cubeDepthBuffers.clear();
    ShaderProgramGL** programs[] = {&m_ambientProgram,     &m_pointProgram,   &m_pointShadowProgram,
                                    &m_directionalProgram, &m_stencilProgram, &m_blurCubeProgram};
    for (ShaderProgramGL** program : programs) {
        // The context remembers the current program by pointer, so a program is taken out of use
        // before it is deleted. Otherwise the context would go on comparing against a dead object.
        if (m_context.getCurrentProgram() == *program) {
            m_context.useProgram(nullptr);
        }
        delete *program;
        *program = nullptr;
    }
    // The particle renderer is still null when construction failed before it was made, hence the
    // first test.
    if (m_particles && m_context.getCurrentProgram() == &m_particles->getProgram()) {
        m_context.useProgram(nullptr);
    }
    m_particles.reset();
    m_context.forgetCachedState();
    m_defaultShader.reset();
}

// Each pointer is set to null after its delete, since resize() and release() both come through
// here and may do so with nothing left to delete.
void DeferredRendererGL::deleteTargets() {
    deleteRenderbuffer(m_depthStencil);
    Texture2DGL** targets[] = {&m_geometryBuffer, &m_glossinessBuffer, &m_lightBuffer, &m_colourBuffer};
    for (Texture2DGL** target : targets) {
        delete *target;
        *target = nullptr;
    }
}

// The old targets go before the new ones are made, so both sets never take up memory together. The
// new size is stored even when it is empty, so hasTargets(), not the width, tells whether drawing
// is possible.
void DeferredRendererGL::resize(int width, int height) {
    deleteTargets();
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) {
        return;
    }
    m_depthStencil = makeRenderbuffer(GL_DEPTH24_STENCIL8, width, height);
    m_geometryBuffer = makeScreenTarget(width, height);
    m_glossinessBuffer = makeScreenTarget(width, height);
    m_lightBuffer = makeScreenTarget(width, height);
    m_colourBuffer = makeScreenTarget(width, height);
}

void DeferredRendererGL::copySettings(const Renderer& renderer) {
    m_settings = DeferredSettings::of(renderer);
}

void DeferredRendererGL::applyPassViewport() {
    const Viewport& viewport = m_settings.viewport;
    // The setting counts y down from the top while GL counts up from the bottom. In a target 600
    // high, a viewport with y 0 and height 400 starts at 600 - 0 - 400 = 200.
    glViewport(viewport.x, m_height - viewport.y - viewport.height, viewport.width, viewport.height);
    checkGLError("glViewport");
}

void DeferredRendererGL::geometryPass(Camera& camera, const RenderVisitor& visitor) {
    // One renderbuffer serves as both depth and stencil. The light and colour passes attach the
    // same one, which is how they test against the depth written here.
    m_context.setRenderTargets(m_geometryBuffer, m_glossinessBuffer, m_depthStencil, m_depthStencil);
    applyPassViewport();
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // Sends the shader's two outputs to both colour attachments. It must be undone after the
    // meshes, as the later passes attach a single colour target.
    glDrawBuffers(2, both);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    // glClear obeys the colour, depth and stencil masks and the scissor, so all of them are opened
    // before the clear. A mask left closed by an earlier pass would keep old contents in the
    // targets.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    // Stencil 0 is the state that each point light expects to start from; drawPointStencil counts
    // up and down from it.
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glAlphaFunc(GL_GREATER, 0.5f);
    for (MeshEntity* entity : visitor.getMeshEntities()) {
        drawItem(camera, *entity, PASS_GEOMETRY);
    }
    glDrawBuffers(1, both);
    m_context.endMeshDraws();
}

void DeferredRendererGL::beginColourPass() {
    m_context.setRenderTargets(m_colourBuffer, nullptr, m_depthStencil, m_depthStencil);
    applyPassViewport();
    glEnable(GL_DEPTH_TEST);
    // The material pass draws the surfaces of the geometry pass a second time, at the same depth.
    // Less-or-equal lets them through, where a strict less would reject them all.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void DeferredRendererGL::materialPass(Camera& camera, const RenderVisitor& visitor) {
    beginColourPass();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Clears colour only: the depth of the geometry pass is still needed to hide covered surfaces.
    // renderTranslucent shares the setup but does not clear, because it blends over what is
    // already here.
    glClear(GL_COLOR_BUFFER_BIT);
    for (MeshEntity* entity : visitor.getMeshEntities()) {
        drawItem(camera, *entity, PASS_MATERIAL);
    }
}

void DeferredRendererGL::renderTranslucent(Camera& camera, const RenderVisitor& visitor) {
    beginColourPass();
    gatherTranslucentItems(translucentItems, camera.getWorldToLocalMatrix(), visitor.getMeshEntities(),
                           visitor.getParticleEntities(), RenderableMeshGL::segmentCountOf);
    glDisable(GL_ALPHA_TEST);
    for (const TranslucentItem& item : translucentItems) {
        // The list mixes meshes and particles so that they can be drawn in one depth order. The
        // kind decides which static cast is valid.
        if (item.entity->getKind() == RENDER_ENTITY_MESH) {
            drawItem(camera, *static_cast<MeshEntity*>(item.entity), PASS_TRANSLUCENT);
        } else {
            m_particles->draw(camera, *static_cast<ParticleEntity*>(item.entity), m_settings.diffuseMapping);
        }
    }
}

void DeferredRendererGL::drawItem(Camera& camera, MeshEntity& entity, int pass) {
    RenderableMeshGL* mesh = dynamic_cast<RenderableMeshGL*>(entity.getMesh());
    Node* node = entity.getOwner();
    if (!m_settings.renderMeshes || !mesh || !node) {
        return;
    }
    const int segments = mesh->getSegments().size();
    // Skinning needs both a mesh made for it and a skeleton on the entity. A skinned mesh without
    // a skeleton is drawn as a rigid one.
    const bool skinned = mesh->isSkinned() && entity.getSkeleton();
    // Normal mapping also needs tangents in the vertex layout; a negative offset means the mesh
    // has none.
    const bool normalMapped = pass == PASS_GEOMETRY && mesh->getLayout().tangentOffset >= 0 && m_settings.normalMapping &&
                              hasNormalMappedSegment(entity, segments);
    const core::Mat4 world(node->getLocalToWorldMatrix());
    // Vectors are rows here, so products read from left to right: object to world, then view and
    // projection, then the depth remap. The geometry and material passes must keep forming this
    // product alike, or their depths would differ and the less-or-equal test would drop pixels.
    const core::Mat4 modelViewProj = world * camera.getViewProjectionMatrix() * depthRemapMatrix;
    const core::Mat4 modelView(node->getLocalToWorldMatrix() * camera.getWorldToLocalMatrix());
    const int filter = materialFilter(m_settings.textureFilter);
    mesh->bind();
    for (int i = 0; i < segments; ++i) {
        const Material& material = *segmentMaterial(entity, i);
        const bool opaque = material.getBlendMode() == BLEND_MODE_OPAQUE;
        // Skips segments that belong to another pass. A blended segment in the translucent pass
        // gives false != false and is drawn; in the geometry pass it gives false != true and is
        // skipped. One entity can therefore take part in all three passes.
        if (opaque != (pass != PASS_TRANSLUCENT)) {
            continue;
        }
        // A slot is a sum of feature offsets that picks one program variant. Translucent segments
        // always take the unlit variant, even when their material asks for lighting, as does an
        // unlit material in the material pass.
        int slot = skinned ? RenderableShaderGL::SLOT_SKINNING : 0;
        if (pass == PASS_GEOMETRY) {
            slot += (material.getAlphaTest() ? RenderableShaderGL::SLOT_ALPHA_TEST : 0) +
                    (normalMapped ? RenderableShaderGL::SLOT_NORMAL_MAP : 0);
        } else if (pass == PASS_MATERIAL && material.getLighting()) {
            slot += RenderableShaderGL::SLOT_MATERIAL;
        } else {
            slot += RenderableShaderGL::SLOT_UNLIT;
        }
        ShaderProgramGL* program = surfaceProgram(material, *m_defaultShader, slot);
        m_context.useProgram(program);
        setMatrixUniform(program->getUniformLocation(UNIFORM_MODEL_VIEW_PROJ), modelViewProj);
        setMatrixUniform(program->getUniformLocation(UNIFORM_MODEL_VIEW), modelView);
        if (skinned) {
            m_context.setSkinningMatrices(entity);
        }
        // Taken from the whole target, not the viewport, because the light buffer has the target's
        // size. At a width of 800, the factor 0.00125 turns a pixel position into a texture
        // coordinate from 0 to 1.
        setUniform(*program, "invScreenSize", 1.0f / static_cast<float>(m_width), 1.0f / static_cast<float>(m_height));
        setUniform(*program, "emissiveColor", entity.getEmissiveColor());
        glUniform1f(program->getUniformLocation(UNIFORM_GLOSSINESS), material.getGlossiness());
        if (material.getParamCount() > 0) {
            m_context.setMaterialParams(material);
        }
        setCulling(material.getDoubleSided());
        m_context.setBlendMode(material.getBlendMode());
        // The material pass discards by fixed-function alpha test, while the geometry pass picks a
        // program variant for it. Both have to agree on the holes, or pixels would be coloured
        // where no depth was written.
        setAlphaTest(pass == PASS_MATERIAL && material.getAlphaTest());

        const int address = material.getTextureAddressMode();
        // A map that is missing or switched off is replaced by a plain white or flat-normal
        // texture, so that the sampler does not keep the map of the segment drawn before.
        const TextureGL* diffuse = m_settings.diffuseMapping ? glTextureOf(material.getDiffuseMap()) : nullptr;
        const TextureGL* specular = glTextureOf(material.getSpecularMap());
        const TextureGL* normal = m_settings.normalMapping ? glTextureOf(material.getNormalMap()) : nullptr;
        m_context.bindTexture("diffuseMap", diffuse ? *diffuse : *whiteTextureGL->getTexture(), filter, address);
        m_context.bindTexture("specularMap", specular ? *specular : *whiteTextureGL->getTexture(), filter, address);
        m_context.bindTexture("normalMap", normal ? *normal : *flatNormalTextureGL->getTexture(), filter, address);
        if (pass != PASS_GEOMETRY) {
            m_context.bindTexture("lightBuffer", *m_lightBuffer, -1, -1);
        }
        mesh->drawSegment(i);
        ++RenderStats::drawSegments;
    }
    setAlphaTest(false);
    m_context.endMeshDraws();
}

// Needed at the start of the light pass and again after each shadow rendering, which leaves a cube
// face bound and the viewport set to the cube's edge.
void DeferredRendererGL::restoreLightTarget() {
    m_context.setRenderTargets(m_lightBuffer, nullptr, m_depthStencil, m_depthStencil);
    applyPassViewport();
}

void DeferredRendererGL::lightPass(Camera& camera, const RenderVisitor& visitor) {
    restoreLightTarget();
    // An enabled scissor would limit the clear below and leave old light outside its rectangle.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    for (LightEntity* light : visitor.getLightEntities()) {
        switch (light->getLightType()) {
        case LIGHT_AMBIENT:
            renderAmbientLight(camera, *light);
            break;
        case LIGHT_DIRECTIONAL:
            renderDirectionalLight(camera, *light);
            break;
        case LIGHT_POINT: {
            // A light of no range reaches nothing (and would make a projection of no depth).
            if (!(light->getLightRange() > 0.0f)) {
                break;
            }
            // The shadow is rendered immediately before its light is drawn, because lights of the
            // same size class share one cube. Rendering all shadows first would leave only the
            // last light's casters in it.
            const TextureGL* cube = preparePointShadow(*light);
            renderPointLight(camera, *light, cube);
            break;
        }
        default:
            break;  // spot lights are not drawn by the OpenGL pipeline
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
}

const TextureGL* DeferredRendererGL::preparePointShadow(LightEntity& light) {
    if (!light.getCastShadow() || !m_settings.renderShadows) {
        return nullptr;
    }
    // A static map is used when it is a cube; anything else a script set is ignored.
    const TextureGL* baked = glTextureOf(light.getStaticShadowMap());
    if (baked && baked->getTarget() == GL_TEXTURE_CUBE_MAP) {
        return baked;
    }
    // The class indexes all three cube arrays and must be one that has a real cube, since the
    // entries of the small classes are null.
    const int sizeClass = cubeShadowClassFor(light.getShadowMapSize(), SMALLEST_CUBE, CUBE_CLASS_COUNT);
    const TextureCubeGL& cube = *m_cubeShadowMaps[sizeClass];
    // With blur, the distances go to the temporary cube first and the blur writes the final one,
    // since a texture must not be read while it is being drawn to. The depth buffer fits both
    // because they have the same edge.
    if (m_settings.shadowQuality > 0) {
        renderCubeShadowMap(light, *m_cubeShadowTemps[sizeClass], m_cubeDepthBuffers[sizeClass], false);
        blurCubeMap(*m_cubeShadowTemps[sizeClass], cube, SHADOW_BLUR_CONE);
    } else {
        renderCubeShadowMap(light, cube, m_cubeDepthBuffers[sizeClass], false);
    }
    restoreLightTarget();
    return &cube;
}

// Reads no surface data, which is why it does its own setup instead of calling beginScreenLight.
// The colour is added over the full pass viewport.
void DeferredRendererGL::renderAmbientLight(Camera&, LightEntity& light) {
    m_context.useProgram(m_ambientProgram);
    const core::Vec3& colour = light.getColor();
    glUniform3f(m_ambientProgram->getUniformLocation(UNIFORM_LIGHT_COLOR), colour.x, colour.y, colour.z);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    m_context.setBlendMode(BLEND_GL_ADDITIVE);
    m_context.drawFullScreenQuad();
}

// The program must be made current first, as glUniform calls act on the current program. For the
// same reason a point light calls this after its stencil drawing, which switches to another
// program. Additive blending makes the lights sum up, and scissor and stencil are left as the
// caller set them.
void DeferredRendererGL::beginScreenLight(ShaderProgramGL& program, Camera& camera, LightEntity& light) {
    m_context.useProgram(&program);
    m_context.bindTexture("geometryBuffer", *m_geometryBuffer, -1, -1);
    m_context.bindTexture("glossinessBuffer", *m_glossinessBuffer, -1, -1);
    setUniform(program, "invScreenSize", 1.0f / static_cast<float>(m_width), 1.0f / static_cast<float>(m_height));
    setUniform(program, "invNear", 1.0f / camera.getNear());
    setMatrixUniform(program, "invProjectionMatrix", camera.getInverseProjectionMatrix());
    const core::Vec3& colour = light.getColor();
    glUniform3f(program.getUniformLocation(UNIFORM_LIGHT_COLOR), colour.x, colour.y, colour.z);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    m_context.setBlendMode(BLEND_GL_ADDITIVE);
}

void DeferredRendererGL::renderDirectionalLight(Camera& camera, LightEntity& light) {
    Node* owner = light.getOwner();
    // The light's direction is the third row of its node's basis, its local z axis, or the world's
    // z axis without a node.
    const core::Vec3 axis = owner ? owner->getLocalToWorldMatrix().basis.row[2] : core::Vec3(0.0f, 0.0f, 1.0f);
    beginScreenLight(*m_directionalProgram, camera, light);
    // Only the rotation part of the camera matrix is applied, because a direction must not change
    // with the camera's position.
    setUniform(*m_directionalProgram, "lightDirection", axis * camera.getWorldToLocalMatrix().basis);
    m_context.drawFullScreenQuad();
}

void DeferredRendererGL::renderPointLight(Camera& camera, LightEntity& light, const TextureGL* shadowCube) {
    const core::Vec3 position = viewPositionOf(light, camera);
    const float range = light.getLightRange();
    // An area of 0 means that the sphere touches no pixel of the viewport. The scissor also stays
    // on for the stencil drawing, so that marks are made only where the light quad will later
    // clear them.
    if (setLightScissor(camera, position, range) == 0) {
        return;
    }
    // The stencil count needs the sphere's back, which the far plane must not cut off. With a far
    // plane at 1000, a light at depth 990 with range 20 reaches 1010, so the stencil is skipped
    // and only the scissor limits the quad.
    const bool stencil = camera.getFar() > position.z + range;
    if (stencil) {
        drawPointStencil(camera, light);
    }
    ShaderProgramGL& program = shadowCube ? *m_pointShadowProgram : *m_pointProgram;
    beginScreenLight(program, camera, light);
    setUniform(program, "lightPosition", position);
    setUniform(program, "invLightRange", range > 0.0f ? 1.0f / range : 0.0f);
    if (shadowCube) {
        m_context.bindTexture("shadowCubeMap", *shadowCube, -1, -1);
        // Maps a view-space point to its offset from the light along world axes: camera to world,
        // less the light's position.
        core::Mat4x3 toLight = camera.getLocalToWorldMatrix();
        Node* owner = light.getOwner();
        toLight.translation -= owner ? owner->getLocalToWorldMatrix().translation : core::Vec3();
        core::Mat4 shadowProj(toLight);
        for (int r = 0; r < 4; ++r) {
            // Scales offsets so that the light's range becomes length 1: at range 10, a point 5
            // units away gets length 0.5. This is the scale that renderCubeShadowMap sets through
            // invLightRange. The range must be above 0 here, which lightPass checks beforehand.
            shadowProj.row[r].x /= range;
            shadowProj.row[r].y /= range;
            shadowProj.row[r].z /= range;
        }
        setMatrixUniform(program, "shadowProjMatrix", shadowProj);
    }
    if (stencil) {
        glEnable(GL_STENCIL_TEST);
        // Only pixels counted to exactly 1 are lit, and drawing them sets them back to 0. The next
        // light thus finds a clean stencil without a clear for each light.
        glStencilFunc(GL_EQUAL, 1, 255);
        glStencilOp(GL_KEEP, GL_ZERO, GL_ZERO);
        checkGLError("pointlight stencil");
    }
    m_context.drawFullScreenQuad();
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
}

int DeferredRendererGL::setLightScissor(Camera& camera, const core::Vec3& viewPosition, float range) {
    const int w = m_settings.viewport.width;
    const int h = m_settings.viewport.height;
    const LightScissor rect = computeLightScissor(camera.getInverseProjectionMatrix(), viewPosition, range, w, h);
    // Full coverage must switch the scissor off explicitly, since a rectangle set earlier could
    // still be active.
    if (rect.area == w * h) {
        glDisable(GL_SCISSOR_TEST);
        return rect.area;
    }
    if (rect.area == 0) {
        return 0;
    }
    glEnable(GL_SCISSOR_TEST);
    // The rectangle is relative to the viewport and already counts from the bottom, so only the
    // viewport's own origin is flipped. With a target 600 high, a viewport at y 100 with height
    // 400 and a low edge of 50, the scissor starts at 600 - 100 - 400 + 50 = 150.
    glScissor(m_settings.viewport.x + rect.left, (m_height - m_settings.viewport.y - h) + rect.low, rect.right - rect.left,
              rect.high - rect.low);
    checkGLError("glScissor");
    return rect.area;
}

void DeferredRendererGL::drawPointStencil(Camera& camera, LightEntity& light) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    m_context.setBlendMode(BLEND_GL_OFF);
    glDisable(GL_ALPHA_TEST);
    // Both sides of the sphere have to be drawn, because the count comes from the difference
    // between its front and back.
    glDisable(GL_CULL_FACE);
    // The light buffer is still attached, so colour writes are shut off while the sphere is drawn
    // and opened again at the end.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    // Counts sides hidden behind the surface. Inside the sphere only the back is hidden, giving 1;
    // in front of it both are hidden, giving 0; beyond it neither is. Counting hidden sides also
    // works with the camera inside the sphere. Wrapping makes triangle order irrelevant: 0 goes to
    // 255 and back to 0, where clamping would end at 1.
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR_WRAP, GL_KEEP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
    m_context.useProgram(m_stencilProgram);
    const float range = light.getLightRange();
    Node* owner = light.getOwner();
    core::Mat4 sphere;
    // Scales the sphere mesh so that a vertex at distance 1 from its origin lands at the light's
    // range. This relies on a default Mat4 being the identity, as does the flip matrix of
    // renderCubeShadowMap.
    sphere.row[0].x = range;
    sphere.row[1].y = range;
    sphere.row[2].z = range;
    sphere.row[3] = core::Vec4(owner ? owner->getLocalToWorldMatrix().translation : core::Vec3(), 1.0f);
    setMatrixUniform(*m_stencilProgram, "viewProjMatrix", sphere * camera.getViewProjectionMatrix() * depthRemapMatrix);
    m_context.drawMesh(*pointLightMeshGL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void DeferredRendererGL::renderCubeShadowMap(LightEntity& light, const TextureGL& cube, GLuint depthBuffer,
                                             bool staticOnly) {
    // Depth writes must be on before the loop, or glClear would leave the previous face's depth in
    // the shared buffer.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_context.setBlendMode(BLEND_GL_OFF);
    const float range = light.getLightRange();
    core::Mat4 flip;
    // Mirrors each face vertically in clip space to suit the way cube faces are stored. Mirroring
    // also turns triangles around, so the front-face rule is switched while casters are drawn.
    flip.row[1].y = -1.0f;
    const core::Mat4 projection = core::Mat4::perspective(CUBE_FACE_FOV, 1.0f, CUBE_NEAR, range) * flip;
    Node* owner = light.getOwner();
    Scene* scene = owner ? owner->getScene() : nullptr;
    const core::Vec3 position = owner ? owner->getLocalToWorldMatrix().translation : core::Vec3();
    ShadowMapVisitor& casters = *m_casters;
    for (int face = 0; face < CUBE_FACE_COUNT; ++face) {
        m_context.setCubeFaceRenderTarget(cube, face, depthBuffer, 0);
        glViewport(0, 0, cube.getWidth(), cube.getWidth());
        checkGLError("glViewport");
        // White stands for the full range, so a direction without a caster reads as the farthest
        // distance.
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Comes after the clear on purpose: without a scene or a range, all six faces still end up
        // holding the farthest distance instead of an earlier light's casters.
        if (!scene || !(range > 0.0f)) {
            continue;
        }
        const core::Mat4x3 faceTransform = cubeFaceTransform(face, position);
        // The face's own transform is kept for the frustum planes, and an inverted copy takes
        // world positions into the face's view.
        core::Mat4x3 view = faceTransform;
        view.invertRigid();
        core::Plane planes[6];
        core::computeSpotLightFrustum(planes, CUBE_FACE_FOV, CUBE_NEAR, range, faceTransform);
        // Gathers anew for each face, so a caster that spans several faces is drawn once in each
        // of them.
        casters.gather(scene, planes, 6);
        glFrontFace(GL_CCW);  // the flipped projection reverses the winding
        for (MeshEntity* entity : casters.getMeshEntities()) {
            RenderableMeshGL* mesh = dynamic_cast<RenderableMeshGL*>(entity->getMesh());
            Node* node = entity->getOwner();
            if (!mesh || !node || (staticOnly && !entity->getStaticShadow())) {
                continue;
            }
            const bool skinned = mesh->isSkinned() && entity->getSkeleton();
            const core::Mat4x3 modelView = node->getLocalToWorldMatrix() * view;
            const core::Mat4 modelViewProj = core::Mat4(modelView) * projection * depthRemapMatrix;
            mesh->bind();
            for (int i = 0; i < mesh->getSegments().size(); ++i) {
                const Material& material = *segmentMaterial(*entity, i);
                if (material.getBlendMode() != BLEND_MODE_OPAQUE) {
                    continue;  // translucent surfaces cast no shadow
                }
                // The two features add up: an alpha-tested, skinned segment uses SLOT_SHADOW + 5
                // and a plain one SLOT_SHADOW itself. The program comes from the default shader,
                // whatever shader the material has.
                const int slot = RenderableShaderGL::SLOT_SHADOW + (material.getAlphaTest() ? 4 : 0) + (skinned ? 1 : 0);
                ShaderProgramGL* program = m_defaultShader->getProgram(slot);
                m_context.useProgram(program);
                setUniform(*program, "invLightRange", 1.0f / range);
                setMatrixUniform(program->getUniformLocation(UNIFORM_MODEL_VIEW_PROJ), modelViewProj);
                setMatrixUniform(program->getUniformLocation(UNIFORM_MODEL_VIEW), core::Mat4(modelView));
                if (skinned) {
                    m_context.setSkinningMatrices(*entity);
                }
                setCulling(material.getDoubleSided());
                setAlphaTest(material.getAlphaTest());
                // Only alpha-tested segments need their diffuse map, whose alpha cuts the holes in
                // the shadow.
                if (material.getAlphaTest()) {
                    const TextureGL* diffuse = glTextureOf(material.getDiffuseMap());
                    m_context.bindTexture("diffuseMap", diffuse ? *diffuse : *whiteTextureGL->getTexture(),
                                          TEXTURE_FILTER_LINEAR_MIP_LINEAR, material.getTextureAddressMode());
                }
                mesh->drawSegment(i);
                ++RenderStats::shadowSegments;
            }
        }
        // Restores the winding that the rest of the renderer draws with. The early continue above
        // skips this harmlessly, as the winding has not been changed by then.
        glFrontFace(GL_CW);
        checkGLError("pointlight shadow");
    }
    setAlphaTest(false);
    m_context.endMeshDraws();
}

// Source and target must be different cubes. No clear or depth buffer is needed, because a
// full-screen quad overwrites each face whole. Depth testing is left off afterwards, so whatever
// draws next has to turn it on.
void DeferredRendererGL::blurCubeMap(const TextureGL& source, const TextureGL& target, float coneAngle) {
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    m_context.setBlendMode(BLEND_GL_OFF);
    m_context.useProgram(m_blurCubeProgram);
    core::Vec3 samples[CUBE_BLUR_SAMPLE_COUNT];
    cubeBlurSampleDirections(coneAngle, samples);
    // Passes the array as one run of floats, which requires Vec3 to be exactly three floats
    // without padding.
    glUniform3fv(m_blurCubeProgram->findUniform("samples"), CUBE_BLUR_SAMPLE_COUNT, &samples[0].x);
    const GLint faceRotation = m_blurCubeProgram->findUniform("faceRot");
    for (int face = 0; face < CUBE_FACE_COUNT; ++face) {
        m_context.setCubeFaceRenderTarget(target, face, 0, 0);
        glViewport(0, 0, target.getWidth(), target.getWidth());
        checkGLError("glViewport");
        // Bound once the source is no longer the framebuffer's target.
        m_context.resetTextureUnits();
        m_context.bindTexture("tex", source, -1, -1);
        // GL reads matrices column by column: the table's rows become the shader's rows.
        const core::Mat3& rows = cubeBlurFaceRotation(face);
        float columns[9];
        for (int c = 0; c < 3; ++c) {
            // For c = 1 this fills entries 3, 4 and 5 with the second element of rows 0, 1 and 2.
            columns[3 * c] = rows.row[0][c];
            columns[3 * c + 1] = rows.row[1][c];
            columns[3 * c + 2] = rows.row[2][c];
        }
        glUniformMatrix3fv(faceRotation, 1, GL_FALSE, columns);
        m_context.drawFullScreenQuad();
    }
}

TextureCubeGL* DeferredRendererGL::renderStaticShadowMap(LightEntity& light, int size) {
    int sizeClass = -1;
    for (int i = 0; i < CUBE_CLASS_COUNT; ++i) {
        // Unlike preparePointShadow, this accepts exact sizes only: 64 finds class 6, 100 matches
        // no class, and 8 matches class 3 but has no depth buffer there.
        if (m_cubeDepthBuffers[i] && (1 << i) == size) {
            sizeClass = i;
        }
    }
    if (sizeClass < 0) {
        throw core::Exception("No depth buffer for static shadow map");
    }
    // The scoped pointer deletes the cube if rendering throws; otherwise the caller owns it. The
    // last cube face stays bound as render target with its viewport, so drawing to the screen
    // targets needs them set again.
    core::ScopedPtr<TextureCubeGL> cube(new TextureCubeGL(size, 1, GL_RG16));
    renderCubeShadowMap(light, *cube, m_cubeDepthBuffers[sizeClass], true);
    return cube.release();
}

} // namespace engine
