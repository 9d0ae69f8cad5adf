// The post passes of the Direct3D 9 renderer on a real device, each on input targets
// that the test fills itself: tone mapping, FXAA, the shadow-map blur, ambient
// occlusion and fog, the rule that no pass reads the target it draws into, and targets
// of no size.
#include "D3D9TestRenderer.h"

#include "support/ExceptionMessage.h"
#include "support/PostProcessInputs.h"

#include "engine/Camera.h"
#include "engine/SsaoTables.h"
#include "engine/d3d9/FogPassD3D9.h"
#include "engine/d3d9/PostProcessPassD3D9.h"
#include "engine/d3d9/SsaoPassD3D9.h"

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace testing_support;

namespace {

using TexturePtr = std::unique_ptr<d3d::Texture2D>;

const int W = POST_WIDTH;
const int H = POST_HEIGHT;

TexturePtr makeTarget(int width, int height, D3DFORMAT format) {
    return TexturePtr(new d3d::Texture2D(width, height, 1, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
}

// Copies texels (top row first, packed) into a render target through system memory.
void upload(d3d::Texture2D& target, const void* texels, int bytesPerTexel) {
    d3d::Texture2D staging(target.getWidth(), target.getHeight(), 1, target.getFormat(), 0, D3DPOOL_SYSTEMMEM);
    const D3DLOCKED_RECT locked = staging.lockRect(0);
    const size_t row = static_cast<size_t>(bytesPerTexel * target.getWidth());
    for (int y = 0; y < target.getHeight(); ++y) {
        memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, static_cast<const uint8_t*>(texels) + y * row,
               row);
    }
    staging.unlockRect(0);
    IDirect3DSurface9* from = staging.getSurfaceLevel(0);
    IDirect3DSurface9* to = target.getSurfaceLevel(0);
    const HRESULT hr = d3d::Device::getInstance()->getD3DDevice()->UpdateSurface(from, nullptr, to, nullptr);
    from->Release();
    to->Release();
    ASSERT_EQ(hr, D3D_OK);
}

// Returns a half-float render target holding the texels (top row first).
TexturePtr halfFloatTarget(int width, int height, const std::vector<core::Vec4>& texels) {
    TexturePtr target = makeTarget(width, height, D3DFMT_A16B16G16R16F);
    std::vector<D3DXFLOAT16> halves(texels.size() * 4);
    D3DXFloat32To16Array(halves.data(), &texels[0].x, static_cast<UINT>(halves.size()));
    upload(*target, halves.data(), 8);
    return target;
}

// Returns an A8R8G8B8 render target holding an image.
TexturePtr imageTarget(const core::Image& image) {
    TexturePtr target = makeTarget(image.getWidth(), image.getHeight(), D3DFMT_A8R8G8B8);
    upload(*target, image.getPixels(), 4);
    return target;
}

// Reads an A8R8G8B8 render target, made opaque.
core::Image readTarget(d3d::Texture2D& target) {
    IDirect3DSurface9* surface = target.getSurfaceLevel(0);
    const core::Image image = readSurface(surface);
    surface->Release();
    return opaque(image);
}

// Returns the brightness ramp tone-mapped by a pass into a target of its own.
core::Image toneMapped(engine::TonemapPassD3D9& tonemap, d3d::Texture2D& ramp) {
    TexturePtr target = makeTarget(W, H, D3DFMT_A8R8G8B8);
    tonemap.render(ramp, target.get(), 0, 0, W, H);
    return readTarget(*target);
}

// Returns channel c (0 red to 3 alpha) of a pixel.
int channelAt(const core::Image& image, int x, int y, int c) {
    uint8_t rgba[4];
    image.getPixel(x, y, rgba);
    return rgba[c];
}

// Returns a byte of linear light encoded as sRGB.
int srgbEncodedByte(int linear) {
    const float c = linear / 255.0f;
    const float encoded = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return static_cast<int>(encoded * 255.0f + 0.5f);
}

// Compares a result with the OpenGL pass's result of the same input (its reference image
// beside the OpenGL tests; encoded as sRGB first when displayEncoded is set), printing
// the largest difference and how many pixels differ by more than channel; fails when
// more than pixels do.
testing::AssertionResult closeToOpenGL(const core::Image& image, const std::string& name, int channel, int pixels,
                                       bool displayEncoded = false) {
    core::Image gl = readHostImage(openGLReference(name));
    if (displayEncoded) {
        for (int i = 0; i < gl.getWidth() * gl.getHeight(); ++i) {
            for (int c = 0; c < 3; ++c) {
                gl.getPixels()[4 * i + c] = static_cast<uint8_t>(srgbEncodedByte(gl.getPixels()[4 * i + c]));
            }
        }
    }
    if (gl.getWidth() != image.getWidth() || gl.getHeight() != image.getHeight()) {
        return testing::AssertionFailure() << "no OpenGL image " << name << " of the same size";
    }
    int worst = 0;
    int beyond = 0;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            int largest = 0;
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(channelAt(image, x, y, c) - channelAt(gl, x, y, c)));
            }
            worst = std::max(worst, largest);
            beyond += largest > channel;
        }
    }
    printf("Direct3D 9 against OpenGL, %s: largest difference %d, %d of %d pixels beyond %d\n", name.c_str(), worst,
           beyond, image.getWidth() * image.getHeight(), channel);
    if (beyond > pixels) {
        return testing::AssertionFailure() << beyond << " pixels differ from the OpenGL image " << name << " by more than "
                                           << channel << " (at most " << pixels << " may; the largest difference is "
                                           << worst << ")";
    }
    return testing::AssertionSuccess();
}

