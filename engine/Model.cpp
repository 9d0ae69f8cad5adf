#include "Model.h"

#include "LightEntity.h"
#include "Mesh.h"
#include "MeshEntity.h"
#include "Node.h"
#include "RenderableMesh.h"
#include "Scene.h"
#include "Skeleton.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/FileInputStream.h"
#include "core/src/FileOutputStream.h"
#include "core/src/FileSystem.h"
#include "core/src/InputStream.h"
#include "core/src/OutputStream.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace engine {

namespace {

// Constant-initialised, so models destroyed at exit still find it.
core::Array<Model*> registry;

enum EntityType {
    ENTITY_NONE = -1,
    ENTITY_MESH = 0,
    ENTITY_LIGHT = 1,
};

// The fewest bytes a node record takes (an empty name, no entity), so that a node count
// is checked against the file before any node is made.
const int MIN_NODE_RECORD_SIZE = 4 + 48 + 4 + 4;
// A bone: its node index and offset.
const int BONE_RECORD_SIZE = 4 + 48;
// What the merged-mesh reader passes over: a mesh entity's emissive colour and shadow
// flag, and a light entity's fields.
const int MESH_ENTITY_TAIL_SIZE = 12 + 1;
const int LIGHT_RECORD_SIZE = 4 + 12 + 4 + 4 + 4 + 1;

bool sameName(const core::String& own, const char* name) {
    const char* wanted = name ? name : "";
    const size_t length = strlen(wanted);
    return static_cast<size_t>(own.length()) == length && memcmp(own.c_str(), wanted, length) == 0;
}

// Reads a node index of the file. Parents and bones name nodes by index; one outside
// the file would be a node that does not exist.
int readNodeIndex(core::InputStream& stream, int nodeCount, bool noneAllowed) {
    int32_t index;
    stream.readInt(&index);
    if ((noneAllowed && index < 0) || (index >= 0 && index < nodeCount)) {
        return index < 0 ? -1 : index;
    }
    throw core::Exception("Invalid node index %d in file %s", index, stream.getFilename());
}

int readEntityType(core::InputStream& stream) {
    int32_t type;
    stream.readInt(&type);
    if (type < 0) {
        return ENTITY_NONE;
    }
    if (type > ENTITY_LIGHT) {
        throw core::Exception("Invalid entity type");
    }
    return type;
}

void readMeshEntity(core::InputStream& stream, const Model& model, bool keepSource, Node* node) {
    core::Ref<MeshEntity> entity(new MeshEntity);
    {
        // The renderable holds what it needs (its own copy when keepSource is set).
        core::ScopedPtr<Mesh> mesh(Mesh::read(stream));
        entity->setMesh(RenderableMesh::create(mesh.get(), keepSource));
    }
    const int boneCount = stream.readCount(BONE_RECORD_SIZE);
    if (boneCount > 0) {
        core::Ref<Skeleton> skeleton(new Skeleton);
        for (int i = 0; i < boneCount; ++i) {
            const int node = readNodeIndex(stream, model.getNodeCount(), false);
            core::Mat4x3 offset;
            stream.readMat4x3(&offset);
            skeleton->addBone(model.getNode(node), offset);
        }
        entity->setSkeleton(skeleton.get());
    }
    core::Vec3 emissive;
    stream.readVec3(&emissive);
    entity->setEmissiveColor(emissive);
    bool castShadow;
    stream.readBool(&castShadow);
    entity->setCastShadow(castShadow);
    node->setRenderEntity(entity.get());
}

void readLightEntity(core::InputStream& stream, Node* node) {
    int32_t type;
    stream.readInt(&type);
    // The renderers choose by type; one they do not know would light nothing sensibly.
    if (type < LIGHT_AMBIENT || type > LIGHT_SPOT) {
        throw core::Exception("Invalid light type %d in file %s", type, stream.getFilename());
    }
    core::Ref<LightEntity> light(new LightEntity(type));
    core::Vec3 colour;
    stream.readVec3(&colour);
    light->setColor(colour);
    float value;
    stream.readFloat(&value);
    light->setLightRange(value);
    stream.readFloat(&value);
    light->setSpotAngle(value);
    stream.readFloat(&value);
    light->setSpotSharpness(value);
    bool castShadow;
    stream.readBool(&castShadow);
    light->setCastShadow(castShadow);
    node->setRenderEntity(light.get());
}

// The deepest node tree a file may hold: far deeper than any model that an exporter
// writes, and it bounds the readers' sort by depth.
const int MAX_NODE_DEPTH = 1024;

// Returns the nodes in an order where every parent comes before its children. Refuses
// parent links that form a cycle or a chain deeper than MAX_NODE_DEPTH.
core::Array<int> parentsFirst(const core::Array<int>& parents, const char* fileName) {
    const int count = parents.size();
    const int unknown = -1;
    const int visiting = -2;
    core::Array<int> depths;
    depths.resize(count, unknown);
    core::Array<int> chain;
    for (int i = 0; i < count; ++i) {
        // Climb to a node of known depth (or past a root), then number the chain down.
        chain.clear();
        int node = i;
        while (node >= 0 && depths[node] < 0) {
            if (depths[node] == visiting) {
                throw core::Exception("The node parents form a cycle in file %s", fileName);
            }
            depths[node] = visiting;
            chain.append(node);
            node = parents[node];
        }
        int depth = node >= 0 ? depths[node] : -1;
        for (int k = chain.size() - 1; k >= 0; --k) {
            if (++depth >= MAX_NODE_DEPTH) {
                throw core::Exception("The node tree is deeper than %d levels in file %s", MAX_NODE_DEPTH, fileName);
            }
            depths[chain[k]] = depth;
        }
    }
    // A counting sort by depth.
    core::Array<int> starts;
    starts.resize(MAX_NODE_DEPTH + 1, 0);
    for (int depth : depths) {
        ++starts[depth + 1];
    }
    for (int d = 1; d <= MAX_NODE_DEPTH; ++d) {
        starts[d] += starts[d - 1];
    }
    core::Array<int> order;
    order.resize(count, 0);
    for (int i = 0; i < count; ++i) {
        order[starts[depths[i]]++] = i;
    }
    return order;
}

// Returns each node's parent in the model that the readers build from a file's parent
// indices: the file's parent where it names one; otherwise the first node, under which
// Model::addNode puts every later node; but a node that the first node itself descends
// from stays a root, so that a file whose first node has a parent reads as the tree it
// describes instead of a cycle. Both readers use it, so that a merged mesh lies where
// the model's meshes do.
core::Array<int> modelParents(const core::Array<int>& fileParents) {
    const int count = fileParents.size();
    core::Array<bool> aboveFirst;
    aboveFirst.resize(count, false);
    // A cycle through the first node is refused later; the walk only must not loop.
    int node = count > 0 ? fileParents[0] : -1;
    for (int steps = 0; node >= 0 && steps < count && !aboveFirst[node]; ++steps) {
        aboveFirst[node] = true;
        node = fileParents[node];
    }
    core::Array<int> parents;
    parents.reserve(count);
    for (int i = 0; i < count; ++i) {
        parents.append(fileParents[i] >= 0 ? fileParents[i] : i > 0 && !aboveFirst[i] ? 0 : -1);
    }
    return parents;
}

// Finds a node's position in a node list without a linear search per node.
class NodeIndex {
public:
    explicit NodeIndex(const core::Array<Node*>& nodes) {
        m_entries.reserve(nodes.size());
        for (int i = 0; i < nodes.size(); ++i) {
            m_entries.append(Entry{nodes[i], i});
        }
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Entry& a, const Entry& b) { return std::less<const Node*>()(a.node, b.node); });
    }
    // Returns the node's first position in the list, or -1 (also for null).
    int find(const Node* node) const {
        const Entry* end = m_entries.end();
        const Entry* found = std::lower_bound(m_entries.begin(), end, node, [](const Entry& e, const Node* n) {
            return std::less<const Node*>()(e.node, n);
        });
        return node && found != end && found->node == node ? found->index : -1;
    }

