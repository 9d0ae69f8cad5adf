// The OpenGL post passes on the synthetic inputs that the Direct3D 9 post tests also
// use: their images are the references that the Direct3D 9 results are compared with.
#include "GLTestRenderer.h"

#include "support/ImageCompare.h"
#include "support/PostProcessInputs.h"

#include "engine/gl/FogPassGL.h"
#include "engine/gl/SsaoPassGL.h"
#include "engine/gl/TonemapPassGL.h"

#include <memory>

using namespace testing_support;

namespace {

using TexturePtr = std::unique_ptr<engine::Texture2DGL>;

const int W = POST_WIDTH;
const int H = POST_HEIGHT;

// Returns a half-float texture holding the texels (given top row first).
TexturePtr halfFloatTexture(const std::vector<core::Vec4>& texels) {
    // The upload below names no texture, so it depends on the constructor leaving the new one
    // bound to GL_TEXTURE_2D. Nearest filtering keeps neighbouring texels from being blended.
    TexturePtr texture(new engine::Texture2DGL(W, H, 1, GL_RGBA16F, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE));
    std::vector<core::Vec4> bottomUp(texels.size());
    for (int y = 0; y < H; ++y) {
        // GL takes the bottom row first, so row 0 of the copy is row H - 1 of the input. The input
        // has to hold W * H texels.
        std::copy(texels.begin() + (H - 1 - y) * W, texels.begin() + (H - y) * W, bottomUp.begin() + y * W);
    }
    // The vectors are passed as one run of floats, which needs Vec4 to be four floats without
    // padding.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, W, H, 0, GL_RGBA, GL_FLOAT, &bottomUp[0].x);
    return texture;
}

// Returns an RGBA8 texture holding an image.
TexturePtr imageTexture(const core::Image& image) {
    TexturePtr texture(new engine::Texture2DGL(W, H, 1, GL_RGBA8, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE));
    core::Image bottomUp(image);
    bottomUp.flipVertical();
    // Rows of four-byte pixels are multiples of four bytes at any width, so this alignment adds no
    // padding between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.getPixels());
    return texture;
}

} // namespace

TEST_F(GLRendererTest, PostPassesOfTheSyntheticInputsMatchTheirReferences) {
    engine::TonemapPassGL tonemap(context());
    TexturePtr ramp = halfFloatTexture(brightnessRamp());
    // The tone mapping writes into a separate target, while the two later passes draw over the
    // colour texture they are given.
    TexturePtr toneMapped = imageTexture(filledImage(W, H, 0, 0, 0));
    tonemap.render(*ramp, toneMapped.get());
    EXPECT_TRUE(matchesReference(readTexture(context(), *toneMapped), "post-gl-tonemap-ramp"));

    std::unique_ptr<engine::Camera> camera(makeOcclusionCamera());
    engine::SsaoPassGL ssao(context(), W, H);
    const struct {
        const char* name;
        std::vector<ViewPlane> planes;
        int quality;
    } occlusion[] = {
        {"post-gl-ssao-open-plane", {OCCLUSION_FLOOR}, 0},
        {"post-gl-ssao-corner", {OCCLUSION_FLOOR, OCCLUSION_WALL}, 0},
        {"post-gl-ssao-corner-high", {OCCLUSION_FLOOR, OCCLUSION_WALL}, 1},
    };
    for (const auto& c : occlusion) {
        TexturePtr geometry = halfFloatTexture(castGeometry(*camera, W, H, c.planes));
        // Starting from white lets any darkening by the pass show directly in the result.
        TexturePtr colour = imageTexture(filledImage(W, H, 255, 255, 255));
        glViewport(0, 0, W, H);
        ssao.render(*camera, *geometry, *colour, c.quality);
        EXPECT_TRUE(matchesReference(opaque(readTexture(context(), *colour)), c.name));
    }

    engine::FogPassGL fog(context());
    TexturePtr geometry = halfFloatTexture(fogGeometry());
    TexturePtr colour = imageTexture(filledImage(W, H, 255, 0, 0));
    // Blue fog over a red picture: the two channels show how much of each is left at a pixel.
    fog.setFog(core::Vec3(0.0f, 0.0f, 1.0f), 4.0f, 12.0f);
    glViewport(0, 0, W, H);
    fog.render(*geometry, *colour);
    EXPECT_TRUE(matchesReference(opaque(readTexture(context(), *colour)), "post-gl-fog"));
    // Puts the window back as the target before the textures drawn into are destroyed at the end
    // of the scope.
    context().bindDefaultFramebuffer();
}