// The frame tests of the post passes: each ends with the frame's own target bound again
// and no camera.
class PostProcessD3D9Test : public D3D9RendererTest {
protected:
    void TearDown() override {
        context().camera = nullptr;
        context().bindFrameTarget();
        for (int sampler = 0; sampler < 4; ++sampler) {
            device().setTexture(sampler, nullptr);
        }
        D3D9RendererTest::TearDown();
    }
};

} // namespace

// The curve is OpenGL's; Direct3D 9 then encodes it for the display (its surfaces'
// colour maps are decoded into linear light when sampled; OpenGL's are not), which
// puts the brightest steps closer together.
TEST_F(PostProcessD3D9Test, ToneMappingBringsBrightLightIntoRangeKeepingItsOrder) {
    engine::TonemapPassD3D9 tonemap(context());
    TexturePtr ramp = halfFloatTarget(W, H, brightnessRamp());
    const core::Image image = toneMapped(tonemap, *ramp);
    EXPECT_EQ(channelAt(image, 0, 10, 0), 0);
    // Light up to twice the displayable range keeps its steps of 1/8 apart, and light
    // of two and a half times the range stays below its top.
    for (int x = 1; x <= 20; ++x) {
        if (x <= 16) {
            EXPECT_LT(channelAt(image, x - 1, 10, 0), channelAt(image, x, 10, 0)) << "column " << x;
        }
        EXPECT_LT(channelAt(image, x, 10, 0), 255) << "column " << x;
    }
    for (int x = 17; x < W; ++x) {
        EXPECT_LE(channelAt(image, x - 1, 10, 0), channelAt(image, x, 10, 0)) << "column " << x;
    }
    EXPECT_TRUE(matchesReference(image, "post-tonemap-ramp"));
    EXPECT_TRUE(closeToOpenGL(image, "post-gl-tonemap-ramp", 2, 0, true));
}

TEST_F(PostProcessD3D9Test, ToneMappingIntoTheFrameFillsOnlyItsViewportFromTheSamePlaces) {
    engine::TonemapPassD3D9 tonemap(context());
    TexturePtr ramp = halfFloatTarget(W, H, brightnessRamp());
    const core::Image whole = toneMapped(tonemap, *ramp);
    // The frame's own target was cleared black by beginRender.
    tonemap.render(*ramp, nullptr, 16, 8, 32, 24);
    const core::Image frame = readBoundTarget();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 8 && y < 32;
            EXPECT_EQ(rgbaAt(frame, x, y), inside ? rgbaAt(whole, x, y) : 0x000000ffu) << x << ", " << y;
        }
    }
}

