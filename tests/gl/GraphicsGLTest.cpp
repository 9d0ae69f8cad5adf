#include "GLDrawing.h"

#include "support/ExceptionMessage.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"

#include "engine/Graphics.h"
#include "engine/Material.h"
#include "engine/gl/GraphicsGL.h"
#include "engine/gl/RendererResourcesGL.h"

#include "core/src/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace testing_support;

namespace {

// Returns a texture of an image whose columns run from black to red and rows from
// black to green, so that a copy that is turned or cut shows. A copy reads its source
// the way GL draws targets, row 0 at the bottom, so an image (row 0 at its top) comes
// out with its green rows at the top of the reference.
// Shared through counted handles, as the blit material holds its source by one.
core::Ref<engine::RenderableTextureGL> gradientTexture(int width, int height) {
    core::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t rgba[4] = {static_cast<uint8_t>(255 * x / (width - 1)),
                                     static_cast<uint8_t>(255 * y / (height - 1)), 64, 255};
            image.setPixel(x, y, rgba);
        }
    }
    core::Ref<engine::RenderableTextureGL> texture(new engine::RenderableTextureGL);
    texture->initFromImage(image);
    return texture;
}

} // namespace

TEST_F(GLRendererTest, BlitWithoutMaterialCopiesThroughTheBlitMaterial) {
    const core::Ref<engine::RenderableTextureGL> source = gradientTexture(16, 12);
    Target target(*renderer, 16, 12);
    engine::Graphics::getInstance()->blit(source.get(), target.texture.get(), nullptr);
    EXPECT_TRUE(matchesReference(readTexture(context(), target.gl()), "blit-gradient"));
    ASSERT_TRUE(engine::blitMaterialGL);
    const engine::ShaderParam* param = engine::blitMaterialGL->findParam("sourceTex");
    ASSERT_TRUE(param);
    EXPECT_EQ(param->texture.get(), source.get());
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
}

TEST_F(GLRendererTest, SettingARenderTargetCoversItWithTheViewport) {
    // A viewport left over from other drawing must not cut the copy short.
    const core::Ref<engine::RenderableTextureGL> source = gradientTexture(16, 12);
    Target target(*renderer, 16, 12);
    glViewport(0, 0, 3, 3);
    engine::Graphics::getInstance()->blit(source.get(), target.texture.get(), nullptr);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 16, 12}));
    EXPECT_TRUE(matchesReference(readTexture(context(), target.gl()), "blit-gradient"));
    // The window again: its whole size.
    engine::Graphics::getInstance()->setRenderTarget(nullptr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, WIDTH, HEIGHT}));
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
}

TEST_F(GLRendererTest, ClientMemoryDrawsIgnoreABoundArrayBuffer) {
    // A buffer left bound by mesh drawing would turn the quad's client pointer into an
    // offset into that buffer.
    const core::Ref<engine::RenderableTextureGL> source = gradientTexture(16, 12);
    Target target(*renderer, 16, 12);
    GLuint junk = 0;
    glGenBuffers(1, &junk);
    glBindBuffer(GL_ARRAY_BUFFER, junk);
    const std::vector<float> zeros(64, 0.0f);
    glBufferData(GL_ARRAY_BUFFER, zeros.size() * sizeof(float), zeros.data(), GL_STATIC_DRAW);
    engine::Graphics::getInstance()->blit(source.get(), target.texture.get(), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &junk);
    EXPECT_TRUE(matchesReference(readTexture(context(), target.gl()), "blit-gradient"));
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
}

TEST_F(GLRendererTest, ClearWritesColourAndDepthWhateverTheMasksWere) {
    Target target(*renderer, 8, 8);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 8, 8);
    context().setRenderTargets(&target.gl(), nullptr, depth, 0);
    glViewport(0, 0, 8, 8);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Masks as a pass may leave them.
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    engine::Graphics::getInstance()->clear(engine::Color(10, 20, 30, 40));
    EXPECT_EQ(pixelAt(readTexture(context(), target.gl()), 3, 3), (Rgba{10, 20, 30, 40}));
    // A quad at depth 0.5 passes a less-than test only where depth was cleared to 1.
    context().setRenderTargets(&target.gl(), nullptr, depth, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    engine::RenderableShaderGL shader;
    shader.initSurfaceShader(nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::unique_ptr<engine::RenderableMeshGL> quad = renderableOf(quadMesh(-1, -1, 1, 1, 0.5f));
    drawWith(context(), *quad, *shader.getProgram(engine::RenderableShaderGL::SLOT_UNLIT),
             *engine::whiteTextureGL->getTexture());
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(pixelAt(readTexture(context(), target.gl()), 3, 3), (Rgba{255, 255, 255, 255}));
    glDeleteRenderbuffers(1, &depth);
}

TEST_F(GLRendererTest, MaterialsWithoutAShaderAreRefused) {
    engine::Material material("plain");
    EXPECT_EQ(messageOf([&] { engine::Graphics::getInstance()->setMaterial(&material); }),
              "Material plain has no shader to draw with");
}

namespace {

// A texture of some other back end.
class ForeignTexture : public engine::RenderableTexture {
public:
    void initFromImage(const core::Image&) override {}
    void loadFromFile(const char*, int, bool) override {}
    void reload() override {}
    void save(const char*) override {}
    int getWidth() override { return 4; }
    int getHeight() override { return 4; }
};

} // namespace

TEST_F(GLRendererTest, TexturesWithoutAGLImageAreNotDrawnIntoOrSampled) {
    engine::RenderableTextureGL empty;
    ForeignTexture foreign;
    for (engine::RenderableTexture* texture : {static_cast<engine::RenderableTexture*>(&empty),
                                               static_cast<engine::RenderableTexture*>(&foreign)}) {
        EXPECT_EQ(messageOf([&] { engine::Graphics::getInstance()->setRenderTarget(texture); }),
                  "Cannot draw into a texture that has no image");
    }
    // As a material's texture it is skipped: no unit is taken for it.
    core::Ref<engine::RenderableTexture> held(new ForeignTexture);
    engine::blitMaterialGL->setTexture("sourceTex", held.get());
    engine::Graphics::getInstance()->setMaterial(engine::blitMaterialGL);
    EXPECT_EQ(context().getNextTextureUnit(), 0);
    engine::blitMaterialGL->setTexture("sourceTex", nullptr);
}

TEST_F(GLRendererTest, MaterialFloatParametersReachTheirUniformsByName) {
    TempDir dir;
    dir.write("Tint.fsh", "#version 120\nuniform vec4 tint;\nuniform float scale;\n"
                          "void main() { gl_FragColor = tint * scale; }\n");
    core::Ref<engine::RenderableShader> shader(renderer->createRenderableShader());
    shader->initPostProcessShader((dir / "Tint.fsh").c_str());
    engine::Material material("tinted");
    material.setShader(shader.get());
    material.setParam("tint", core::Vec4(0.2f, 0.4f, 0.6f, 1.0f));
    material.setParam("scale", 0.5f);
    Target target(*renderer, 4, 4);
    engine::Graphics::getInstance()->setRenderTarget(target.texture.get());
    engine::Graphics::getInstance()->setMaterial(&material);
    engine::Graphics::getInstance()->drawRect();
    const Rgba pixel = pixelAt(readTexture(context(), target.gl()), 2, 2);
    const Rgba expected = {26, 51, 77, 128};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(pixel[c], expected[c], 1) << c;
    }
}
