#pragma once

#include "core/src/Aabb.h"
#include "core/src/Intersection.h"
#include "core/src/Plane.h"
#include "core/src/Ray.h"
#include "core/src/Sphere.h"

namespace engine {

class Node;
class RenderEntity;

// Receives the nodes that a scene query reports. A visitor must not add, move or remove
// entities of the scene it is visiting while the query runs.
class NodeVisitor {
public:
    // Is given one reported node.
    virtual void visit(Node* node) = 0;

protected:
    ~NodeVisitor() = default;
};

// A render entity's entry in a spatial structure.
class SpatialNode {
public:
    // Is told that the entity's node moved or its extent changed.
    virtual void markDirty() = 0;

protected:
    ~SpatialNode() = default;
};

// Indexes the render entities of a scene and reports, for each query shape, the owner
// node of every entity that is unbounded or whose world bounds meet the shape (touching
// counts). The box test against frustum planes is the conservative one.
class SpatialDS {
public:
    virtual ~SpatialDS() = default;

    // Makes and returns the entry of an entity that has just been attached to a node.
    virtual SpatialNode* add(RenderEntity* entity) = 0;
    // Deletes an entry made by add.
    virtual void remove(SpatialNode* node) = 0;
    // Reports the entities that no plane has wholly behind it (inward planes).
    virtual void queryFrustum(const core::Plane* planes, int count, NodeVisitor& visitor) = 0;
    // Reports the entities that the ray meets ahead of its origin.
    virtual void queryRay(const core::Ray& ray, NodeVisitor& visitor) = 0;
    // Reports the entities that meet the sphere.
    virtual void querySphere(const core::Sphere& sphere, NodeVisitor& visitor) = 0;
    // Reports the entities that meet the box.
    virtual void queryBox(const core::Aabb& box, NodeVisitor& visitor) = 0;

    // Returns how many entity boxes the latest query tested (a measure of its pruning).
    int getLastQueryTests() const { return m_lastQueryTests; }

protected:
    int m_lastQueryTests = 0;
};

// Returns whether all six coordinates of a box are finite. Entities whose bounds are not
// (a node with a broken transform) are treated as unbounded, so that they can neither
// vanish from every query nor spoil the pruning of other entities.
bool isFiniteBox(const core::Aabb& box);

// The tests of the four query shapes as function objects, so that a structure's walk is
// compiled once per shape with the test inlined rather than called indirectly per box.

// Tests a box against inward frustum planes.
struct FrustumShape {
    const core::Plane* planes;
    int count;
    bool operator()(const core::Aabb& box) const { return core::intersectAabbPlanes(box, planes, count); }
};
// Tests a box against a ray.
struct RayShape {
    const core::Ray& ray;
    bool operator()(const core::Aabb& box) const { return core::intersectRayAabb(ray, box); }
};
// Tests a box against a sphere.
struct SphereShape {
    const core::Sphere& sphere;
    bool operator()(const core::Aabb& box) const { return core::intersectSphereAabb(sphere, box); }
};
// Tests a box against another box.
struct BoxShape {
    const core::Aabb& other;
    bool operator()(const core::Aabb& box) const { return core::intersectAabbAabb(box, other); }
};

} // namespace engine
