/*
 * Runs Lua scripts against the audio classes and checks the values they read, the native objects
 * behind them and the text of their errors. Two back ends take part: a silent one that accepts
 * calls and plays nothing, and a storing one defined here, whose worlds, listeners and sources
 * remember what they are given. The fixture registers the storing engine before each test, but a
 * test gets it only by starting the engine through the fixture's helper. Worlds and listeners
 * cannot be created until an engine has started, so that start precedes the scripts that use them.
 */
#include "support/ScriptCases.h"
#include "support/ScriptEngine.h"

#include "bindings/EngineHandles.h"

#include "engine/AudioEngineNull.h"
#include "engine/Node.h"

#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::ScriptCase;
using testing_support::expectRuns;

namespace {

// A source that keeps its settings, as a back end that plays does, so that each setter
// can be seen reaching its own setting; playing a sample named "broken.wav" fails.
class StoringSource : public engine::SoundSourceNull {
public:
    // The name is tested before anything is stored, so a refused play leaves the previous sample
    // and 3D flag as they were.
    void play(engine::Sample* sample, bool is3D) override {
        if (sample->getName() == "broken.wav") {
            throw core::Exception("Cannot play %s", sample->getName().c_str());
        }
        setSample(sample);
        played3D = is3D;
    }
    void playStream(const char* path) override { throw core::Exception("No stream %s", path); }
    void setVolume(float v) override { volume = v; }
    void setMute(bool m) override { mute = m; }
    void setMinDistance(float d) override { minDistance = d; }
    void setMaxDistance(float d) override { maxDistance = d; }
    void setLoop(bool l) override { loop = l; }
    float getVolume() override { return volume; }
    bool getMute() override { return mute; }
    float getMinDistance() override { return minDistance; }
    float getMaxDistance() override { return maxDistance; }
    bool getLoop() override { return loop; }

    // The starting values differ from those the settings test writes, so a setter that missed its
    // field would show. They are public so that a test can read them without relying on the
    // getters.
    float volume = 1, minDistance = 0, maxDistance = 0;
    bool mute = false, loop = false, played3D = false;
};

class StoringWorld : public engine::AudioWorldNull {
public:
    // Every source of this world is a StoringSource, which is what makes the downcast in the
    // settings test valid.
    engine::SoundSource* createSoundSource() override { return new StoringSource; }
    void setVolume(float v) override { volume = v; }
    float getVolume() override { return volume; }
    float volume = 1;
};

class StoringListener : public engine::AudioListenerNull {
public:
    void setVolume(float v) override { volume = v; }
    float getVolume() override { return volume; }
    float volume = 1;
};

// The audio engine of these cases, standing in as the "xaudio2" back end; rendering
// counts its calls and fails for a world of volume 0.
class StoringAudio : public engine::AudioEngineNull {
public:
    engine::AudioWorld* createWorld() override { return new StoringWorld; }
    engine::AudioListener* createListener() override { return new StoringListener; }
    void beginFrame() override { ++frames; }
    // The throw comes before the count, so renders holds only the calls that succeeded.
    void render(engine::AudioWorld* world, engine::AudioListener*) override {
        if (world->getVolume() == 0.0f) {
            throw core::Exception("world is silent");
        }
        ++renders;
    }
    // Passed to registerBackEnd as the factory. Each call makes a new engine with both counters at
    // 0.
    static engine::AudioEngine* make() { return new StoringAudio; }
    int frames = 0;
    int renders = 0;
};

class AudioClasses : public testing_support::ScriptEngineTest {
protected:
    // The registration is static, so it outlasts this fixture object until it is replaced or
    // cleared. It only makes the engine available; nothing is started here.
    void SetUp() override { engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, StoringAudio::make); }
    // The base teardown runs while the back end is still registered. Clearing the entry with
    // nullptr afterwards keeps later tests in the same process from finding this engine.
    void TearDown() override {
        ScriptEngineTest::TearDown();
        engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, nullptr);
    }
    // A plain startEngine() brings up the silent audio back end, so the storing one has to be
    // asked for by number.
    void startStoringEngine() { startEngine(engine::PHYSICS_ENGINE_NULL, engine::AUDIO_ENGINE_XAUDIO2); }
};

} // namespace

