#include "ReferenceScene.h"

#include "support/ImageCompare.h"

#include "engine/RenderStats.h"
#include "engine/gl/NotebookRendererGL.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;

namespace {

// Frames of the notebook renderer, on a shared renderer of its own in notebook mode.
class NotebookFrameTest : public SharedGLRendererTest<true> {
protected:
    void SetUp() override {
        SharedGLRendererTest<true>::SetUp();
        reference.reset(new ReferenceScene);
        // The notebook renderer's main light is the primary one.
        reference->point->setPrimaryLight(true);
        engine::RenderStats::reset();
    }
    void TearDown() override {
        reference.reset();
        renderer->setNormalMapping(true);
        renderer->setDiffuseMapping(true);
        SharedGLRendererTest<true>::TearDown();
    }
    core::Image frame() {
        renderer->beginRender();
        renderer->renderScene(reference->scene.get(), reference->camera.get(), nullptr);
        return readBackBuffer(context(), WIDTH, HEIGHT);
    }
    int brightnessOf(const core::Image& image, const core::Vec3& world) { return reference->brightnessOf(image, world); }
    Rgba colourOf(const core::Image& image, const core::Vec3& world) { return reference->colourOf(image, world); }
    // Turns every light of the reference scene off.
    void darken() {
        reference->ambient->setColor(core::Vec3());
        reference->point->setColor(core::Vec3());
        reference->sun->setColor(core::Vec3());
    }

    std::unique_ptr<ReferenceScene> reference;
};

const core::Vec3 FLOOR_POINT(1.0f, 0.0f, -1.5f);

} // namespace

TEST_F(NotebookFrameTest, TheReferenceSceneMatchesItsReferenceFrame) {
    EXPECT_EQ(renderer->getDeferredRenderer(), nullptr);
    ASSERT_TRUE(renderer->getNotebookRenderer());
    EXPECT_TRUE(matchesReference(frame(), "notebook-scene", ImageTolerance{6, 8}));
    // One draw per segment: three opaque meshes, then the translucent pane.
    EXPECT_EQ(engine::RenderStats::drawSegments, 4);
    EXPECT_EQ(engine::RenderStats::shadowSegments, 0);
    // No shadows in notebook mode.
    EXPECT_EQ(renderer->renderStaticShadowMap(reference->point, 128, 0.0f, 0), nullptr);
}

TEST_F(NotebookFrameTest, TheLaterOfTwoPrimaryLightsIsTheMainLightAndTheEarlierLightsNothing) {
    darken();
    reference->point->setColor(core::Vec3(1.0f, 0.0f, 0.0f));
    engine::LightEntity* later = reference->addLight(engine::LIGHT_POINT, core::Vec3(1.0f, 2.0f, -2.0f));
    later->setColor(core::Vec3(0.0f, 1.0f, 0.0f));
    later->setLightRange(8.0f);
    later->setPrimaryLight(true);
    const core::Image image = frame();
    const Rgba lit = colourOf(image, FLOOR_POINT);
    EXPECT_EQ(renderer->getNotebookRenderer()->getLights().mainLight, later);
    EXPECT_EQ(renderer->getNotebookRenderer()->getLights().used, 2);  // the ambient and directional lights
    EXPECT_LT(lit[0], 3);
    EXPECT_GT(lit[1], 60);
    // Without a primary light there is no main light: only the vertex lights (all dark) light.
    later->setPrimaryLight(false);
    later->setColor(core::Vec3());
    reference->point->setPrimaryLight(false);
    reference->point->setColor(core::Vec3());
    EXPECT_EQ(brightnessOf(frame(), FLOOR_POINT), 0);
    EXPECT_EQ(renderer->getNotebookRenderer()->getLights().mainLight, nullptr);
}

TEST_F(NotebookFrameTest, SixVertexLightsLightAndTheSeventhDoesNot) {
    darken();
    reference->point->setPrimaryLight(false);
    // The three lights of the scene take slots 1 to 3; two dark ones take 4 and 5.
    for (int i = 0; i < 2; ++i) {
        reference->addLight(engine::LIGHT_POINT, core::Vec3(0.0f, 2.0f, 0.0f))->setColor(core::Vec3());
    }
    // Vertex lights light the floor's four corners, so they stand high and reach far.
    engine::LightEntity* sixth = reference->addLight(engine::LIGHT_POINT, core::Vec3(1.0f, 6.0f, -1.5f));
    sixth->setLightRange(30.0f);
    sixth->setColor(core::Vec3(0.0f, 0.0f, 1.0f));
    const core::Image withSixth = frame();
    EXPECT_GT(colourOf(withSixth, FLOOR_POINT)[2], 60);
    // Moved to the seventh slot, behind another dark light, it lights nothing.
    sixth->setColor(core::Vec3());
    engine::LightEntity* seventh = reference->addLight(engine::LIGHT_SPOT, core::Vec3(1.0f, 6.0f, -1.5f));
    seventh->setLightRange(30.0f);
    seventh->setColor(core::Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(brightnessOf(frame(), FLOOR_POINT), 0);
}

TEST_F(NotebookFrameTest, UnlitMaterialsAndTranslucentSegmentsIgnoreTheLights) {
    darken();
    engine::Material* boxMaterial = reference->box->getMaterials()[0].get();
    boxMaterial->setLighting(false);
    const core::Image image = frame();
    boxMaterial->setLighting(true);
    // The box shows its diffuse colour as it is; the lit floor is black.
    EXPECT_EQ(colourOf(image, core::Vec3(-0.6f, 0.7f, -0.6f)), (Rgba{220, 60, 50, 255}));
    EXPECT_EQ(brightnessOf(image, FLOOR_POINT), 0);
    // The translucent pane, double-sided, blends its unlit colour at half its alpha twice
    // (back and front) over the black floor behind it.
    const Rgba pane = colourOf(image, core::Vec3(0.5f, 0.5f, -1.65f));
    EXPECT_NEAR(pane[2], 191, 3);
}

TEST_F(NotebookFrameTest, NormalMappingOffDrawsWithTheFlatNormal) {
    // A bumpy normal map on a floor with tangents changes the light; with normal
    // mapping off the floor looks as without a map.
    engine::Mesh* plane = engine::Mesh::createPlane(8.0f, 8.0f, 1.0f, 1.0f);
    plane->computeTangentVectors();
    engine::Material* bumpy = reference->material("notebook bumpy", 180, 180, 180);
    bumpy->setNormalMap(solidTexture(250, 128, 140));
    reference->floor->getOwner()->setRenderEntity(nullptr);
    reference->addMesh(plane, core::Vec3(), 1.0f, bumpy);
    const core::Image mapped = frame();
    renderer->setNormalMapping(false);
    const core::Image flat = frame();
    bumpy->setNormalMap(nullptr);
    const core::Image none = frame();
    EXPECT_GT(std::abs(brightnessOf(mapped, FLOOR_POINT) - brightnessOf(flat, FLOOR_POINT)), 15);
    EXPECT_EQ(brightnessOf(flat, FLOOR_POINT), brightnessOf(none, FLOOR_POINT));
}
