/*
 * Checks that renderable meshes are made through the active renderer, stay in a static live list
 * for as long as they exist, and leave no entry there when creation is refused or fails. The
 * creation tests set up a MeshRenderer first, because constructing one makes it active, then read
 * its call log or destruction count. The list lookups need no renderer and build BufferedMesh
 * objects directly. The list is shared by the whole process, so its sizes are compared with a
 * count taken beforehand, not with zero.
 */
#include "core/MathAsserts.h"
#include "support/ExceptionMessage.h"
#include "support/MeshRenderer.h"

#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/RenderableMesh.h"

#include "core/src/Exception.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using core::Vec3;
using engine::Mesh;
using engine::RenderableMesh;
using mathtest::near;
using testing_support::messageOf;
using testing_support::BufferedMesh;
using testing_support::MeshRenderer;

namespace {

bool isLive(RenderableMesh* mesh) { return RenderableMesh::getLiveList().indexOf(mesh) >= 0; }

int countOf(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST(RenderableMeshTest, CreateBuildsFromTheMeshThroughTheActiveRenderer) {
    // Declared first so that it is destroyed last, after the renderable it made.
    MeshRenderer renderer;
    core::Ref<Mesh> box(Mesh::createBox(2, 4, 6));
    core::Ref<engine::Material> wood(new engine::Material("wood"));
    box->getSegment(0).material = wood;

    core::Ref<RenderableMesh> renderable(RenderableMesh::create(box.get(), true));
    ASSERT_TRUE(renderable);
    EXPECT_EQ(countOf(renderer.calls, "createRenderableMesh"), 1);
    EXPECT_TRUE(isLive(renderable.get()));
    EXPECT_TRUE(renderable->getFileName().isEmpty());
    // Half of the 2 x 4 x 6 size, as the box is centred on the origin.
    EXPECT_TRUE(near(renderable->getBoundingBox().max, Vec3(1, 2, 3)));
    ASSERT_EQ(renderable->getMaterials().size(), 1);
    EXPECT_EQ(renderable->getMaterials()[0].get(), wood.get());
    ASSERT_NE(renderable->getSourceData(), nullptr);
    // The source data is a mesh of the renderable's own, not an alias of box. Its 24 vertices are
    // 6 faces of 4 corners, none shared between faces.
    EXPECT_NE(renderable->getSourceData(), box.get());
    EXPECT_EQ(renderable->getSourceData()->getNumVertices(), 24);

    // A mesh entity takes the renderable's materials, one per segment.
    engine::MeshEntity entity(renderable.get());
    EXPECT_EQ(entity.getMaterials().size(), 1);
    // One reference is the local Ref, the other is held by the entity.
    EXPECT_EQ(renderable.count(), 2);
}

// A renderable whose init throws must not stay behind: it is destroyed and out of the
// live list, so nothing can find the broken object afterwards.
TEST(RenderableMeshTest, FailedInitLeavesNoRenderableBehind) {
    MeshRenderer renderer;
    renderer.failInit = true;
    core::Ref<Mesh> cone(Mesh::createCone(8));
    const int live = RenderableMesh::getLiveList().size();
    EXPECT_EQ(messageOf([&] { RenderableMesh::create(cone.get(), false); }), "Out of video memory for 9 vertices");
    // One destruction shows that the object had been made before init threw, unlike the refusals
    // below, which come before anything is made.
    EXPECT_EQ(renderer.destroyed, 1);
    EXPECT_EQ(RenderableMesh::getLiveList().size(), live);
}

// Each case breaks one precondition of create and keeps the others, so the message shows which
// check fired.
struct RefusalCase {
    const char* name;
    bool withRenderer;
    bool withMesh;
    bool spoilMesh;
    const char* message;
};

// Prints a case by its name in test listings.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RenderableMeshRefusalTest : public testing::TestWithParam<RefusalCase> {};

// What would crash a back end is refused before a renderable is made.
TEST_P(RenderableMeshRefusalTest, RefusesBeforeMakingARenderable) {
    const RefusalCase& c = GetParam();
    std::unique_ptr<MeshRenderer> renderer(c.withRenderer ? new MeshRenderer : nullptr);
    core::Ref<Mesh> plane(Mesh::createPlane(1, 1, 1, 1));
    if (c.spoilMesh) {
        // Three triangles from index 0 need 9 indices, but the plane has 6.
        plane->getSegment(0).count = 3;
    }
    const int live = RenderableMesh::getLiveList().size();
    EXPECT_EQ(messageOf([&] { RenderableMesh::create(c.withMesh ? plane.get() : nullptr, false); }), c.message);
    EXPECT_EQ(RenderableMesh::getLiveList().size(), live);
    if (renderer) {
        EXPECT_EQ(countOf(renderer->calls, "createRenderableMesh"), 0);
    }
}

// The lambda makes the case's name part of the test's name, so names must be unique and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderableMeshRefusalTest,
    testing::Values(RefusalCase{"NoActiveRenderer", false, true, false, "No active renderer to make a renderable mesh"},
                    RefusalCase{"NoMesh", true, false, false, "No mesh to make a renderable mesh from"},
                    RefusalCase{"SegmentPastTheIndices", true, true, true,
                                "Mesh cannot be drawn: segment 0 (first index 0, 3 primitives) does not fit in the "
                                "6 indices"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(RenderableMeshTest, LiveListHoldsRenderablesWhileTheyLiveAndFindsThemByExactName) {
    // The meshes count their destruction here, so it is declared before them and outlives them.
    int destroyed = 0;
    const int live = RenderableMesh::getLiveList().size();
    std::unique_ptr<BufferedMesh> crate(new BufferedMesh(false, destroyed));
    std::unique_ptr<BufferedMesh> barrel(new BufferedMesh(false, destroyed));
    std::unique_ptr<BufferedMesh> crateAgain(new BufferedMesh(false, destroyed));
    crate->name("models/crate.obj");
    barrel->name("models/barrel.obj");
    crateAgain->name("models/crate.obj");
    EXPECT_EQ(RenderableMesh::getLiveList().size(), live + 3);
    EXPECT_EQ(RenderableMesh::getLiveList().back(), crateAgain.get());

    // Two entries share this name; the one that joined the list first is found.
    EXPECT_EQ(RenderableMesh::findByName("models/crate.obj"), crate.get());
    EXPECT_EQ(RenderableMesh::findByName("models/barrel.obj"), barrel.get());
    // A different case, a prefix or a longer string does not count as a match.
    EXPECT_EQ(RenderableMesh::findByName("models/Crate.obj"), nullptr);
    EXPECT_EQ(RenderableMesh::findByName("models/crate"), nullptr);
    EXPECT_EQ(RenderableMesh::findByName("models/crate.obj2"), nullptr);

    crate.reset();
    EXPECT_TRUE(isLive(barrel.get()));
    // With the first gone, its duplicate becomes the match.
    EXPECT_EQ(RenderableMesh::findByName("models/crate.obj"), crateAgain.get());
    barrel.reset();
    crateAgain.reset();
    EXPECT_EQ(RenderableMesh::getLiveList().size(), live);
    EXPECT_EQ(RenderableMesh::findByName("models/crate.obj"), nullptr);
    EXPECT_EQ(destroyed, 3);
}

} // namespace
