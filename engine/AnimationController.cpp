#include "AnimationController.h"

#include "Node.h"
#include "NodeNameTable.h"

#include "core/src/Mat3.h"
#include "core/src/Mat4x3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// A state that takes part in one sampling, with its place in the state list and its
// effective weight.
struct ActiveState {
    const AnimationState* state;
    const Animation* clip;
    int index;
    int layer;
    float weight;
};

// The two keys that a time falls between and the fraction of the way from the first.
struct FramePair {
    int first;
    int second;
    float fraction;
};

// Returns the frames of a time in a clip of frameCount (at least 1) frames. A looping
// time wraps into the cycle, negative ones too: the floor keeps the fraction in 0..1,
// so a time before the start blends the last frames instead of extrapolating. Other
// times are held to the first and the last frame.
FramePair framesAt(float time, float framesPerSecond, int frameCount, bool loop) {
    const float f = time * framesPerSecond;
    if (loop) {
        if (!std::isfinite(f)) {
            return FramePair{0, 1 % frameCount, 0.0f};
        }
        const float whole = std::floor(f);
        // Exact for every whole float, so frame indices stay right far beyond the int range.
        double cycle = std::fmod(static_cast<double>(whole), static_cast<double>(frameCount));
        if (cycle < 0.0) {
            cycle += frameCount;
        }
        const int first = static_cast<int>(cycle);
        return FramePair{first, (first + 1) % frameCount, f - whole};
    }
    const int last = frameCount - 1;
    if (!(f > 0.0f)) {
        return FramePair{0, 1 < last ? 1 : last, 0.0f};
    }
    if (f >= static_cast<float>(frameCount)) {
        return FramePair{last, last, 0.0f};
    }
    const int first = static_cast<int>(f);
    return FramePair{first, first < last ? first + 1 : last, f - static_cast<float>(first)};
}

// Orders the states by layer, highest first, keeping list order within a layer.
void sortByLayer(ActiveState* states, int count) {
    for (int i = 1; i < count; ++i) {
        const ActiveState state = states[i];
        int j = i;
        while (j > 0 && states[j - 1].layer < state.layer) {
            states[j] = states[j - 1];
            --j;
        }
        states[j] = state;
    }
}

// Gives each state its effective weight, layer groups from the highest: a group keeps
// its own weights while they leave room below; the last group that takes part is
// scaled to fill the weight up to 1 and hides every lower layer. Returns how many
// states take part.
int assignEffectiveWeights(ActiveState* states, int count) {
    float remaining = 1.0f;
    for (int group = 0; group < count && remaining > 0.0f;) {
        int end = group;
        float sum = 0.0f;
        while (end < count && states[end].layer == states[group].layer) {
            sum += states[end++].weight;
        }
        if (sum < remaining && end < count) {
            remaining -= sum;
        } else {
            // Weights that cancel out cannot be scaled; they are used as they are.
            if (sum != 0.0f) {
                const float scale = remaining / sum;
                for (int i = group; i < end; ++i) {
                    states[i].weight *= scale;
                }
            }
            return end;
        }
        group = end;
    }
    return count;
}

} // namespace

AnimationState::AnimationState()
    : m_clipChanges(0), m_layer(0), m_time(0.0f), m_weight(0.0f), m_speed(1.0f), m_loop(false), m_enabled(false) {}

void AnimationState::advance(float dt) {
    m_time += m_speed * dt;
    if (!m_loop && m_time > getLength()) {
        m_enabled = false;
    }
}

AnimationController::AnimationController(Node* root) : m_root(root), m_boundCount(0) {
    // Pre-order without recursion, so that a deep chain of nodes cannot exhaust the stack.
    for (Node* node = root; node;) {
        m_bound.append(BoundNode{NodeNameTable::findOrAdd(node->getName().c_str()), node});
        if (node->getFirstChild()) {
            node = node->getFirstChild();
            continue;
        }
        while (node != root && !node->getNextSibling()) {
            node = node->getParent();
        }
        node = node == root ? nullptr : node->getNextSibling();
    }
    // In name order, keeping of each name the node that came last in pre-order.
    std::stable_sort(m_bound.begin(), m_bound.end(),
                     [](const BoundNode& a, const BoundNode& b) { return a.nameIndex < b.nameIndex; });
    for (const BoundNode& bound : m_bound) {
        if (m_boundCount > 0 && m_bound[m_boundCount - 1].nameIndex == bound.nameIndex) {
            m_bound[m_boundCount - 1].node = bound.node;
        } else {
            m_bound[m_boundCount++] = bound;
        }
    }
    m_bound.removeRange(m_boundCount, m_bound.size() - 1);
    m_accumulators.resize(m_boundCount);
    m_states.reserve(MAX_ACTIVE_STATES);
    m_bindings.reserve(MAX_ACTIVE_STATES);
    m_fired.reserve(64);
    forEachWatchedNode(&Node::addWatcher);
}

