/*
 * Exercises how audio engines become current, how loaded samples are shared by name, and how the
 * silent engine's objects behave. Engine tests go through the factory, because an engine made with
 * plain new does not become current, and Sample::load draws on the current engine. The back end
 * registration and the sample list are shared by the whole process, so the fixture resets the
 * first and the tests release what they load. Engines, worlds and listeners are held by
 * unique_ptr, while samples and sources are counted by core::Ref, whose counts the tests read to
 * see who holds what.
 */
#include "support/ExceptionMessage.h"

#include "engine/AudioEngine.h"
#include "engine/AudioEngineNull.h"
#include "engine/AudioListener.h"
#include "engine/AudioWorld.h"
#include "engine/Node.h"
#include "engine/Sample.h"
#include "engine/SoundSource.h"

#include "core/src/Exception.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine::AudioEngine;
using engine::AudioListener;
using engine::AudioWorld;
using engine::Sample;
using engine::SoundSource;
using testing_support::messageOf;

namespace {

// The factory returns a raw pointer that the caller must delete. Deleting it at the end of a test
// also clears the current engine for the next one.
typedef std::unique_ptr<AudioEngine> EnginePtr;

// A sample that refuses every file whose name starts with "bad".
class PickySample : public engine::SampleNull {
public:
    // The prefix test covers both "bad.wav" and "bad/renamed.wav". The exception text carries the
    // path, which the tests compare in full.
    void loadFromFile(const char* path) override {
        if (std::string(path).compare(0, 3, "bad") == 0) {
            throw core::Exception("cannot read %s", path);
        }
    }
};

// The silent engine with samples that can fail to load.
class PickyEngine : public engine::AudioEngineNull {
public:
    // Sample::load gets its sample from the current engine, so making this engine current is
    // enough to let a load fail.
    Sample* createSample() override { return new PickySample(); }
};

// A source that keeps what it plays, as real back ends do.
class KeepingSource : public engine::SoundSourceNull {
public:
    // setSample takes a reference, which raises the sample's count until the source is destroyed.
    void play(Sample* sample, bool is3D) override { setSample(sample); }
};

AudioEngine* makePicky() { return new PickyEngine(); }
// Throws before any engine exists, so the factory has nothing to make current.
AudioEngine* failToConstruct() { throw core::Exception("no sound device"); }

// Keeps a registered back end of one test from reaching the next.
class AudioEngineTest : public testing::Test {
protected:
    // The registration outlives the test that made it. A null function puts the type back to "not
    // available", the state the first test relies on. The engines held by the test body are
    // already destroyed when this runs.
    void TearDown() override { AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, nullptr); }
};

} // namespace

TEST_F(AudioEngineTest, CreateMakesTheSilentEngineAndRefusesNumbersWithoutABackEnd) {
    // Kept alive through the table below, so each refusal can be seen to leave it current.
    EnginePtr silent(engine::createAudioEngine(engine::AUDIO_ENGINE_NULL));
    ASSERT_NE(dynamic_cast<engine::AudioEngineNull*>(silent.get()), nullptr);
    EXPECT_EQ(AudioEngine::getCurrent(), silent.get());

    // The FMOD and OpenAL numbers are refused just like -1 and 4, which lie outside the known
    // types. XAudio2 differs: its type is accepted, but no back end is registered, so the message
    // names it.
    const struct {
        int type;
        const char* message;
    } refused[] = {
        {engine::AUDIO_ENGINE_FMOD, "Invalid audio engine"},
        {engine::AUDIO_ENGINE_OPENAL, "Invalid audio engine"},
        {-1, "Invalid audio engine"},
        {4, "Invalid audio engine"},
        {engine::AUDIO_ENGINE_XAUDIO2, "audio engine \"xaudio2\" is not available"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.type);
        // The delete frees the engine should a call succeed after all; messageOf would then return
        // "<no exception>" and the comparison would fail.
        EXPECT_EQ(messageOf([&] { delete engine::createAudioEngine(c.type); }), c.message);
        EXPECT_EQ(AudioEngine::getCurrent(), silent.get());
    }
}

