// Samples and advances an animation controller on a skeleton of 64 bones (a binary
// tree six levels deep) with four looping states blended on two layers, each clip
// keying every bone; and, as the baseline, a plain loop doing the same blend arithmetic
// over contiguous key arrays into an array of matrices. Prints microseconds per
// skeleton for both and their ratio. Run with scripts/bench.sh.
#include "StepTimer.h"

#include "core/src/Mat4x3.h"
#include "core/src/Quat.h"
#include "engine/Animation.h"
#include "engine/AnimationController.h"
#include "engine/Node.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int BONES = 64;
const int FRAMES = 30;
const float FPS = 30.0f;
const int STATES = 4;
const float DT = 1.0f / 60.0f;

engine::AnimationKey keyOf(int clip, int bone, int frame) {
    const float phase = 0.2f * frame + 0.1f * bone + clip;
    return engine::AnimationKey{core::Vec3(std::sin(phase), 1.0f, std::cos(phase)),
                                core::Quat::fromAxisAngle(core::Vec3(0, 0, 1), phase),
                                core::Vec3(1.0f, 1.0f + 0.1f * std::sin(phase), 1.0f)};
}

std::string boneName(int bone) { return "bench-bone-" + std::to_string(bone); }

struct StateSetup {
    int layer;
    float weight;
    float speed;
};
const StateSetup SETUPS[STATES] = {{0, 0.5f, 1.0f}, {0, 0.5f, 0.8f}, {1, 0.3f, 1.2f}, {1, 0.2f, 1.0f}};

// The blend written out: the same key lerps, sign tests, sums, normalisation and basis
// scaling, into plain matrices instead of nodes.
class PlainBlend {
public:
    PlainBlend() : m_keys(STATES * BONES * FRAMES), m_out(BONES) {
        for (int c = 0; c < STATES; ++c) {
            for (int b = 0; b < BONES; ++b) {
                for (int f = 0; f < FRAMES; ++f) {
                    m_keys[(c * BONES + b) * FRAMES + f] = keyOf(c, b, f);
                }
            }
        }
    }
    void step(float dt) {
        // Layer 1 keeps 0.5 of the weight, layer 0 fills the other half.
        const float weights[STATES] = {0.25f, 0.25f, 0.3f, 0.2f};
        Sum sums[BONES] = {};
        for (int c = 0; c < STATES; ++c) {
            const float f = m_times[c] * FPS;
            const float whole = std::floor(f);
            const int i0 = static_cast<int>(std::fmod(whole, static_cast<float>(FRAMES)));
            const int i1 = (i0 + 1) % FRAMES;
            const float t = f - whole;
            const float a = (1 - t) * weights[c];
            const float b = t * weights[c];
            for (int bone = 0; bone < BONES; ++bone) {
                const engine::AnimationKey& k0 = m_keys[(c * BONES + bone) * FRAMES + i0];
                const engine::AnimationKey& k1 = m_keys[(c * BONES + bone) * FRAMES + i1];
                Sum& s = sums[bone];
                s.position += k0.position * a + k1.position * b;
                core::Quat q = k0.rotation * a;
                q += k1.rotation * (core::dot(k0.rotation, k1.rotation) < 0 ? -b : b);
                if (core::dot(s.rotation, q) < 0) {
                    q = q * -1.0f;
                }
                s.rotation += q;
                s.scale += k0.scale * a + k1.scale * b;
                s.weight += weights[c];
            }
            m_times[c] += dt * SETUPS[c].speed;
        }
        for (int bone = 0; bone < BONES; ++bone) {
            const Sum& s = sums[bone];
            const core::Quat q = s.rotation * (1.0f / s.rotation.length());
            const core::Mat3 r = q.toMat3();
            const core::Vec3 scale = s.scale / s.weight;
            m_out[bone] = core::Mat4x3(core::Mat3(r.row[0] * scale.x, r.row[1] * scale.y, r.row[2] * scale.z),
                                       s.position / s.weight);
        }
    }
    float checksum() const { return m_out[BONES - 1].translation.x; }

private:
    struct Sum {
        core::Vec3 scale;
        core::Quat rotation = core::Quat(0, 0, 0, 0);
        core::Vec3 position;
        float weight = 0;
    };
    std::vector<engine::AnimationKey> m_keys;
    std::vector<core::Mat4x3> m_out;
    float m_times[STATES] = {};
};

} // namespace

int main() {
    // Bone i hangs under bone (i - 1) / 2.
    std::vector<engine::Node> bones(BONES);
    for (int i = 0; i < BONES; ++i) {
        bones[i].setName(boneName(i).c_str());
        if (i > 0) {
            bones[i].addTo(&bones[(i - 1) / 2]);
        }
    }
    std::vector<core::Ref<engine::Animation>> clips;
    for (int c = 0; c < STATES; ++c) {
        core::Ref<engine::Animation> clip(new engine::Animation);
        clip->setFramesPerSecond(FPS);
        clip->setFrameCount(FRAMES);
        for (int b = 0; b < BONES; ++b) {
            core::Array<engine::AnimationKey> keys;
            for (int f = 0; f < FRAMES; ++f) {
                keys.append(keyOf(c, b, f));
            }
            clip->addTrack(boneName(b).c_str(), keys);
        }
        clips.push_back(clip);
    }
    core::Ref<engine::AnimationController> controller(new engine::AnimationController(&bones[0]));
    for (int c = 0; c < STATES; ++c) {
        engine::AnimationState* state = controller->addClip(clips[c].get(), ("state" + std::to_string(c)).c_str());
        state->setLayer(SETUPS[c].layer);
        state->setWeight(SETUPS[c].weight);
        state->setSpeed(SETUPS[c].speed);
        state->setLoop(true);
        state->setEnabled(true);
    }
    PlainBlend plain;

    const double controllerSeconds = bench::secondsPerStep([&] { controller->update(DT); });
    const double plainSeconds = bench::secondsPerStep([&] { plain.step(DT); });
    // Printing a result of each keeps the work from being optimised away.
    printf("last bone x: %.3f (controller), %.3f (plain loop)\n",
           static_cast<double>(bones[BONES - 1].getLocalTransform().translation.x),
           static_cast<double>(plain.checksum()));
    printf("%d bones, %d states: controller %.2f us/skeleton, plain loop %.2f us/skeleton, ratio %.2f\n", BONES,
           STATES, controllerSeconds * 1e6, plainSeconds * 1e6, controllerSeconds / plainSeconds);
    return 0;
}