TEST_F(AudioClasses, TheEngineWorldsAndListenersNeedTheRunsEngine) {
    // These cases must run before startEngine below, since they expect the errors of a run without
    // an engine. Sample.load differs from the others in naming the file it was asked for.
    const std::vector<ScriptCase> before = {
        {"AudioEngine.active()", "test:1: engine not initialized"},
        {"AudioWorld.create()", "test:1: engine not initialized"},
        {"AudioListener.create()", "test:1: engine not initialized"},
        {"Sample.load('a.wav')", "test:1: No audio engine to load sample a.wav"},
    };
    expectRuns(run, before);
    startEngine();
    ok("audio = AudioEngine.active() world = AudioWorld.create() listener = AudioListener.create() "
       "audio:beginFrame() audio:render(world, listener) audio:endFrame()");
    EXPECT_EQ(run.eval("rawequal(audio, AudioEngine.active())"), "true");
    EXPECT_EQ(global<engine::AudioEngine>("audio"), theEngineSystems->getAudioEngine());
    // The silent back end's volumes read 0.
    EXPECT_EQ(run.eval("world:getVolume() + listener:getVolume()"), "0");
    // Each argument is checked for its own class: a listener does not pass as a world, nor a plain
    // node as a listener, although a listener is itself a node.
    const std::vector<ScriptCase> errors = {
        {"audio:render(listener, listener)", "test:1: bad argument #1 to 'render' (AudioWorld expected, got userdata)"},
        {"audio:render(world, Scene.createSimpleScene():addNode())",
         "test:1: bad argument #2 to 'render' (AudioListener expected, got userdata)"},
    };
    expectRuns(run, errors);
}

TEST_F(AudioClasses, AListenerIsANodeOwnedByItsHandles) {
    startEngine();
    ok("function fmt(v) return table.concat(v, ' ') end "
       "scene = Scene.createSimpleScene() head = scene:addNode() head:setPosition(0, 2, 0) "
       "listener = AudioListener.create() listener:addTo(head) listener.Position = {1, 0, 0}");
    // The pattern keeps the leading letters of tostring, which are the class name. The world
    // position adds the parent's offset to the listener's own: {0, 2, 0} and {1, 0, 0} give 1 2 0,
    // followed by the vector's fourth component, 0.
    EXPECT_EQ(run.eval("tostring(listener):match('^%a+') .. ' ' .. fmt(listener:getWorldPosition())"),
              "AudioListener 1 2 0 0");
    EXPECT_EQ(run.eval("rawequal(head:getChildren()[1], listener)"), "true");
    // The scene does not own it: removing its parent leaves it alive as a root.
    ok("scene:removeNode(head)");
    EXPECT_EQ(run.eval("tostring(listener:isDisposed()) .. ' ' .. tostring(listener:getParent())"), "false nil");
    // The listener left the scene together with its parent, so the scene no longer counts it among
    // its nodes and refuses to remove it.
    EXPECT_EQ(run.run("scene:removeNode(listener)"),
              "test:1: bad argument #1 to 'removeNode' (node is not in this scene)");
}

TEST_F(AudioClasses, SamplesAreCachedByFileName) {
    startEngine();
    // The lookup finds only samples that are already loaded and does not load one on demand.
    EXPECT_EQ(run.eval("Sample.getSampleByFilename('step.wav')"), "nil");
    ok("a = Sample.load('step.wav') b = Sample.load('step.wav') a:reload()");
    // Two loads give two handles to one native sample. With both alive, the lookup below answers
    // with b, the handle made last.
    EXPECT_EQ(run.eval("rawequal(a, b)"), "false");
    EXPECT_EQ(global<engine::Sample>("a"), global<engine::Sample>("b"));
    EXPECT_EQ(run.eval("rawequal(Sample.getSampleByFilename('step.wav'), b)"), "true");
    // No property handlers: fields read through the class table, and writing one fails.
    EXPECT_EQ(run.eval("a.Volume"), "nil");
    EXPECT_EQ(run.run("a.Volume = 1"), "test:1: attempt to index global 'a' (a userdata value)");
    // The lookup table keeps no sample alive. Both variables have to be cleared, because either
    // handle would hold the sample and the name would still be found.
    ok("a = nil b = nil collectgarbage()");
    EXPECT_EQ(run.eval("Sample.getSampleByFilename('step.wav')"), "nil");
}

TEST_F(AudioClasses, TheSilentBackEndPlaysNothing) {
    startEngine();
    ok("world = AudioWorld.create() source = SoundSource.create(world) sample = Sample.load('tone.wav') "
       "source:play(sample, true)");
    // play was accepted without an error, yet nothing is playing and the position stays at 0, so a
    // script must not wait for isPlaying to become true on this back end.
    EXPECT_EQ(run.eval("tostring(source:isPlaying()) .. ' ' .. source:getSamplePosition()"), "false 0");
    // The 3D flag has no default: leaving it out is an argument error even where nothing would be
    // played.
    EXPECT_EQ(run.run("source:play(sample)"), "test:1: bad argument #2 to 'play' (boolean expected, got no value)");
    ok("source:playStream('music.ogg') source:stop()");
}

