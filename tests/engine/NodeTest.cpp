/*
 * Checks how Node behaves in a scene tree: linking children, searching by name, changing the local
 * transform and computing the world transform lazily. The maths uses row vectors, so a point
 * stands to the left of its matrix and a child's local matrix is applied before its parent's. A
 * node caches its world transform, and isWorldTransformValid tells whether that cache holds.
 * Several tests therefore call getLocalToWorldMatrix just to fill the cache before the change
 * whose effect on it they measure. Parents are declared before their children, so nodes on the
 * stack are destroyed children first.
 */
#include "SceneHelpers.h"
#include "support/ExceptionMessage.h"

#include "engine/Node.h"

#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using core::Mat3;
using core::Mat4x3;
using core::Vec3;
using engine::Node;
using mathtest::near;

namespace {

const float PI = 3.14159265358979f;

// Returns the children of a node from first to last, checking the links both ways.
std::vector<Node*> childrenOf(const Node& parent) {
    std::vector<Node*> children;
    Node* previous = nullptr;
    for (Node* child = parent.getFirstChild(); child; child = child->getNextSibling()) {
        // These are EXPECT checks because ASSERT macros return without a value, which a function
        // returning a vector cannot do.
        EXPECT_EQ(child->getParent(), &parent);
        EXPECT_EQ(child->getPreviousSibling(), previous);
        children.push_back(child);
        previous = child;
    }
    // For a parent without children the loop never runs and previous stays null, so the last child
    // must be null too.
    EXPECT_EQ(parent.getLastChild(), previous);
    return children;
}

} // namespace

TEST(Node, ANewNodeIsIdentityWithoutRecomputation) {
    Node node;
    // Asked before the getters below, which could otherwise have made the transform valid
    // themselves.
    EXPECT_TRUE(node.isWorldTransformValid());
    EXPECT_TRUE(near(node.getLocalToWorldMatrix(), Mat4x3()));
    EXPECT_TRUE(near(node.getWorldToLocalMatrix(), Mat4x3()));
    EXPECT_STREQ(node.getName().c_str(), "");
    EXPECT_EQ(node.getParent(), nullptr);
}

TEST(Node, AChildFollowsItsParentLazilyAndKeepsItsLocalPlacement) {
    Node parent;
    Node child;
    parent.setLocalTransform(Mat4x3(Mat3::rotationY(PI / 2), Vec3(1, 2, 3)));
    child.setLocalTranslation(Vec3(1, 0, 0));
    child.addTo(&parent);
    EXPECT_FALSE(child.isWorldTransformValid());
    // Row 0 of the parent's basis is (0, 0, -1).
    EXPECT_TRUE(near(child.getLocalToWorldMatrix().translation, Vec3(1, 2, 2)));
    EXPECT_TRUE(near(child.getLocalToWorldMatrix() * child.getWorldToLocalMatrix(), Mat4x3()));

    parent.move(Vec3(0, 10, 0));
    EXPECT_FALSE(child.isWorldTransformValid());
    // The new height is the parent's 2 plus 10; x and z stay as computed above, since move leaves
    // the parent's rotation alone.
    EXPECT_TRUE(near(child.getLocalToWorldMatrix().translation, Vec3(1, 12, 2)));

    child.remove();
    EXPECT_EQ(child.getParent(), nullptr);
    // Detaching keeps the local transform, so as a root the node's world transform equals it: the
    // child jumps back to (1, 0, 0).
    EXPECT_TRUE(near(child.getLocalToWorldMatrix(), child.getLocalTransform()));
}

TEST(Node, ChildrenStayLinkedInTheOrderTheyWereAdded) {
    Node parent;
    Node a, b, c;
    a.addTo(&parent);
    b.addTo(&parent);
    c.addTo(&parent);
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{&a, &b, &c}));

    // Adding to the current parent neither reorders nor invalidates.
    a.getLocalToWorldMatrix();
    a.addTo(&parent);
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{&a, &b, &c}));
    EXPECT_TRUE(a.isWorldTransformValid());

    b.remove();  // from the middle
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{&a, &c}));
    a.remove();  // the first
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{&c}));
    b.addTo(&parent);
    c.remove();  // the last
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{&b}));
    b.addTo(nullptr);  // a null parent detaches
    EXPECT_TRUE(childrenOf(parent).empty());

    // Removing a root changes nothing, not even the cached transforms.
    b.getLocalToWorldMatrix();
    b.remove();
    EXPECT_TRUE(b.isWorldTransformValid());
}

