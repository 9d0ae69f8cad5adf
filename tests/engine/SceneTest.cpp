#include "SceneHelpers.h"
#include "support/ExceptionMessage.h"

#include "engine/Camera.h"
#include "engine/LightEntity.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/QuadTreeSpatialDS.h"
#include "engine/RenderVisitor.h"
#include "engine/Scene.h"
#include "engine/ShadowMapVisitor.h"

#include "core/src/Aabb.h"
#include "core/src/Mat3.h"
#include "core/src/Plane.h"
#include "core/src/Ray.h"
#include "core/src/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using core::Aabb;
using core::Mat3;
using core::Mat4x3;
using core::Ray;
using core::Sphere;
using core::Vec3;
using engine::Node;
using engine::QuadTreeSpatialDS;
using engine::Scene;
using enginetest::addLightNode;
using enginetest::addMeshNode;
using enginetest::addNamedNode;
using enginetest::cube;
using enginetest::inBox;
using enginetest::NameCollector;
using enginetest::Structure;
using enginetest::STRUCTURES;
using enginetest::names;

namespace {

typedef std::vector<std::string> Names;

const float PI = 3.14159265358979f;

// The entities that every query reports: two lights that reach everything and a mesh
// entity without a mesh.
const Names UNBOUNDED = {"ambient", "empty", "sun"};

// Returns the list with the unbounded entities added, sorted.
Names withUnbounded(Names list) {
    list.insert(list.end(), UNBOUNDED.begin(), UNBOUNDED.end());
    return names(list);
}

// Fills a scene with the same content for every structure: mesh entities (unit cubes
// unless said otherwise), lights, one node without an entity, and a child of a moved
// parent. The quadtree of the tests covers x and z from -50 to 50.
void populate(Scene& scene) {
    addMeshNode(scene, "origin", Vec3(0, 0, 0));
    addMeshNode(scene, "east", Vec3(30, 0, 0));
    addMeshNode(scene, "north", Vec3(0, 0, 30));
    addMeshNode(scene, "far", Vec3(500, 0, 0));     // outside the quadtree's area
    addMeshNode(scene, "big", Vec3(-30, 0, -30), 20);
    addMeshNode(scene, "behind", Vec3(0, 0, -80));  // outside too
    addMeshNode(scene, "beyond", Vec3(0, 0, 300));
    addMeshNode(scene, "side", Vec3(-80, 0, 0));
    Node* parent = addNamedNode(scene, "parent", Vec3(-40, 0, 40));
    Node* child = addMeshNode(scene, "child", Vec3(5, 0, 0));
    child->addTo(parent);
    addLightNode(scene, "lamp", engine::LIGHT_POINT, Vec3(0, 0, -20))->setLightRange(3);
    engine::LightEntity* spot = addLightNode(scene, "spot", engine::LIGHT_SPOT, Vec3(20, 0, 20));
    spot->setLightRange(5);
    addLightNode(scene, "sun", engine::LIGHT_DIRECTIONAL, Vec3(0, 100, 0));
    addLightNode(scene, "ambient", engine::LIGHT_AMBIENT, Vec3(0, 0, 0));
    addNamedNode(scene, "empty", Vec3(0, 0, 0))->setRenderEntity(new engine::MeshEntity);
    addNamedNode(scene, "bare", Vec3(0, 0, 0));
}

// One query of the table.
struct Query {
    const char* what;
    enum Kind { BOX, SPHERE, RAY, FRUSTUM } kind;
    Aabb box;
    Sphere sphere;
    Ray ray;
    Names expected;  // besides the unbounded entities
};

// A camera at (0, 0, -50) looking along +z with a right-angled view from 1 to 200: it
// sees |x| and |y| up to z + 50.
engine::Camera* makeQueryCamera() {
    engine::Camera* camera = new engine::Camera(PI / 2, 1, 1, 200);
    camera->setLocalTranslation(Vec3(0, 0, -50));
    return camera;
}

const Query QUERIES[] = {
    {"small box at the origin", Query::BOX, cube(2), Sphere(), Ray(), {"origin"}},
    {"box far from everything", Query::BOX, Aabb(Vec3(1000, 1000, 1000), Vec3(1001, 1001, 1001)), Sphere(), Ray(), {}},
    {"box around everything", Query::BOX, cube(1000), Sphere(), Ray(),
     {"origin", "east", "north", "far", "big", "behind", "beyond", "side", "child", "lamp", "spot"}},
    {"box touching a face", Query::BOX, Aabb(Vec3(31, -1, -1), Vec3(32, 1, 1)), Sphere(), Ray(), {"east"}},
    {"box across the area's edge", Query::BOX, Aabb(Vec3(45, -1, -1), Vec3(600, 1, 1)), Sphere(), Ray(), {"far"}},
    {"sphere at east", Query::SPHERE, Aabb(), Sphere(Vec3(30, 0, 0), 2), Ray(), {"east"}},
    {"sphere outside the area", Query::SPHERE, Aabb(), Sphere(Vec3(500, 3, 0), 2), Ray(), {"far"}},
    {"sphere in the lamp's reach", Query::SPHERE, Aabb(), Sphere(Vec3(0, 0, -21), 1), Ray(), {"lamp"}},
    {"sphere in the big box", Query::SPHERE, Aabb(), Sphere(Vec3(-45, 0, -45), 1), Ray(), {"big"}},
    {"sphere in the child's parent frame", Query::SPHERE, Aabb(), Sphere(Vec3(-35, 0, 40), 0.5f), Ray(), {"child"}},
    {"ray along +x", Query::RAY, Aabb(), Sphere(), Ray(Vec3(-100, 0, 0), Vec3(1, 0, 0)), {"side", "origin", "east", "far"}},
    {"ray down onto north", Query::RAY, Aabb(), Sphere(), Ray(Vec3(0, 50, 30), Vec3(0, -1, 0)), {"north"}},
    {"ray from inside along -z", Query::RAY, Aabb(), Sphere(), Ray(Vec3(0, 0, 0), Vec3(0, 0, -1)),
     {"origin", "lamp", "behind"}},
    {"ray into the spot light's cone", Query::RAY, Aabb(), Sphere(), Ray(Vec3(20, 0, 100), Vec3(0, 0, -1)), {"spot"}},
    {"frustum of the camera", Query::FRUSTUM, Aabb(), Sphere(), Ray(),
     {"origin", "east", "north", "big", "lamp", "spot", "child"}},
};

// Returns the frustum query of the table.
const Query& frustumQuery() {
    for (const Query& query : QUERIES) {
        if (query.kind == Query::FRUSTUM) {
            return query;
        }
    }
    throw std::logic_error("the table has no frustum query");
}

// Runs one query of the table on a scene.
Names run(Scene& scene, const Query& query, engine::Camera& camera) {
    NameCollector collector;
    switch (query.kind) {
    case Query::BOX: scene.queryBox(query.box, collector); break;
    case Query::SPHERE: scene.querySphere(query.sphere, collector); break;
    case Query::RAY: scene.queryRay(query.ray, collector); break;
    case Query::FRUSTUM: scene.queryFrustum(camera.getPlanes(), 6, collector); break;
    }
    // Each match is reported once.
    Names sorted = collector.sorted();
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << query.what;
    return sorted;
}

} // namespace