TEST_F(PostProcessD3D9Test, FxaaSoftensTheStairsOfAHardEdgeAndLeavesTheRest) {
    engine::FxaaPassD3D9 fxaa(context());
    TexturePtr source = imageTarget(hardEdgeImage());
    TexturePtr target = makeTarget(W, H, D3DFMT_A8R8G8B8);
    fxaa.render(*source, target.get(), 0, 0, W, H);
    const core::Image soft = readTarget(*target);
    int softened = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int value = channelAt(soft, x, y, 1);
            const float distance = std::fabs(y - (0.4f * x + 10.0f)) / std::sqrt(1.0f + 0.4f * 0.4f);
            if (distance > 3.0f) {
                EXPECT_EQ(value, aboveEdge(x, y) ? 255 : 0) << x << ", " << y;
            } else if (value > 16 && value < 239) {
                ++softened;
            }
        }
    }
    // Most columns have a pixel that takes part of the other side.
    EXPECT_GE(softened, W / 2);
    EXPECT_TRUE(matchesReference(soft, "post-fxaa-stairs"));
}

namespace {

struct BlurCase {
    const char* what;
    int x;
    int y;
};

// Returns the share of a texel at s that a seven-tap box over t collects in one
// direction of a texture of a size, its edges clamped.
float tapShare(int t, int s, int size) {
    int taps = 0;
    for (int k = -3; k <= 3; ++k) {
        taps += std::min(std::max(t + k, 0), size - 1) == s;
    }
    return taps * engine::BlurPassD3D9::TAP_WEIGHT;
}

} // namespace

// One bright texel becomes a seven by seven square of 1/49 of it in every channel
// (less of the square where the edges clamp the taps): the offsets are texels of the
// blurred texture across and down, whatever its shape.
TEST_F(PostProcessD3D9Test, TheShadowBlurSpreadsATexelOverSevenBySevenTexels) {
    engine::BlurPassD3D9 blur(context());
    const core::Vec4 bright(1.0f, 0.5f, 0.25f, 2.0f);
    for (const BlurCase& c : {BlurCase{"inside", 20, 10}, BlurCase{"in a corner", 0, H - 1}}) {
        SCOPED_TRACE(c.what);
        std::vector<core::Vec4> texels(W * H, core::Vec4(0.0f, 0.0f, 0.0f, 0.0f));
        texels[c.y * W + c.x] = bright;
        TexturePtr texture = halfFloatTarget(W, H, texels);
        TexturePtr temporary = makeTarget(W, H, D3DFMT_A16B16G16R16F);
        blur.blur(*texture, *temporary);
        const std::vector<float> blurred = floatsOf(*texture);
        int wrong = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const float share = tapShare(x, c.x, W) * tapShare(y, c.y, H);
                for (int ch = 0; ch < 4; ++ch) {
                    const float expected = share * (&bright.x)[ch];
                    wrong += std::fabs(blurred[4 * (y * W + x) + ch] - expected) > 1e-4f + 2e-3f * expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The temporary must be another texture of the same size.
    TexturePtr texture = makeTarget(W, H, D3DFMT_A16B16G16R16F);
    TexturePtr narrow = makeTarget(W / 2, H, D3DFMT_A16B16G16R16F);
    EXPECT_EQ(messageOf([&] { blur.blur(*texture, *narrow); }), "The blur needs a temporary texture of 64x48, not 32x48");
    EXPECT_NE(messageOf([&] { blur.blur(*texture, *texture); }).find("cannot read the texture it draws into"),
              std::string::npos);
}

namespace {

struct OcclusionCase {
    const char* name;
    std::vector<ViewPlane> planes;
    int quality;
    bool corner;
};

} // namespace

TEST_F(PostProcessD3D9Test, AmbientOcclusionDarkensAnInsideCornerAndLeavesAnOpenPlane) {
    const OcclusionCase cases[] = {
        {"post-ssao-open-plane", {OCCLUSION_FLOOR}, 0, false},
        {"post-ssao-corner", {OCCLUSION_FLOOR, OCCLUSION_WALL}, 0, true},
        {"post-ssao-corner-high", {OCCLUSION_FLOOR, OCCLUSION_WALL}, 1, true},
    };
    std::unique_ptr<engine::Camera> camera(makeOcclusionCamera());
    context().camera = camera.get();
    engine::SsaoPassD3D9 ssao(context());
    const int crease = creaseRow(*camera);
    std::vector<core::Image> results;
    for (const OcclusionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TexturePtr geometry = halfFloatTarget(W, H, castGeometry(*camera, W, H, c.planes));
        TexturePtr colour = imageTarget(filledImage(W, H, 255, 255, 255));
        ssao.render(*geometry, *colour, 0, 0, W, H, c.quality);
        const core::Image image = readTarget(*colour);
        // Far from any crease, nothing is occluded; the sky (no surface) stays white.
        for (int x = 4; x < W - 4; x += 8) {
            EXPECT_GE(channelAt(image, x, H - 2, 1), 245) << "floor at column " << x;
            EXPECT_GE(channelAt(image, x, 2, 1), 245) << "top at column " << x;
        }
        if (c.corner) {
            for (int x = 8; x < W - 8; x += 8) {
                EXPECT_LT(channelAt(image, x, crease, 1), 215) << "crease at column " << x;
            }
        }
        EXPECT_TRUE(matchesReference(image, c.name));
        // Fewer samples than the OpenGL pass takes, and the rotation pattern rows in the
        // other order: the crease differs in places, nowhere else.
        EXPECT_TRUE(closeToOpenGL(image, std::string("post-gl-") + (c.name + 5), 24, W));
        results.push_back(image);
    }
    // The high-quality estimator is another program, whose result differs.
    int differing = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            differing += rgbaAt(results[1], x, y) != rgbaAt(results[2], x, y);
        }
    }
    EXPECT_GT(differing, 0);
}

