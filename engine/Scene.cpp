#include "Scene.h"

#include "Node.h"
#include "QuadTreeSpatialDS.h"
#include "SimpleSpatialDS.h"

namespace engine {

Scene* Scene::createSimpleScene() { return new Scene(new SimpleSpatialDS); }

Scene* Scene::createQuadTreeScene(float size, int levels) { return new Scene(new QuadTreeSpatialDS(size, levels)); }

Scene::Scene(SpatialDS* spatial) : m_spatial(spatial) {}

Scene::~Scene() {
    // A destructor detaches the node's children, invalidating their subtrees, so going
    // down a chain in list order would walk the rest of it at every node. Every owned
    // node goes, so their links are cut first, quietly; each destructor then detaches
    // only other owners' nodes, whose subtrees no longer hold owned ones and so are
    // walked once each.
    for (Node* node : m_nodes) {
        node->unlinkFromParent();
    }
    for (Node* node : m_nodes) {
        delete node;
    }
    delete m_spatial;
}

Node* Scene::addNode() {
    Node* node = new Node;
    node->m_scene = this;
    m_nodes.append(node);
    return node;
}

void Scene::removeNode(Node* node, bool descendants) {
    for (Node* gone : takeNodes(node, descendants)) {
        delete gone;
    }
}

core::Array<Node*> Scene::takeNodes(Node* node, bool descendants) {
    core::Array<Node*> doomed;
    // Destroying a node this scene does not own would free it a second time later (its
    // own scene's destructor, or the script handle of a camera); such nodes stay, but the
    // owned nodes below them still go.
    if (!node || (!descendants && node->m_scene != this)) {
        return doomed;
    }
    // The owned nodes of the subtree in post-order (children before their parent, in
    // sibling order), found without recursion so that no depth can exhaust the stack.
    const auto firstLeaf = [](Node* at) {
        while (at->getFirstChild()) {
            at = at->getFirstChild();
        }
        return at;
    };
    for (Node* at = descendants ? firstLeaf(node) : node;;) {
        if (at->m_scene == this) {
            doomed.append(at);
        }
        if (at == node) {
            break;
        }
        Node* next = at->getNextSibling();
        at = next ? firstLeaf(next) : at->getParent();
    }
    // One pass over the list drops them all: a doomed node is marked by a cleared scene
    // for the pass, and gets its scene back while it is dismantled (its entity leaves
    // this scene's spatial structure then).
    for (Node* gone : doomed) {
        gone->m_scene = nullptr;
    }
    int kept = 0;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i]->m_scene == this) {
            m_nodes[kept++] = m_nodes[i];
        }
    }
    m_nodes.resize(kept);
    for (Node* gone : doomed) {
        gone->m_scene = this;
        gone->dismantle();
        gone->m_scene = nullptr;
    }
    return doomed;
}

Node* Scene::findNode(const char* name) const {
    for (Node* node : m_nodes) {
        if (node->getName() == name) {
            return node;
        }
    }
    return nullptr;
}

void Scene::queryAll(NodeVisitor& visitor) const {
    for (Node* node : m_nodes) {
        visitor.visit(node);
    }
}

} // namespace engine
