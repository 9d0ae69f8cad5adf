// Frustum queries against scenes of 1k, 10k and 100k mesh entities spread over a plane,
// the flat structure against the quadtree, in one run. Prints the entities tested and
// the time per query for both, and their ratio. Run with scripts/bench.sh.
#include "core/src/Aabb.h"
#include "core/src/Clock.h"
#include "engine/Camera.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "support/RecordingRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

struct CountingVisitor : engine::NodeVisitor {
    void visit(engine::Node*) override { ++count; }
    int count = 0;
};

const float WORLD_SIZE = 2000.0f;

// Fills a scene with entities of 1 to 4 units on a plane of WORLD_SIZE, at the same
// pseudo-random places for every structure.
void populate(engine::Scene& scene, int entities) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> position(-WORLD_SIZE / 2, WORLD_SIZE / 2);
    std::uniform_real_distribution<float> size(0.5f, 2.0f);
    for (int i = 0; i < entities; ++i) {
        engine::Node* node = scene.addNode();
        node->setLocalTranslation(core::Vec3(position(random), 0.0f, position(random)));
        const float h = size(random);
        // The test renderer's mesh stands in for a drawable one: only its box matters here.
        node->setRenderEntity(new engine::MeshEntity(
            new testing_support::TestRenderableMesh(core::Aabb(core::Vec3(-h, -h, -h), core::Vec3(h, h, h)))));
    }
}

struct Result {
    double secondsPerQuery;
    double testsPerQuery;
    double visiblePerQuery;
};

// Runs frustum queries from cameras looking across the plane in several directions.
Result measure(engine::Scene& scene, engine::Camera& camera) {
    const int directions = 16;
    CountingVisitor warmUp;
    camera.setLocalTranslation(core::Vec3(0, 20, 0));
    scene.queryFrustum(camera.getPlanes(), 6, warmUp);  // places every entity first

    double tests = 0, visible = 0;
    int queries = 0;
    const int64_t start = core::getPerformanceCounter();
    const double budget = 0.5;
    do {
        for (int d = 0; d < directions; ++d) {
            const float angle = 6.2831853f * d / directions;
            camera.lookAt(core::Vec3(std::sin(angle) * 100.0f, 0.0f, std::cos(angle) * 100.0f));
            CountingVisitor visitor;
            scene.queryFrustum(camera.getPlanes(), 6, visitor);
            tests += scene.getSpatialDS()->getLastQueryTests();
            visible += visitor.count;
            ++queries;
        }
    } while (core::ticksToSeconds(core::getPerformanceCounter() - start) < budget);
    const double seconds = core::ticksToSeconds(core::getPerformanceCounter() - start);
    return Result{seconds / queries, tests / queries, visible / queries};
}

} // namespace

int main() {
    printf("%8s  %-9s %12s %12s %12s\n", "entities", "structure", "tested", "visible", "us/query");
    for (int entities : {1000, 10000, 100000}) {
        std::unique_ptr<engine::Scene> flat(engine::Scene::createSimpleScene());
        std::unique_ptr<engine::Scene> tree(engine::Scene::createQuadTreeScene(WORLD_SIZE, 6));
        populate(*flat, entities);
        populate(*tree, entities);
        // A 60-degree camera that sees 300 units far.
        engine::Camera flatCamera(1.047f, 0.75f, 0.5f, 300.0f);
        engine::Camera treeCamera(1.047f, 0.75f, 0.5f, 300.0f);
        const Result a = measure(*flat, flatCamera);
        const Result b = measure(*tree, treeCamera);
        printf("%8d  %-9s %12.0f %12.0f %12.2f\n", entities, "flat", a.testsPerQuery, a.visiblePerQuery,
               a.secondsPerQuery * 1e6);
        printf("%8d  %-9s %12.0f %12.0f %12.2f\n", entities, "quadtree", b.testsPerQuery, b.visiblePerQuery,
               b.secondsPerQuery * 1e6);
        printf("%8d  flat/quadtree time ratio: %.1f\n", entities, a.secondsPerQuery / b.secondsPerQuery);
    }
    return 0;
}
