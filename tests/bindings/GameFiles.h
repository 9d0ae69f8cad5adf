#pragma once

// The files that the script classes' tests serve their games from memory, made with the
// engine's own writers. The TrueType font is the host's, under ZORVA_TEST_FONT_DIR.
#include "support/MemoryFileSystem.h"
#include "support/TgaWriter.h"

#include "engine/Animation.h"
#include "engine/LightEntity.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Model.h"
#include "engine/Node.h"
#include "engine/RenderableMesh.h"

#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Ref.h"
#include "core/src/Stream.h"

#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Returns the bytes of a model file: a root "root" with the children "lamp" (a point
// light of range 5) and "crate" (a box), as the model converter writes them. (The box
// becomes a renderable of the engine that runs meanwhile.)
inline std::string modelFile() {
    engine::Model model;
    engine::Node* root = model.addNode();
    root->setName("root");
    engine::Node* lamp = model.addNode();
    lamp->setName("lamp");
    engine::LightEntity* light = new engine::LightEntity(engine::LIGHT_POINT);
    light->setLightRange(5);
    lamp->setRenderEntity(light);
    engine::Node* crate = model.addNode();
    crate->setName("crate");
    core::Ref<engine::Mesh> box(engine::Mesh::createBox(2, 2, 2));
    crate->setRenderEntity(new engine::MeshEntity(engine::RenderableMesh::create(box.get(), true)));
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Model::write(out, model);
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// Returns the bytes of an animation clip of frames keys at fps for the nodes "arm" and
// "hand", whose key i puts the node at (i, 0, 0).
inline std::string animationFile(const char* name, int frames, float fps = 10) {
    engine::Animation clip;
    clip.setName(name);
    clip.setFramesPerSecond(fps);
    clip.setFrameCount(frames);
    core::Array<engine::AnimationKey> keys;
    for (int i = 0; i < frames; ++i) {
        keys.append(engine::AnimationKey{core::Vec3(static_cast<float>(i), 0, 0), core::Quat(), core::Vec3(1, 1, 1)});
    }
    clip.addTrack("arm", keys);
    clip.addTrack("hand", keys);
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Animation::write(out, clip);
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
}

// Adds the fonts' files: "sheet.tga", a fixed-width sheet of the 153 characters in cells
// 2 pixels wide and 3 high, and "DejaVuSans.ttf".
inline void addFontFiles(MemoryFileSystem& files) {
    const int width = 153 * 2;
    files.add("sheet.tga", tgaFile(width, 3, 32, std::string(width * 3 * 4, '\xff')));
    std::ifstream font(ZORVA_TEST_FONT_DIR "/DejaVuSans.ttf", std::ios::binary);
    files.add("DejaVuSans.ttf", std::string(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>()));
}

} // namespace testing_support