TEST(SceneQueries, EveryStructureGivesTheSameResults) {
    std::unique_ptr<engine::Camera> camera(makeQueryCamera());
    for (const Structure& structure : STRUCTURES) {
        std::unique_ptr<Scene> scene(structure.make());
        populate(*scene);
        for (const Query& query : QUERIES) {
            EXPECT_EQ(run(*scene, query, *camera), withUnbounded(query.expected)) << structure.name << ": " << query.what;
        }
    }
}

TEST(SceneQueries, MovesAndRemovalsAreSeenByTheNextQuery) {
    std::unique_ptr<engine::Camera> camera(makeQueryCamera());
    for (const Structure& structure : STRUCTURES) {
        std::unique_ptr<Scene> scene(structure.make());
        populate(*scene);
        run(*scene, QUERIES[0], *camera);
        // east comes to the origin and back out again, north goes for good, the child's
        // parent carries it into the small box.
        Node* east = scene->findNode("east");
        east->move(Vec3(-30, 0, 0));
        east->move(Vec3(0, 0, 0));
        scene->removeNode(scene->findNode("north"), false);
        scene->findNode("parent")->setLocalTranslation(Vec3(-5, 0, 0));
        EXPECT_EQ(inBox(*scene, cube(2)), withUnbounded({"child", "east", "origin"})) << structure.name;
        east->move(Vec3(0, 0, 40));
        EXPECT_EQ(inBox(*scene, cube(2)), withUnbounded({"child", "origin"})) << structure.name;
        EXPECT_EQ(inBox(*scene, Aabb(Vec3(-1, -1, 39), Vec3(1, 1, 41))), withUnbounded({"east"})) << structure.name;
        EXPECT_EQ(inBox(*scene, Aabb(Vec3(-1, -1, 29), Vec3(1, 1, 31))), UNBOUNDED) << structure.name;
    }
}

