#include "Model.h"

#include "Node.h"

#include <cstring>

namespace engine {

namespace {

// Constant-initialised, so models destroyed at exit still find it.
core::Array<Model*> registry;

} // namespace

Model::Model() : m_root(nullptr) { registry.append(this); }

Model::~Model() {
    for (Node* node : m_nodes) {
        delete node;
    }
    registry.removeValue(this);
}

const core::Array<Model*>& Model::getRegistry() { return registry; }

Node* Model::addNode() {
    Node* node = new Node;
    m_nodes.append(node);
    if (!m_root) {
        m_root = node;
    } else {
        node->addTo(m_root);
    }
    return node;
}

Model* Model::findByName(const char* name) {
    const char* wanted = name ? name : "";
    const size_t length = strlen(wanted);
    for (Model* model : registry) {
        const core::String& own = model->m_name;
        if (static_cast<size_t>(own.length()) == length && memcmp(own.c_str(), wanted, length) == 0) {
            return model;
        }
    }
    return nullptr;
}

} // namespace engine