TEST_F(AudioClasses, SourceSettingsReachTheirOwnSettings) {
    startStoringEngine();
    // The world and the listener get different volumes, so a call that reached the wrong object
    // would show in the values read back.
    ok("world = AudioWorld.create() source = SoundSource.create(world) world:setVolume(0.5) "
       "listener = AudioListener.create() listener:setVolume(0.25)");
    EXPECT_EQ(run.eval("world:getVolume() .. ' ' .. listener:getVolume()"), "0.5 0.25");
    struct Setting {
        const char* set;
        const char* get;
        const char* value;
    };
    const Setting settings[] = {
        {"source.Volume = 0.75", "source:getVolume()", "0.75"},
        {"source:setMinDistance(2)", "source.MinDistance", "2"},
        {"source.MaxDistance = 40", "source:getMaxDistance()", "40"},
        {"source:setLoop(true)", "source.Loop", "true"},
        {"source:setMute(true)", "source:getMute()", "true"},
    };
    for (const Setting& s : settings) {
        ok(s.set);
        EXPECT_EQ(run.eval(s.get), s.value) << s.set;
    }
    // The fields are read after all the setters have run, which also catches a setter that
    // overwrites another one's field while its own getter still looks right. The reference stays
    // valid as long as the script global source holds the object.
    const StoringSource& source = *static_cast<StoringSource*>(global<engine::SoundSource>("source"));
    EXPECT_EQ(source.volume, 0.75f);
    EXPECT_EQ(source.minDistance, 2.0f);
    EXPECT_EQ(source.maxDistance, 40.0f);
    EXPECT_TRUE(source.loop && source.mute);

    ok("sample = Sample.load('tone.wav') source:play(sample, true)");
    EXPECT_TRUE(source.played3D);
    EXPECT_EQ(source.getSample(), global<engine::Sample>("sample"));
    // Exceptions thrown by the back end reach the script as ordinary errors, with their text kept
    // behind the script position. Arguments of the wrong type are refused with a message that
    // names the function and the argument.
    const std::vector<ScriptCase> errors = {
        // Mute is reached through its functions only.
        {"source.Mute = false", "test:1: attempt to set invalid property 'Mute'"},
        {"source:play(Sample.load('broken.wav'), false)", "test:1: Cannot play broken.wav"},
        {"source:playStream('music.ogg')", "test:1: No stream music.ogg"},
        {"source:setLoop(1)", "test:1: bad argument #1 to 'setLoop' (boolean expected, got number)"},
        {"SoundSource.create(source)", "test:1: bad argument #1 to 'create' (AudioWorld expected, got userdata)"},
    };
    expectRuns(run, errors);

    // Rendering passes the engine's errors on.
    ok("audio = AudioEngine.active() audio:beginFrame() audio:render(world, listener) audio:endFrame()");
    // The cast holds because this test started the storing engine. Both counts are 1 from the
    // single frame that the script above ran.
    StoringAudio* audio = static_cast<StoringAudio*>(theEngineSystems->getAudioEngine());
    EXPECT_EQ(audio->frames, 1);
    EXPECT_EQ(audio->renders, 1);
    // Volume 0 makes StoringAudio::render throw, and the script gets that text as its error.
    EXPECT_EQ(run.run("world:setVolume(0) audio:render(world, listener)"), "test:1: world is silent");
}

TEST_F(AudioClasses, ASourceNamesItsNodeOnlyByAHandleTheScriptsHold) {
    startEngine();
    ok("world = AudioWorld.create() source = SoundSource.create(world) scene = Scene.createSimpleScene() "
       "node = scene:addNode() node:setName('speaker')");
    // A new source belongs to no node; the link is made from the node's side by setSoundSource.
    EXPECT_EQ(run.eval("source:getNode()"), "nil");
    ok("node:setSoundSource(source)");
    EXPECT_EQ(run.eval("rawequal(source:getNode(), node) and rawequal(node.SoundSource, source)"), "true");
    // The node lives on in the scene without a handle; none is made for it.
    ok("node = nil collectgarbage()");
    EXPECT_EQ(run.eval("source:getNode()"), "nil");
    // Finding the node by name gives the script a handle again, and the source is still attached.
    // Only the script's handle had gone, not the link between node and source.
    EXPECT_EQ(run.eval("scene:findNode('speaker').SoundSource == source"), "true");
}