// Many entities sharing cells come, move and go in bursts: every structure keeps giving
// the flat structure's answers.
TEST(SceneQueries, ChurnInCrowdedCellsKeepsTheAnswers) {
    std::vector<std::unique_ptr<Scene>> scenes;
    for (const Structure& structure : STRUCTURES) {
        scenes.emplace_back(structure.make());
    }
    const Aabb boxes[] = {cube(3), Aabb(Vec3(-50, -5, -50), Vec3(0, 5, 0)), Aabb(Vec3(10, -1, 10), Vec3(40, 1, 12))};
    for (int round = 0; round < 4; ++round) {
        for (auto& scene : scenes) {
            for (int i = 0; i < 60; ++i) {
                // Clustered, so that cells hold many entries each.
                const float x = static_cast<float>((i * 37 + round * 11) % 41 - 20);
                const float z = static_cast<float>((i * 53 + round * 7) % 23 - 11);
                const std::string name = "r" + std::to_string(round) + "n" + std::to_string(i);
                addMeshNode(*scene, name.c_str(), Vec3(x, 0, z), 0.5f + (i % 3));
            }
            // Remove every other node of the scene, moving some of the rest.
            std::vector<Node*> nodes(scene->getNodes().begin(), scene->getNodes().end());
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (i % 2 == static_cast<size_t>(round % 2)) {
                    scene->removeNode(nodes[i], false);
                } else if (i % 5 == 0) {
                    nodes[i]->move(Vec3(3, 0, -2));
                }
            }
        }
        for (const Aabb& box : boxes) {
            const Names expected = inBox(*scenes[0], box);
            for (size_t k = 1; k < scenes.size(); ++k) {
                EXPECT_EQ(inBox(*scenes[k], box), expected) << STRUCTURES[k].name << " round " << round;
            }
        }
    }
}

// Within a cell the newest entry is reported first.
TEST(QuadTree, ACellReportsItsEntriesNewestFirst) {
    std::unique_ptr<Scene> scene(Scene::createQuadTreeScene(100, 1));
    for (const char* name : {"a", "b", "c", "d"}) {
        addMeshNode(*scene, name, Vec3(0, 0, 0));
    }
    scene->removeNode(scene->findNode("b"), false);
    addMeshNode(*scene, "e", Vec3(0, 0, 0));
    NameCollector order;
    scene->queryBox(cube(1), order);
    EXPECT_EQ(order.names, (Names{"e", "d", "c", "a"}));
}

TEST(SceneQueries, ABrokenTransformHidesNothingElse) {
    for (const Structure& structure : STRUCTURES) {
        std::unique_ptr<Scene> scene(structure.make());
        populate(*scene);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        scene->findNode("beyond")->setLocalTranslation(Vec3(nan, 0, 0));
        // The broken one can be placed nowhere, so it is reported like the unbounded ones.
        EXPECT_EQ(inBox(*scene, cube(2)), withUnbounded({"origin", "beyond"})) << structure.name;
        std::unique_ptr<engine::Camera> camera(makeQueryCamera());
        EXPECT_EQ(run(*scene, frustumQuery(), *camera), withUnbounded({"origin", "east", "north", "big", "lamp", "spot",
                                                                     "child", "beyond"}))
            << structure.name;
    }
}

TEST(Scene, QueryAllReportsEveryNodeInCreationOrder) {
    std::unique_ptr<Scene> scene(Scene::createQuadTreeScene(100, 4));
    NameCollector none;
    scene->queryAll(none);
    EXPECT_TRUE(none.names.empty());
    addNamedNode(*scene, "b", Vec3());
    addMeshNode(*scene, "a", Vec3());
    addNamedNode(*scene, "c", Vec3());
    NameCollector all;
    scene->queryAll(all);
    EXPECT_EQ(all.names, (Names{"b", "a", "c"}));
    EXPECT_EQ(inBox(*scene, cube(1000)), (Names{"a"}));  // spatial queries see entities only
}

TEST(Scene, RemoveNodeWithAndWithoutDescendants) {
    std::unique_ptr<Scene> scene(Scene::createSimpleScene());
    Node* top = addMeshNode(*scene, "top", Vec3(0, 0, 0));
    Node* middle = addMeshNode(*scene, "middle", Vec3(1, 0, 0));
    Node* leaf = addMeshNode(*scene, "leaf", Vec3(2, 0, 0));
    Node* other = addNamedNode(*scene, "other", Vec3());
    middle->addTo(top);
    leaf->addTo(middle);
    scene->removeNode(top, false);
    // The children stay in the scene as roots, their subtrees whole.
    EXPECT_EQ(scene->findNode("top"), nullptr);
    EXPECT_EQ(middle->getParent(), nullptr);
    EXPECT_EQ(leaf->getParent(), middle);
    EXPECT_EQ(inBox(*scene, cube(1000)), (Names{"leaf", "middle"}));

    leaf->addTo(other);
    middle->addTo(other);
    scene->removeNode(other, true);
    EXPECT_TRUE(scene->getNodes().isEmpty());
    EXPECT_TRUE(inBox(*scene, cube(1000)).empty());
}

