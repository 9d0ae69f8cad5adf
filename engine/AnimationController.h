#pragma once

#include "Animation.h"
#include "Node.h"

#include "core/src/Array.h"
#include "core/src/Ref.h"
#include "core/src/String.h"

#include <cstdint>

namespace engine {

// One clip playing in a controller: its layer, time, weight, speed and loop flag.
// States are shared through counted handles (the controller and scripts) and keep
// their clips alive.
class AnimationState {
public:
    // Makes a disabled state without a clip: layer 0, time 0, weight 0, speed 1, no loop.
    AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // Returns or sets the clip (or none).
    Animation* getAnimation() const { return m_clip.get(); }
    void setAnimation(Animation* clip) {
        m_clip = clip;
        ++m_clipChanges;
    }
    // Returns how many times the clip was set, so that what was worked out for one clip
    // is known to be stale when another (perhaps at the same address) takes its place.
    uint32_t getClipChanges() const { return m_clipChanges; }
    // Returns or sets the state's name within its controller.
    const core::String& getName() const { return m_name; }
    void setName(const char* name) { m_name = name; }
    // Returns or sets the layer; higher layers are blended first and can hide lower ones.
    int getLayer() const { return m_layer; }
    void setLayer(int layer) { m_layer = layer; }
    // Returns or sets the time in seconds, which is stored without wrapping.
    float getTime() const { return m_time; }
    void setTime(float time) { m_time = time; }
    // Returns or sets the blend weight.
    float getWeight() const { return m_weight; }
    void setWeight(float weight) { m_weight = weight; }
    // Returns or sets the factor of the time step.
    float getSpeed() const { return m_speed; }
    void setSpeed(float speed) { m_speed = speed; }
    // Returns or sets whether the clip repeats.
    bool getLoop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }
    // Returns or sets whether the state plays.
    bool getEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Returns the clip's length in seconds (0 without a clip).
    float getLength() const { return m_clip ? m_clip->getLength() : 0.0f; }
    // Moves the time by speed times dt; a state that does not loop stops past the clip's end.
    void advance(float dt);

private:
    core::Ref<Animation> m_clip;
    uint32_t m_clipChanges;
    core::String m_name;
    int m_layer;
    float m_time;
    float m_weight;
    float m_speed;
    bool m_loop;
    bool m_enabled;
};

// Plays clips on a tree of nodes. The nodes are bound once, at construction, through
// the NodeNameTable: a track drives the node whose name has the track's name index.
// sample blends the enabled states by layer and weight and writes the pose into the
// nodes' local transforms; advance moves the states' times and collects the events
// passed. The controller watches the nodes it points to: a bound node that is destroyed
// (with its scene, its model or on its own) is forgotten and no longer animated, and a
// destroyed root reads as null. Controllers are shared through counted handles.
//
// Its tables are sized by its own tree and clips, never by the table of every name the
// process has seen: the bound nodes are kept by name index in order, and each state
// keeps, for the clip it plays, which bound node each track drives (found when the state
// first samples that clip), so that sampling still compares no names.
class AnimationController final : private NodeWatcher {
public:
    // At most this many states take part in one sampling; later ones in list order are ignored.
    static const int MAX_ACTIVE_STATES = 16;

    // Binds the root and all its descendants, in pre-order (a later node of the same
    // name replaces an earlier one); nodes added to the tree later are not animated.
    explicit AnimationController(Node* root);
    // Stops watching the nodes and releases the states.
    ~AnimationController();
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    // Returns the bound root, or null once it was destroyed.
    Node* getRoot() const { return m_root; }
    // Returns the number of bound nodes still alive.
    int getBoundNodeCount() const { return m_boundCount; }
    // Returns the node bound to a node-name index, or null.
    Node* getBoundNode(int nameIndex) const;

    // Points the state of that name (byte-exact) at the clip, making the state first
    // when there is none; returns the state.
    AnimationState* addClip(Animation* clip, const char* name);
    // Disables every state of the layer, then restarts the named state on that layer
    // (time 0, weight 1, enabled, the loop flag given); returns false when no state has
    // the name.
    bool play(const char* name, bool loop, int layer);
    // Disables every state.
    void stop();
    // Returns whether the named state exists, is enabled and its stored time is below
    // the clip's length (so a looping state past its first cycle reports false).
    bool isPlaying(const char* name) const;
    // Returns the state of a name, or null.
    AnimationState* getAnimationState(const char* name) const;
    // Returns the state at an index in the order added (0..count-1).
    AnimationState* getAnimationStateAt(int index) const { return m_states[index].get(); }
    // Returns the number of states.
    int getAnimationStateCount() const { return m_states.size(); }

    // Blends the enabled states of non-zero weight and writes every node they reach.
    void sample();
    // Moves every enabled state's time by dt times its speed, collecting the clip events
    // that each time window passes; disables non-looping states past their clip's end.
    void advance(float dt);
    // Samples, then advances.
    void update(float dt);

    // Returns the events found by the latest advance, in finding order. They are copies,
    // so they stay readable whatever happens to the clips afterwards.
    const core::Array<AnimationEvent>& getFiredEvents() const { return m_fired; }

private:
    // What sampling sums for one node.
    struct Accumulator {
        core::Vec3 scale;
        core::Quat rotation;
        core::Vec3 position;
        float weight;
    };
    // A node of the tree with the index of its name; null once the node was destroyed.
    struct BoundNode {
        int nameIndex;
        Node* node;
    };
    // The bound node that each track of a state's clip drives (-1: none), worked out for
    // the clip set at the state's clipChanges-th change, with that many tracks.
    struct TrackBinding {
        uint32_t clipChanges;
        int trackCount;
        core::Array<int> slots;
    };

    // Returns the place in m_bound of a name index, or -1.
    int findSlot(int nameIndex) const;
    // Returns the binding of the state at an index of m_states to the clip it plays now.
    const core::Array<int>& bindTracks(int stateIndex, const Animation& clip);
    // Appends to the fired list the clip events whose times lie in [from, to).
    void collectEvents(const Animation& clip, float from, float to);
    // Forgets a bound node (or the root) that is being destroyed.
    void nodeDestroyed(Node* node) override;
    // Calls addWatcher or removeWatcher with this controller on each node it watches
    // (the root and every bound node).
    void forEachWatchedNode(void (Node::*call)(NodeWatcher*));

    Node* m_root;
    core::Array<core::Ref<AnimationState>> m_states;
    // One for each state, in the same order.
    core::Array<TrackBinding> m_bindings;
    // One for each name of the tree, by name index in increasing order: the last node of
    // that name in pre-order. Every node here is watched, and the root as well.
    core::Array<BoundNode> m_bound;
    // How many entries of m_bound still hold a node.
    int m_boundCount;
    core::Array<AnimationEvent> m_fired;
    // Sampling's per-node sums, one per entry of m_bound, kept between calls so that
    // sampling allocates nothing once it has run.
    core::Array<Accumulator> m_accumulators;
};

} // namespace engine
