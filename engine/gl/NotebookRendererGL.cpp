/*
 * Draws a frame's meshes in two passes that share one routine: the opaque pass picks the lights
 * and draws with depth writes, the translucent pass gathers an ordered list and draws it unlit
 * with depth writes off. The opaque pass has to come first in a frame, since the light choice it
 * stores is also what the translucent draws upload. For each segment the routine picks one of six
 * linked programs from lighting, normal mapping and skinning, then sets uniforms, state and
 * textures before drawing.
 */
#include "NotebookRendererGL.h"

#include "RenderContextGL.h"
#include "RenderableMeshGL.h"
#include "RenderableTextureGL.h"
#include "RendererResourcesGL.h"
#include "ShaderProgramGL.h"
#include "TextureGL.h"
#include "UniformsGL.h"

#include "engine/BlendMode.h"
#include "engine/Camera.h"
#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/RenderStats.h"
#include "engine/RenderVisitor.h"
#include "engine/TranslucentItem.h"

namespace engine {

namespace {

// The notebook renderer's own translucent list, kept between frames.
core::Array<TranslucentItem> notebookTranslucentItems;

// Every slot reaches the programs, so that six vertex lights light a mesh.
const int VERTEX_LIGHTS_UPLOADED = NotebookLightsGL::SLOT_COUNT;

const TextureGL* glTextureOf(RenderableTexture* texture) { return RenderableTextureGL::glTextureOf(texture); }

} // namespace

// m_programs starts as all null so that the cleanup below can delete every entry, however far the
// linking got.
NotebookProgramsGL::NotebookProgramsGL() : m_programs{} {
    static const char* const skinning[] = {"SKINNING", nullptr};
    static const char* const normalMap[] = {"NORMAL_MAP", nullptr};
    static const char* const normalMapSkinning[] = {"NORMAL_MAP", "SKINNING", nullptr};
    struct ShaderFile {
        const char* path;
        GLenum type;
        const char* const* defines;
    };
    const ShaderFile files[7] = {
        {"shaders/gl/NotebookRenderer.vsh", GL_VERTEX_SHADER, nullptr},
        {"shaders/gl/NotebookRenderer.vsh", GL_VERTEX_SHADER, skinning},
        {"shaders/gl/NotebookRenderer.vsh", GL_VERTEX_SHADER, normalMap},
        {"shaders/gl/NotebookRenderer.vsh", GL_VERTEX_SHADER, normalMapSkinning},
        {"shaders/gl/NotebookRenderer.fsh", GL_FRAGMENT_SHADER, nullptr},
        {"shaders/gl/NotebookRenderer.fsh", GL_FRAGMENT_SHADER, normalMap},
        {"shaders/gl/NotebookRendererUnlit.fsh", GL_FRAGMENT_SHADER, nullptr},
    };
    // Program i links vertex shader pairs[i][0] with fragment shader pairs[i][1].
    static const int pairs[PROGRAM_COUNT][2] = {{0, 4}, {1, 4}, {2, 5}, {3, 5}, {0, 6}, {1, 6}};
    GLuint shaders[7] = {};
    try {
        for (int i = 0; i < 7; ++i) {
            shaders[i] = loadShaderFileGL(files[i].path, files[i].type, files[i].defines);
        }
        for (int i = 0; i < PROGRAM_COUNT; ++i) {
            // Stored before it is linked, so that a throw from createFromShaders leaves the object
            // where the handler finds it.
            m_programs[i] = new ShaderProgramGL;
            m_programs[i]->createFromShaders(shaders[pairs[i][0]], shaders[pairs[i][1]]);
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so shaders and programs are freed
        // here. Zero entries are the shaders not yet loaded.
        for (GLuint shader : shaders) {
            if (shader) {
                glDeleteShader(shader);
            }
        }
        for (ShaderProgramGL*& program : m_programs) {
            delete program;
            program = nullptr;
        }
        throw;
    }
    // The programs keep their attached shaders alive.
    for (GLuint shader : shaders) {
        glDeleteShader(shader);
    }
}

NotebookProgramsGL::~NotebookProgramsGL() {
    for (ShaderProgramGL* program : m_programs) {
        delete program;
    }
}

NotebookRendererGL::NotebookRendererGL(RenderContextGL& context)
    : m_context(context), m_diffuseMapping(true), m_normalMapping(true), m_programs(new NotebookProgramsGL) {}

// This body runs before m_programs is released, so the context is told to forget its cached state
// while the programs still exist.
NotebookRendererGL::~NotebookRendererGL() { m_context.forgetCachedState(); }

void NotebookRendererGL::setMapping(bool diffuseMapping, bool normalMapping) {
    m_diffuseMapping = diffuseMapping;
    m_normalMapping = normalMapping;
}

void NotebookRendererGL::renderOpaque(Camera& camera, const RenderVisitor& visitor) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    m_lights.choose(visitor.getLightEntities(), camera.getWorldToLocalMatrix());
    for (MeshEntity* entity : visitor.getMeshEntities()) {
        drawItem(camera, *entity, m_lights.mainLight, 0);
    }
}

void NotebookRendererGL::renderTranslucent(Camera& camera, const RenderVisitor& visitor) {
    glEnable(GL_DEPTH_TEST);
    // Translucent surfaces are tested against the opaque depth but write none, so they cannot hide
    // one another.
    glDepthMask(GL_FALSE);
    gatherTranslucentItems(notebookTranslucentItems, camera.getWorldToLocalMatrix(), visitor.getMeshEntities(),
                           visitor.getParticleEntities(), RenderableMeshGL::segmentCountOf);
    for (const TranslucentItem& item : notebookTranslucentItems) {
        // Particle entities keep their place in the order; the GL particle renderer that
        // draws them is not part of this renderer yet.
        if (item.entity->getKind() == RENDER_ENTITY_MESH) {
            drawItem(camera, *static_cast<MeshEntity*>(item.entity), nullptr, 1);
        }
    }
    // Restored because the depth mask also governs glClear: a later clear of the depth buffer
    // would otherwise do nothing.
    glDepthMask(GL_TRUE);
}

void NotebookRendererGL::drawItem(Camera& camera, MeshEntity& entity, LightEntity* mainLight, int pass) {
    // A mesh of another back end fails the cast and is skipped, as is an entity without mesh or
    // node.
    RenderableMeshGL* mesh = dynamic_cast<RenderableMeshGL*>(entity.getMesh());
    Node* node = entity.getOwner();
    if (!mesh || !node) {
        return;
    }
    const int segments = mesh->getSegments().size();
    const bool skinned = mesh->isSkinned() && entity.getSkeleton();
    bool normalCandidate = false;
    // One segment with a normal map moves all lit segments of the mesh to the normal-mapped
    // programs; those without a map get the flat normal texture below. A mesh without tangents
    // never qualifies.
    if (mesh->getLayout().tangentOffset >= 0 && m_normalMapping) {
        for (int i = 0; i < segments && !normalCandidate; ++i) {
            normalCandidate = glTextureOf(segmentMaterial(entity, i)->getNormalMap()) != nullptr;
        }
    }
    const core::Mat4x3& worldToView = camera.getWorldToLocalMatrix();
    // Matrices apply left to right, so a vertex goes from local to world space, through the
    // camera's view and projection, and last through the depth remap.
    const core::Mat4 modelViewProj =
        core::Mat4(node->getLocalToWorldMatrix()) * camera.getViewProjectionMatrix() * depthRemapMatrix;
    const core::Mat4 modelView(node->getLocalToWorldMatrix() * worldToView);
    core::Vec3 mainColour;
    core::Vec3 mainPosition;
    float mainInvRange = 1.0f;
    if (mainLight) {
        mainColour = mainLight->getColor();
        mainPosition = notebookLightPosition(*mainLight, worldToView);
        mainInvRange = notebookInverseRange(mainLight->getLightRange());
    }
    mesh->bind();
    // Matters only for segments that enable the alpha test below: fragments with an alpha of 0.5
    // or less are dropped.
    glAlphaFunc(GL_GREATER, 0.5f);
    for (int i = 0; i < segments; ++i) {
        const Material& material = *segmentMaterial(entity, i);
        const bool opaque = material.getBlendMode() == BLEND_MODE_OPAQUE;
        if (opaque != (pass == 0)) {
            continue;
        }
        const bool unlit = !material.getLighting() || pass == 1;
        // Unlit rules out normal mapping, which keeps the index within the six programs: lit,
        // normal-mapped and skinned is 2 + 1 = 3, unlit and skinned is 4 + 1 = 5.
        const bool normalMapped = normalCandidate && !unlit;
        ShaderProgramGL& program = *m_programs->get(4 * unlit + 2 * normalMapped + skinned);
        // Comes before the uniforms, as glUniform calls write to the program in use.
        m_context.useProgram(&program);
        setMatrixUniform(program.getUniformLocation(UNIFORM_MODEL_VIEW_PROJ), modelViewProj);
        setMatrixUniform(program.getUniformLocation(UNIFORM_MODEL_VIEW), modelView);
        if (skinned) {
            m_context.setSkinningMatrices(entity);
        }
        setUniform(program, "emissiveColor", entity.getEmissiveColor());
        glUniform1f(program.getUniformLocation(UNIFORM_GLOSSINESS), material.getGlossiness());
        // The vectors go up as consecutive floats from the first element, which relies on Vec3
        // being three floats with no padding: 18 floats for six lights.
        glUniform3fv(program.findUniform("vlightColor"), VERTEX_LIGHTS_UPLOADED, &m_lights.colour[0].x);
        glUniform3fv(program.findUniform("vlightPosition"), VERTEX_LIGHTS_UPLOADED, &m_lights.position[0].x);
        glUniform1fv(program.findUniform("vlightInvRange"), VERTEX_LIGHTS_UPLOADED, m_lights.invRange);
        glUniform3f(program.getUniformLocation(UNIFORM_LIGHT_COLOR), mainColour.x, mainColour.y, mainColour.z);
        setUniform(program, "lightPosition", mainPosition);
        setUniform(program, "invLightRange", mainInvRange);
        // Set both ways for each segment, since the one before may have left the other state.
        if (material.getDoubleSided()) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
        }
        m_context.setBlendMode(material.getBlendMode());
        if (material.getAlphaTest()) {
            glEnable(GL_ALPHA_TEST);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
        const int address = material.getTextureAddressMode();
        // A map that is absent or switched off is replaced, so that no sampler keeps the texture
        // of an earlier segment.
        const TextureGL* diffuse = m_diffuseMapping ? glTextureOf(material.getDiffuseMap()) : nullptr;
        const TextureGL* specular = glTextureOf(material.getSpecularMap());
        const TextureGL* normal = m_normalMapping ? glTextureOf(material.getNormalMap()) : nullptr;
        const int filter = TEXTURE_FILTER_LINEAR_MIP_NEAREST;
        m_context.bindTexture("diffuseMap", diffuse ? *diffuse : *whiteTextureGL->getTexture(), filter, address);
        m_context.bindTexture("specularMap", specular ? *specular : *whiteTextureGL->getTexture(), filter, address);
        m_context.bindTexture("normalMap", normal ? *normal : *flatNormalTextureGL->getTexture(), filter, address);
        mesh->drawSegment(i);
        ++RenderStats::drawSegments;
    }
    glDisable(GL_ALPHA_TEST);
    m_context.endMeshDraws();
}

} // namespace engine
