#include "core/MathAsserts.h"

#include "engine/Animation.h"
#include "engine/AnimationController.h"
#include "engine/Node.h"
#include "engine/NodeNameTable.h"
#include "support/HeapInUse.h"

#include "core/src/Mat3.h"
#include "core/src/Quat.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using core::Mat3;
using core::Quat;
using core::Vec3;
using engine::Animation;
using engine::AnimationController;
using engine::AnimationKey;
using engine::AnimationState;
using engine::Node;
using mathtest::near;

namespace {

typedef core::Ref<Animation> ClipRef;

AnimationKey keyAt(const Vec3& position, const Quat& rotation = Quat(), const Vec3& scale = Vec3(1, 1, 1)) {
    return AnimationKey{position, rotation, scale};
}

// Returns a clip of frames frames at fps with one track per node name, all with keys.
ClipRef clipOf(int frames, float fps, const std::vector<std::string>& nodes, const core::Array<AnimationKey>& keys) {
    ClipRef clip(new Animation);
    clip->setFrameCount(frames);
    clip->setFramesPerSecond(fps);
    for (const std::string& node : nodes) {
        clip->addTrack(node.c_str(), keys);
    }
    return clip;
}

// Returns a clip that holds a node at one position for one frame.
ClipRef poseOf(const char* node, const Vec3& position) {
    core::Array<AnimationKey> keys;
    keys.append(keyAt(position));
    return clipOf(1, 30.0f, {node}, keys);
}

// Returns a one-frame clip with a track per node name, each holding its node at its position.
ClipRef posesOf(const std::vector<std::pair<std::string, Vec3>>& poses) {
    ClipRef clip(new Animation);
    clip->setFrameCount(1);
    clip->setFramesPerSecond(30.0f);
    for (const auto& pose : poses) {
        core::Array<AnimationKey> keys;
        keys.append(keyAt(pose.second));
        clip->addTrack(pose.first.c_str(), keys);
    }
    return clip;
}

// Returns n keys whose positions are (i, 0, 0).
core::Array<AnimationKey> countingKeys(int n) {
    core::Array<AnimationKey> keys;
    for (int i = 0; i < n; ++i) {
        keys.append(keyAt(Vec3(static_cast<float>(i), 0, 0)));
    }
    return keys;
}

// A root "body" with the children "arm" (whose child is "hand") and "leg".
class AnimationControllerTest : public testing::Test {
protected:
    AnimationControllerTest() {
        body.setName("body");
        arm.setName("arm");
        hand.setName("hand");
        leg.setName("leg");
        arm.addTo(&body);
        hand.addTo(&arm);
        leg.addTo(&body);
    }

    // Adds a state playing a clip with a layer and weight, enabled.
    AnimationState* addState(AnimationController& controller, const char* name, Animation* clip, int layer,
                             float weight) {
        AnimationState* state = controller.addClip(clip, name);
        state->setLayer(layer);
        state->setWeight(weight);
        state->setEnabled(true);
        return state;
    }

    // Returns the names of the events of the latest advance.
    static std::vector<std::string> fired(const AnimationController& controller) {
        std::vector<std::string> names;
        for (const engine::AnimationEvent& event : controller.getFiredEvents()) {
            names.push_back(event.name.c_str());
        }
        return names;
    }

