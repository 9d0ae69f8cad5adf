#pragma once

#include "support/Fuzz.h"
#include "support/FuzzRenderer.h"

#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Model.h"
#include "engine/Node.h"
#include "engine/RenderableMesh.h"
#include "engine/Skeleton.h"

#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"

#include <memory>
#include <string>
#include <vector>

// Meshes and models that the engine's own writers turn into seeds.

namespace fuzzing {

// Returns the bytes a little-endian stream holds.
inline std::string bytesOf(const core::ByteArrayOutputStream& out) {
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// Returns procedural meshes of every builder, with named materials, several segments and
// slots beyond the positions.
inline std::vector<core::Ref<engine::Mesh>> sampleMeshes() {
    std::vector<core::Ref<engine::Mesh>> meshes;
    meshes.emplace_back(engine::Mesh::createBox(1, 2, 3));
    meshes.emplace_back(engine::Mesh::createSphere(1));
    meshes.emplace_back(engine::Mesh::createCone(6));
    meshes.emplace_back(engine::Mesh::createTetrahedron());
    core::Ref<engine::Mesh> plane(engine::Mesh::createPlane(4, 4, 2, 2));
    plane->getSegment(0).material = engine::Material::getMaterialByName("grass");
    engine::MeshSegment& second = plane->addSegment();
    second.material = engine::Material::getMaterialByName("stone");
    second.count = 1;
    const unsigned char colours[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9};
    if (plane->getNumVertices() == 4) {
        plane->setVertexArray(engine::VERTEX_COLOR, engine::VERTEX_UINT8, 4, colours);
    }
    meshes.push_back(plane);
    return meshes;
}

// Adds the mesh records the engine's writer makes of the meshes as seeds.
inline void addMeshSeeds(Seeds& seeds, const std::vector<core::Ref<engine::Mesh>>& meshes) {
    for (const core::Ref<engine::Mesh>& mesh : meshes) {
        core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
        engine::Mesh::write(*mesh, out);
        seeds.add(bytesOf(out));
    }
}

// Returns model files: a mesh alone, and a tree of nodes with a skinned mesh and lights.
inline std::vector<std::string> sampleModelFiles() {
    useMeshRenderer();
    std::vector<std::string> files;
    for (const core::Ref<engine::Mesh>& mesh : sampleMeshes()) {
        std::unique_ptr<engine::Model> model(engine::Model::createWithMesh(mesh.get(), true));
        core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
        engine::Model::write(out, *model);
        files.push_back(bytesOf(out));
    }

    std::unique_ptr<engine::Model> model(new engine::Model);
    engine::Node* root = model->addNode();
    engine::Node* body = model->addNode();
    engine::Node* lamp = model->addNode();
    engine::Node* hand = model->addNode();
    root->setName("root");
    root->setLocalTransform(core::Mat4x3(core::Mat3(), core::Vec3(1, 0, 0)));
    body->setLocalTransform(core::Mat4x3(core::Mat3::rotationZ(0.5f), core::Vec3(0, 2, 0)));
    hand->setName("hand");
    lamp->addTo(hand);
    core::Ref<engine::Mesh> box(engine::Mesh::createBox(2, 4, 6));
    core::Ref<engine::MeshEntity> entity(new engine::MeshEntity(engine::RenderableMesh::create(box.get(), true)));
    core::Ref<engine::Skeleton> skeleton(new engine::Skeleton);
    skeleton->addBone(hand, core::Mat4x3(core::Mat3(), core::Vec3(0, 0, -3)));
    skeleton->addBone(root, core::Mat4x3());
    entity->setSkeleton(skeleton.get());
    entity->setEmissiveColor(core::Vec3(0.5f, 0.25f, 0));
    body->setRenderEntity(entity.get());
    core::Ref<engine::LightEntity> spot(new engine::LightEntity(engine::LIGHT_SPOT));
    spot->setLightRange(7);
    spot->setSpotAngle(0.5f);
    lamp->setRenderEntity(spot.get());
    core::Ref<engine::LightEntity> sun(new engine::LightEntity(engine::LIGHT_DIRECTIONAL));
    root->setRenderEntity(sun.get());
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Model::write(out, *model);
    files.push_back(bytesOf(out));
    return files;
}

// Adds the sample model files as seeds.
inline void addSampleModelSeeds(Seeds& seeds) {
    for (const std::string& file : sampleModelFiles()) {
        seeds.add(file);
    }
}

// Returns a little-endian stream over an input, or null for one too long for a stream.
inline std::unique_ptr<core::ByteArrayInputStream> streamOf(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) {
        return nullptr;
    }
    return std::unique_ptr<core::ByteArrayInputStream>(
        new core::ByteArrayInputStream(data, static_cast<int>(size), false, core::BYTE_ORDER_LITTLE_ENDIAN));
}

} // namespace fuzzing