private:
    struct Entry {
        const Node* node;
        int index;
    };
    core::Array<Entry> m_entries;
};

// Owns the meshes the merged-mesh reader gathers until it hands one back.
struct MeshList {
    core::Array<Mesh*> meshes;
    ~MeshList() {
        for (Mesh* mesh : meshes) {
            delete mesh;
        }
    }
};

} // namespace

Model::Model() : m_root(nullptr) { registry.append(this); }

Model::~Model() {
    // Cut first, as a scene does: a node destroyed before its children would detach them,
    // and a skeleton that outlives the model would then keep its bones' local matrices
    // for their world ones.
    for (Node* node : m_nodes) {
        node->unlinkFromParent();
    }
    for (Node* node : m_nodes) {
        delete node;
    }
    registry.removeValue(this);
}

const core::Array<Model*>& Model::getRegistry() { return registry; }

Node* Model::addNode() {
    core::ScopedPtr<Node> node(new Node);
    node->m_model = this;
    if (m_root) {
        node->addTo(m_root);
    }
    m_nodes.append(node.get());
    if (!m_root) {
        m_root = node.get();
    }
    return node.release();
}

Model* Model::createWithMesh(Mesh* mesh, bool keepSource) {
    core::ScopedPtr<Model> model(new Model);
    Node* root = model->addNode();
    const core::Ref<MeshEntity> entity(new MeshEntity(RenderableMesh::create(mesh, keepSource)));
    root->setRenderEntity(entity.get());
    return model.release();
}