TEST(Node, AddToRefusesItselfAndItsDescendants) {
    Node root, child, grandchild, other;
    child.addTo(&root);
    grandchild.addTo(&child);
    other.addTo(&child);
    // Covers the node itself, a direct child and a deeper descendant, so a check of the immediate
    // children alone would not pass.
    Node* const refused[] = {&root, &child, &grandchild};
    for (Node* parent : refused) {
        EXPECT_EQ(testing_support::messageOf([&] { root.addTo(parent); }),
                  "cannot add a node to itself or its descendants");
    }
    EXPECT_EQ(testing_support::messageOf([&] { child.addTo(&grandchild); }),
              "cannot add a node to itself or its descendants");
    // A node without children has no descendants, but is still itself.
    EXPECT_EQ(testing_support::messageOf([&] { other.addTo(&other); }),
              "cannot add a node to itself or its descendants");
    // Nothing moved, and the transforms can still be computed.
    EXPECT_EQ(root.getParent(), nullptr);
    EXPECT_EQ(childrenOf(child), (std::vector<Node*>{&grandchild, &other}));
    // With a cycle among the parents, a walk up to the root would never end; identity is expected
    // because no node here has a local transform of its own.
    EXPECT_TRUE(near(grandchild.getLocalToWorldMatrix(), Mat4x3()));
}

TEST(Node, FindNodeIsADepthFirstPreOrderSearch) {
    Node root, first, deep, second, unnamed;
    root.setName("root");
    first.setName("first");
    deep.setName("target");
    second.setName("target");
    first.addTo(&root);
    deep.addTo(&first);
    second.addTo(&root);
    unnamed.addTo(&second);
    // Both deep and second are named "target". Searching level by level would meet second first,
    // so getting deep proves that a subtree is finished before the next sibling.
    EXPECT_EQ(root.findNode("target"), &deep);  // inside the first child's subtree
    EXPECT_EQ(root.findNode("root"), &root);
    EXPECT_EQ(second.findNode("target"), &second);
    // The empty name is matched like any other: unnamed is the one node here that was never given
    // a name.
    EXPECT_EQ(root.findNode(""), &unnamed);
    EXPECT_EQ(root.findNode("Target"), nullptr);
    // second is a sibling of first, and the search stays within the subtree of the node it is
    // called on.
    EXPECT_EQ(first.findNode("second"), nullptr);
}

TEST(Node, LocalTransformChanges) {
    const Mat3 turned = Mat3::rotationY(PI / 2);
    const Mat3 aboutX = Mat3::rotationX(PI / 2);
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, which is why the table's
        // lambdas build their rotations again instead of using aboutX.
        void (*change)(Node&);
        Mat4x3 expected;
    };
    const Mat4x3 start(turned, Vec3(1, 0, 0));
    // In the "transform" case, (1, 0, 0) turns about z by a quarter to (0, 1, 0) and then moves by
    // (0, 0, 5), giving (0, 1, 5). The other rotations leave the translation at (1, 0, 0). An axis
    // outside 0 to 2 changes nothing, yet the loop still expects the cached world transform to be
    // dropped.
    const Case cases[] = {
        {"move", [](Node& n) { n.move(Vec3(0, 2, 0)); }, Mat4x3(turned, Vec3(1, 2, 0))},
        // Applied after the local transform: the translation turns too.
        {"transform", [](Node& n) { n.transform(Mat4x3(Mat3::rotationZ(PI / 2), Vec3(0, 0, 5))); },
         Mat4x3(turned * Mat3::rotationZ(PI / 2), Vec3(0, 1, 5))},
        // About the parent's axes: basis times r.
        {"rotate", [](Node& n) { n.rotate(Mat3::rotationX(PI / 2)); }, Mat4x3(turned * aboutX, Vec3(1, 0, 0))},
        // About the node's own axis: r times basis.
        {"rotateAbout", [](Node& n) { n.rotateAbout(0, PI / 2); }, Mat4x3(aboutX * turned, Vec3(1, 0, 0))},
        {"rotateAbout axis 3", [](Node& n) { n.rotateAbout(3, PI / 2); }, start},
    };
    for (const Case& c : cases) {
        Node parent;
        Node node;
        node.addTo(&parent);
        node.setLocalTransform(start);
        node.getLocalToWorldMatrix();
        c.change(node);
        EXPECT_FALSE(node.isWorldTransformValid()) << c.what;
        EXPECT_TRUE(near(node.getLocalTransform(), c.expected)) << c.what;
    }
    // The two rotations really differ for a turned node.
    EXPECT_FALSE(near(turned * aboutX, aboutX * turned));
}