TEST_F(PostProcessD3D9Test, TheRotationTextureHoldsCosineInRedAndAlphaAndTheSinesInGreenAndBlue) {
    engine::SsaoPassD3D9 ssao(context());
    d3d::Texture2D& rotation = *ssao.getRotationTexture();
    ASSERT_EQ(rotation.getWidth(), 4);
    ASSERT_EQ(rotation.getFormat(), D3DFMT_A8R8G8B8);
    const D3DLOCKED_RECT locked = rotation.lockRect(0);
    for (int i = 0; i < engine::SSAO_ROTATION_TEXELS; ++i) {
        const uint8_t* bgra = static_cast<const uint8_t*>(locked.pBits) + (i / 4) * locked.Pitch + 4 * (i % 4);
        const engine::SsaoRotationTexel t = engine::ssaoRotationTexel(i);
        EXPECT_EQ(bgra[2], t.cosine) << i;
        EXPECT_EQ(bgra[1], t.negatedSine) << i;
        EXPECT_EQ(bgra[0], t.sine) << i;
        EXPECT_EQ(bgra[3], t.cosine) << i;
    }
    rotation.unlockRect(0);
}

namespace {

struct FogCase {
    float start, end;
};

} // namespace

TEST_F(PostProcessD3D9Test, FogMovesColoursTowardTheFogColourWithDistance) {
    TexturePtr geometry = halfFloatTarget(W, H, fogGeometry());
    engine::FogPassD3D9 fog(context());
    // A range of no length is a step at its start.
    for (const FogCase& c : {FogCase{4.0f, 12.0f}, FogCase{6.0f, 6.0f}}) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        TexturePtr colour = imageTarget(filledImage(W, H, 255, 0, 0));
        fog.setFog(core::Vec3(0.0f, 0.0f, 1.0f), c.start, c.end);
        fog.render(*geometry, *colour, 0, 0, W, H);
        const core::Image image = readTarget(*colour);
        if (c.start == 4.0f) {
            EXPECT_TRUE(closeToOpenGL(image, "post-gl-fog", 2, 0));
        }
        for (int x = 0; x < W; ++x) {
            const float depth = fogDepthAt(x);
            float amount = x >= W - FOG_EMPTY_COLUMNS ? 0.0f : c.end > c.start ? (depth - c.start) / (c.end - c.start)
                                                                : (depth > c.start ? 1.0f : 0.0f);
            amount = amount < 0.0f ? 0.0f : amount > 1.0f ? 1.0f : amount;
            EXPECT_NEAR(channelAt(image, x, 20, 2), 255.0f * amount, 2.0f) << "blue at column " << x;
            EXPECT_NEAR(channelAt(image, x, 20, 0), 255.0f * (1.0f - amount), 2.0f) << "red at column " << x;
        }
    }
}

