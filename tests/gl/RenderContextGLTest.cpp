/*
 * Checks the render context's state handling, texture units, render targets and skinning, together
 * with mesh uploads, the default resources and the GL error checks. A test typically makes a call
 * on the fixture's context and then asks GL itself, through a query or by reading a target back,
 * so that cached state is held against the real one. Refusals are compared by the exact text of
 * their exception. Blend mode, unit counter and active texture outlast the calls that set them,
 * which is why some tests end by putting them back.
 */
#include "GLDrawing.h"

#include "support/ExceptionMessage.h"
#include "support/ImageCompare.h"

#include "engine/Material.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/Skeleton.h"
#include "engine/Graphics.h"
#include "engine/gl/RendererResourcesGL.h"

#include "core/src/Mat4x3.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace testing_support;

namespace {

// Reads from whichever texture is bound to GL_TEXTURE_2D on the active unit, so the call under
// test has to leave its texture bound there.
GLint textureParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

} // namespace

TEST_F(GLRendererTest, SamplerStateReducesMipFiltersOfSingleLevelTextures) {
    // With one level, a filter that would choose between mip levels falls back to its plain form:
    // filter 3 gives GL_LINEAR, but GL_LINEAR_MIPMAP_NEAREST with three levels. The magnification
    // filter has no mip form in GL, so it is plain in every row.
    const struct {
        int levels;
        int filter;
        GLint min, mag;
    } cases[] = {
        {1, 0, GL_NEAREST, GL_NEAREST},
        {1, 2, GL_NEAREST, GL_NEAREST},
        {1, 3, GL_LINEAR, GL_LINEAR},
        {1, 4, GL_LINEAR, GL_LINEAR},
        {1, 5, GL_LINEAR, GL_LINEAR},
        {3, 0, GL_NEAREST, GL_NEAREST},
        {3, 1, GL_LINEAR, GL_LINEAR},
        {3, 2, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {3, 3, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {3, 4, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {3, 5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    for (const auto& c : cases) {
        // Built with GL_REPEAT, so the clamping read back below can come only from
        // setSamplerState.
        engine::Texture2DGL texture(4, 4, c.levels, GL_RGBA8, GL_LINEAR, GL_LINEAR, GL_REPEAT);
        context().setSamplerState(texture, c.filter, 1);
        EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), c.min) << c.levels << " " << c.filter;
        EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), c.mag) << c.levels << " " << c.filter;
        EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        // GL wants the index of the last level, not the number of levels: three levels give 2.
        EXPECT_EQ(textureParameter(GL_TEXTURE_MAX_LEVEL), c.levels - 1);
    }
    // Negative values leave the texture's state alone.
    engine::Texture2DGL texture(4, 4, 1, GL_RGBA8, GL_NEAREST, GL_NEAREST, GL_REPEAT);
    context().setSamplerState(texture, -1, -1);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
}

TEST_F(GLRendererTest, BlendModesAreCachedAndSetTheirFactors) {
    const struct {
        int mode;
        bool on;
        GLint source, destination;
    } cases[] = {
        {engine::BLEND_GL_ADDITIVE, true, GL_ONE, GL_ONE},
        {engine::BLEND_GL_MODULATIVE, true, GL_DST_COLOR, GL_ZERO},
        {engine::BLEND_GL_TRANSLUCENT, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {engine::BLEND_GL_ADDITIVE_BY_ALPHA, true, GL_SRC_ALPHA, GL_ONE},
        {engine::BLEND_GL_OFF, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Neighbouring cases use different modes, so the cache does not skip a call as a repeat.
        context().setBlendMode(c.mode);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.on) << c.mode;
        // Factors have no effect while blending is off, so the zeros in that row are not compared.
        if (c.on) {
            GLint source = 0, destination = 0;
            glGetIntegerv(GL_BLEND_SRC, &source);
            glGetIntegerv(GL_BLEND_DST, &destination);
            EXPECT_EQ(source, c.source) << c.mode;
            EXPECT_EQ(destination, c.destination) << c.mode;
        }
    }
    // Setting the cached mode again reaches no GL state: blending changed behind the
    // context's back stays as it was.
    context().setBlendMode(engine::BLEND_GL_TRANSLUCENT);
    glDisable(GL_BLEND);
    context().setBlendMode(engine::BLEND_GL_TRANSLUCENT);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    // Once the cache is forgotten, the same mode reaches GL again and blending comes back on.
    context().forgetCachedState();
    context().setBlendMode(engine::BLEND_GL_TRANSLUCENT);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    context().setBlendMode(engine::BLEND_GL_OFF);
}

TEST_F(GLRendererTest, TextureUnitsStartAgainWithEveryDraw) {
    // A long frame of draws with one program, each binding its own texture, must not
    // run out of units; the last draw shows its texture.
    Target target(*renderer, 4, 4);
    context().setRenderTargets(&target.gl(), nullptr, 0, 0);
    glViewport(0, 0, 4, 4);
    engine::ShaderProgramGL* copy = engine::postProcessShaderGL->getProgram(0);
    context().useProgram(copy);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // More than twice as many draws as there are units: with 16 units, 37. If a draw did not hand
    // its units back, the binding after the sixteenth would be refused.
    for (int i = 0; i < 2 * units + 5; ++i) {
        const engine::RenderableTextureGL* texture = i % 2 ? engine::flatNormalTextureGL : engine::whiteTextureGL;
        context().bindTexture("sourceTex", *texture->getTexture(), 0, 1);
        context().drawFullScreenQuad();
        // The draw itself resets the counter; nothing in this loop does so by hand.
        EXPECT_EQ(context().getNextTextureUnit(), 0);
    }
    // The loop ends on an even index: the white texture.
    EXPECT_EQ(pixelAt(readTexture(context(), target.gl()), 1, 1), (Rgba{255, 255, 255, 255}));
    // GL keeps an error until it is asked for, so one check here covers the whole loop.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLRendererTest, BindingMoreTexturesThanUnitsForOneDrawIsRefused) {
    context().useProgram(engine::postProcessShaderGL->getProgram(0));
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // No draw comes between the bindings, so each takes a fresh unit even though the sampler name
    // is the same, and the loop uses up exactly the units there are.
    for (int i = 0; i < units; ++i) {
        context().bindTexture("sourceTex", *engine::whiteTextureGL->getTexture(), 0, 1);
    }
    // The message counts units from one: with 16 units, the extra texture needs unit 17 of 16.
    EXPECT_EQ(messageOf([&] { context().bindTexture("extra", *engine::whiteTextureGL->getTexture(), 0, 1); }),
              "Too many textures for one draw: texture extra needs unit " + std::to_string(units + 1) + " of " +
                  std::to_string(units));
    // No draw follows to reset the counter, so it is done here, and unit 0 is made active again
    // for code that binds textures directly.
    context().resetTextureUnits();
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(GLRendererTest, ClientVertexMemoryHoldsOneMegabyte) {
    // The limit itself is still granted and one byte more is not. A negative size gives null too,
    // rather than being taken as a huge unsigned one.
    EXPECT_NE(context().getClientVertices(1048576), nullptr);
    EXPECT_EQ(context().getClientVertices(1048577), nullptr);
    EXPECT_EQ(context().getClientVertices(-1), nullptr);
}

TEST_F(GLRendererTest, ErrorChecksNameTheOperationAndTheError) {
    // GL records an error for a negative size and leaves the viewport as it was.
    glViewport(0, 0, -1, -1);
    EXPECT_EQ(messageOf([] { engine::checkGLError("glViewport"); }),
              "GL error: glViewport failed (GL_INVALID_VALUE 0x0501)");
    // Asking for an error also clears it, so the second check has nothing to report.
    EXPECT_EQ(messageOf([] { engine::checkGLError("glViewport"); }), "<no exception>");
    glEnable(0x1234);
    EXPECT_EQ(messageOf([] { engine::checkGLError("glEnable"); }), "GL error: glEnable failed (GL_INVALID_ENUM 0x0500)");
}

TEST_F(GLRendererTest, AMissingEntryPointIsNamedInsteadOfCalled) {
    EXPECT_EQ(messageOf([] { engine::requireGLProcAddress("glNoSuchEntryPointAtAll"); }),
              "OpenGL entry point glNoSuchEntryPointAtAll is missing");
    // The plain lookup returns null where the requiring one throws, so callers can probe for an
    // optional entry point.
    EXPECT_EQ(engine::getGLProcAddress("glNoSuchEntryPointAtAll"), nullptr);
    // A name that exists shows that the null above is about the name and not about a lookup that
    // fails for everything.
    EXPECT_NE(engine::getGLProcAddress("glGenBuffers"), nullptr);
}

TEST_F(GLRendererTest, AnIncompleteFramebufferIsReportedWithItsStatus) {
    // No attachment at all.
    EXPECT_EQ(messageOf([&] { context().setRenderTargets(nullptr, nullptr, 0, 0); }),
              "Could not set render targets (glCheckFramebufferStatus returned 36055)");
}

TEST_F(GLRendererTest, CubeFacesAreRenderTargetsOneByOne) {
    engine::TextureCubeGL cube(8, 1, GL_RGBA8);
    // Every face is drawn before the first is read back, so a draw that landed on the wrong face
    // would spoil another one's colour.
    for (int face = 0; face < 6; ++face) {
        context().setCubeFaceRenderTarget(cube, face, 0, 0);
        glViewport(0, 0, 8, 8);
        // The red tells the faces apart: face 3 clears to 3 / 5, which is stored as 153, or 3 *
        // 51.
        glClearColor(face / 5.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    for (int face = 0; face < 6; ++face) {
        std::vector<uint8_t> pixels(8 * 8 * 4);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube.getName());
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_NEAR(pixels[0], face * 51, 1) << face;
        EXPECT_EQ(pixels[2], 255) << face;
    }
}

TEST_F(GLRendererTest, TheDefaultResourcesExistWhileTheRendererDoes) {
    // These are global pointers, so a null here would otherwise crash the checks below instead of
    // failing them.
    ASSERT_TRUE(engine::whiteTextureGL && engine::flatNormalTextureGL && engine::rotationTextureGL);
    ASSERT_TRUE(engine::pointLightMeshGL && engine::spotLightMeshGL && engine::postProcessShaderGL);
    ASSERT_TRUE(engine::blitMaterialGL);
    EXPECT_EQ(engine::rotationTextureGL->getWidth(), 32);
    EXPECT_EQ(engine::rotationTextureGL->getHeight(), 32);
    EXPECT_EQ(engine::blitMaterialGL->getShader(), engine::postProcessShaderGL);
    EXPECT_EQ(engine::blitMaterialGL->getName(), "");
    Target target(*renderer, 1, 1);
    // The flat normal points along z, (0, 0, 1), which is stored as (128, 128, 255); the blit has
    // to carry it over unchanged.
    engine::Graphics::getInstance()->blit(engine::flatNormalTextureGL, target.texture.get(), nullptr);
    EXPECT_EQ(pixelAt(readTexture(context(), target.gl()), 0, 0), (Rgba{128, 128, 255, 255}));
    // The blit leaves its source set in the shared material, so it is taken out again.
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
}

TEST_F(GLRendererTest, SkinnedMeshesFollowTheirBones) {
    // A quad whose left edge follows bone 0 and right edge bone 1; bone 1 moves down
    // and right, so the quad is drawn as a slanted shape.
    engine::Mesh* mesh = quadMesh(-0.5f, -0.5f, 0.5f, 0.5f);
    // Vertices 0 and 3 are on the left, 1 and 2 on the right.
    const int32_t bones[8] = {0, 1, 1, 0, 1, 0, 0, 1};
    // Vertex 2 mixes both bones: three quarters of bone 1's move of (0.25, -0.4) shift it by
    // (0.1875, -0.3). Vertex 1 follows bone 1 entirely, while 0 and 3 stay with bone 0.
    const float weights[8] = {1.0f, 0.0f, 1.0f, 0.0f, 0.75f, 0.25f, 1.0f, 0.0f};
    mesh->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 2, bones);
    mesh->setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, 2, weights);
    const std::unique_ptr<engine::RenderableMeshGL> renderable = renderableOf(mesh);
    ASSERT_TRUE(renderable->isSkinned());

    engine::Node root;
    engine::Node boneNodes[2];
    boneNodes[0].addTo(&root);
    boneNodes[1].addTo(&root);
    boneNodes[1].setLocalTranslation(core::Vec3(0.25f, -0.4f, 0.0f));
    core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
    skeleton->addBone(&boneNodes[0], core::Mat4x3());
    skeleton->addBone(&boneNodes[1], core::Mat4x3());
    // The entity's own node stays where it is, so the change of shape comes from the bones alone.
    engine::Node owner;
    owner.addTo(&root);
    core::Ref<engine::MeshEntity> entity(new engine::MeshEntity);
    owner.setRenderEntity(entity.get());
    entity->setSkeleton(skeleton.get());

    engine::RenderableShaderGL shader;
    shader.initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
    // A program's slot is the sum of its base and its variant: here the unlit slot plus the
    // skinning one.
    engine::ShaderProgramGL& program =
        *shader.getProgram(engine::RenderableShaderGL::SLOT_UNLIT + engine::RenderableShaderGL::SLOT_SKINNING);
    Target target(*renderer, 32, 32);
    context().setRenderTargets(&target.gl(), nullptr, 0, 0);
    glViewport(0, 0, 32, 32);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The matrices are set without naming a program, so the one that is to use them has to be
    // current first.
    context().useProgram(&program);
    context().setSkinningMatrices(*entity);
    drawWith(context(), *renderable, program, *engine::whiteTextureGL->getTexture());
    EXPECT_TRUE(matchesReference(readTexture(context(), target.gl()), "skinned-quad"));
    // Locals are destroyed in reverse order, the entity's handle before the node, so the node lets
    // go of the entity first.
    owner.setRenderEntity(nullptr);
}

TEST_F(GLRendererTest, SkeletonsOfMoreBonesThanThePaletteAreRefused) {
    engine::Node root;
    // One bone more than the 64 allowed. The vector gets its full size at once and does not grow,
    // so the addresses given to the skeleton stay valid.
    std::vector<engine::Node> bones(65);
    core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
    for (engine::Node& bone : bones) {
        bone.addTo(&root);
        skeleton->addBone(&bone, core::Mat4x3());
    }
    engine::Node owner;
    core::Ref<engine::MeshEntity> entity(new engine::MeshEntity);
    owner.setRenderEntity(entity.get());
    entity->setSkeleton(skeleton.get());
    EXPECT_EQ(messageOf([&] { context().setSkinningMatrices(*entity); }),
              "Skeleton of 65 bones cannot be drawn skinned (at most 64)");
    owner.setRenderEntity(nullptr);
}

TEST_F(GLRendererTest, MeshesOfSixtyFiveThousandVerticesOrMoreTakeThirtyTwoBitIndices) {
    // The two counts on either side of the switch. With 65536 vertices the highest index, 65535,
    // would still fit 16 bits, yet the mesh already takes four bytes for each index.
    for (int vertices : {65535, 65536}) {
        engine::Mesh* mesh = new engine::Mesh(vertices);
        // Nothing is drawn, so the positions may all be zero; the number of vertices is what
        // matters.
        std::vector<float> positions(3 * vertices, 0.0f);
        mesh->setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, positions.data());
        const uint32_t indices[3] = {0, 1, static_cast<uint32_t>(vertices - 1)};
        mesh->setIndices(indices, 3);
        mesh->addSegment().count = 1;
        const std::unique_ptr<engine::RenderableMeshGL> renderable = renderableOf(mesh);
        EXPECT_EQ(renderable->getIndexSize(), vertices < 65536 ? 2 : 4) << vertices;
    }
}

TEST_F(GLRendererTest, QuadSegmentsAreDrawnAsTwoTrianglesEach) {
    engine::Mesh* mesh = quadMesh(-1, -1, 1, 1);
    const uint32_t indices[4] = {0, 1, 2, 3};
    mesh->setIndices(indices, 4);
    mesh->getSegment(0).primitiveType = engine::PRIMITIVE_QUADS;
    // Segments count primitives, not indices: one quad here becomes two triangles in the
    // renderable.
    mesh->getSegment(0).count = 1;
    const std::unique_ptr<engine::RenderableMeshGL> renderable = renderableOf(mesh);
    ASSERT_EQ(renderable->getSegments().size(), 1);
    EXPECT_EQ(renderable->getSegments()[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_EQ(renderable->getSegments()[0].count, 2);
    engine::RenderableShaderGL shader;
    shader.initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
    Target target(*renderer, 8, 8);
    context().setRenderTargets(&target.gl(), nullptr, 0, 0);
    glViewport(0, 0, 8, 8);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    drawWith(context(), *renderable, *shader.getProgram(engine::RenderableShaderGL::SLOT_UNLIT),
             *engine::whiteTextureGL->getTexture());
    const core::Image image = readTexture(context(), target.gl());
    // Two triangles that share a diagonal leave one corner each to themselves, so checking all
    // four corners finds a missing one.
    for (const int* at : {(const int[]){0, 0}, (const int[]){7, 0}, (const int[]){0, 7}, (const int[]){7, 7}}) {
        EXPECT_EQ(pixelAt(image, at[0], at[1]), (Rgba{255, 255, 255, 255})) << at[0] << "," << at[1];
    }
}

TEST_F(GLRendererTest, AFailedMeshUploadKeepsWhatTheRenderableHeld) {
    const std::unique_ptr<engine::RenderableMeshGL> renderable = renderableOf(quadMesh(-1, -1, 1, 1));
    // The buffer's name is kept to show later that the failed upload neither replaced nor deleted
    // it.
    const GLuint vertices = renderable->getVertexBuffer();
    const std::unique_ptr<engine::Mesh> bad(quadMesh(-1, -1, 1, 1));
    // Three vertices use bone 0 and vertex 2 uses bone 70, so the upload can be refused only after
    // it has looked past the first vertex.
    const int32_t bones[4] = {0, 0, 70, 0};
    const float weights[4] = {1, 1, 1, 1};
    bad->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 1, bones);
    bad->setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, 1, weights);
    EXPECT_EQ(messageOf([&] { renderable->init(bad.get(), false); }),
              "Mesh vertex 2 uses bone 70; at most 64 bones can be drawn skinned");
    EXPECT_EQ(renderable->getVertexBuffer(), vertices);
    EXPECT_FALSE(renderable->isSkinned());
    EXPECT_EQ(renderable->getSegments().size(), 1);
    const auto isBuffer = reinterpret_cast<PFNGLISBUFFERPROC>(
        reinterpret_cast<void*>(engine::requireGLProcAddress("glIsBuffer")));
    // An unchanged name does not prove that the buffer still exists, so GL is asked as well.
    EXPECT_EQ(isBuffer(vertices), GL_TRUE);
}