    Node body, arm, hand, leg;
};

TEST_F(AnimationControllerTest, TheTreeIsBoundOnceInPreOrderAndLaterNamesakesWin) {
    Node twin;
    twin.setName("arm");
    twin.addTo(&leg);  // after the first "arm" in pre-order
    AnimationController controller(&body);
    EXPECT_EQ(controller.getBoundNode(engine::NodeNameTable::find("body")), &body);
    EXPECT_EQ(controller.getBoundNode(engine::NodeNameTable::find("hand")), &hand);
    EXPECT_EQ(controller.getBoundNode(engine::NodeNameTable::find("arm")), &twin);

    Node late;
    late.setName("animation-controller-test-late");
    late.addTo(&hand);
    ClipRef clip = poseOf("animation-controller-test-late", Vec3(5, 0, 0));
    controller.addClip(clip.get(), "late");
    controller.play("late", false, 0);
    controller.sample();
    EXPECT_TRUE(near(late.getLocalTransform().translation, Vec3()));
}

TEST_F(AnimationControllerTest, ControllersAreSizedByTheirOwnTreesNotByEveryNameSeen) {
    // A game that names its enemies "enemy1", "enemy2"... puts every name into the
    // process-wide table; the controller of a later enemy must be as small as the first's.
    for (int i = 0; i < 20000; ++i) {
        engine::NodeNameTable::findOrAdd(("animation-controller-test-crowd-" + std::to_string(i)).c_str());
    }
    const int ENEMIES = 50;
    std::vector<std::unique_ptr<Node>> enemies;
    std::vector<ClipRef> clips;
    for (int i = 0; i < ENEMIES; ++i) {
        const std::string name = "animation-controller-test-enemy-" + std::to_string(i);
        engine::NodeNameTable::findOrAdd(name.c_str());
        enemies.emplace_back(new Node);
        enemies.back()->setName(name.c_str());
        clips.push_back(poseOf(name.c_str(), Vec3(static_cast<float>(i), 0, 0)));
    }
    std::vector<std::unique_ptr<AnimationController>> controllers;
    controllers.reserve(ENEMIES);

    const size_t before = testing_support::heapBytesInUse();
    for (int i = 0; i < ENEMIES; ++i) {
        controllers.emplace_back(new AnimationController(enemies[i].get()));
        controllers.back()->addClip(clips[i].get(), "pose");
        controllers.back()->play("pose", false, 0);
        controllers.back()->sample();
    }
    const size_t grown = testing_support::heapBytesInUse() - before;

    // A node, a state and a track each: a few kilobytes at most, where tables as long as
    // the name table would take a megabyte a controller.
    EXPECT_LT(grown, ENEMIES * 16384u);
    for (int i = 0; i < ENEMIES; ++i) {
        EXPECT_TRUE(near(enemies[i]->getLocalTransform().translation, Vec3(static_cast<float>(i), 0, 0))) << i;
    }
}

TEST_F(AnimationControllerTest, AStateDrivesTheNodesOfTheClipItPlaysNow) {
    // A state matches its clip's tracks with the bound nodes when it samples the clip
    // first, and again after it changes clips or its clip gains a track.
    ClipRef armAndLeg = posesOf({{"arm", Vec3(1, 0, 0)}, {"leg", Vec3(2, 0, 0)}});
    ClipRef legAndHand = posesOf({{"leg", Vec3(3, 0, 0)}, {"hand", Vec3(4, 0, 0)}});
    AnimationController controller(&body);
    AnimationState* state = addState(controller, "pose", armAndLeg.get(), 0, 1.0f);
    const struct {
        const char* what;
        std::function<void()> change;
        Vec3 arm, leg, hand;
    } steps[] = {
        {"the first clip", [] {}, Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3()},
        {"another clip, whose first track is another node's",
         [&] { state->setAnimation(legAndHand.get()); }, Vec3(1, 0, 0), Vec3(3, 0, 0), Vec3(4, 0, 0)},
        {"a track added to the clip",
         [&] {
             core::Array<AnimationKey> keys;
             keys.append(keyAt(Vec3(5, 0, 0)));
             legAndHand->addTrack("arm", keys);
         },
         Vec3(5, 0, 0), Vec3(3, 0, 0), Vec3(4, 0, 0)},
        {"the first clip again, through addClip", [&] { controller.addClip(armAndLeg.get(), "pose"); },
         Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(4, 0, 0)},
    };
    for (const auto& step : steps) {
        step.change();
        controller.sample();
        EXPECT_TRUE(near(arm.getLocalTransform().translation, step.arm)) << step.what;
        EXPECT_TRUE(near(leg.getLocalTransform().translation, step.leg)) << step.what;
        EXPECT_TRUE(near(hand.getLocalTransform().translation, step.hand)) << step.what;
    }
}

TEST_F(AnimationControllerTest, LayersAndWeightsShareOutTheBlend) {
    const struct {
        const char* what;
        std::vector<int> layers;
        std::vector<float> weights;
        Vec3 expected;
    } cases[] = {
        // The state positions are (10, 0, 0), (0, 10, 0) and (0, 0, 10) in that order.
        {"upper layer keeps its weight, lower fills up", {1, 0}, {0.3f, 1.0f}, Vec3(3, 7, 0)},
        {"a full upper layer hides the others", {1, 0, 2}, {0.3f, 1.0f, 1.0f}, Vec3(0, 0, 10)},
        {"one layer is scaled to one", {0, 0}, {1.0f, 3.0f}, Vec3(2.5f, 7.5f, 0)},
        {"a lone half weight poses fully", {0}, {0.5f}, Vec3(10, 0, 0)},
        {"weight 0 takes no part", {0, 0}, {0.0f, 0.25f}, Vec3(0, 10, 0)},
        {"an upper layer between two lower states", {0, 1, 0}, {0.5f, 0.5f, 0.5f}, Vec3(2.5f, 5, 2.5f)},
    };
    const Vec3 positions[] = {Vec3(10, 0, 0), Vec3(0, 10, 0), Vec3(0, 0, 10)};
    for (const auto& c : cases) {
        AnimationController controller(&body);
        std::vector<ClipRef> clips;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            clips.push_back(poseOf("arm", positions[i]));
            addState(controller, ("s" + std::to_string(i)).c_str(), clips.back().get(), c.layers[i], c.weights[i]);
        }
        controller.sample();
        EXPECT_TRUE(near(arm.getLocalTransform().translation, c.expected, 1e-5f)) << c.what;
    }
}

