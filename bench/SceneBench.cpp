// Frustum queries against scenes of 1k, 10k and 100k mesh entities spread over a plane,
// the flat structure against the quadtree, in one run, and the same box test over a
// contiguous array of every entity's box as the baseline. Prints the boxes tested and
// the time per query for each, the time per tested box, and the ratios of the
// structures' time per box to the baseline's. Run with scripts/bench.sh.
#include "core/src/Aabb.h"
#include "core/src/Clock.h"
#include "core/src/Intersection.h"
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
#include <vector>

namespace {

struct CountingVisitor : engine::NodeVisitor {
    void visit(engine::Node*) override { ++count; }
    int count = 0;
};

const float WORLD_SIZE = 2000.0f;
const int DIRECTIONS = 16;
const double BUDGET = 0.5;  // seconds of queries per structure and size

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

// Points the camera in direction d of the directions measured.
void aim(engine::Camera& camera, int d) {
    const float angle = 6.2831853f * d / DIRECTIONS;
    camera.lookAt(core::Vec3(std::sin(angle) * 100.0f, 0.0f, std::cos(angle) * 100.0f));
}

// Runs frustum queries from cameras looking across the plane in several directions.
Result measure(engine::Scene& scene, engine::Camera& camera) {
    CountingVisitor warmUp;
    camera.setLocalTranslation(core::Vec3(0, 20, 0));
    scene.queryFrustum(camera.getPlanes(), 6, warmUp);  // places every entity first

    double tests = 0, visible = 0;
    int queries = 0;
    const int64_t start = core::getPerformanceCounter();
    do {
        for (int d = 0; d < DIRECTIONS; ++d) {
            aim(camera, d);
            CountingVisitor visitor;
            scene.queryFrustum(camera.getPlanes(), 6, visitor);
            tests += scene.getSpatialDS()->getLastQueryTests();
            visible += visitor.count;
            ++queries;
        }
    } while (core::ticksToSeconds(core::getPerformanceCounter() - start) < BUDGET);
    const double seconds = core::ticksToSeconds(core::getPerformanceCounter() - start);
    return Result{seconds / queries, tests / queries, visible / queries};
}

// The baseline: the same queries as one pass of the box test over a contiguous array of
// every entity's world box.
Result measureArray(const std::vector<core::Aabb>& boxes, engine::Camera& camera) {
    camera.setLocalTranslation(core::Vec3(0, 20, 0));
    double visible = 0;
    int queries = 0;
    const int64_t start = core::getPerformanceCounter();
    do {
        for (int d = 0; d < DIRECTIONS; ++d) {
            aim(camera, d);
            const core::Plane* planes = camera.getPlanes();
            int count = 0;
            for (const core::Aabb& box : boxes) {
                count += core::intersectAabbPlanes(box, planes, 6) ? 1 : 0;
            }
            visible += count;
            ++queries;
        }
    } while (core::ticksToSeconds(core::getPerformanceCounter() - start) < BUDGET);
    const double seconds = core::ticksToSeconds(core::getPerformanceCounter() - start);
    return Result{seconds / queries, static_cast<double>(boxes.size()), visible / queries};
}

// Returns the world box of every entity of a scene.
std::vector<core::Aabb> boxesOf(const engine::Scene& scene) {
    std::vector<core::Aabb> boxes;
    for (engine::Node* node : scene.getNodes()) {
        if (const engine::RenderEntity* entity = node->getRenderEntity()) {
            boxes.push_back(entity->getWorldBounds());
        }
    }
    return boxes;
}

void print(int entities, const char* structure, const Result& r, const Result& baseline) {
    const double perBox = r.secondsPerQuery / r.testsPerQuery;
    const double baselinePerBox = baseline.secondsPerQuery / baseline.testsPerQuery;
    printf("%8d  %-9s %12.0f %12.0f %12.2f %10.2f %10.2f\n", entities, structure, r.testsPerQuery, r.visiblePerQuery,
           r.secondsPerQuery * 1e6, perBox * 1e9, perBox / baselinePerBox);
}

} // namespace

int main() {
    printf("%8s  %-9s %12s %12s %12s %10s %10s\n", "entities", "structure", "tested", "visible", "us/query", "ns/box",
           "x array");
    for (int entities : {1000, 10000, 100000}) {
        std::unique_ptr<engine::Scene> flat(engine::Scene::createSimpleScene());
        std::unique_ptr<engine::Scene> tree(engine::Scene::createQuadTreeScene(WORLD_SIZE, 6));
        populate(*flat, entities);
        populate(*tree, entities);
        // A 60-degree camera that sees 300 units far.
        engine::Camera flatCamera(1.047f, 0.75f, 0.5f, 300.0f);
        engine::Camera treeCamera(1.047f, 0.75f, 0.5f, 300.0f);
        engine::Camera arrayCamera(1.047f, 0.75f, 0.5f, 300.0f);
        const Result a = measure(*flat, flatCamera);
        const Result b = measure(*tree, treeCamera);
        const Result baseline = measureArray(boxesOf(*flat), arrayCamera);
        print(entities, "array", baseline, baseline);
        print(entities, "flat", a, baseline);
        print(entities, "quadtree", b, baseline);
        printf("%8d  flat/quadtree time ratio: %.1f\n", entities, a.secondsPerQuery / b.secondsPerQuery);
    }
    return 0;
}
