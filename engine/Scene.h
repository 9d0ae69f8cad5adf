#pragma once

#include "SpatialDS.h"

#include "core/src/Array.h"

namespace engine {

class Node;

// The container that the renderers draw: it makes and owns its nodes and owns the
// spatial structure that indexes the render entities on them. Scenes are shared
// through counted handles.
class Scene {
public:
    // Returns a new scene over the flat structure.
    static Scene* createSimpleScene();
    // Returns a new scene over a quadtree of the given side length and level count
    // (throws core::Exception for an invalid size or level count).
    static Scene* createQuadTreeScene(float size, int levels);

    // Makes a scene over a spatial structure, which it owns from now on.
    explicit Scene(SpatialDS* spatial);
    // Destroys every node in list order (their entities leave the structure while it
    // still exists), then the structure; in time linear in the nodes and the nodes of
    // other owners below them, however deep the trees.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Returns a new root node of this scene, appended to the node list.
    Node* addNode();
    // Destroys a node of this scene (with descendants, its subtree first, leaves first;
    // without, its children stay as roots); nodes it did not make are left alone.
    void removeNode(Node* node, bool descendants);
    // Takes out the nodes that removeNode destroys, in the same order, dismantled
    // (Node::dismantle) but not freed, and hands them over: for a caller that must keep
    // them in memory until nothing holds them, and then deletes them.
    core::Array<Node*> takeNodes(Node* node, bool descendants);
    // Returns the first node of the list whose name equals name, or null.
    Node* findNode(const char* name) const;
    // Visits every node of the list in order, with or without an entity.
    void queryAll(NodeVisitor& visitor) const;
    // Forward to the spatial structure's queries (see SpatialDS).
    void queryFrustum(const core::Plane* planes, int count, NodeVisitor& visitor) {
        m_spatial->queryFrustum(planes, count, visitor);
    }
    void queryRay(const core::Ray& ray, NodeVisitor& visitor) { m_spatial->queryRay(ray, visitor); }
    void querySphere(const core::Sphere& sphere, NodeVisitor& visitor) { m_spatial->querySphere(sphere, visitor); }
    void queryBox(const core::Aabb& box, NodeVisitor& visitor) { m_spatial->queryBox(box, visitor); }

    // Returns the node list, in creation order.
    const core::Array<Node*>& getNodes() const { return m_nodes; }
    // Returns the spatial structure.
    SpatialDS* getSpatialDS() const { return m_spatial; }

private:
    core::Array<Node*> m_nodes;
    SpatialDS* m_spatial;
};

} // namespace engine