TEST_F(AnimationControllerTest, PlayDisablesItsLayerOnlyAndRestartsTheState) {
    AnimationController controller(&body);
    ClipRef clip = poseOf("arm", Vec3(1, 0, 0));
    AnimationState* base = addState(controller, "base", clip.get(), 0, 1.0f);
    AnimationState* wave = addState(controller, "wave", clip.get(), 1, 0.5f);
    AnimationState* nod = addState(controller, "nod", clip.get(), 1, 0.5f);
    nod->setTime(0.75f);

    EXPECT_TRUE(controller.play("nod", true, 1));
    EXPECT_TRUE(base->getEnabled());
    EXPECT_FALSE(wave->getEnabled());
    EXPECT_TRUE(nod->getEnabled());
    EXPECT_FLOAT_EQ(nod->getTime(), 0.0f);
    EXPECT_FLOAT_EQ(nod->getWeight(), 1.0f);
    EXPECT_TRUE(nod->getLoop());

    // An unknown name still disables its layer.
    EXPECT_FALSE(controller.play("missing", false, 0));
    EXPECT_FALSE(base->getEnabled());
    EXPECT_TRUE(nod->getEnabled());

    controller.stop();
    EXPECT_FALSE(nod->getEnabled());
    EXPECT_EQ(controller.getAnimationStateCount(), 3);
    EXPECT_EQ(controller.getAnimationStateAt(1), wave);
    EXPECT_EQ(controller.getAnimationState("Wave"), nullptr);

    // Adding a clip under an existing name replaces that state's clip.
    ClipRef other = poseOf("leg", Vec3());
    EXPECT_EQ(controller.addClip(other.get(), "wave"), wave);
    EXPECT_EQ(wave->getAnimation(), other.get());
    EXPECT_EQ(controller.getAnimationStateCount(), 3);
}

TEST_F(AnimationControllerTest, TheTimePicksTwoKeysAndTheirBlend) {
    // Ten frames at ten per second, key i at x = i; the short clip has four keys for ten frames.
    ClipRef clip = clipOf(10, 10.0f, {"arm"}, countingKeys(10));
    ClipRef shortKeys = clipOf(10, 10.0f, {"arm"}, countingKeys(4));
    const struct {
        float time;
        bool loop;
        Animation* clip;
        float expectedX;
    } cases[] = {
        {0.5f, false, clip.get(), 5.0f},         // keys 5 and 6, t = 0
        {0.25f, false, clip.get(), 2.5f},        // keys 2 and 3, t = 0.5
        {1.25f, true, clip.get(), 2.5f},         // wraps to keys 2 and 3
        {1.25f, false, clip.get(), 9.0f},        // held at key 9
        {0.95f, true, clip.get(), 4.5f},         // keys 9 and 0, t = 0.5
        {-0.05f, true, clip.get(), 4.5f},        // before the start: keys 9 and 0 again
        {-0.5f, false, clip.get(), 0.0f},        // before the start: key 0
        {0.75f, false, shortKeys.get(), 3.0f},   // past the last key: the last key
        {0.25f, true, shortKeys.get(), 2.5f},    // inside the keys as usual
        {1099511627776.0f, true, clip.get(), 0.0f},  // 2^40 s, far beyond the int range: frame 0
    };
    for (const auto& c : cases) {
        AnimationController controller(&body);
        AnimationState* state = addState(controller, "s", c.clip, 0, 1.0f);
        state->setTime(c.time);
        state->setLoop(c.loop);
        controller.sample();
        EXPECT_NEAR(arm.getLocalTransform().translation.x, c.expectedX, 1e-4f) << c.time << (c.loop ? " loop" : "");
    }
}

