#include "support/RecordingRenderer.h"

#include "engine/DeferredSettings.h"

#include <gtest/gtest.h>

#include <functional>

using engine::DeferredSettings;
using engine::Renderer;
using testing_support::RecordingRenderer;

// Each setting that the deferred pipelines read, changed alone on the renderer, reaches
// the settings they copy, and only its own field there: no setting is left behind and
// none stands in for another.
TEST(DeferredSettings, EachSettingThePipelinesReadIsCarriedAndComparedOnItsOwn) {
    struct Case {
        const char* setting;
        std::function<void(Renderer&)> change;
        // Sets the field in the settings copied from the renderer.
        std::function<void(DeferredSettings&)> expect;
    };
    const Case cases[] = {
        {"viewport x", [](Renderer& r) { r.setViewport(3, 0, 64, 48); },
         [](DeferredSettings& s) { s.viewport.x = 3; }},
        {"viewport y", [](Renderer& r) { r.setViewport(0, 5, 64, 48); },
         [](DeferredSettings& s) { s.viewport.y = 5; }},
        {"viewport width", [](Renderer& r) { r.setViewport(0, 0, 7, 48); },
         [](DeferredSettings& s) { s.viewport.width = 7; }},
        {"viewport height", [](Renderer& r) { r.setViewport(0, 0, 64, 9); },
         [](DeferredSettings& s) { s.viewport.height = 9; }},
        {"clear colour", [](Renderer& r) { r.setClearColor(engine::Color(1, 2, 3, 4)); },
         [](DeferredSettings& s) { s.clearColour = engine::Color(1, 2, 3, 4); }},
        {"wireframe", [](Renderer& r) { r.setWireframe(true); },
         [](DeferredSettings& s) { s.wireframe = true; }},
        {"diffuse mapping", [](Renderer& r) { r.setDiffuseMapping(false); },
         [](DeferredSettings& s) { s.diffuseMapping = false; }},
        {"normal mapping", [](Renderer& r) { r.setNormalMapping(false); },
         [](DeferredSettings& s) { s.normalMapping = false; }},
        {"meshes", [](Renderer& r) { r.setRenderMeshes(false); },
         [](DeferredSettings& s) { s.renderMeshes = false; }},
        {"shadows", [](Renderer& r) { r.setRenderShadows(false); },
         [](DeferredSettings& s) { s.renderShadows = false; }},
        {"texture filter", [](Renderer& r) { r.setTextureFilter(11); },
         [](DeferredSettings& s) { s.textureFilter = 11; }},
        {"shadow quality", [](Renderer& r) { r.setShadowQuality(13); },
         [](DeferredSettings& s) { s.shadowQuality = 13; }},
    };
    RecordingRenderer plain;
    plain.setViewport(0, 0, 64, 48);
    const DeferredSettings before = DeferredSettings::of(plain);
    EXPECT_TRUE(before == DeferredSettings::of(plain));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        DeferredSettings expected = before;
        c.expect(expected);
        RecordingRenderer renderer;
        renderer.setViewport(0, 0, 64, 48);
        c.change(renderer);
        const DeferredSettings after = DeferredSettings::of(renderer);
        // Carried, and nothing else changed with it.
        EXPECT_TRUE(after == expected);
        // Compared: the one field tells the settings apart.
        EXPECT_TRUE(after != before);
    }
}

// A pipeline starts with the size it was made at as its viewport and the renderer's
// defaults for the switches, so that a frame before the first copy draws everything.
TEST(DeferredSettings, APipelineStartsWithItsSizeAsTheViewport) {
    const DeferredSettings initial = DeferredSettings::initial(64, 48);
    EXPECT_EQ(initial.viewport.x, 0);
    EXPECT_EQ(initial.viewport.y, 0);
    EXPECT_EQ(initial.viewport.width, 64);
    EXPECT_EQ(initial.viewport.height, 48);
    EXPECT_TRUE(initial.diffuseMapping && initial.normalMapping && initial.renderMeshes && initial.renderShadows);
    EXPECT_FALSE(initial.wireframe);
}