Model* Model::findByName(const char* name) {
    for (Model* model : registry) {
        if (sameName(model->m_name, name)) {
            return model;
        }
    }
    return nullptr;
}

Model* Model::load(const char* name, bool keepSource) {
    // Models made in memory have no name; an empty name must not find one of them.
    if (Model* model = name && *name ? findByName(name) : nullptr) {
        return model;
    }
    AssetProcessor* processor = AssetProcessor::find(AssetProcessor::ASSET_MODEL, name);
    processor->processFile(name);
    core::FileInputStream stream(processor->getNativeFile(name).c_str(), core::BYTE_ORDER_LITTLE_ENDIAN);
    Model* model = read(stream, keepSource);
    model->setName(name);
    return model;
}

Model* Model::read(core::InputStream& stream, bool keepSource) {
    core::ScopedPtr<Model> model(new Model);
    stream.readFileHeader(FILE_MAGIC, FILE_VERSION);
    // Every node is made first, so that parents and bones may name later ones.
    const int nodeCount = stream.readCount(MIN_NODE_RECORD_SIZE);
    for (int i = 0; i < nodeCount; ++i) {
        model->addNode();
    }
    core::Array<int> parents;
    for (int i = 0; i < nodeCount; ++i) {
        Node* node = model->getNode(i);
        core::String name;
        stream.readString(&name);
        node->setName(name.c_str());
        core::Mat4x3 local;
        stream.readMat4x3(&local);
        node->setLocalTransform(local);
        parents.append(readNodeIndex(stream, nodeCount, true));
        switch (readEntityType(stream)) {
        case ENTITY_MESH:
            readMeshEntity(stream, *model, keepSource, node);
            break;
        case ENTITY_LIGHT:
            readLightEntity(stream, node);
            break;
        default:
            break;
        }
    }
    // Linked once every link is known to be sound, parents first; a node that the file
    // leaves without a parent and that stands above the first node leaves the first
    // node's children.
    const core::Array<int> links = modelParents(parents);
    for (int i : parentsFirst(links, stream.getFilename())) {
        Node* node = model->getNode(i);
        if (links[i] >= 0) {
            node->addTo(model->getNode(links[i]));
        } else {
            node->remove();
        }
    }
    return model.release();
}

