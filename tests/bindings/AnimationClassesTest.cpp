/*
 * Drives animation clips, controllers and their states through Lua scripts, and checks the results
 * both in the scripts and on the native objects behind the handles. The fixture serves one
 * generated clip from memory and builds a tree of three nodes in script globals. Those globals
 * carry state from one script call to the next, so the order of calls within a test matters: a
 * controller is created on a node, given clips under state names, told to play, then advanced and
 * sampled. Wrong calls are compared with their full error text.
 */
#include "GameFiles.h"

#include "support/MemoryFileSystem.h"
#include "support/ScriptCases.h"
#include "support/ScriptEngine.h"

#include "bindings/EngineHandles.h"

#include "engine/Animation.h"
#include "engine/AnimationController.h"
#include "engine/AssetProcessor.h"

#include <gtest/gtest.h>

#include <string>

using engine::Animation;
using engine::AnimationController;

using testing_support::ScriptCase;
using testing_support::expectRuns;

namespace {

// Animation files served from memory through the animation processor for "fbx" (which
// EngineSystems registers), and the tree "body" > "arm" > "hand" in a scene.
class AnimationClasses : public testing_support::ScriptEngineTest {
protected:
    void SetUp() override {
        core::mount(&files, 0);
        engine::registerAssetProcessor(engine::AssetProcessor::ASSET_ANIMATION, "fbx",
                                       new engine::AnimationAssetProcessor);
        // Scripts ask for 'anims/wave.fbx', but the load opens the same path with the extension
        // .animation, so the file is stored under that name. The clip has 30 frames at 15 per
        // second and lasts 2 s. The tests read arm's x as the frame number: at 0.2 s it is 0.2 *
        // 15 = 3.
        files.add("anims/wave.animation", testing_support::animationFile("wave", 30, 15.0f));
        // fmt joins a vector's components with spaces. The nodes belong to scene and the script
        // variables are only handles to them, so disposing of the scene destroys the whole tree.
        ok("function fmt(v) return table.concat(v, ' ') end "
           "scene = Scene.createSimpleScene() body = scene:addNode() arm = scene:addNode() hand = scene:addNode() "
           "body:setName('body') arm:setName('arm') hand:setName('hand') arm:addTo(body) hand:addTo(arm)");
    }

    testing_support::MountScope mounts;
    testing_support::MemoryFileSystem files;
};

} // namespace

TEST_F(AnimationClasses, ClipsLoadOnceAndDescribeThemselves) {
    ok("a = Animation.load('anims/wave.fbx') b = Animation.load('anims/wave.fbx')");
    // The two loads give two handles, which are not rawequal, yet both stand for one native clip.
    // A change made through a is therefore a change to b as well.
    EXPECT_EQ(run.eval("rawequal(a, b)"), "false");
    EXPECT_EQ(global<Animation>("a"), global<Animation>("b"));
    EXPECT_EQ(run.eval("a.Name .. ' ' .. a:getFramesPerSecond() .. ' ' .. a.FrameCount .. ' ' .. a:getLength()"),
              "wave 15 30 2");
    ok("a:setName('wave2') a.FramesPerSecond = 10 a:setFrameCount(5)");
    // The length follows from the two values just set: 5 frames at 10 per second give 0.5 s.
    EXPECT_EQ(run.eval("a:getName() .. ' ' .. a.Length"), "wave2 0.5");
    EXPECT_EQ(global<Animation>("a")->getFrameCount(), 5);
    // Length can be read but not assigned. A missing file is reported under its .animation name,
    // not the one the script gave. The frame count 1.0e12 does not fit a 32-bit int and is refused
    // instead of being converted.
    const std::vector<ScriptCase> cases = {
        {"a.Length = 3", "test:1: bad argument #1 to '__newindex' (internal error: property accessor not found)"},
        {"Animation.load('anims/none.fbx')", "test:1: File not found: anims/none.animation"},
        {"Animation.load('anims/wave.obj')", "test:1: Could not find asset processor for file: anims/wave.obj"},
        {"a:setFrameCount(1.0e12)", "test:1: bad argument #1 to 'setFrameCount' (number out of range)"},
        {"a:addEvent('soon', 'step')", "test:1: bad argument #1 to 'addEvent' (number expected, got string)"},
        {"Animation.getName(scene)", "test:1: bad argument #1 to 'getName' (Animation expected, got userdata)"},
    };
    expectRuns(run, cases);
}

