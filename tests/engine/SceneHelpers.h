#pragma once

#include "core/MathAsserts.h"
#include "support/RecordingRenderer.h"

#include "engine/LightEntity.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/QuadTreeSpatialDS.h"
#include "engine/RenderEntity.h"
#include "engine/Scene.h"
#include "engine/SpatialDS.h"

#include "core/src/Aabb.h"
#include "core/src/Vec3.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// Small builders and visitors shared by the engine tests.

namespace core {

inline std::ostream& operator<<(std::ostream& out, const Aabb& box) { return out << box.min << "-" << box.max; }

} // namespace core

namespace enginetest {

// Collects the names of the nodes a query reports, in visiting order.
struct NameCollector : engine::NodeVisitor {
    void visit(engine::Node* node) override { names.push_back(node->getName().c_str()); }
    // Returns the names sorted, for comparisons that do not depend on the order.
    std::vector<std::string> sorted() const {
        std::vector<std::string> copy = names;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
    std::vector<std::string> names;
};

// A render entity with a fixed local box that counts how often its bounds are asked for
// (of the particle kind, which the node keeps no typed cache for).
class CountingEntity : public engine::RenderEntity {
public:
    explicit CountingEntity(const core::Aabb& local) : RenderEntity(engine::RENDER_ENTITY_PARTICLES), box(local) {}
    core::Aabb getWorldBounds() const override {
        ++boundsQueries;
        return core::transformAabb(box, getOwner()->getLocalToWorldMatrix());
    }
    core::Aabb box;
    mutable int boundsQueries = 0;
};

// A kind of scene, by its spatial structure: the quadtrees keep the bounds an entity had
// when it last changed and the flat structure reads them at each query, so every kind
// must give the same answers and see every change.
struct Structure {
    const char* name;
    engine::Scene* (*make)();
};
// The flat structure and quadtrees of 6 levels, one level and the most levels, all over
// x and z from -50 to 50.
const Structure STRUCTURES[] = {
    {"simple", [] { return engine::Scene::createSimpleScene(); }},
    {"quadtree", [] { return engine::Scene::createQuadTreeScene(100, 6); }},
    {"one-level quadtree", [] { return engine::Scene::createQuadTreeScene(100, 1); }},
    {"deepest quadtree", [] { return engine::Scene::createQuadTreeScene(100, engine::QuadTreeSpatialDS::MAX_LEVELS); }},
};

// Returns the box of half size h around the origin.
inline core::Aabb cube(float h) { return core::Aabb(core::Vec3(-h, -h, -h), core::Vec3(h, h, h)); }

// Adds a named node at a position to a scene.
inline engine::Node* addNamedNode(engine::Scene& scene, const char* name, const core::Vec3& position) {
    engine::Node* node = scene.addNode();
    node->setName(name);
    node->setLocalTranslation(position);
    return node;
}

// Adds a node carrying a mesh entity whose mesh is the cube of half size h.
inline engine::Node* addMeshNode(engine::Scene& scene, const char* name, const core::Vec3& position, float h = 1.0f) {
    engine::Node* node = addNamedNode(scene, name, position);
    node->setRenderEntity(new engine::MeshEntity(new testing_support::TestRenderableMesh(cube(h))));
    return node;
}

// Adds a node carrying a light entity of a type.
inline engine::LightEntity* addLightNode(engine::Scene& scene, const char* name, int type, const core::Vec3& position) {
    engine::Node* node = addNamedNode(scene, name, position);
    engine::LightEntity* light = new engine::LightEntity(type);
    node->setRenderEntity(light);
    return light;
}

// Returns the sorted names that a box query reports.
inline std::vector<std::string> inBox(engine::Scene& scene, const core::Aabb& box) {
    NameCollector names;
    scene.queryBox(box, names);
    return names.sorted();
}

// Returns a sorted list of names.
inline std::vector<std::string> names(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace enginetest
