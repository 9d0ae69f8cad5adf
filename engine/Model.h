#pragma once

#include "AssetProcessor.h"

#include "core/src/Array.h"
#include "core/src/String.h"

#include <cstdint>

namespace core {
class InputStream;
class OutputStream;
} // namespace core

namespace engine {

class Mesh;
class Node;
class Scene;

// A loaded model file: a tree of nodes outside any scene, carrying mesh and light
// entities, which scripts copy into scenes with instantiate. The model owns its nodes.
// Every model is in one process-wide registry while it lives, so loads of one name
// share it; models are shared through counted handles.
class Model {
public:
    static const int32_t FILE_MAGIC = 0x314C444D;  // "MDL1"
    static const int32_t FILE_VERSION = 2;

    // Makes an empty model, entered in the registry.
    Model();
    // Destroys the nodes and leaves the registry.
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Returns the source file name of a loaded model (empty otherwise).
    const core::String& getName() const { return m_name; }
    void setName(const char* name) { m_name = name; }
    // Returns the first node made, or null.
    Node* getRoot() const { return m_root; }
    // Returns the nodes, in file order.
    const core::Array<Node*>& getNodes() const { return m_nodes; }
    int getNodeCount() const { return m_nodes.size(); }
    Node* getNode(int i) const { return m_nodes[i]; }

    // Returns a new node of the model: the first becomes the root, later ones the
    // root's last child.
    Node* addNode();

    // Returns a new model of one root node carrying a mesh entity over a renderable of
    // the mesh (which keeps a copy of it when keepSource is set); throws core::Exception.
    static Model* createWithMesh(Mesh* mesh, bool keepSource);

    // Copies the model's nodes and entities into a scene (mesh entities share their
    // renderable meshes; skinned ones get skeletons of the new nodes); returns the copy
    // of the first node, or null for a model without nodes.
    Node* instantiate(Scene* scene) const;

    // Returns the first registered model whose name is exactly name, or null.
    static Model* findByName(const char* name);
    // Returns the registered model of a source name, else converts the source through
    // the model processor when needed and reads its native file; throws core::Exception.
    static Model* load(const char* name, bool keepSource);
    // Reads a model file into a new model; renderables keep a copy of their mesh when
    // keepSource is set. A node without a parent in the file hangs under the first node,
    // unless the first node descends from it. Throws core::Exception for a bad file.
    static Model* read(core::InputStream& stream, bool keepSource);
    // Reads a model file as one mesh in the space of the file's root: null when the
    // file holds no mesh, several meshes merged. Throws core::Exception for a bad file.
    static Mesh* readMergedMesh(core::InputStream& stream);
    // Writes a model file; throws core::Exception, writing nothing, for a model the
    // readers would refuse: "No source data" for a mesh entity whose renderable keeps no
    // copy of its mesh, a tree deeper than they read, a bone outside the model, a mesh
    // that cannot be drawn, a light of an unknown type or an entity of another kind.
    static void write(core::OutputStream& stream, const Model& model);
    // Returns every live model, oldest first.
    static const core::Array<Model*>& getRegistry();

private:
    core::String m_name;
    Node* m_root;
    core::Array<Node*> m_nodes;
};

// The model converter: imports Wavefront OBJ ("obj") and LightWave ("lwo") sources and
// writes them as native model files ("model").
class ModelAssetProcessor : public SingleFileAssetProcessor {
public:
    ModelAssetProcessor();
    // Imports the source by its extension (exact, lower case) and writes the model;
    // throws core::Exception "Unknown file format: %s" for any other extension.
    void convert(const char* sourceName, const char* nativeName) override;
};

// Reads a Wavefront OBJ file's vertices and triangles into a model of one node with one
// mesh entity; throws core::Exception "Malformed obj file: %s" for a bad face.
Model* importObj(bool keepSource, const char* fileName);

// The layer argument of readLightwaveMesh that asks for a file's first layer: layer 0
// when the file has one, otherwise the first layer it names.
const int LIGHTWAVE_FIRST_LAYER = -1;

// Reads the first layer (LIGHTWAVE_FIRST_LAYER) of a LightWave object file into a model
// of one node with one mesh entity.
Model* importLightwave(const char* fileName, bool keepSource);
// Reads one layer of a LightWave object file into a welded triangle mesh with normals;
// throws core::Exception for a file that is not one, a missing layer or one that holds
// only subdivision patches.
Mesh* readLightwaveMesh(const char* fileName, int layer);

} // namespace engine