TEST_F(PostProcessD3D9Test, NoPassReadsTheTargetItDrawsInto) {
    std::vector<core::Vec4> texels(W * H, core::Vec4(0.0f, 0.0f, -1.0f, 3.0f));
    TexturePtr buffer = halfFloatTarget(W, H, texels);
    engine::Camera camera(1.0f, 0.75f, 0.5f, 50.0f);
    context().camera = &camera;
    engine::TonemapPassD3D9 tonemap(context());
    engine::FogPassD3D9 fog(context());
    engine::SsaoPassD3D9 ssao(context());
    fog.setFog(core::Vec3(1.0f, 1.0f, 1.0f), 0.0f, 1.0f);
    const std::function<void()> draws[] = {
        [&] { tonemap.render(*buffer, buffer.get(), 0, 0, W, H); },
        [&] { fog.render(*buffer, *buffer, 0, 0, W, H); },
        [&] { ssao.render(*buffer, *buffer, 0, 0, W, H, 0); },
    };
    for (const std::function<void()>& draw : draws) {
        EXPECT_NE(messageOf(draw).find("cannot read the texture it draws into"), std::string::npos);
    }
    const std::vector<float> after = floatsOf(*buffer);
    for (size_t i = 0; i < after.size(); i += 4) {
        ASSERT_EQ(after[i + 3], 3.0f) << "texel " << i / 4;
    }
}

TEST_F(PostProcessD3D9Test, TargetsFollowResizesAndNothingIsMadeOrDrawnAtNoSize) {
    engine::Camera camera(1.0f, 0.75f, 0.5f, 50.0f);
    context().camera = &camera;
    engine::SsaoPassD3D9 ssao(context());
    ASSERT_TRUE(ssao.getSsaoBuffer());
    EXPECT_EQ(ssao.getSsaoBuffer()->getWidth(), W);
    for (int side : {0, -1}) {
        ssao.resize(side, H);
        EXPECT_FALSE(ssao.getSsaoBuffer() || ssao.getSsaoTemp() || ssao.getDepthCopy());
    }
    ssao.resize(32, 24);
    for (d3d::Texture2D* t : {ssao.getSsaoBuffer(), ssao.getSsaoTemp(), ssao.getDepthCopy()}) {
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getWidth(), 32);
        EXPECT_EQ(t->getHeight(), 24);
    }
    EXPECT_TRUE(ssao.getDepthCopy()->getFormat() == D3DFMT_R16F || ssao.getDepthCopy()->getFormat() == D3DFMT_G16R16F ||
                ssao.getDepthCopy()->getFormat() == D3DFMT_A16B16G16R16F);
    EXPECT_TRUE(ssao.getSsaoBuffer()->getFormat() == D3DFMT_G16R16F ||
                ssao.getSsaoBuffer()->getFormat() == D3DFMT_A16B16G16R16F);

    // A viewport without area draws nothing and keeps the targets.
    TexturePtr geometry = halfFloatTarget(W, H, castGeometry(camera, W, H, {OCCLUSION_FLOOR, OCCLUSION_WALL}));
    TexturePtr colour = imageTarget(filledImage(W, H, 255, 255, 255));
    engine::TonemapPassD3D9 tonemap(context());
    engine::FogPassD3D9 fog(context());
    fog.setFog(core::Vec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    ssao.render(*geometry, *colour, 0, 0, 0, H, 1);
    fog.render(*geometry, *colour, 0, 0, W, 0);
    tonemap.render(*geometry, colour.get(), 0, 0, 0, 0);
    EXPECT_EQ(ssao.getSsaoBuffer()->getWidth(), 32);
    const core::Image untouched = readTarget(*colour);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(rgbaAt(untouched, x, y), 0xffffffffu) << x << ", " << y;
        }
    }
    // A geometry buffer of another size than the targets has them remade at its size.
    ssao.render(*geometry, *colour, 0, 0, W, H, 0);
    EXPECT_EQ(ssao.getSsaoBuffer()->getWidth(), W);
    EXPECT_EQ(ssao.getDepthCopy()->getHeight(), H);
}