TEST_F(AnimationClasses, AControllerPlaysNamedStatesOnItsTree) {
    ok("clip = Animation.load('anims/wave.fbx') controller = AnimationController.create(body) "
       "controller:addClip(clip, 'wave') controller:play('wave', true)");
    EXPECT_EQ(run.eval("controller:isPlaying('wave')"), "true");
    ok("controller:update(0.2)");  // samples at time 0, then moves on
    EXPECT_EQ(run.eval("fmt(arm:getPosition())"), "0 0 0 0");
    ok("controller:sample()");  // at 0.2 s, frame 3
    EXPECT_EQ(run.eval("fmt(arm:getPosition())"), "3 0 0 0");
    // sample poses the nodes and leaves the clock alone, so the clock still stands at 0.2 s here.
    // advance takes it to 0.4 s, and 0.4 * 15 gives frame 6.
    ok("controller:advance(0.2) controller:sample()");
    EXPECT_EQ(run.eval("fmt(arm:getPosition())"), "6 0 0 0");
    ok("controller:stop()");
    EXPECT_EQ(run.eval("controller:isPlaying('wave')"), "false");

    // Adding under the same name replaces the clip of the state.
    ok("other = Animation.load('anims/wave.fbx') controller:addClip(other, 'wave') controller:addClip(clip, 'idle')");
    // Three clips were added under two names, which leaves two states, numbered from 1 in the
    // order in which the names first appeared.
    EXPECT_EQ(run.eval("controller:getAnimationStateCount()"), "2");
    EXPECT_EQ(run.eval("controller:getAnimationState(1).Name .. ' ' .. controller:getAnimationState('idle'):getName()"),
              "wave idle");
    // The state's handle is the one the scripts already hold.
    EXPECT_EQ(run.eval("rawequal(controller:getAnimationState(2), controller:getAnimationState('idle'))"), "true");
    // Valid indexes run from 1 to the count, here 2. Cut to 32 bits, 2^32 + 1 would become 1, so
    // its refusal shows that the whole number is checked. play('run') gets as far as the name
    // lookup without a loop flag, so the flag may be left out, but a number does not pass for a
    // boolean.
    const std::vector<ScriptCase> cases = {
        {"controller:getAnimationState(0)", "test:1: invalid animation state index"},
        {"controller:getAnimationState(-1)", "test:1: invalid animation state index"},
        {"controller:getAnimationState(3)", "test:1: invalid animation state index"},
        {"controller:getAnimationState(2^32 + 1)", "test:1: invalid animation state index"},
        {"controller:getAnimationState('run')", "test:1: no animation state with name: run"},
        {"controller:play('run')", "test:1: invalid animation state run"},
        {"controller:play('wave', 1)", "test:1: bad argument #2 to 'play' (boolean expected, got number)"},
        {"AnimationController.create(5)", "test:1: bad argument #1 to 'create' (Node expected, got number)"},
        {"controller:addClip(scene, 'x')", "test:1: bad argument #1 to 'addClip' (Animation expected, got userdata)"},
    };
    expectRuns(run, cases);
    // A numeric string is an index, as numbers are.
    EXPECT_EQ(run.eval("controller:getAnimationState('2').Name"), "idle");
}

TEST_F(AnimationClasses, PlayingOnALayerStopsOnlyThatLayer) {
    // 'a' starts on layer 1 and 'b' on the default layer; then 'c' on layer 1 stops 'a' and leaves
    // 'b' enabled. One clip can serve all three names because the enabled flag, layer and loop
    // flag belong to the state.
    ok("clip = Animation.load('anims/wave.fbx') controller = AnimationController.create(body) "
       "controller:addClip(clip, 'a') controller:addClip(clip, 'b') controller:addClip(clip, 'c') "
       "controller:play('a', true, 1) controller:play('b', false) controller:play('c', false, 1)");
    EXPECT_EQ(run.eval("tostring(controller:getAnimationState('a').Enabled) .. ' ' .. "
                       "tostring(controller:getAnimationState('b').Enabled) .. ' ' .. "
                       "controller:getAnimationState('c').Layer .. ' ' .. "
                       "tostring(controller:getAnimationState('c').Loop)"),
              "false true 1 false");
}

TEST_F(AnimationClasses, EventsOfTheLastAdvanceAreNamesInFiringOrderOrNil) {
    ok("clip = Animation.load('anims/wave.fbx') clip:addEvent(0.5, 'step') clip:addEvent(0.25, '') "
       "clip:addEvent(0.5, 'step') controller = AnimationController.create(body) controller:addClip(clip, 'wave') "
       "controller:play('wave', true)");
    ok("controller:advance(0.2)");
    // The clock went from 0 to 0.2 s, short of the first event at 0.25 s. No events means nil, not
    // an empty table, so a script must test the result before taking its length.
    EXPECT_EQ(run.eval("controller:getEvents()"), "nil");
    ok("controller:advance(0.4)");  // 0.2 to 0.6: both times
    // Three events were added but two names come back: the repeated 'step' at 0.5 s appears once,
    // and the empty name keeps an entry of its own. 'step' is first although 0.25 s is passed
    // earlier, so the list must not be read as sorted by time.
    EXPECT_EQ(run.eval("#controller:getEvents() .. ' [' .. table.concat(controller:getEvents(), '|') .. ']'"),
              "2 [step|]");
    ok("controller:advance(0.1)");
    // Nothing lies between 0.6 s and 0.7 s, and the names from the previous advance are gone.
    EXPECT_EQ(run.eval("controller:getEvents()"), "nil");
}