TEST(Scene, RemoveNodeLeavesNodesItDoesNotOwn) {
    std::unique_ptr<Scene> scene(Scene::createSimpleScene());
    std::unique_ptr<Scene> elsewhere(Scene::createSimpleScene());
    std::unique_ptr<engine::Camera> camera(new engine::Camera(1, 1, 1, 10));
    Node* holder = addNamedNode(*scene, "holder", Vec3(3, 0, 0));
    Node* under = addNamedNode(*scene, "under", Vec3());
    camera->addTo(holder);
    under->addTo(camera.get());
    Node* foreign = addMeshNode(*elsewhere, "foreign", Vec3());

    scene->removeNode(foreign, true);
    EXPECT_EQ(elsewhere->findNode("foreign"), foreign);

    scene->removeNode(holder, true);
    EXPECT_TRUE(scene->getNodes().isEmpty());  // holder and the node under the camera
    EXPECT_EQ(camera->getParent(), nullptr);
    EXPECT_EQ(camera->getFirstChild(), nullptr);
    EXPECT_TRUE(mathtest::near(camera->getLocalToWorldMatrix(), camera->getLocalTransform()));
}

namespace {

// A rigid-body stand-in that notes its node's name when the node lets it go, which a
// node does as it is destroyed.
class DetachLog : public engine::Component {
public:
    explicit DetachLog(std::vector<std::string>* log) : Component(engine::COMPONENT_RIGID_BODY), m_log(log) {}
    void detach() override { m_log->push_back(getOwner()->getName().c_str()); }

private:
    std::vector<std::string>* m_log;
};

// Returns the top of a chain of depth named nodes of a scene, each the only child of the
// one before, built downward as a script builds one.
Node* addChain(Scene& scene, int depth) {
    Node* top = nullptr;
    Node* bottom = nullptr;
    for (int i = 0; i < depth; ++i) {
        Node* node = scene.addNode();
        node->setName(("chain " + std::to_string(i)).c_str());
        node->addTo(bottom);
        top = top ? top : node;
        bottom = node;
    }
    return top;
}

} // namespace

TEST(Scene, RemoveNodeDestroysLeavesFirstInSiblingOrder) {
    std::vector<std::string> destroyed;
    std::unique_ptr<Scene> scene(Scene::createSimpleScene());
    std::unique_ptr<engine::Camera> camera(new engine::Camera(1, 1, 1, 10));
    auto add = [&](const char* name, Node* parent) {
        Node* node = addNamedNode(*scene, name, Vec3());
        node->setRigidBody(new DetachLog(&destroyed));
        node->addTo(parent);
        return node;
    };
    Node* root = add("root", nullptr);
    Node* a = add("a", root);
    add("a1", a);
    add("a2", a);
    Node* b = add("b", root);
    camera->addTo(b);
    add("under camera", camera.get());
    add("c", root);
    add("survivor", nullptr);
    scene->removeNode(root, true);
    // The camera is not the scene's: it stays, but the scene's node under it goes.
    EXPECT_EQ(destroyed, (Names{"a1", "a2", "a", "under camera", "b", "c", "root"}));
    EXPECT_EQ(camera->getParent(), nullptr);
    EXPECT_EQ(camera->getFirstChild(), nullptr);
    ASSERT_EQ(scene->getNodes().size(), 1);
    EXPECT_EQ(scene->getNodes()[0]->getName(), "survivor");
}

TEST(Scene, TakenNodesAreDismantledOnceAndFreedByWhoeverTookThem) {
    std::vector<std::string> dismantled;
    std::unique_ptr<Scene> scene(Scene::createSimpleScene());
    Node* top = addMeshNode(*scene, "top", Vec3(0, 0, 0));
    Node* leaf = addMeshNode(*scene, "leaf", Vec3(1, 0, 0));
    Node* kept = addNamedNode(*scene, "kept", Vec3());
    leaf->addTo(top);
    kept->addTo(leaf);
    for (Node* node : {top, leaf}) {
        node->setRigidBody(new DetachLog(&dismantled));
    }
    core::Array<Node*> taken = scene->takeNodes(leaf, false);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0], leaf);
    // Out of the scene, its structure and its tree, empty, and still readable.
    EXPECT_EQ(dismantled, (Names{"leaf"}));
    EXPECT_EQ(inBox(*scene, cube(1000)), (Names{"top"}));
    EXPECT_EQ(top->getFirstChild(), nullptr);
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(leaf->getScene(), nullptr);
    EXPECT_EQ(leaf->getRenderEntity(), nullptr);
    EXPECT_EQ(leaf->getName(), "leaf");
    // Freeing it later does not take it apart a second time.
    delete leaf;
    EXPECT_EQ(dismantled, (Names{"leaf"}));
    EXPECT_EQ(scene->getNodes().size(), 2);
}