TEST(Node, LookAtFacesAWorldPointUnderATurnedParent) {
    Node parent;
    Node child;
    parent.setLocalTransform(Mat4x3(Mat3(0.3f, 0.7f, -1.1f, core::EULER_XYZ), Vec3(5, -2, 3)));
    child.setLocalTranslation(Vec3(1, 2, 3));
    child.addTo(&parent);
    const Vec3 target(-4, 6, 10);
    child.lookAt(target);
    const Mat4x3& world = child.getLocalToWorldMatrix();
    const Vec3 expected = core::normalize(target - world.translation);
    // Row 2 of the basis is the node's z axis in world space, the one lookAt points at the target.
    // The target is given in world space, so the parent's rotation has to be undone when the local
    // one is set.
    EXPECT_TRUE(near(core::normalize(world.basis.row[2]), expected));
    EXPECT_TRUE(near(world.translation, Vec3(1, 2, 3) * parent.getLocalToWorldMatrix()));

    // Looking at its own position has no direction: the node keeps its rotation
    // rather than turning into NaN.
    const Mat4x3 before = child.getLocalTransform();
    child.lookAt(world.translation);
    EXPECT_TRUE(near(child.getLocalTransform(), before));
}

TEST(Node, DestroyingANodeLeavesItsChildrenAsRoots) {
    Node grandparent;
    // Allocated on the heap so that it can be destroyed while its children, on the stack, are
    // still alive. The destructor must only unlink them, not delete them.
    Node* parent = new Node;
    Node a, b;
    parent->addTo(&grandparent);
    parent->setLocalTranslation(Vec3(10, 0, 0));
    a.setLocalTranslation(Vec3(1, 0, 0));
    a.addTo(parent);
    b.addTo(parent);
    // Also caches 10 + 1 = 11 as the world position, so the check after the deletion fails if a
    // stale transform survives there.
    EXPECT_TRUE(near(a.getLocalToWorldMatrix().translation, Vec3(11, 0, 0)));
    delete parent;
    EXPECT_EQ(grandparent.getFirstChild(), nullptr);
    for (Node* child : {&a, &b}) {
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_EQ(child->getNextSibling(), nullptr);
        EXPECT_EQ(child->getPreviousSibling(), nullptr);
        EXPECT_TRUE(near(child->getLocalToWorldMatrix(), child->getLocalTransform()));
    }
}

TEST(Node, InvalidationReachesTheWholeSubtree) {
    Node root;
    Node nodes[4];
    nodes[0].addTo(&root);
    nodes[1].addTo(&nodes[0]);
    nodes[2].addTo(&nodes[0]);
    // The tree is root, then nodes[0], then nodes[1] and nodes[2], with nodes[3] under nodes[2]: a
    // branch and a depth of three below root.
    nodes[3].addTo(&nodes[2]);
    Node sibling;  // not under root: untouched
    for (Node& node : nodes) {
        node.getLocalToWorldMatrix();
    }
    sibling.getLocalToWorldMatrix();
    root.rotateAbout(1, 0.5f);
    for (Node& node : nodes) {
        EXPECT_FALSE(node.isWorldTransformValid());
    }
    EXPECT_TRUE(sibling.isWorldTransformValid());
    // A leaf recomputes its whole chain of ancestors on demand.
    EXPECT_TRUE(near(nodes[3].getLocalToWorldMatrix(), root.getLocalToWorldMatrix()));
    EXPECT_TRUE(nodes[0].isWorldTransformValid());
}