TEST_F(AnimationControllerTest, OppositeQuaternionsBlendToTheirRotation) {
    const Quat q = Quat::fromAxisAngle(Vec3(0, 1, 0), 0.8f);
    const Quat minusQ(-q.x, -q.y, -q.z, -q.w);
    core::Array<AnimationKey> keys;
    keys.append(keyAt(Vec3(), q));
    keys.append(keyAt(Vec3(), minusQ));
    core::Array<AnimationKey> flipped;
    flipped.append(keyAt(Vec3(), minusQ));

    // Between two keys of one state, and between two states.
    {
        AnimationController controller(&body);
        ClipRef clip = clipOf(2, 10.0f, {"arm"}, keys);
        addState(controller, "s", clip.get(), 0, 1.0f)->setTime(0.05f);
        controller.sample();
        EXPECT_TRUE(near(arm.getLocalTransform().basis, q.toMat3(), 1e-5f));
    }
    {
        AnimationController controller(&body);
        ClipRef first = clipOf(1, 10.0f, {"leg"}, keys);
        ClipRef second = clipOf(1, 10.0f, {"leg"}, flipped);
        addState(controller, "a", first.get(), 0, 0.5f);
        addState(controller, "b", second.get(), 0, 0.5f);
        controller.sample();
        EXPECT_TRUE(near(leg.getLocalTransform().basis, q.toMat3(), 1e-5f));
    }
}

TEST_F(AnimationControllerTest, KeyScalesScaleTheBasisRowsAndChildrenFollow) {
    core::Array<AnimationKey> keys;
    keys.append(keyAt(Vec3(0, 1, 0), Quat(), Vec3(2, 1, 1)));
    ClipRef clip = clipOf(1, 10.0f, {"arm", "hand"}, keys);
    AnimationController controller(&body);
    addState(controller, "s", clip.get(), 0, 1.0f);
    body.getLocalToWorldMatrix();
    hand.getLocalToWorldMatrix();
    controller.sample();
    EXPECT_TRUE(near(arm.getLocalTransform().basis.row[0], Vec3(2, 0, 0)));
    EXPECT_TRUE(near(arm.getLocalTransform().basis.row[1], Vec3(0, 1, 0)));
    // The hand sits one unit above the arm, which sits one unit above the body.
    EXPECT_TRUE(near(hand.getLocalToWorldMatrix().translation, Vec3(0, 2, 0)));
    EXPECT_TRUE(near(hand.getLocalToWorldMatrix().basis.row[0], Vec3(4, 0, 0)));
    // Nodes without tracks are left alone.
    EXPECT_TRUE(near(leg.getLocalTransform(), core::Mat4x3()));
}

TEST_F(AnimationControllerTest, OnlySixteenStatesTakePartAndFramelessClipsStopSampling) {
    AnimationController controller(&body);
    std::vector<ClipRef> clips;
    for (int i = 0; i < 16; ++i) {
        clips.push_back(poseOf("arm", Vec3(1, 0, 0)));
        addState(controller, ("s" + std::to_string(i)).c_str(), clips.back().get(), 0, 1.0f);
    }
    ClipRef seventeenth = poseOf("arm", Vec3(0, 170, 0));
    addState(controller, "s16", seventeenth.get(), 5, 1.0f);
    controller.sample();
    EXPECT_TRUE(near(arm.getLocalTransform().translation, Vec3(1, 0, 0)));

    // A clip without frames, on a layer that takes part, keeps every node as it is.
    arm.setLocalTranslation(Vec3(0, 0, 3));
    clips[0]->setFrameCount(0);
    controller.sample();
    EXPECT_TRUE(near(arm.getLocalTransform().translation, Vec3(0, 0, 3)));
}

