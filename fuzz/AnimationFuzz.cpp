// The animation file: reading untrusted clips, the writer's clip read back, and playing
// what was read on nodes named after its tracks.

#include "support/Fuzz.h"
#include "support/ModelSeeds.h"

#include "engine/Animation.h"
#include "engine/AnimationController.h"

#include <cmath>

namespace {

// Returns a clip's file as the engine writes it.
std::string clipFile(const engine::Animation& clip) {
    core::ByteArrayOutputStream out(core::BYTE_ORDER_LITTLE_ENDIAN);
    engine::Animation::write(out, clip);
    return fuzzing::bytesOf(out);
}

// Returns a key of a frame: moving, turning about y and growing.
engine::AnimationKey keyAt(int frame) {
    const float angle = 0.1f * frame;
    engine::AnimationKey key;
    key.position = core::Vec3(0.5f * frame, 1.0f, -0.25f * frame);
    key.rotation = core::Quat(0.0f, std::sin(angle), 0.0f, std::cos(angle));
    key.scale = core::Vec3(1.0f + 0.01f * frame, 1.0f, 1.0f);
    return key;
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    engine::Animation empty;
    seeds.add(clipFile(empty));

    // A walk of ten frames on two bones, one track shorter than the clip.
    engine::Animation walk;
    walk.setName("walk");
    walk.setFramesPerSecond(30.0f);
    walk.setFrameCount(10);
    core::Array<engine::AnimationKey> keys;
    for (int frame = 0; frame < 10; ++frame) {
        keys.append(keyAt(frame));
    }
    walk.addTrack("hip", keys);
    keys.resize(3);
    walk.addTrack("knee", keys);
    seeds.add(clipFile(walk));
}

void fuzzOne(const uint8_t* data, size_t size) {
    const std::unique_ptr<core::ByteArrayInputStream> in = fuzzing::streamOf(data, size);
    if (!in) {
        return;
    }
    const core::Ref<engine::Animation> clip(engine::Animation::read(*in));

    // What the writer makes of it reads back and writes the same bytes again.
    const std::string written = clipFile(*clip);
    core::Ref<engine::Animation> again;
    fuzzing::mustSucceed("a written clip reads back", [&] {
        again = engine::Animation::read(*fuzzing::streamOf(reinterpret_cast<const uint8_t*>(written.data()),
                                                           written.size()));
    });
    fuzzing::check(clipFile(*again) == written, "a clip read back writes the same bytes");

    // Played on a node tree with a node for each track (a few, so that large clips
    // stay quick), looping and not, forwards and backwards.
    engine::Node root;
    std::vector<std::unique_ptr<engine::Node>> nodes;
    for (const engine::AnimationTrack& track : clip->getTracks()) {
        if (nodes.size() == 8) {
            break;
        }
        nodes.emplace_back(new engine::Node);
        nodes.back()->setName(track.nodeName.c_str());
        nodes.back()->addTo(&root);
    }
    engine::AnimationController controller(&root);
    controller.addClip(clip.get(), "clip");
    for (bool loop : {true, false}) {
        controller.play("clip", loop, 0);
        for (float dt : {0.0f, 0.04f, 1.5f, -0.7f, 1000.0f}) {
            controller.update(dt);
        }
    }
}
