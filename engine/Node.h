#pragma once

#include "Component.h"

#include "core/src/Array.h"
#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"
#include "core/src/String.h"
#include "core/src/Vec3.h"

namespace engine {

class LightEntity;
class MeshEntity;
class Model;
class RenderEntity;
class Scene;
class SpatialNode;
class Node;

// Something that keeps pointers to nodes it does not own (an animation controller's
// bound nodes, a skeleton's bones) and must hear when one of them is destroyed.
class NodeWatcher {
public:
    // Is told that a watched node is being destroyed; it must not add or remove
    // watchers of that node while it is told.
    virtual void nodeDestroyed(Node* node) = 0;

protected:
    ~NodeWatcher() = default;
};

// An element of the scene graph: a named local transform in a tree of parent and
// children, with three component slots (render entity, rigid body, sound source).
// Points are row vectors, so a node's world transform is its local transform times its
// parent's world transform. The world transform and its inverse are cached and
// recomputed on demand; every change of a local transform invalidates the subtree at
// once, and the entity entries it touches are only queued for re-insertion.
// A node does not own its children: destroying it leaves them as roots.
class Node {
public:
    // Makes a root with an empty name, identity transforms and empty slots.
    Node();
    // Dismantles the node.
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Does what destroying the node does, but frees nothing: tells its watchers that it
    // goes, detaches it from its parent and its children from it, then empties the three
    // slots (a component is destroyed with its last handle). What is left is an empty
    // root that nothing refers to.
    void dismantle();

    // Returns the name ("" when empty).
    const core::String& getName() const { return m_name; }
    // Replaces the name.
    void setName(const char* name) { m_name = name; }

    // Returns the parent, or null for a root.
    Node* getParent() const { return m_parent; }
    // Returns the first or last child, or null.
    Node* getFirstChild() const { return m_firstChild; }
    Node* getLastChild() const { return m_lastChild; }
    // Returns the next or previous child of the same parent, or null.
    Node* getNextSibling() const { return m_next; }
    Node* getPreviousSibling() const { return m_previous; }

    // Makes the node parent's last child (null detaches); throws core::Exception "cannot
    // add a node to itself or its descendants" rather than make a cycle.
    void addTo(Node* parent);
    // Detaches the node from its parent (nothing for a root); its world transform
    // becomes its local one.
    void remove();
    // Returns the first node of the subtree in pre-order (the node itself first) whose
    // name equals name byte for byte, or null.
    Node* findNode(const char* name);

    // Returns the local transform (relative to the parent).
    const core::Mat4x3& getLocalTransform() const { return m_local; }
    // Replaces the local transform, its translation or its basis, and invalidates.
    void setLocalTransform(const core::Mat4x3& transform);
    void setLocalTranslation(const core::Vec3& translation);
    void setLocalBasis(const core::Mat3& basis);
    // Returns the world transform, recomputing it first when stale.
    const core::Mat4x3& getLocalToWorldMatrix();
    // Returns the inverse of the world transform, recomputing it first when stale.
    const core::Mat4x3& getWorldToLocalMatrix();
    // Returns whether both cached transforms are current.
    bool isWorldTransformValid() const { return m_worldValid; }
    // Recomputes the world transform and its inverse (stale ancestors first, without
    // recursion, so in a stack depth that does not grow with the tree).
    void updateWorldTransform();
    // Marks the node and its whole subtree stale and queues their entity entries.
    void invalidateWorldTransform();

    // Adds the vector to the local translation.
    void move(const core::Vec3& delta);
    // Applies m after the local transform, in the parent's frame.
    void transform(const core::Mat4x3& m);
    // Turns the local basis by r about the parent-frame axes (basis times r).
    void rotate(const core::Mat3& r);
    // Turns the local basis about the node's own x, y or z axis (axis 0, 1, 2) by the
    // angle in radians; another axis changes nothing but still invalidates.
    void rotateAbout(int axis, float angle);
    // Turns the node so that its row 2 points at a world-space point, keeping its
    // translation; a target at the node's own position leaves it as it is.
    void lookAt(const core::Vec3& target);

    // Puts a component into a slot (ComponentType), or empties it for null. A component
    // still held by another slot, of this or another node, is taken out of it first.
    void setComponent(int slot, Component* component);
    // Sets slot 0, 1 or 2.
    void setRenderEntity(RenderEntity* entity);
    void setRigidBody(Component* body);
    void setSoundSource(Component* source);
    // Returns the component of a slot, or null.
    Component* getComponent(int slot) const;
    // Returns slot 0 as a render entity, or null.
    RenderEntity* getRenderEntity() const;
    // Returns slot 0 when it holds a mesh entity or a light entity, else null.
    MeshEntity* getMeshEntity() const { return m_meshEntity; }
    LightEntity* getLightEntity() const { return m_lightEntity; }
    // Returns the spatial entry of slot 0's entity, or null.
    SpatialNode* getSpatialNode() const { return m_spatialNode; }

    // Returns the scene that made the node, or null.
    Scene* getScene() const { return m_scene; }
    // Returns the model that made the node, or null.
    Model* getModel() const { return m_model; }

    // Tells the watcher when the node is destroyed (once per time it was added).
    void addWatcher(NodeWatcher* watcher);
    // Stops telling the watcher (one of the times it was added); nothing when absent.
    void removeWatcher(NodeWatcher* watcher);

protected:
    // Is called whenever the world transform becomes stale (nothing by default).
    virtual void onTransformChanged() {}

private:
    // Returns the node after this one in a pre-order walk of root's subtree, or null; the
    // walk needs no recursion, so a deep chain cannot exhaust the stack.
    Node* nextInSubtree(const Node* root);
    // Takes the node out of its parent's children (nothing for a root) without
    // invalidating anything: for a scene or a model that is about to destroy the node
    // anyway.
    void unlinkFromParent();

    // The scene sets itself as the node's scene when it makes the node.
    friend class Scene;
    friend class Model;

    core::String m_name;
    Node* m_parent;
    Node* m_next;
    Node* m_previous;
    Node* m_firstChild;
    Node* m_lastChild;
    core::Mat4x3 m_local;
    core::Mat4x3 m_world;
    core::Mat4x3 m_worldToLocal;
    bool m_worldValid;
    core::Ref<Component> m_components[COMPONENT_SLOT_COUNT];
    MeshEntity* m_meshEntity;
    LightEntity* m_lightEntity;
    Scene* m_scene;
    Model* m_model;
    SpatialNode* m_spatialNode;
    // Null until the node is first watched, so that unwatched nodes pay one pointer.
    core::Array<NodeWatcher*>* m_watchers;
};

} // namespace engine
