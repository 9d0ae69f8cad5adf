#pragma once

// The files of the lifetime tests' games, made with the engine's own writers.
#include "engine/Animation.h"
#include "engine/LightEntity.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Model.h"
#include "engine/Node.h"
#include "engine/RenderableMesh.h"

#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Stream.h"

#include <string>

namespace testing_support {

// Returns the bytes of a model of three nodes, "root" with "crate" (a box) and "lamp" (a
// light) below it.
inline std::string modelFile() {
    engine::Model model;
    engine::Node* root = model.addNode();
    root->setName("root");
    const char* names[] = {"crate", "lamp"};
    for (const char* name : names) {
        engine::Node* node = model.addNode();
        node->setName(name);
        node->addTo(root);
    }
    core::Ref<engine::Mesh> box(engine::Mesh::createBox(1, 1, 1));
    model.getNode(1)->setRenderEntity(new engine::MeshEntity(engine::RenderableMesh::create(box.get(), true)));
    model.getNode(2)->setRenderEntity(new engine::LightEntity(engine::LIGHT_POINT));
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Model::write(out, model);
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// Returns the bytes of an animation clip of frames keys for the node "arm".
inline std::string animationFile(const char* name, int frames) {
    engine::Animation clip;
    clip.setName(name);
    clip.setFramesPerSecond(10);
    clip.setFrameCount(frames);
    core::Array<engine::AnimationKey> keys;
    for (int i = 0; i < frames; ++i) {
        keys.append(engine::AnimationKey{core::Vec3(0, static_cast<float>(i), 0), core::Quat(), core::Vec3(1, 1, 1)});
    }
    clip.addTrack("arm", keys);
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Animation::write(out, clip);
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

} // namespace testing_support