Mesh* Model::readMergedMesh(core::InputStream& stream) {
    stream.readFileHeader(FILE_MAGIC, FILE_VERSION);
    const int nodeCount = stream.readCount(MIN_NODE_RECORD_SIZE);
    core::Array<core::Mat4x3> locals;
    core::Array<int> parents;
    core::Array<Mesh*> nodeMeshes;  // owned by the list below
    MeshList owned;
    for (int i = 0; i < nodeCount; ++i) {
        core::String name;
        stream.readString(&name);
        core::Mat4x3 local;
        stream.readMat4x3(&local);
        locals.append(local);
        parents.append(readNodeIndex(stream, nodeCount, true));
        Mesh* mesh = nullptr;
        switch (readEntityType(stream)) {
        case ENTITY_MESH: {
            mesh = Mesh::read(stream);
            owned.meshes.append(mesh);
            const int boneCount = stream.readCount(BONE_RECORD_SIZE);
            stream.skip(boneCount * BONE_RECORD_SIZE);
            stream.checkCount(MESH_ENTITY_TAIL_SIZE);
            stream.skip(MESH_ENTITY_TAIL_SIZE);
            break;
        }
        case ENTITY_LIGHT:
            stream.checkCount(LIGHT_RECORD_SIZE);
            stream.skip(LIGHT_RECORD_SIZE);
            break;
        default:
            break;
        }
        nodeMeshes.append(mesh);
    }
    // Each mesh is brought into the space of the file's root through its chain of
    // parents: a node's matrix is its local one times its parent's, parents first.
    core::Array<core::Mat4x3> toRoot;
    toRoot.resize(nodeCount);
    const core::Array<int> links = modelParents(parents);
    for (int i : parentsFirst(links, stream.getFilename())) {
        toRoot[i] = links[i] >= 0 ? locals[i] * toRoot[links[i]] : locals[i];
    }
    for (int i = 0; i < nodeCount; ++i) {
        if (nodeMeshes[i]) {
            nodeMeshes[i]->transform(toRoot[i]);
        }
    }
    if (owned.meshes.isEmpty()) {
        return nullptr;
    }
    if (owned.meshes.size() == 1) {
        Mesh* mesh = owned.meshes[0];
        owned.meshes.clear();
        return mesh;
    }
    debugPrint("WARNING! merging meshes: %s\n", stream.getFilename());
    return Mesh::merge(owned.meshes);
}

namespace {

// Throws unless the readers would read the model back: every check of theirs is made
// before a byte is written, so that a refused model leaves no file that fails later.
void checkWritable(const core::Array<Node*>& nodes, const NodeIndex& index, const char* fileName) {
    core::Array<int> parents;
    parents.reserve(nodes.size());
    for (const Node* node : nodes) {
        parents.append(index.find(node->getParent()));
    }
    parentsFirst(modelParents(parents), fileName);
    for (int n = 0; n < nodes.size(); ++n) {
        const RenderEntity* entity = nodes[n]->getRenderEntity();
        if (!entity) {
            continue;
        }
        if (entity->getKind() == RENDER_ENTITY_MESH) {
            const MeshEntity& meshEntity = static_cast<const MeshEntity&>(*entity);
            const Mesh* source = meshEntity.getMesh() ? meshEntity.getMesh()->getSourceData() : nullptr;
            if (!source) {
                throw core::Exception("No source data");
            }
            const core::String fault = source->findDrawFault(true);
            if (!fault.isEmpty()) {
                throw core::Exception("Cannot write the mesh of node %d to %s: %s", n, fileName, fault.c_str());
            }
            const Skeleton* skeleton = meshEntity.getSkeleton();
            for (int i = 0; skeleton && i < skeleton->getBoneCount(); ++i) {
                if (index.find(skeleton->getBone(i)) < 0) {
                    throw core::Exception("Bone %d is not a node of the model", i);
                }
            }
        } else if (entity->getKind() == RENDER_ENTITY_LIGHT) {
            const int type = static_cast<const LightEntity&>(*entity).getLightType();
            if (type < LIGHT_AMBIENT || type > LIGHT_SPOT) {
                throw core::Exception("Cannot write the light of node %d to %s: invalid light type %d", n, fileName,
                                      type);
            }
        } else {
            throw core::Exception("Cannot write node %d to %s: model files hold no %s", n, fileName,
                                  RenderEntity::kindName(entity->getKind()));
        }
    }
}

} // namespace

void Model::write(core::OutputStream& stream, const Model& model) {
    const core::Array<Node*>& nodes = model.m_nodes;
    const NodeIndex index(nodes);
    checkWritable(nodes, index, stream.getFilename());
    stream.writeInt(FILE_MAGIC);
    stream.writeInt(FILE_VERSION);
    stream.writeInt(static_cast<int32_t>(nodes.size()));
    for (Node* node : nodes) {
        stream.writeCString(node->getName().c_str());
        stream.writeMat4x3(node->getLocalTransform());
        stream.writeInt(static_cast<int32_t>(index.find(node->getParent())));
        const RenderEntity* entity = node->getRenderEntity();
        if (!entity) {
            stream.writeInt(static_cast<int32_t>(ENTITY_NONE));
        } else if (entity->getKind() == RENDER_ENTITY_MESH) {
            const MeshEntity& meshEntity = static_cast<const MeshEntity&>(*entity);
            stream.writeInt(static_cast<int32_t>(ENTITY_MESH));
            Mesh::write(*meshEntity.getMesh()->getSourceData(), stream);
            const Skeleton* skeleton = meshEntity.getSkeleton();
            const int boneCount = skeleton ? skeleton->getBoneCount() : 0;
            stream.writeInt(static_cast<int32_t>(boneCount));
            for (int i = 0; i < boneCount; ++i) {
                stream.writeInt(static_cast<int32_t>(index.find(skeleton->getBone(i))));
                stream.writeMat4x3(skeleton->getBoneOffset(i));
            }
            stream.writeVec3(meshEntity.getEmissiveColor());
            stream.writeBool(meshEntity.getCastShadow());
        } else {
            const LightEntity& light = static_cast<const LightEntity&>(*entity);
            stream.writeInt(static_cast<int32_t>(ENTITY_LIGHT));
            stream.writeInt(static_cast<int32_t>(light.getLightType()));
            stream.writeVec3(light.getColor());
            stream.writeFloat(light.getLightRange());
            stream.writeFloat(light.getSpotAngle());
            stream.writeFloat(light.getSpotSharpness());
            stream.writeBool(light.getCastShadow());
        }
    }
}

