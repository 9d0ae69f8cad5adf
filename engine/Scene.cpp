#include "Scene.h"

#include "Node.h"
#include "QuadTreeSpatialDS.h"
#include "SimpleSpatialDS.h"

namespace engine {

Scene* Scene::createSimpleScene() { return new Scene(new SimpleSpatialDS); }

Scene* Scene::createQuadTreeScene(float size, int levels) { return new Scene(new QuadTreeSpatialDS(size, levels)); }

Scene::Scene(SpatialDS* spatial) : m_spatial(spatial) {}

Scene::~Scene() {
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
    if (!node) {
        return;
    }
    if (descendants) {
        for (Node* child = node->getFirstChild(); child;) {
            Node* next = child->getNextSibling();
            removeNode(child, true);
            child = next;
        }
    }
    // Destroying a node this scene does not own would free it a second time later (its
    // own scene's destructor, or the script handle of a camera).
    const int index = m_nodes.indexOf(node);
    if (index < 0) {
        return;
    }
    m_nodes.removeAt(index);
    delete node;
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