AnimationController::~AnimationController() { forEachWatchedNode(&Node::removeWatcher); }

void AnimationController::forEachWatchedNode(void (Node::*call)(NodeWatcher*)) {
    // A later node of the root's name takes its place among the bound nodes, so the root
    // is watched apart from them.
    if (m_root) {
        (m_root->*call)(this);
    }
    for (const BoundNode& bound : m_bound) {
        if (bound.node && bound.node != m_root) {
            (bound.node->*call)(this);
        }
    }
}

void AnimationController::nodeDestroyed(Node* node) {
    if (node == m_root) {
        m_root = nullptr;
    }
    for (BoundNode& bound : m_bound) {
        if (bound.node == node) {
            bound.node = nullptr;
            --m_boundCount;
            return;
        }
    }
}

int AnimationController::findSlot(int nameIndex) const {
    const BoundNode* found = std::lower_bound(m_bound.begin(), m_bound.end(), nameIndex,
                                              [](const BoundNode& b, int index) { return b.nameIndex < index; });
    return found != m_bound.end() && found->nameIndex == nameIndex ? static_cast<int>(found - m_bound.begin()) : -1;
}

Node* AnimationController::getBoundNode(int nameIndex) const {
    const int slot = findSlot(nameIndex);
    return slot >= 0 ? m_bound[slot].node : nullptr;
}

const core::Array<int>& AnimationController::bindTracks(int stateIndex, const Animation& clip) {
    TrackBinding& binding = m_bindings[stateIndex];
    const uint32_t changes = m_states[stateIndex]->getClipChanges();
    const core::Array<AnimationTrack>& tracks = clip.getTracks();
    if (binding.clipChanges != changes || binding.trackCount != tracks.size()) {
        binding.clipChanges = changes;
        binding.trackCount = tracks.size();
        binding.slots.resize(0);
        for (const AnimationTrack& track : tracks) {
            binding.slots.append(findSlot(track.nodeNameIndex));
        }
    }
    return binding.slots;
}

AnimationState* AnimationController::getAnimationState(const char* name) const {
    const char* wanted = name ? name : "";
    const size_t length = strlen(wanted);
    for (const core::Ref<AnimationState>& state : m_states) {
        const core::String& own = state->getName();
        if (static_cast<size_t>(own.length()) == length && memcmp(own.c_str(), wanted, length) == 0) {
            return state.get();
        }
    }
    return nullptr;
}

AnimationState* AnimationController::addClip(Animation* clip, const char* name) {
    AnimationState* state = getAnimationState(name);
    if (!state) {
        core::Ref<AnimationState> made(new AnimationState);
        m_states.append(made);
        // No track is bound yet: a new state has changed its clip 0 times, which no
        // binding stands for.
        m_bindings.append(TrackBinding{UINT32_MAX, 0, core::Array<int>()});
        state = made.get();
    }
    state->setAnimation(clip);
    state->setName(name ? name : "");
    return state;
}

bool AnimationController::play(const char* name, bool loop, int layer) {
    for (const core::Ref<AnimationState>& state : m_states) {
        if (state->getLayer() == layer) {
            state->setEnabled(false);
        }
    }
    AnimationState* state = getAnimationState(name);
    if (!state) {
        return false;
    }
    state->setTime(0.0f);
    state->setLayer(layer);
    state->setLoop(loop);
    state->setWeight(1.0f);
    state->setEnabled(true);
    return true;
}

void AnimationController::stop() {
    for (const core::Ref<AnimationState>& state : m_states) {
        state->setEnabled(false);
    }
}

bool AnimationController::isPlaying(const char* name) const {
    const AnimationState* state = getAnimationState(name);
    return state && state->getEnabled() && state->getTime() < state->getLength();
}