TEST_F(AnimationControllerTest, AdvanceReportsTheEventsOfEachWindow) {
    ClipRef clip = clipOf(10, 10.0f, {"arm"}, countingKeys(10));  // one second
    clip->addEvent(0.0f, "start");
    clip->addEvent(0.5f, "middle");
    clip->addEvent(0.75f, "late");
    AnimationController controller(&body);
    AnimationState* state = addState(controller, "s", clip.get(), 0, 1.0f);
    state->setSpeed(2.0f);

    const struct {
        float dt;
        std::vector<std::string> events;
        float time;
        bool enabled;
    } steps[] = {
        {0.125f, {"start"}, 0.25f, true},   // [0, 0.25): an event at the start time counts
        {0.125f, {}, 0.5f, true},           // [0.25, 0.5): 0.5 belongs to the next window
        {0.125f, {"middle"}, 0.75f, true},  // [0.5, 0.75)
        {0.25f, {"late"}, 1.25f, false},    // [0.75, 1.25): past the end, so it stops
    };
    for (const auto& step : steps) {
        controller.advance(step.dt);
        EXPECT_EQ(fired(controller), step.events) << step.time;
        EXPECT_FLOAT_EQ(state->getTime(), step.time);
        EXPECT_EQ(state->getEnabled(), step.enabled) << step.time;
    }
    // A disabled state is neither advanced nor searched.
    controller.advance(1.0f);
    EXPECT_TRUE(fired(controller).empty());
    EXPECT_FLOAT_EQ(state->getTime(), 1.25f);
}

TEST_F(AnimationControllerTest, ALoopingWindowThatCrossesTheEndGoesOnAtTheStart) {
    ClipRef clip = clipOf(10, 10.0f, {"arm"}, countingKeys(10));
    clip->addEvent(0.0f, "start");
    clip->addEvent(0.875f, "end");
    AnimationController controller(&body);
    AnimationState* state = addState(controller, "s", clip.get(), 0, 1.0f);
    state->setLoop(true);
    // Windows of 0.375 s in a one-second cycle: [0, .375) [.375, .75) [.75, 1) + [0, .125)
    // [.125, .5) [.5, .875) [.875, 1) + [0, .25) [.25, .625) [.625, 1).
    const std::vector<std::vector<std::string>> expected = {
        {"start"}, {}, {"end", "start"}, {}, {}, {"end", "start"}, {}, {"end"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        controller.advance(0.375f);
        EXPECT_EQ(fired(controller), expected[i]) << "step " << i;
    }
    EXPECT_TRUE(state->getEnabled());
    EXPECT_FLOAT_EQ(state->getTime(), 3.0f);

    // A window longer than the clip reports each event once.
    controller.advance(2.5f);
    EXPECT_EQ(fired(controller), (std::vector<std::string>{"start", "end"}));
}

TEST_F(AnimationControllerTest, FiredEventsOutliveChangesToTheirClip) {
    ClipRef clip = clipOf(10, 10.0f, {"arm"}, countingKeys(10));
    clip->addEvent(0.0f, "hit");
    AnimationController controller(&body);
    addState(controller, "s", clip.get(), 0, 1.0f);
    controller.advance(0.1f);
    for (int i = 0; i < 100; ++i) {
        clip->addEvent(0.5f + i, "more");  // moves the clip's event block
    }
    ClipRef replacement = poseOf("arm", Vec3());
    controller.getAnimationState("s")->setAnimation(replacement.get());
    clip.release();  // the old clip is gone now
    ASSERT_EQ(controller.getFiredEvents().size(), 1);
    EXPECT_EQ(controller.getFiredEvents()[0].name, "hit");
}

TEST_F(AnimationControllerTest, IsPlayingComparesTheStoredTimeWithTheLength) {
    ClipRef clip = clipOf(10, 10.0f, {"arm"}, countingKeys(10));
    AnimationController controller(&body);
    controller.addClip(clip.get(), "loop");
    controller.play("loop", true, 0);
    controller.update(0.5f);
    EXPECT_TRUE(controller.isPlaying("loop"));
    controller.update(1.0f);
    EXPECT_FLOAT_EQ(controller.getAnimationState("loop")->getTime(), 1.5f);
    EXPECT_TRUE(controller.getAnimationState("loop")->getEnabled());
    EXPECT_FALSE(controller.isPlaying("loop"));
    EXPECT_FALSE(controller.isPlaying("none"));
    // update samples before it advances: the pose is that of time 0.5.
    EXPECT_NEAR(arm.getLocalTransform().translation.x, 5.0f, 1e-5f);
}

TEST(AnimationStateTest, AdvanceScalesByTheSpeedAndStopsAtTheEndUnlessLooping) {
    ClipRef clip = clipOf(10, 10.0f, {"x"}, countingKeys(10));
    AnimationState state;
    EXPECT_FLOAT_EQ(state.getSpeed(), 1.0f);
    EXPECT_FALSE(state.getEnabled());
    state.setAnimation(clip.get());
    state.setEnabled(true);
    state.setSpeed(0.5f);
    state.advance(1.5f);
    EXPECT_FLOAT_EQ(state.getTime(), 0.75f);
    EXPECT_TRUE(state.getEnabled());
    state.advance(0.5f);
    EXPECT_FLOAT_EQ(state.getTime(), 1.0f);  // at the end, not past it
    EXPECT_TRUE(state.getEnabled());
    state.advance(0.5f);
    EXPECT_FALSE(state.getEnabled());
    state.setLoop(true);
    state.setEnabled(true);
    state.advance(10.0f);
    EXPECT_TRUE(state.getEnabled());
    EXPECT_FLOAT_EQ(state.getTime(), 6.25f);
}

} // namespace

