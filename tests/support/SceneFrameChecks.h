#pragma once

// Checks of scene frames shared by the frame tests of every renderer on the reference
// scene (support/ReferenceScene.h).

#include "support/ExceptionMessage.h"
#include "support/Pixels.h"
#include "support/ReferenceScene.h"

#include "engine/DeferredSettings.h"
#include "engine/ImmediateMode.h"
#include "engine/RenderStats.h"
#include "engine/RenderableTexture.h"
#include "engine/Renderer.h"

#include "core/src/Image.h"
#include "core/src/Ref.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace testing_support {

// The bounds of the pixels where two frames of one size differ, and their number.
struct ChangedArea {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    int count = 0;
};

inline ChangedArea changedArea(const core::Image& a, const core::Image& b) {
    ChangedArea area;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            if (pixelAt(a, x, y) == pixelAt(b, x, y)) {
                continue;
            }
            area.left = area.count && area.left < x ? area.left : x;
            area.right = area.count && area.right > x ? area.right : x;
            area.top = area.count ? area.top : y;
            area.bottom = y;
            ++area.count;
        }
    }
    return area;
}

// Returns whether two colours differ by at most a tolerance in every channel.
inline bool nearColour(const Rgba& a, const Rgba& b, int tolerance) {
    for (size_t c = 0; c < a.size(); ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

// Adds the two red particles around the pane and checks, in frames that frame() draws,
// that they are sorted with it farthest first: the nearer one covers the pane, the pane
// tints the farther one blue. Returns the frame with the pane; leaves the pane shown.
template <typename DrawFrame>
core::Image expectParticlesSortedWithThePane(ReferenceScene& reference, DrawFrame frame,
                                             ReferenceScene::PaneParticles& at) {
    at = reference.addParticlesAroundPane();
    const core::Image withPane = frame();
    reference.pane->setHidden(true);
    const core::Image withoutPane = frame();
    reference.pane->setHidden(false);
    const Rgba bare = reference.colourOf(withoutPane, at.farther);
    EXPECT_GT(bare[0], bare[2] + 80);  // the particle's red
    EXPECT_TRUE(nearColour(reference.colourOf(withPane, at.nearer), reference.colourOf(withoutPane, at.nearer), 3));
    const Rgba tinted = reference.colourOf(withPane, at.farther);
    EXPECT_GT(tinted[2] - tinted[0], bare[2] - bare[0] + 80);
    return withPane;
}

// Checks, with the particles around the pane added and the frame sorted of them, that
// with meshes off frames that frame() draws show the particles alone: no mesh segment
// drawn, the nearer particle as before, the open floor black.
template <typename DrawFrame>
void expectParticlesWithoutMeshes(ReferenceScene& reference, engine::Renderer& renderer, DrawFrame frame,
                                  const ReferenceScene::PaneParticles& at, const core::Image& sorted,
                                  const core::Vec3& openFloor) {
    renderer.setRenderMeshes(false);
    engine::RenderStats::reset();
    const core::Image particlesOnly = frame();
    EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    EXPECT_EQ(engine::RenderStats::visibleParticles, 2);
    EXPECT_TRUE(nearColour(reference.colourOf(particlesOnly, at.nearer), reference.colourOf(sorted, at.nearer), 3));
    EXPECT_EQ(reference.brightnessOf(particlesOnly, openFloor), 0);
}

// Checks that frames that frame() draws take the diffuse mapping setting: with it on,
// the front of the box shows its red texture; with it off, a white one, which shows it
// grey in the light and lifts its green well above the texture's. Leaves diffuse
// mapping on.
template <typename DrawFrame>
void expectDiffuseMappingOffDropsTheTexture(ReferenceScene& reference, engine::Renderer& renderer, DrawFrame frame) {
    const core::Vec3 boxFront(-0.6f, 0.6f, -0.6f);
    renderer.setDiffuseMapping(true);
    const Rgba mapped = reference.colourOf(frame(), boxFront);
    renderer.setDiffuseMapping(false);
    const Rgba unmapped = reference.colourOf(frame(), boxFront);
    renderer.setDiffuseMapping(true);
    const std::string seen = "mapped " + std::to_string(mapped[0]) + " " + std::to_string(mapped[1]) + " " +
                             std::to_string(mapped[2]) + ", unmapped " + std::to_string(unmapped[0]) + " " +
                             std::to_string(unmapped[1]) + " " + std::to_string(unmapped[2]);
    EXPECT_GT(mapped[0], 2 * mapped[1]) << seen;
    EXPECT_GT(unmapped[1], 2 * mapped[1]) << seen;
    EXPECT_NEAR(unmapped[0], unmapped[1], 20) << seen;
}

// Render-buffer sizes that every renderer takes as a minimised window (no pixels one way
// or both), and sizes past any device's limit, which it refuses, keeping its buffers.
struct BufferSize {
    int width, height;
};
const BufferSize MINIMISED_SIZES[] = {{-1, -1}, {0, 0}, {64, -5}, {-64, 48}, {INT_MIN, INT_MIN}};
const BufferSize SIZES_PAST_THE_LIMIT[] = {{65536, 48}, {64, 65536}, {INT_MAX, INT_MAX}};

// Resizes a renderer (a back end, with its configuration) to each minimised size and
// draws a frame of the scene with an immediate-mode overlay: nothing fails, and nothing
// of the scene is drawn.
template <typename BackEnd> void expectMinimisedFramesGoOn(BackEnd& renderer, ReferenceScene& reference) {
    for (const BufferSize& size : MINIMISED_SIZES) {
        SCOPED_TRACE(std::to_string(size.width) + " by " + std::to_string(size.height));
        renderer.resizeRenderBuffers(size.width, size.height);
        EXPECT_EQ(renderer.getConfig().width, 0);
        EXPECT_EQ(renderer.getConfig().height, 0);
        engine::RenderStats::reset();
        EXPECT_NO_THROW({
            renderer.beginRender();
            renderer.renderScene(reference.scene.get(), reference.camera.get(), nullptr);
            engine::ImmediateMode::beginDraw();
            engine::ImmediateMode::fillRect(0, 0, 8, 8, engine::Color(255, 0, 0, 255));
            engine::ImmediateMode::endDraw();
            renderer.endRender();
        });
        EXPECT_EQ(engine::RenderStats::drawSegments, 0);
    }
}

// Checks the message of a refused resize: it names the size asked for and the limit.
inline void expectSizeRefused(const std::string& message, const BufferSize& size,
                              const std::string& action = "resize the render buffers to") {
    const std::string asked = "Cannot " + action + " " + std::to_string(size.width) + " by " +
                              std::to_string(size.height) + ": the device makes them at most ";
    EXPECT_EQ(message.substr(0, asked.size()), asked);
    const std::string limit = message.size() > asked.size() ? message.substr(asked.size()) : "";
    EXPECT_THAT(limit, testing::MatchesRegex("\\d+ by \\d+")) << message;
}

// Sets on a renderer every setting that the deferred pipelines read.
inline void apply(engine::Renderer& renderer, const engine::DeferredSettings& settings) {
    const engine::Viewport& v = settings.viewport;
    renderer.setViewport(v.x, v.y, v.width, v.height);
    renderer.setClearColor(settings.clearColour);
    renderer.setWireframe(settings.wireframe);
    renderer.setDiffuseMapping(settings.diffuseMapping);
    renderer.setNormalMapping(settings.normalMapping);
    renderer.setRenderMeshes(settings.renderMeshes);
    renderer.setRenderShadows(settings.renderShadows);
    renderer.setTextureFilter(settings.textureFilter);
    renderer.setShadowQuality(settings.shadowQuality);
}

// Changes every setting that the deferred pipelines read, draws a frame with frame() and
// checks that the renderer holds each change and the back end's pipeline drew the frame
// with each of them; puts the settings back.
template <typename Pipeline, typename DrawFrame>
void expectThePipelineTakesEverySetting(engine::Renderer& renderer, const Pipeline& pipeline, DrawFrame frame) {
    const engine::DeferredSettings saved = engine::DeferredSettings::of(renderer);
    // Every field other than the saved one, so that a setter that does nothing shows.
    engine::DeferredSettings changed;
    changed.viewport = engine::Viewport{saved.viewport.x + 2, saved.viewport.y + 3, 40, 30};
    const engine::Color& c = saved.clearColour;
    changed.clearColour = engine::Color(255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a);
    changed.wireframe = !saved.wireframe;
    changed.diffuseMapping = !saved.diffuseMapping;
    changed.normalMapping = !saved.normalMapping;
    changed.renderMeshes = !saved.renderMeshes;
    changed.renderShadows = !saved.renderShadows;
    changed.textureFilter = saved.textureFilter + 1;
    changed.shadowQuality = saved.shadowQuality + 1;
    apply(renderer, changed);
    EXPECT_TRUE(engine::DeferredSettings::of(renderer) == changed);
    frame();
    EXPECT_TRUE(pipeline.getSettings() == changed);
    apply(renderer, saved);
}

// The texture filter that the renderer starts with (anisotropic).
const int DEFAULT_TEXTURE_FILTER = 2;

// Puts back the settings that every deferred frame test starts from, whatever a case
// changed: shadows on at the quality given, meshes drawn filled with their diffuse and
// normal maps and the default texture filter, no ambient occlusion (at quality 0),
// fog, FXAA or buffer shown, a black clear colour and a viewport of the whole size given.
inline void restoreDeferredFrameSettings(engine::Renderer& renderer, int width, int height, int shadowQuality) {
    engine::DeferredSettings settings = engine::DeferredSettings::initial(width, height);
    settings.clearColour = engine::Color(0, 0, 0, 255);
    settings.textureFilter = DEFAULT_TEXTURE_FILTER;
    settings.shadowQuality = shadowQuality;
    apply(renderer, settings);
    renderer.setAmbientOcclusion(false);
    renderer.setSSAOQuality(0);
    renderer.setFog(false);
    renderer.setFXAA(false);
    renderer.setDrawNormalBuffer(false);
    renderer.setDrawGlossinessBuffer(false);
    renderer.setDrawLightBuffer(false);
    renderer.setDrawAmbientOcclusionBuffer(false);
}

// Asks the active renderer (a back end) for render targets, temporary render targets and
// textures made from images past the device's largest: each is refused, naming the size
// and the limit, before the device is asked, and the pool of temporaries stays as it was.
inline void expectTexturesPastTheLimitRefused(engine::Renderer& renderer) {
    for (const BufferSize& size : SIZES_PAST_THE_LIMIT) {
        SCOPED_TRACE(std::to_string(size.width) + " by " + std::to_string(size.height));
        expectSizeRefused(messageOf([&] { delete renderer.createRenderTarget(size.width, size.height); }), size,
                          "make a render buffer of");
        const int free = engine::RenderableTexture::getFreeTemporaries().size();
        const int inUse = engine::RenderableTexture::getTemporariesInUse().size();
        expectSizeRefused(messageOf([&] { engine::RenderableTexture::getTemporary(size.width, size.height); }),
                          size, "make a render buffer of");
        EXPECT_EQ(engine::RenderableTexture::getFreeTemporaries().size(), free);
        EXPECT_EQ(engine::RenderableTexture::getTemporariesInUse().size(), inUse);
    }
    // Images of a side past the limit (one texel the other way, to keep them small).
    for (const BufferSize& size : {BufferSize{65536, 1}, BufferSize{1, 65536}}) {
        const core::Image image(size.width, size.height);
        expectSizeRefused(messageOf([&] { core::Ref<engine::RenderableTexture> made(engine::RenderableTexture::create(image)); }),
                          size, "make a texture of");
    }
}

} // namespace testing_support