Node* Model::instantiate(Scene* scene) const {
    if (!scene) {
        throw core::Exception("No scene to instantiate the model in");
    }
    const int count = m_nodes.size();
    const NodeIndex index(m_nodes);
    core::Array<Node*> copies;
    for (int j = 0; j < count; ++j) {
        copies.append(scene->addNode());
    }
    for (int j = 0; j < count; ++j) {
        const Node* original = m_nodes[j];
        Node* copy = copies[j];
        copy->setName(original->getName().c_str());
        copy->setLocalTransform(original->getLocalTransform());
        const int parent = index.find(original->getParent());
        if (parent >= 0) {
            copy->addTo(copies[parent]);
        }
        if (const MeshEntity* meshEntity = original->getMeshEntity()) {
            core::Ref<MeshEntity> entity(meshEntity->copy());
            if (const Skeleton* skeleton = meshEntity->getSkeleton()) {
                core::Ref<Skeleton> bones(new Skeleton);
                for (int i = 0; i < skeleton->getBoneCount(); ++i) {
                    Node* bone = skeleton->getBone(i);
                    const int position = index.find(bone);
                    bones->copyBone(*skeleton, i, position >= 0 ? copies[position] : bone);
                }
                entity->setSkeleton(bones.get());
            }
            copy->setRenderEntity(entity.get());
        } else if (const LightEntity* light = original->getLightEntity()) {
            copy->setRenderEntity(core::Ref<LightEntity>(light->copy()).get());
        }
    }
    return count > 0 ? copies[0] : nullptr;
}

Mesh* Mesh::load(const char* sourceName) {
    // Meshes made in memory have no name; an empty name must not find one of them.
    for (Mesh* mesh : getRegistry()) {
        if (sourceName && *sourceName && sameName(mesh->getName(), sourceName)) {
            return mesh;
        }
    }
    AssetProcessor* processor = AssetProcessor::find(AssetProcessor::ASSET_MODEL, sourceName);
    processor->processFile(sourceName);
    const core::String nativeFile = processor->getNativeFile(sourceName);
    core::FileInputStream stream(nativeFile.c_str(), core::BYTE_ORDER_LITTLE_ENDIAN);
    Mesh* mesh = Model::readMergedMesh(stream);
    if (!mesh) {
        throw core::Exception("No mesh in file %s", nativeFile.c_str());
    }
    mesh->setName(sourceName);
    return mesh;
}

ModelAssetProcessor::ModelAssetProcessor() : SingleFileAssetProcessor("model") {}

void ModelAssetProcessor::convert(const char* sourceName, const char* nativeName) {
    const core::String extension = core::getFileExtension(sourceName);
    core::ScopedPtr<Model> model;
    // Both importers keep the source meshes, which the writer needs.
    if (strcmp(extension.c_str(), "obj") == 0) {
        model.reset(importObj(true, sourceName));
    } else if (strcmp(extension.c_str(), "lwo") == 0) {
        model.reset(importLightwave(sourceName, true));
    } else {
        throw core::Exception("Unknown file format: %s", sourceName);
    }
    writeNativeFile(nativeName, [&] {
        core::FileOutputStream stream(nativeName, core::BYTE_ORDER_LITTLE_ENDIAN);
        Model::write(stream, *model);
    });
}

} // namespace engine