TEST_F(AudioEngineTest, TheCurrentEngineIsTheLatestMadeUntilItIsDestroyed) {
    EnginePtr first(engine::createAudioEngine(engine::AUDIO_ENGINE_NULL));
    EnginePtr second(engine::createAudioEngine(engine::AUDIO_ENGINE_NULL));
    EXPECT_EQ(AudioEngine::getCurrent(), second.get());
    // Destroying an engine that is not current changes nothing.
    first.reset();
    EXPECT_EQ(AudioEngine::getCurrent(), second.get());
    second.reset();
    EXPECT_EQ(AudioEngine::getCurrent(), nullptr);
}

// Registering a second function for the same type replaces the first, so one test can go from a
// failing back end to a working one.
TEST_F(AudioEngineTest, TheRegisteredBackEndIsMadeAndAFailingOneLeavesTheCurrentEngine) {
    EnginePtr silent(engine::createAudioEngine(engine::AUDIO_ENGINE_NULL));
    AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, failToConstruct);
    EXPECT_EQ(messageOf([] { delete engine::createAudioEngine(engine::AUDIO_ENGINE_XAUDIO2); }), "no sound device");
    // The failure came after the back end was chosen but before an engine was returned, so the
    // switch of the current engine must come last.
    EXPECT_EQ(AudioEngine::getCurrent(), silent.get());

    AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, makePicky);
    EnginePtr registered(engine::createAudioEngine(engine::AUDIO_ENGINE_XAUDIO2));
    EXPECT_NE(dynamic_cast<PickyEngine*>(registered.get()), nullptr);
    EXPECT_EQ(AudioEngine::getCurrent(), registered.get());
}

TEST_F(AudioEngineTest, LoadSharesALiveSampleOfTheNameAndMakesANewOneOnceItIsGone) {
    EnginePtr silent(engine::createAudioEngine(engine::AUDIO_ENGINE_NULL));
    // Load returns a bare pointer and the Ref adds the only lasting reference. Had load kept one
    // of its own, the release further down would not destroy the sample.
    core::Ref<Sample> first(Sample::load("sounds/bell.wav"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getName(), "sounds/bell.wav");
    EXPECT_EQ(Sample::load("sounds/bell.wav"), first.get());
    EXPECT_EQ(engine::getSampleByFilename("sounds/bell.wav"), first.get());

    // Names match byte for byte.
    EXPECT_EQ(engine::getSampleByFilename("sounds/Bell.wav"), nullptr);
    // One character short of the loaded name, so a prefix comparison would wrongly find it.
    EXPECT_EQ(engine::getSampleByFilename("sounds/bell.wa"), nullptr);
    EXPECT_EQ(engine::getSampleByFilename("never/loaded.wav"), nullptr);
    core::Ref<Sample> other(Sample::load("sounds/Bell.wav"));
    EXPECT_NE(other.get(), first.get());

    // Kept only as a value to search for; the sample behind it is gone after the release and must
    // not be read.
    Sample* firstAddress = first.get();
    first.release();
    EXPECT_EQ(engine::getSampleByFilename("sounds/bell.wav"), nullptr);
    EXPECT_EQ(engine::samples.indexOf(firstAddress), -1);
    core::Ref<Sample> again(Sample::load("sounds/bell.wav"));
    ASSERT_TRUE(again);
    // The sample with the capital B is still alive in the list, and a new sample goes behind it.
    // The address is not compared with the old one, since the allocator may hand out the same
    // memory again.
    EXPECT_EQ(engine::samples.indexOf(again.get()), engine::samples.size() - 1);
}

TEST_F(AudioEngineTest, LoadFailsCleanlyWithoutAnEngineAndWhenTheFileCannotBeRead) {
    EXPECT_EQ(messageOf([] { Sample::load("sounds/bell.wav"); }), "No audio engine to load sample sounds/bell.wav");

    EnginePtr picky(new PickyEngine());
    // Only createAudioEngine makes an engine current.
    EXPECT_EQ(AudioEngine::getCurrent(), nullptr);
    AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, makePicky);
    // The new engine is made before reset deletes the old one. The old one was never current, so
    // its deletion leaves the new one in place.
    picky.reset(engine::createAudioEngine(engine::AUDIO_ENGINE_XAUDIO2));

    // Compared before and after, so the check holds whatever the list already contains.
    const int cached = engine::samples.size();
    EXPECT_EQ(messageOf([] { Sample::load("bad.wav"); }), "cannot read bad.wav");
    // The sample existed when its file was refused, so load has to destroy it and leave no entry
    // behind.
    EXPECT_EQ(engine::samples.size(), cached);
    EXPECT_EQ(engine::getSampleByFilename("bad.wav"), nullptr);

    // Once the engine is gone no sample can be made.
    picky.reset();
    EXPECT_EQ(messageOf([] { Sample::load("good.wav"); }), "No audio engine to load sample good.wav");
}

