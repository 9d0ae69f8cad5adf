/*
 * Checks which lights of a list the notebook renderer's light choice keeps, and what it stores for
 * them. The fixture places each light on a node of a simple scene and also appends it to a list;
 * choose gets that list and a world-to-view matrix, and leaves the main light and the slot arrays
 * in one object that the tests read. List order matters, for the main light as well as for the
 * slots.
 */
#include "engine/LightEntity.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/gl/NotebookLightsGL.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

namespace {

class NotebookLightsTest : public testing::Test {
protected:
    NotebookLightsTest() : scene(engine::Scene::createSimpleScene()) {}

    // Adds a light of a type at a position with a range and a red colour that numbers it.
    engine::LightEntity* add(int type, float x, float range = 5.0f, bool primary = false) {
        engine::Node* node = scene->addNode();
        node->setLocalTranslation(core::Vec3(x, 1.0f, 2.0f));
        engine::LightEntity* light = new engine::LightEntity(type);
        // Taken before the append, so the first light has red 1. Red 0 is left to mean an empty
        // slot.
        light->setColor(core::Vec3(static_cast<float>(lights.size() + 1), 0.0f, 0.0f));
        light->setLightRange(range);
        light->setPrimaryLight(primary);
        node->setRenderEntity(light);
        lights.append(light);
        return light;
    }

    std::unique_ptr<engine::Scene> scene;
    core::Array<engine::LightEntity*> lights;
    engine::NotebookLightsGL chosen;
};

} // namespace

TEST_F(NotebookLightsTest, WithoutLightsEverySlotIsEmptyAndThereIsNoMainLight) {
    chosen.choose(lights, core::Mat4x3());
    EXPECT_EQ(chosen.mainLight, nullptr);
    EXPECT_EQ(chosen.used, 0);
    // An empty slot is black, and its inverse range is 1 rather than 0.
    for (int i = 0; i < engine::NotebookLightsGL::SLOT_COUNT; ++i) {
        EXPECT_EQ(chosen.colour[i].x, 0.0f);
        EXPECT_EQ(chosen.position[i].z, 0.0f);
        EXPECT_EQ(chosen.invRange[i], 1.0f);
    }
}

TEST_F(NotebookLightsTest, TheLastPrimaryLightIsTheMainLightAndNoPrimaryTakesASlot) {
    add(engine::LIGHT_POINT, 0.0f);
    engine::LightEntity* firstPrimary = add(engine::LIGHT_POINT, 1.0f, 5.0f, true);
    add(engine::LIGHT_AMBIENT, 2.0f);
    engine::LightEntity* lastPrimary = add(engine::LIGHT_DIRECTIONAL, 3.0f, 5.0f, true);
    chosen.choose(lights, core::Mat4x3());
    EXPECT_EQ(chosen.mainLight, lastPrimary);
    EXPECT_NE(chosen.mainLight, firstPrimary);
    // The lights have reds 1 to 4, and 2 and 4 are primary. That leaves 1 and 3 for the slots; the
    // earlier primary light is neither the main light nor in a slot.
    ASSERT_EQ(chosen.used, 2);
    EXPECT_EQ(chosen.colour[0].x, 1.0f);  // the lights in list order, primaries skipped
    EXPECT_EQ(chosen.colour[1].x, 3.0f);
    EXPECT_EQ(chosen.colour[2].x, 0.0f);
}

TEST_F(NotebookLightsTest, EveryOtherLightOfAnyTypeTakesASlotUntilSixAreTaken) {
    // Seven lights for six slots: the last finds none free and is dropped. Ranges run 2, 4, 6 and
    // so on, so each slot's inverse range differs and a mix-up would show.
    const int types[] = {engine::LIGHT_AMBIENT, engine::LIGHT_DIRECTIONAL, engine::LIGHT_POINT, engine::LIGHT_SPOT,
                         engine::LIGHT_POINT,   engine::LIGHT_POINT,       engine::LIGHT_POINT};
    for (int i = 0; i < 7; ++i) {
        add(types[i], static_cast<float>(i), 2.0f * (i + 1));
    }
    chosen.choose(lights, core::Mat4x3());
    ASSERT_EQ(chosen.used, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chosen.colour[i].x, static_cast<float>(i + 1)) << i;
        EXPECT_EQ(chosen.position[i].x, static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(chosen.invRange[i], 1.0f / (2.0f * (i + 1))) << i;
    }
}

TEST_F(NotebookLightsTest, PositionsAreInViewSpaceAndEmptyRangesReachNothing) {
    // Both lights stand at (4, 1, 2) in the world, so the view moves their z to 2 - 10 = -8.
    add(engine::LIGHT_POINT, 4.0f, 0.0f);
    add(engine::LIGHT_POINT, 4.0f, -3.0f);
    // A camera at (0, 0, 10): the world-to-view matrix moves everything by -10 in z.
    const core::Mat4x3 worldToView(core::Mat3(), core::Vec3(0.0f, 0.0f, -10.0f));
    chosen.choose(lights, worldToView);
    ASSERT_EQ(chosen.used, 2);
    EXPECT_EQ(chosen.position[0].x, 4.0f);
    EXPECT_EQ(chosen.position[0].y, 1.0f);
    EXPECT_EQ(chosen.position[0].z, -8.0f);
    // No range would make an infinite inverse; the largest float lights nothing but
    // keeps the shaders' arithmetic finite.
    EXPECT_EQ(chosen.invRange[0], FLT_MAX);
    EXPECT_EQ(chosen.invRange[1], FLT_MAX);
    EXPECT_EQ(engine::notebookInverseRange(4.0f), 0.25f);
}

TEST_F(NotebookLightsTest, ChoosingAgainRewritesEverySlot) {
    for (int i = 0; i < 6; ++i) {
        add(engine::LIGHT_POINT, static_cast<float>(i));
    }
    chosen.choose(lights, core::Mat4x3());
    // Only the list shrinks; the other five lights keep their nodes in the scene, so the choice
    // must follow the list. Slot 5 held red 6 and inverse range 0.2, and would keep them if choose
    // wrote just the slots it fills.
    lights.resize(1);
    chosen.choose(lights, core::Mat4x3());
    EXPECT_EQ(chosen.used, 1);
    EXPECT_EQ(chosen.colour[5].x, 0.0f);
    EXPECT_EQ(chosen.invRange[5], 1.0f);
}