TEST(Scene, RemoveNodeTakesADeepChainInOnePass) {
    std::unique_ptr<Scene> scene(Scene::createSimpleScene());
    addNamedNode(*scene, "before", Vec3());
    Node* top = addChain(*scene, 50000);
    addNamedNode(*scene, "after", Vec3());
    // A chain deep enough to exhaust the stack of a recursive removal.
    scene->removeNode(top, true);
    NameCollector left;
    scene->queryAll(left);
    EXPECT_EQ(left.names, (Names{"before", "after"}));
}

namespace {

// A spatial structure that indexes nothing and counts how often its entries are told
// that their node moved: the work of invalidating nodes that carry entities.
class MoveCountingDS : public engine::SpatialDS {
public:
    explicit MoveCountingDS(long long* moves) : m_moves(moves) {}
    engine::SpatialNode* add(engine::RenderEntity*) override { return new Entry(m_moves); }
    void remove(engine::SpatialNode* node) override { delete static_cast<Entry*>(node); }
    void queryFrustum(const core::Plane*, int, engine::NodeVisitor&) override {}
    void queryRay(const Ray&, engine::NodeVisitor&) override {}
    void querySphere(const Sphere&, engine::NodeVisitor&) override {}
    void queryBox(const Aabb&, engine::NodeVisitor&) override {}

private:
    struct Entry final : engine::SpatialNode {
        explicit Entry(long long* moves) : moves(moves) {}
        void markDirty() override { ++*moves; }
        long long* moves;
    };
    long long* m_moves;
};

} // namespace

TEST(Scene, DestroyingASceneTakesADeepChainInOnePass) {
    // A chain listed from the top down whose every node carries an entity, so each node
    // a destruction invalidates is counted: destroying the nodes in list order must not
    // walk the rest of the chain at each one.
    long long moves = 0;
    const int depth = 3000;
    Scene* scene = new Scene(new MoveCountingDS(&moves));
    for (Node* above = nullptr; scene->getNodes().size() < depth;) {
        Node* node = scene->addNode();
        node->addTo(above);
        node->setRenderEntity(new engine::MeshEntity(new testing_support::TestRenderableMesh(cube(1))));
        above = node;
    }
    moves = 0;
    delete scene;
    EXPECT_LE(moves, depth);

    // A chain deep enough to exhaust the stack of a recursive destruction, with a node of
    // another owner at the bottom, which is left as a root.
    scene = Scene::createQuadTreeScene(100, 4);
    Node* top = addChain(*scene, 100000);
    top->setLocalTranslation(Vec3(1, 2, 3));
    Node* bottom = top;
    while (bottom->getFirstChild()) {
        bottom = bottom->getFirstChild();
    }
    Node outsider;
    outsider.addTo(bottom);
    EXPECT_TRUE(mathtest::near(outsider.getLocalToWorldMatrix().translation, Vec3(1, 2, 3)));
    delete scene;
    EXPECT_EQ(outsider.getParent(), nullptr);
    EXPECT_TRUE(mathtest::near(outsider.getLocalToWorldMatrix().translation, Vec3()));
}

namespace {

// A chain of a scene's nodes built as a script builds one, each new node added below the
// one before, deep enough to exhaust the stack of any walk that recurses once a level.
// Every link stands one unit along its parent's x axis, and the link halfway down turns a
// quarter about y, so that the bottom stands at (HALF, 0, -(DEPTH - 1 - HALF)) and looks
// along x. Nothing has asked for a world transform yet.
struct DeepChain {
    static const int DEPTH = 100000;
    static const int HALF = DEPTH / 2;

    DeepChain() : scene(Scene::createQuadTreeScene(256, 4)) {
        addNamedNode(*scene, "outside", Vec3());
        top = addNamedNode(*scene, "top", Vec3());
        bottom = top;
        for (int i = 1; i < DEPTH; ++i) {
            Node* node = scene->addNode();
            node->setLocalTranslation(Vec3(1, 0, 0));
            if (i == HALF) {
                node->setLocalBasis(Mat3(Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0)));
            }
            node->addTo(bottom);
            bottom = node;
        }
    }
    static Vec3 bottomPosition() { return Vec3(HALF, 0, -(DEPTH - 1 - HALF)); }