TEST_F(AudioEngineTest, ReloadReadsTheStoredNameAgain) {
    EnginePtr picky(new PickyEngine());
    AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, makePicky);
    picky.reset(engine::createAudioEngine(engine::AUDIO_ENGINE_XAUDIO2));
    // Made directly by the engine, without load, so it has read no file and gets its name only
    // from setName.
    core::Ref<Sample> sample(picky->createSample());
    sample->setName("bad/renamed.wav");
    EXPECT_EQ(messageOf([&] { sample->reload(); }), "cannot read bad/renamed.wav");
    sample->setName("good.wav");
    EXPECT_EQ(messageOf([&] { sample->reload(); }), "<no exception>");
}

TEST(SilentAudio, EverySourceGetterReadsZeroOrFalseWhateverWasSet) {
    engine::AudioEngineNull silent;
    // This engine never becomes current; its objects come straight from its own create methods.
    std::unique_ptr<AudioWorld> world(silent.createWorld());
    core::Ref<Sample> sample(silent.createSample());
    core::Ref<SoundSource> source(world->createSoundSource());
    EXPECT_EQ(source->getComponentType(), engine::COMPONENT_SOUND_SOURCE);
    EXPECT_EQ(source->getOwner(), nullptr);

    source->setVolume(0.5f);
    source->setMute(true);
    source->setMinDistance(2.0f);
    source->setMaxDistance(20.0f);
    source->setLoop(true);
    source->play(sample.get(), true);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSample(), nullptr);
    // The count is still the test's own reference, so the silent play kept nothing.
    EXPECT_EQ(sample.count(), 1);
    EXPECT_EQ(source->getVolume(), 0.0f);
    EXPECT_FALSE(source->getMute());
    EXPECT_EQ(source->getMinDistance(), 0.0f);
    EXPECT_EQ(source->getMaxDistance(), 0.0f);
    EXPECT_FALSE(source->getLoop());
    EXPECT_EQ(source->getSamplePosition(), 0);
    source->playStream("music/theme.ogg");
    EXPECT_FALSE(source->isPlaying());
    source->stop();

    world->setVolume(0.25f);
    EXPECT_EQ(world->getVolume(), 0.0f);
    std::unique_ptr<AudioListener> listener(silent.createListener());
    listener->setVolume(0.25f);
    EXPECT_EQ(listener->getVolume(), 0.0f);
    silent.beginFrame();
    silent.render(world.get(), listener.get());
    silent.endFrame();
}

TEST(SilentAudio, ListenersAreNodesAndSourcesRideInTheSoundSourceSlot) {
    engine::AudioEngineNull silent;
    std::unique_ptr<AudioWorld> world(silent.createWorld());
    std::unique_ptr<AudioListener> listener(silent.createListener());
    engine::Node head;
    listener->addTo(&head);
    head.setLocalTranslation(core::Vec3(1.0f, 2.0f, 3.0f));
    // The listener has no offset of its own, so its world position is that of the node it hangs
    // from.
    EXPECT_FLOAT_EQ(listener->getLocalToWorldMatrix().translation.y, 2.0f);

    core::Ref<SoundSource> source(world->createSoundSource());
    head.setSoundSource(source.get());
    EXPECT_EQ(source->getOwner(), &head);
    EXPECT_EQ(head.getComponent(engine::COMPONENT_SOUND_SOURCE), source.get());
    // One reference is the test's and the other belongs to the node's slot.
    EXPECT_EQ(source.count(), 2);
}

TEST(SoundSource, ASourceReleasesItsSampleWhenDestroyed) {
    engine::AudioEngineNull silent;
    core::Ref<Sample> sample(silent.createSample());
    core::Ref<SoundSource> source(new KeepingSource());
    source->play(sample.get(), false);
    EXPECT_EQ(source->getSample(), sample.get());
    EXPECT_EQ(sample.count(), 2);
    // Drops the last reference to the source, whose destructor must give back its hold on the
    // sample.
    source.release();
    EXPECT_EQ(sample.count(), 1);
}