void AnimationController::sample() {
    ActiveState active[MAX_ACTIVE_STATES];
    int count = 0;
    for (int i = 0; i < m_states.size() && count < MAX_ACTIVE_STATES; ++i) {
        const AnimationState* state = m_states[i].get();
        if (state->getEnabled() && state->getWeight() != 0.0f && state->getAnimation()) {
            active[count++] = ActiveState{state, state->getAnimation(), i, state->getLayer(), state->getWeight()};
        }
    }
    if (count == 0) {
        return;
    }
    sortByLayer(active, count);
    count = assignEffectiveWeights(active, count);
    // A clip without frames has no pose; while it takes part, no node is written.
    for (int i = 0; i < count; ++i) {
        if (active[i].clip->getFrameCount() <= 0) {
            return;
        }
    }

    for (Accumulator& sum : m_accumulators) {
        sum = Accumulator{core::Vec3(), core::Quat(0.0f, 0.0f, 0.0f, 0.0f), core::Vec3(), 0.0f};
    }
    for (int i = 0; i < count; ++i) {
        const Animation& clip = *active[i].clip;
        const FramePair frames =
            framesAt(active[i].state->getTime(), clip.getFramesPerSecond(), clip.getFrameCount(), active[i].state->getLoop());
        const float w = active[i].weight;
        const float a = (1.0f - frames.fraction) * w;
        const float b = frames.fraction * w;
        const core::Array<AnimationTrack>& tracks = clip.getTracks();
        const core::Array<int>& slots = bindTracks(active[i].index, clip);
        for (int t = 0; t < tracks.size(); ++t) {
            const AnimationTrack& track = tracks[t];
            const int slot = slots[t];
            const int keyCount = track.keys.size();
            // A destroyed node's sums are made and never written.
            if (slot < 0 || keyCount == 0) {
                continue;
            }
            // A track with fewer keys than the clip has frames holds its last key.
            const AnimationKey& k0 = track.keys[frames.first < keyCount ? frames.first : keyCount - 1];
            const AnimationKey& k1 = track.keys[frames.second < keyCount ? frames.second : keyCount - 1];
            Accumulator& sum = m_accumulators[slot];
            sum.position += k0.position * a + k1.position * b;
            // q and -q are one rotation: each blend goes the short way round, between the
            // two keys and again against what the other states have summed, so that
            // opposite signs never cancel out to nothing.
            core::Quat rotation = k0.rotation * a;
            rotation += k1.rotation * (core::dot(k0.rotation, k1.rotation) < 0.0f ? -b : b);
            if (core::dot(sum.rotation, rotation) < 0.0f) {
                rotation = rotation * -1.0f;
            }
            sum.rotation += rotation;
            sum.scale += k0.scale * a + k1.scale * b;
            sum.weight += w;
        }
    }

    for (int slot = 0; slot < m_bound.size(); ++slot) {
        const Accumulator& sum = m_accumulators[slot];
        if (!m_bound[slot].node || !(sum.weight > 0.0f)) {
            continue;
        }
        const float lengthSquared = sum.rotation.lengthSquared();
        // Keys whose rotations are all zero name no rotation; the identity stands in.
        const core::Quat q = lengthSquared > 0.0f && std::isfinite(lengthSquared)
                                 ? sum.rotation * (1.0f / std::sqrt(lengthSquared))
                                 : core::Quat();
        const core::Mat3 r = q.toMat3();
        const core::Vec3 s = sum.scale / sum.weight;
        const core::Mat3 basis(r.row[0] * s.x, r.row[1] * s.y, r.row[2] * s.z);
        m_bound[slot].node->setLocalTransform(core::Mat4x3(basis, sum.position / sum.weight));
    }
}

void AnimationController::collectEvents(const Animation& clip, float from, float to) {
    for (const AnimationEvent& event : clip.getEvents()) {
        if (from <= event.time && event.time < to) {
            m_fired.append(event);
        }
    }
}

void AnimationController::advance(float dt) {
    m_fired.resize(0);
    for (const core::Ref<AnimationState>& ref : m_states) {
        AnimationState& state = *ref;
        if (!state.getEnabled()) {
            continue;
        }
        if (const Animation* clip = state.getAnimation()) {
            const float step = dt * state.getSpeed();
            if (state.getLoop()) {
                const float length = clip->getLength();
                const float from = std::fmod(state.getTime(), length);
                collectEvents(*clip, from, from + step);
                // A window that runs past the end of the cycle goes on at its start, up to
                // where this window began, so that no event fires twice in one step.
                const float overrun = from + step - length;
                if (overrun > 0.0f) {
                    collectEvents(*clip, 0.0f, overrun < from ? overrun : from);
                }
            } else {
                collectEvents(*clip, state.getTime(), state.getTime() + step);
            }
        }
        state.advance(dt);
    }
}

void AnimationController::update(float dt) {
    sample();
    advance(dt);
}

} // namespace engine