TEST_F(AnimationControllerTest, DestroyedNodesAreForgottenWhateverDestroysThem) {
    // Nodes on the heap, destroyed while the controller lives: a bone, then the root
    // (whose place in the table a later namesake took, so it is watched on its own).
    Node* root = new Node;
    root->setName("arm");
    Node* bone = new Node;
    bone->setName("leg");
    bone->addTo(root);
    Node* namesake = new Node;
    namesake->setName("arm");
    namesake->addTo(bone);
    Node* kept = new Node;
    kept->setName("hand");
    kept->addTo(root);
    core::Array<AnimationKey> keys;
    keys.append(keyAt(Vec3(4, 0, 0)));
    ClipRef clip = clipOf(1, 30.0f, {"arm", "leg", "hand"}, keys);
    {
        AnimationController controller(root);
        controller.addClip(clip.get(), "pose");
        controller.play("pose", false, 0);
        EXPECT_EQ(controller.getBoundNodeCount(), 3);

        delete bone;
        EXPECT_EQ(controller.getBoundNodeCount(), 2);
        EXPECT_EQ(controller.getBoundNode(engine::NodeNameTable::find("leg")), nullptr);
        controller.sample();  // the freed bone is not written
        EXPECT_TRUE(near(kept->getLocalTransform().translation, Vec3(4, 0, 0)));

        delete root;
        EXPECT_EQ(controller.getRoot(), nullptr);
        EXPECT_EQ(controller.getBoundNodeCount(), 2);
        delete namesake;
        EXPECT_EQ(controller.getBoundNode(engine::NodeNameTable::find("arm")), nullptr);
        controller.sample();
    }
    // The controller went first: destroying a node it watched tells nobody.
    delete kept;
}

TEST(NodeWatcherTest, EveryAdditionIsToldOnceAndRemovedOnesAreNot) {
    struct Counter : engine::NodeWatcher {
        void nodeDestroyed(Node* node) override { seen.push_back(node->getName().c_str()); }
        std::vector<std::string> seen;
    };
    Counter a, b;
    Node* node = new Node;
    node->setName("watched");
    node->addWatcher(&a);
    node->addWatcher(&b);
    node->addWatcher(&a);
    node->removeWatcher(&b);
    node->removeWatcher(&b);  // no longer there: nothing
    delete node;
    EXPECT_EQ(a.seen, (std::vector<std::string>{"watched", "watched"}));
    EXPECT_TRUE(b.seen.empty());
}