TEST_F(AnimationClasses, StatesAreTheControllersOwn) {
    ok("clip = Animation.load('anims/wave.fbx') controller = AnimationController.create(body) "
       "controller:addClip(clip, 'wave') state = controller:getAnimationState('wave')");
    EXPECT_EQ(run.eval("rawequal(state.Animation, clip) and rawequal(state:getAnimation(), clip)"), "true");
    struct Property {
        const char* set;
        const char* get;
        const char* value;
    };
    // Each row writes by one route and reads by the other, property against function, which ties
    // both to the same value. The values stay set after the loop: the time 0.5 and speed 2 are
    // used by the advance below.
    const Property properties[] = {
        {"state.Layer = 3", "state:getLayer()", "3"},      {"state:setTime(0.5)", "state.Time", "0.5"},
        {"state.Weight = 0.25", "state:getWeight()", "0.25"}, {"state:setSpeed(2)", "state.Speed", "2"},
        {"state.Loop = true", "state:getLoop()", "true"},  {"state:setEnabled(true)", "state.Enabled", "true"},
    };
    for (const Property& p : properties) {
        ok(p.set);
        EXPECT_EQ(run.eval(p.get), p.value) << p.set;
    }
    // This pointer is used only while the script still holds controller; that global is cleared
    // further down.
    engine::AnimationState* state = global<AnimationController>("controller")->getAnimationState("wave");
    EXPECT_EQ(state->getLayer(), 3);
    EXPECT_EQ(state->getSpeed(), 2.0f);
    // advance gives the new time: speed 2 times 0.25 s on from 0.5.
    EXPECT_EQ(run.eval("state:advance(0.25)"), "1");
    // A state outlives the script's handle of the controller that holds it.
    ok("controller = nil collectgarbage() state:setAnimation(Animation.load('anims/wave.fbx'))");
    EXPECT_EQ(run.eval("state.Name"), "wave");
    // A state takes its name from addClip, and the property cannot be assigned. nil neither clears
    // the animation nor counts as false: both setters insist on their own type.
    const std::vector<ScriptCase> errors = {
        {"state.Name = 'run'", "test:1: bad argument #1 to '__newindex' (internal error: property accessor not found)"},
        {"state:setLoop(nil)", "test:1: bad argument #1 to 'setLoop' (boolean expected, got nil)"},
        {"state:setAnimation(nil)", "test:1: bad argument #1 to 'setAnimation' (Animation expected, got nil)"},
    };
    expectRuns(run, errors);
}

TEST_F(AnimationClasses, AControllerOutlivesTheNodesItAnimates) {
    ok("clip = Animation.load('anims/wave.fbx') controller = AnimationController.create(body) "
       "controller:addClip(clip, 'wave') controller:play('wave', true)");
    // The plain pointer stays usable to the end of the test because the script global controller
    // keeps the object alive.
    AnimationController* controller = global<AnimationController>("controller");
    // The root and everything below it are bound: body, arm and hand. The later counts start from
    // this 3, so the test stops here if it is wrong.
    ASSERT_EQ(controller->getBoundNodeCount(), 3);

    // A bound node removed from the scene is forgotten; the rest go on.
    ok("scene:removeNode(hand) controller:advance(0.2) controller:update(0)");
    // update samples before it moves the clock, so update(0) poses the nodes at the 0.2 s that
    // advance reached, frame 3 for arm. Only body and arm are left.
    EXPECT_EQ(controller->getBoundNodeCount(), 2);
    EXPECT_EQ(run.eval("fmt(arm:getPosition())"), "3 0 0 0");

    // With the scene went every node: the calls that would move nodes say so, the
    // others still work.
    ok("scene:dispose()");
    EXPECT_EQ(controller->getRoot(), nullptr);
    EXPECT_EQ(controller->getBoundNodeCount(), 0);
    EXPECT_EQ(run.run("controller:update(0.1)"), "test:1: animation controller root node was destroyed");
    EXPECT_EQ(run.run("controller:sample()"), "test:1: animation controller root node was destroyed");
    // These two need no root, and the state count below shows that the controller keeps its clips
    // after the tree has gone.
    ok("controller:advance(0.1) controller:stop()");
    EXPECT_EQ(run.eval("controller:getAnimationStateCount()"), "1");

    // A camera root goes with its last handle.
    ok("camera = Camera.create(1, 1, 1, 10) cameraController = AnimationController.create(camera) "
       "camera = nil collectgarbage()");
    // The camera was never put in a scene, so the script's handle alone kept it alive. The
    // controller's link to its root does not own it and reads null afterwards.
    EXPECT_EQ(global<AnimationController>("cameraController")->getRoot(), nullptr);
}