    std::unique_ptr<Scene> scene;
    Node* top;
    Node* bottom;
};

// Returns the names of entities' nodes.
template <typename Entity> Names ownersOf(const core::Array<Entity*>& entities) {
    Names owners;
    for (const Entity* entity : entities) {
        owners.push_back(entity->getOwner()->getName().c_str());
    }
    return owners;
}

} // namespace

TEST(Scene, EveryWalkOverADeepChainKeepsToAFixedStackDepth) {
    const Vec3 bottom = DeepChain::bottomPosition();
    const struct {
        const char* name;
        std::function<void(DeepChain&)> check;
    } cases[] = {
        {"world transforms",
         [&](DeepChain& chain) {
             EXPECT_TRUE(mathtest::near(chain.bottom->getLocalToWorldMatrix().translation, bottom));
             EXPECT_TRUE(mathtest::near(chain.bottom->getLocalToWorldMatrix().basis.row[2], Vec3(1, 0, 0)));
             EXPECT_TRUE(mathtest::near(bottom * chain.bottom->getWorldToLocalMatrix(), Vec3()));
             // A move of the top is seen at the bottom, recomputed through the chain again.
             chain.top->move(Vec3(0, 7, 0));
             EXPECT_FALSE(chain.bottom->isWorldTransformValid());
             EXPECT_TRUE(mathtest::near(chain.bottom->getLocalToWorldMatrix().translation, bottom + Vec3(0, 7, 0)));
         }},
        {"look at",
         [&](DeepChain& chain) {
             chain.bottom->lookAt(bottom + Vec3(3, 4, 0));
             EXPECT_TRUE(mathtest::near(chain.bottom->getLocalToWorldMatrix().basis.row[2], Vec3(0.6f, 0.8f, 0)));
             EXPECT_TRUE(mathtest::near(chain.bottom->getLocalToWorldMatrix().translation, bottom));
         }},
        // A camera at the bottom, a mesh in front of it and one behind it: the frame and
        // the shadow casters are gathered from the first query of each.
        {"gathering",
         [&](DeepChain& chain) {
             engine::Camera camera(1.5f, 1.0f, 0.5f, 100.0f);
             camera.addTo(chain.bottom);
             addMeshNode(*chain.scene, "ahead", Vec3(0, 0, 10))->addTo(chain.bottom);
             addMeshNode(*chain.scene, "behind", Vec3(0, 0, -10))->addTo(chain.bottom);
             engine::RenderVisitor frame;
             frame.gather(chain.scene.get(), &camera);
             EXPECT_EQ(ownersOf(frame.getMeshEntities()), Names{"ahead"});
             chain.top->move(Vec3(0, 1, 0));
             engine::ShadowMapVisitor casters;
             casters.gather(chain.scene.get(), camera.getPlanes(), 6);
             EXPECT_EQ(ownersOf(casters.getMeshEntities()), Names{"ahead"});
         }},
        // The camera is not the scene's: it stays, as a root, and the scene's nodes go.
        {"removal",
         [&](DeepChain& chain) {
             engine::Camera camera(1.5f, 1.0f, 0.5f, 100.0f);
             camera.addTo(chain.bottom);
             addMeshNode(*chain.scene, "mesh", Vec3())->addTo(&camera);
             chain.scene->removeNode(chain.top, true);
             NameCollector left;
             chain.scene->queryAll(left);
             EXPECT_EQ(left.names, Names{"outside"});
             EXPECT_EQ(camera.getParent(), nullptr);
             EXPECT_EQ(camera.getFirstChild(), nullptr);
         }},
        {"destruction",
         [&](DeepChain& chain) {
             engine::Camera camera(1.5f, 1.0f, 0.5f, 100.0f);
             camera.addTo(chain.bottom);
             addMeshNode(*chain.scene, "mesh", Vec3())->addTo(&camera);
             chain.scene.reset();
             EXPECT_EQ(camera.getParent(), nullptr);
             EXPECT_EQ(camera.getFirstChild(), nullptr);
             EXPECT_TRUE(mathtest::near(camera.getLocalToWorldMatrix().translation, Vec3()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeepChain chain;
        c.check(chain);
    }
}

TEST(Scene, DestroyingASceneGoesInListOrderAndLeavesOtherOwnersNodesAsRoots) {
    std::vector<std::string> destroyed;
    Scene* scene = Scene::createSimpleScene();
    std::unique_ptr<engine::Camera> camera(new engine::Camera(1, 1, 1, 10));
    Node outsider;
    Node outsidersChild;
    outsidersChild.addTo(&outsider);
    outsidersChild.setLocalTranslation(Vec3(0, 0, 1));
    auto add = [&](const char* name, Node* parent) {
        Node* node = addNamedNode(*scene, name, Vec3(1, 0, 0));
        node->setRigidBody(new DetachLog(&destroyed));
        node->addTo(parent);
        return node;
    };
    // top - camera - under - leaf - outsider - its child, with the list in another order.
    Node* under = add("under", camera.get());
    Node* top = add("top", nullptr);
    Node* leaf = add("leaf", under);
    camera->addTo(top);
    outsider.addTo(leaf);
    add("alone", nullptr);
    EXPECT_TRUE(mathtest::near(outsidersChild.getLocalToWorldMatrix().translation, Vec3(3, 0, 1)));
    delete scene;
    EXPECT_EQ(destroyed, (Names{"under", "top", "leaf", "alone"}));
    EXPECT_EQ(camera->getParent(), nullptr);
    EXPECT_EQ(camera->getFirstChild(), nullptr);
    EXPECT_TRUE(mathtest::near(camera->getLocalToWorldMatrix(), camera->getLocalTransform()));
    EXPECT_EQ(outsider.getParent(), nullptr);
    EXPECT_EQ(outsidersChild.getParent(), &outsider);
    EXPECT_TRUE(mathtest::near(outsidersChild.getLocalToWorldMatrix().translation, Vec3(0, 0, 1)));
}

TEST(Scene, FindNodeSearchesTheSceneListOnly) {
    std::unique_ptr<Scene> scene(Scene::createSimpleScene());
    Node* first = addNamedNode(*scene, "twin", Vec3());
    addNamedNode(*scene, "twin", Vec3());
    Node* unnamed = scene->addNode();
    Node outsider;
    outsider.setName("outsider");
    outsider.addTo(first);
    EXPECT_EQ(scene->findNode("twin"), first);
    EXPECT_EQ(scene->findNode(""), unnamed);
    EXPECT_EQ(scene->findNode("outsider"), nullptr);
}

TEST(Scene, EntitiesHeldElsewhereOutliveTheirScene) {
    Scene* scene = Scene::createQuadTreeScene(100, 5);
    Node* node = addMeshNode(*scene, "node", Vec3());
    engine::RenderEntity* entity = node->getRenderEntity();
    core::addRef(entity);  // a script's handle
    inBox(*scene, cube(1));
    delete scene;
    EXPECT_EQ(entity->getOwner(), nullptr);
    EXPECT_EQ(entity->getSpatialNode(), nullptr);
    core::releaseObjectCallback<engine::Component>(entity);
}

TEST(QuadTree, PlacesEntitiesByTheirLargestExtent) {
    struct Case {
        int levels;
        Aabb bounds;
        int level;
        int index;
    };
    const Aabb flat(Vec3(-5, -0.5f, -5), Vec3(5, 0.5f, 5));
    const Case cases[] = {
        {6, flat, 4, 192},   // cell side 6.25 at cell (8, 8)
        {4, flat, 3, 48},    // the last level, cell (4, 4)
        {6, cube(80), 0, 0}, // larger than the area
        {6, Aabb(Vec3(-49, 0, -49), Vec3(-49, 0, -49)), 5, 0},  // a point in the first corner
        {6, Aabb(Vec3(49, 0, -49), Vec3(49, 0, -49)), 5, QuadTreeSpatialDS::cellIndex(31, 0)},
        {6, Aabb(Vec3(-49, 0, 49), Vec3(-49, 0, 49)), 5, QuadTreeSpatialDS::cellIndex(0, 31)},
        {6, Aabb(Vec3(1e30f, 0, -1e30f), Vec3(1e30f, 0, -1e30f)), 5, QuadTreeSpatialDS::cellIndex(31, 0)},
    };
    EXPECT_EQ(QuadTreeSpatialDS::cellIndex(8, 8), 192);
    EXPECT_EQ(QuadTreeSpatialDS::cellIndex(1, 0), 1);
    EXPECT_EQ(QuadTreeSpatialDS::cellIndex(0, 1), 2);
    EXPECT_EQ(QuadTreeSpatialDS::cellIndex(255, 255), 65535);
    for (const Case& c : cases) {
        QuadTreeSpatialDS* tree = new QuadTreeSpatialDS(100, c.levels);
        Scene scene(tree);
        Node* node = scene.addNode();
        engine::MeshEntity* entity = new engine::MeshEntity(new testing_support::TestRenderableMesh(cube(1)));
        node->setRenderEntity(entity);
        entity->setManualBounds(c.bounds);
        NameCollector visited;
        scene.queryBox(c.bounds, visited);
        EXPECT_EQ(visited.names.size(), 1u);
        EXPECT_EQ(tree->getCellCount(c.level, c.index), 1) << c.bounds;
        // Stored in that cell itself, not below it.
        if (c.level + 1 < c.levels) {
            for (int child = 4 * c.index; child < 4 * c.index + 4; ++child) {
                EXPECT_EQ(tree->getCellCount(c.level + 1, child), 0) << c.bounds;
            }
        }
        // Every cell on the path up counts it.
        for (int level = c.level, index = c.index; level >= 0; --level, index >>= 2) {
            EXPECT_EQ(tree->getCellCount(level, index), 1) << c.bounds << " level " << level;
        }
    }
}

TEST(QuadTree, ACellBoxShrinksOnceItsEntryHasGone) {
    QuadTreeSpatialDS* tree = new QuadTreeSpatialDS(100, 3);
    Scene scene(tree);
    // Two small entities in the same cell of the last level (side 25), far apart
    // within it.
    addMeshNode(scene, "stays", Vec3(2, 0, 2), 0.5f);
    Node* goes = addMeshNode(scene, "goes", Vec3(20, 0, 20), 0.5f);
    EXPECT_EQ(inBox(scene, cube(1000)), (Names{"goes", "stays"}));
    const int index = QuadTreeSpatialDS::cellIndex(2, 2);
    EXPECT_EQ(tree->getCellCount(2, index), 2);
    EXPECT_FLOAT_EQ(tree->getCellBounds(2, index).max.x, 20.5f);

    goes->setRenderEntity(nullptr);
    EXPECT_TRUE(inBox(scene, Aabb(Vec3(19, -1, 19), Vec3(21, 1, 21))).empty());
    // The box was recomputed on the way down: it holds the remaining entity only.
    EXPECT_EQ(tree->getCellCount(2, index), 1);
    EXPECT_TRUE(mathtest::near(tree->getCellBounds(2, index).max, Vec3(2.5f, 0.5f, 2.5f)));
    EXPECT_TRUE(mathtest::near(tree->getCellBounds(0, 0).min, Vec3(1.5f, -0.5f, 1.5f)));
    EXPECT_TRUE(mathtest::near(tree->getCellBounds(0, 0).max, Vec3(2.5f, 0.5f, 2.5f)));
    EXPECT_EQ(inBox(scene, cube(1000)), (Names{"stays"}));
}

TEST(QuadTree, EntriesAreReinsertedOnceHoweverOftenTheyMove) {
    for (const Structure& structure : STRUCTURES) {
        std::unique_ptr<Scene> scene(structure.make());
        Node* node = addNamedNode(*scene, "mover", Vec3());
        enginetest::CountingEntity* entity = new enginetest::CountingEntity(cube(1));
        node->setRenderEntity(entity);
        EXPECT_EQ(inBox(*scene, cube(1)), (Names{"mover"}));
        EXPECT_EQ(inBox(*scene, cube(1)), (Names{"mover"}));
        const int placed = entity->boundsQueries;
        for (int i = 1; i <= 5; ++i) {
            node->move(Vec3(1, 0, 0));
        }
        EXPECT_EQ(inBox(*scene, Aabb(Vec3(4.5f, 0, 0), Vec3(5.5f, 1, 1))), (Names{"mover"}));
        EXPECT_TRUE(inBox(*scene, cube(0.5f)).empty());
        if (std::string(structure.name) == "simple") {
            EXPECT_EQ(placed, 2);  // afresh for every query
            EXPECT_EQ(entity->boundsQueries, 4);
        } else {
            EXPECT_EQ(placed, 1);  // placed once, then read from the tree
            EXPECT_EQ(entity->boundsQueries, 2);
        }
    }
}

TEST(QuadTree, RefusesSizesAndLevelCountsItCannotServe) {
    struct Case {
        float size;
        int levels;
        const char* message;
    };
    const Case cases[] = {
        {100, 0, "invalid quadtree level count 0"},
        {100, 10, "invalid quadtree level count 10"},
        {100, -1, "invalid quadtree level count -1"},
        {0, 4, "invalid quadtree size"},
        {-10, 4, "invalid quadtree size"},
        {std::numeric_limits<float>::quiet_NaN(), 4, "invalid quadtree size"},
        {std::numeric_limits<float>::infinity(), 4, "invalid quadtree size"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing_support::messageOf([&] { delete Scene::createQuadTreeScene(c.size, c.levels); }), c.message);
    }
}
