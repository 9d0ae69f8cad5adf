/*
 * Plays samples and streams through the XAudio2 engine and checks what sources, samples and the
 * engine report afterwards. Most tests share one world and one listener; they call play, then
 * render frames, because a source's voice starts and changes state as frames go by and not in play
 * itself. Refusals are compared by their exact exception message. A second fixture swaps in a
 * device lookup whose failures are counted down in two namespace variables, which a test sets
 * before it asks for an engine.
 */
#include "XA2TestSupport.h"

#include "support/ExceptionMessage.h"
#include "support/WavWriter.h"

#include "engine/AudioEngineNull.h"
#include "engine/EngineSystems.h"
#include "engine/Node.h"
#include "engine/PhysicsEngine.h"
#include "engine/Sample.h"
#include "engine/SoundSource.h"
#include "engine/xaudio2/AudioEngineXA2.h"
#include "engine/xaudio2/SampleXA2.h"
#include "engine/xaudio2/SoundSourceXA2.h"

#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using engine::Sample;
using engine::SoundSource;
using testing_support::WavWriter;
using testing_support::messageOf;
using xa2test::ListenerPtr;
using xa2test::SampleRef;
using xa2test::SourceRef;
using xa2test::WorldPtr;
using xa2test::tone;

namespace {

// The cast is unchecked, so the source must come from an XAudio2 world. Tests use the state where
// isPlaying is too coarse: a source that is starting, playing or paused answers true there.
int stateOf(SoundSource* source) { return static_cast<engine::SoundSourceXA2*>(source)->getState(); }

// One world, one listener and the files most tests play.
class XA2EngineTest : public xa2test::XA2Test {
protected:
    // The base set-up goes first, since the lines after it use its engine and its files. The
    // lengths matter to the tests: half a second of mono, 50 ms that soon plays out, and a stereo
    // file that 3-D play must refuse.
    void SetUp() override {
        XA2Test::SetUp();
        addWav("mono.wav", tone(440.0, 0.5), 1);
        addWav("short.wav", tone(440.0, 0.05), 1);
        addWav("stereo.wav", tone(440.0, 0.2, 2), 2);
        world.reset(engine()->createWorld());
        listener.reset(engine()->createListener());
    }
    // World and listener go before the base tear-down, so the engine outlives what it made. Tests
    // may have reset them already; a second reset of an empty pointer does nothing.
    void TearDown() override {
        world.reset();
        listener.reset();
        XA2Test::TearDown();
    }
    // Plays frames until the source stops playing.
    bool playsOut(SoundSource* source, int timeoutMs = 5000) {
        // A source that was started with loop set keeps this condition false, so the time limit is
        // what ends the wait then.
        return framesUntil(world.get(), listener.get(), [&] { return !source->isPlaying(); }, timeoutMs);
    }

    WorldPtr world;
    ListenerPtr listener;
};

// A device lookup that finds nothing a number of times, then the system's device.
int lookupsFailing = 0;
// Counts every call of the lookup, failed or not, so three failures and one success leave it at 4.
int lookupsMade = 0;
// With lookupsFailing at 3, calls one to three return null and the fourth asks the system. At
// INT_MAX the countdown does not reach zero within a test, which stands for a machine without any
// output.
IMMDeviceEnumerator* lookUpLate() {
    ++lookupsMade;
    if (lookupsFailing > 0) {
        --lookupsFailing;
        return nullptr;
    }
    return engine::findDefaultOutputDevice();
}
// Both this factory and the lookup are handed over as plain functions, which carry no state of
// their own. That is why the counters live outside the fixture.
engine::AudioEngine* makeWithLateDevice() { return new engine::AudioEngineXA2(lookUpLate); }

class XA2DeviceTest : public xa2test::XA2Test {
protected:
    // Registers the factory after the base set-up, so that engines made by type from here on use
    // the counted lookup. lookupsFailing is not reset here: each test has to set it before it
    // makes an engine.
    void SetUp() override {
        XA2Test::SetUp();
        engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, makeWithLateDevice);
        lookupsMade = 0;
    }
};

} // namespace

// Covers a device present at once, one that appears during the wait and one that stays away. A
// null engine is made first in each pass, so that there is a current engine whose place a failed
// creation must not take.
TEST_F(XA2DeviceTest, AnEngineWaitsBrieflyForAnOutputDeviceAndIsRefusedWithoutOne) {
    const struct {
        const char* name;
        int failing;
        bool made;
    } cases[] = {
        {"found at once", 0, true},
        {"found while waiting", 3, true},
        {"never found", INT_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lookupsFailing = c.failing;
        lookupsMade = 0;
        // Declared before made, so at the end of each pass the XAudio2 engine is destroyed first
        // and the null engine after it.
        std::unique_ptr<engine::AudioEngine> silent(engine::createAudioEngine(engine::AUDIO_ENGINE_NULL));
        std::unique_ptr<engine::AudioEngine> made;
        const std::string message =
            messageOf([&] { made.reset(engine::createAudioEngine(engine::AUDIO_ENGINE_XAUDIO2)); });
        if (c.made) {
            EXPECT_EQ(message, "<no exception>");
            EXPECT_EQ(engine::AudioEngine::getCurrent(), made.get());
            // The search stops at the first device found: 0 failures take 1 lookup, 3 failures
            // take 4.
            EXPECT_EQ(lookupsMade, c.failing + 1);
        } else {
            EXPECT_EQ(message, "XAudio2 found no audio output device");
            // The engine that was current stays so; the lookup was tried more than once.
            EXPECT_EQ(engine::AudioEngine::getCurrent(), silent.get());
            // The number of tries before giving up is left open; the test asks just for more than
            // one.
            EXPECT_GT(lookupsMade, 1);
        }
    }
}

// When a constructor throws, the destructor of that object does not run. Whatever EngineSystems
// made before the audio engine failed must therefore be cleaned up on the way out, which the two
// checks for no current engine show.
TEST_F(XA2DeviceTest, EngineSystemsWithoutAnOutputDeviceFailAndKeepNothing) {
    lookupsFailing = INT_MAX;
    EXPECT_EQ(messageOf([] {
                  engine::EngineSystems systems(engine::RendererConfig(), engine::PHYSICS_ENGINE_NULL,
                                                engine::AUDIO_ENGINE_XAUDIO2);
              }),
              "XAudio2 found no audio output device");
    EXPECT_EQ(engine::AudioEngine::getCurrent(), nullptr);
    EXPECT_EQ(engine::PhysicsEngine::getCurrent(), nullptr);
}

TEST_F(XA2EngineTest, TheEngineIsCurrentWhileItLivesAndMakesItsOwnObjects) {
    EXPECT_EQ(engine::AudioEngine::getCurrent(), engine());
    EXPECT_NE(dynamic_cast<engine::AudioEngineXA2*>(engine()), nullptr);
    EXPECT_GE(static_cast<engine::AudioEngineXA2*>(engine())->getChannelCount(), 1u);
    EXPECT_FLOAT_EQ(world->getVolume(), 1.0f);
    EXPECT_FLOAT_EQ(listener->getVolume(), 1.0f);
    // The two volumes get different values, so a setter that reached the wrong object would show.
    world->setVolume(0.25f);
    listener->setVolume(0.5f);
    EXPECT_FLOAT_EQ(world->getVolume(), 0.25f);
    EXPECT_FLOAT_EQ(listener->getVolume(), 0.5f);

    SampleRef sample(Sample::load("mono.wav"));
    // An ASSERT, because the static_cast below is valid only if this holds.
    ASSERT_NE(dynamic_cast<engine::SampleXA2*>(sample.get()), nullptr);
    const engine::SampleXA2* own = static_cast<engine::SampleXA2*>(sample.get());
    EXPECT_EQ(own->getFormat().nChannels, 1);
    EXPECT_EQ(own->getFormat().nSamplesPerSec, xa2test::RATE);
    // Half a second at RATE frames a second is RATE / 2 frames. A mono 16-bit frame takes two
    // bytes, so the buffer holds RATE bytes.
    EXPECT_EQ(own->getFrameCount(), xa2test::RATE / 2);
    EXPECT_EQ(own->getBuffer().AudioBytes, xa2test::RATE);

    // Everything the engine made is let go first, and only then the engine, after which no engine
    // may be current.
    world.reset();
    listener.reset();
    sample.release();
    destroyEngine();
    EXPECT_EQ(engine::AudioEngine::getCurrent(), nullptr);
}

TEST_F(XA2EngineTest, SourcesStoreTheirSettingsFromTheirDefaults) {
    SourceRef source(world->createSoundSource());
    EXPECT_EQ(source->getComponentType(), engine::COMPONENT_SOUND_SOURCE);
    EXPECT_FLOAT_EQ(source->getVolume(), 1.0f);
    EXPECT_FALSE(source->getMute());
    EXPECT_FLOAT_EQ(source->getMinDistance(), 1.0f);
    EXPECT_FLOAT_EQ(source->getMaxDistance(), 10.0f);
    EXPECT_FALSE(source->getLoop());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSamplePosition(), 0);

    // Each new value differs from the default checked above, so a setter that stored nothing would
    // fail here.
    source->setVolume(0.5f);
    source->setMute(true);
    source->setMinDistance(2.0f);
    source->setMaxDistance(30.0f);
    source->setLoop(true);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.5f);
    EXPECT_TRUE(source->getMute());
    EXPECT_FLOAT_EQ(source->getMinDistance(), 2.0f);
    EXPECT_FLOAT_EQ(source->getMaxDistance(), 30.0f);
    EXPECT_TRUE(source->getLoop());
}

// A refused play must throw and leave the source stopped. Two of the samples are made by
// createSample and not loaded, so they are given names for the messages to quote.
TEST_F(XA2EngineTest, PlayRefusesWhatItCannotPlay) {
    SourceRef source(world->createSoundSource());
    SampleRef stereo(Sample::load("stereo.wav"));
    // A second engine serves to make a sample of a foreign kind. The stereo sample is loaded
    // before it exists, since Sample::load is not told which engine to use.
    engine::AudioEngineNull silent;
    SampleRef foreign(silent.createSample());
    foreign->setName("foreign.wav");
    SampleRef empty(engine()->createSample());
    empty->setName("empty.wav");
    // Only the first row asks for 3-D play. The others ask for 2-D, so the rule that 3-D sound
    // must be mono cannot be what refuses them.
    const struct {
        Sample* sample;
        bool is3D;
        const char* message;
    } cases[] = {
        {stereo.get(), true, "Trying to play non-mono 3D sound: stereo.wav"},
        {foreign.get(), false, "Sample foreign.wav was not made by this audio engine"},
        {empty.get(), false, "Sample empty.wav holds no sound"},
        {nullptr, false, "No sample to play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(messageOf([&] { source->play(c.sample, c.is3D); }), c.message);
        EXPECT_FALSE(source->isPlaying());
    }
    // A stereo sample plays in 2-D.
    source->play(stereo.get(), false);
    // The same source plays after four refusals, so a refusal leaves it usable. It counts as
    // playing at once, before any frame is rendered.
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->getSample(), stereo.get());
}

// Follows one sound through its states: play leaves the source starting, the first rendered frame
// makes it playing, and later frames notice that the voice has run out.
TEST_F(XA2EngineTest, AOneShotStartsAtTheNextRenderAndStopsOnceItHasPlayedOut) {
    SourceRef source(world->createSoundSource());
    SampleRef sample(Sample::load("short.wav"));
    source->play(sample.get(), false);
    EXPECT_EQ(stateOf(source.get()), engine::SoundSourceXA2::STATE_STARTING);
    EXPECT_EQ(source->getSamplePosition(), 0);
    frame(world.get(), listener.get());
    EXPECT_EQ(stateOf(source.get()), engine::SoundSourceXA2::STATE_PLAYING);
    EXPECT_TRUE(playsOut(source.get()));
    // A source that has stopped reports position 0, the same as one that has not started yet.
    EXPECT_EQ(source->getSamplePosition(), 0);
    // The sample stays held after the sound has ended.
    EXPECT_EQ(source->getSample(), sample.get());
}

// The loop flag is taken when the voice starts, in the first frame after play. Set between play
// and that frame it still counts; changed after the frame it waits for the next start.
TEST_F(XA2EngineTest, LoopTakesEffectAtTheNextStart) {
    SourceRef source(world->createSoundSource());
    SampleRef sample(Sample::load("short.wav"));
    source->play(sample.get(), false);
    source->setLoop(true);
    frame(world.get(), listener.get());
    source->setLoop(false);
    // Started with loop set: it keeps playing well past its 50 ms.
    frames(world.get(), listener.get(), 300);
    EXPECT_TRUE(source->isPlaying());

    // The reverse case: loop is off when the voice starts and set afterwards, so the sound still
    // ends. Calling play on a source that is still playing starts it anew, which is what picks up
    // the changed flag.
    source->play(sample.get(), false);
    frame(world.get(), listener.get());
    source->setLoop(true);
    EXPECT_TRUE(playsOut(source.get()));
}

// A paused source still answers isPlaying with true but reports position 0. Loop is set so that
// the half second of sound cannot run out during the test and be taken for a pause.
TEST_F(XA2EngineTest, AWorldLeftUnrenderedPausesItsSourcesAndResumesThemWhereTheyWere) {
    SourceRef source(world->createSoundSource());
    SampleRef sample(Sample::load("mono.wav"));
    source->setLoop(true);
    source->play(sample.get(), false);
    frames(world.get(), listener.get(), 150);
    const int before = source->getSamplePosition();
    // Must be above 0 here, or the 0 read during the pause would prove nothing.
    EXPECT_GT(before, 0);

    // Frames that do not render the world pause it.
    frame(nullptr, nullptr);
    EXPECT_EQ(stateOf(source.get()), engine::SoundSourceXA2::STATE_PAUSED);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->getSamplePosition(), 0);
    frames(nullptr, nullptr, 100);

    frame(world.get(), listener.get());
    EXPECT_EQ(stateOf(source.get()), engine::SoundSourceXA2::STATE_PLAYING);
    frames(world.get(), listener.get(), 100);
    EXPECT_GT(source->getSamplePosition(), 0);
}

// No frame is rendered during the sleep, so nothing pauses the voice and it runs out by itself.
// The next frame, which leaves the world out, must then find the source finished and not mark it
// paused.
TEST_F(XA2EngineTest, AOneShotThatEndsWhilePausedIsOverNotReplayed) {
    SourceRef source(world->createSoundSource());
    SampleRef sample(Sample::load("short.wav"));
    source->play(sample.get(), false);
    frame(world.get(), listener.get());
    // The 50 ms sound plays out while nothing renders the world.
    Sleep(300);
    frame(nullptr, nullptr);
    EXPECT_FALSE(source->isPlaying());
    // Rendering the world again resumes paused sources; a finished one must not be among them and
    // start over.
    frame(world.get(), listener.get());
    EXPECT_FALSE(source->isPlaying());
}

// Two sources play two samples, to show that a reload stops the voices of its own sample and no
// others. XAudio2 reads submitted audio in place, so voices have to stop before the memory under
// them is replaced.
TEST_F(XA2EngineTest, ReloadingASampleStopsItsVoicesAndAFailedReloadKeepsThemPlaying) {
    SourceRef looping(world->createSoundSource());
    SourceRef other(world->createSoundSource());
    SampleRef sample(Sample::load("mono.wav"));
    SampleRef second(Sample::load("short.wav"));
    looping->setLoop(true);
    looping->play(sample.get(), false);
    other->setLoop(true);
    other->play(second.get(), false);
    frames(world.get(), listener.get(), 50);

    // A file that cannot be read leaves the sample and its voices alone.
    addFile("mono.wav", "not a wave file");
    // The error comes before the old sound is given up, so the sample still has its RATE / 2
    // frames and its voice goes on.
    EXPECT_EQ(messageOf([&] { sample->reload(); }), "Not a RIFF file.");
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_EQ(static_cast<engine::SampleXA2*>(sample.get())->getFrameCount(), xa2test::RATE / 2);

    // A quarter of a second gives RATE / 4 frames, a count that differs from the old one and so
    // shows that the new file was read.
    addWav("mono.wav", tone(880.0, 0.25), 1);
    sample->reload();
    EXPECT_FALSE(looping->isPlaying());
    EXPECT_TRUE(other->isPlaying());
    EXPECT_EQ(static_cast<engine::SampleXA2*>(sample.get())->getFrameCount(), xa2test::RATE / 4);
    looping->play(sample.get(), false);
    frames(world.get(), listener.get(), 50);
    EXPECT_TRUE(looping->isPlaying());
}

TEST_F(XA2EngineTest, ASampleHeldOnlyByItsSourceLivesUntilTheSourceGoes) {
    SourceRef source(world->createSoundSource());
    SampleRef sample(Sample::load("mono.wav"));
    // A plain pointer that holds no reference. After the source is released it is no longer used,
    // as the sample is gone by then.
    Sample* address = sample.get();
    source->setLoop(true);
    source->play(address, false);
    // From here the source's own reference keeps the sample alive, and the lookup by filename
    // still finds it.
    sample.release();
    frames(world.get(), listener.get(), 50);
    EXPECT_EQ(engine::getSampleByFilename("mono.wav"), address);
    EXPECT_TRUE(source->isPlaying());
    source.release();
    EXPECT_EQ(engine::getSampleByFilename("mono.wav"), nullptr);
}

// Takes owners away in the wrong order: first a world before its source, then an engine before its
// world. What remains must stay valid to call, report that it is not playing and refuse to play.
TEST_F(XA2EngineTest, SourcesOutliveTheirWorldAndTheWorldItsEngineWithoutPlaying) {
    SourceRef source(world->createSoundSource());
    SampleRef sample(Sample::load("mono.wav"));
    source->play(sample.get(), false);
    frame(world.get(), listener.get());
    world.reset();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(messageOf([&] { source->play(sample.get(), false); }), "Sound source has no audio world to play in");

    // An engine destroyed before its world leaves the world's sources without voices.
    WorldPtr orphan(engine()->createWorld());
    SourceRef orphanSource(orphan->createSoundSource());
    orphanSource->setLoop(true);
    orphanSource->play(sample.get(), false);
    frame(orphan.get(), listener.get());
    // The sample and the listener go before the engine, so that just the world and its source are
    // left behind.
    sample.release();
    listener.reset();
    destroyEngine();
    EXPECT_FALSE(orphanSource->isPlaying());
    // No music.ogg is added in this test, yet the message is about the world: that check comes
    // before the file is looked for.
    EXPECT_EQ(messageOf([&] { orphanSource->playStream("music.ogg"); }), "Sound source has no audio world to play in");
    // World and source are released with their engine already gone, so their clean-up must not
    // need it.
    orphan.reset();
    orphanSource.release();
}

TEST_F(XA2EngineTest, RenderRefusesAWorldOfAnotherEngineAndNoListener) {
    engine::AudioEngineNull silent;
    WorldPtr foreign(silent.createWorld());
    EXPECT_EQ(messageOf([&] { engine()->render(foreign.get(), listener.get()); }),
              "Audio world was not made by this audio engine");
    // The world is the engine's own here, so the missing listener is the only thing left to
    // refuse.
    EXPECT_EQ(messageOf([&] { engine()->render(world.get(), nullptr); }), "No audio listener to render for");
}

TEST_F(XA2EngineTest, ThreeDimensionalPlayCopesWithDegenerateDistancesAndNodes) {
    SampleRef sample(Sample::load("mono.wav"));
    engine::Node place;
    // A node scaled to nothing has no facing at all.
    place.setLocalBasis(core::Mat3(core::Vec3(0, 0, 0), core::Vec3(0, 0, 0), core::Vec3(0, 0, 0)));
    place.setLocalTranslation(core::Vec3(2.0f, 0.0f, 0.0f));
    SourceRef source(world->createSoundSource());
    place.setSoundSource(source.get());
    // Equal distances make the range between them 3 - 3 = 0 wide, and a fall-off that divided by
    // that width would divide by zero.
    source->setMinDistance(3.0f);
    source->setMaxDistance(3.0f);
    source->setLoop(true);
    source->play(sample.get(), true);
    // A source without an owner node plays without 3-D changes.
    SourceRef loose(world->createSoundSource());
    loose->play(sample.get(), true);
    frames(world.get(), listener.get(), 100);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(loose->isPlaying());
    // Detached while both are alive. Locals are destroyed in reverse order, so the source handle
    // would otherwise go before the node that refers to it.
    place.setSoundSource(nullptr);
}

TEST_F(XA2EngineTest, AStreamKeepsPlayingWhileItsBuffersRunDryUntilItIsStopped) {
    // A millisecond of sound: the voice drains its buffers faster than the worker refills them.
    addOgg("tiny.ogg", tone(440.0, 0.001, 2), 2);
    addFile("text.ogg", "not a stream");
    SourceRef source(world->createSoundSource());
    source->playStream("tiny.ogg");
    // A stream is not backed by a sample, so the source holds none while it plays one.
    EXPECT_EQ(source->getSample(), nullptr);
    // Forty rounds of at least 10 ms make 400 ms for 1 ms of sound, with the source checked in
    // every round: a voice that is briefly out of buffers must not be taken for an ended one.
    for (int i = 0; i < 40; ++i) {
        frame(world.get(), listener.get());
        EXPECT_TRUE(source->isPlaying());
        Sleep(10);
    }
    source->stop();
    EXPECT_FALSE(source->isPlaying());

    // A stream that cannot be opened still ends the one that was playing, unlike a failed reload,
    // which leaves its voices alone.
    source->playStream("tiny.ogg");
    EXPECT_EQ(messageOf([&] { source->playStream("text.ogg"); }), "Not an Ogg Vorbis file");
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(messageOf([&] { source->playStream("missing.ogg"); }), "File not found: missing.ogg");
}

TEST_F(XA2EngineTest, SamplesLoadWholeFramesAndRefuseFilesWithoutPlayableSound) {
    // Five bytes of 16-bit mono: two whole frames and a stray byte.
    addFile("partial.wav", WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 22050, 16)) +
                                           WavWriter::chunk("data", "abcde")));
    SampleRef partial(Sample::load("partial.wav"));
    const engine::SampleXA2* own = static_cast<engine::SampleXA2*>(partial.get());
    EXPECT_EQ(own->getFrameCount(), 2u);
    EXPECT_EQ(own->getBuffer().AudioBytes, 4u);
    EXPECT_EQ(own->getBuffer().PlayLength, 2u);
    // 22050 frames a second of two bytes each.
    EXPECT_EQ(own->getFormat().nAvgBytesPerSec, 44100u);

    std::string misaligned = WavWriter::format(1, 2, 22050, 16);
    // Byte 12 of the format data is the low byte of the block align, after the tag (2 bytes),
    // channels (2), sample rate (4) and byte rate (4). Two channels of 16 bits need 4 there.
    misaligned[12] = 3;  // a block align that does not fit the channels
    // Missing chunks, or too little data for one frame, fail as a load: short.wav has 3 bytes
    // where a stereo frame needs 4. Formats that cannot be played have their own message, such as
    // 12-bit samples or 500 Hz, which is below the 1000 Hz that XAudio2 accepts at least.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"nodata.wav", WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 22050, 16))),
         "Failed to load sample from file nodata.wav"},
        {"noformat.wav", WavWriter::file(WavWriter::chunk("data", "abcd")), "Failed to load sample from file noformat.wav"},
        {"short.wav", WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 2, 22050, 16)) +
                                      WavWriter::chunk("data", "abc")),
         "Failed to load sample from file short.wav"},
        {"twelve.wav", WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 22050, 12)) +
                                       WavWriter::chunk("data", "abcd")),
         "Unsupported WAV format in file twelve.wav"},
        {"slow.wav", WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 500, 16)) +
                                     WavWriter::chunk("data", "abcd")),
         "Unsupported WAV format in file slow.wav"},
        {"misaligned.wav", WavWriter::file(WavWriter::chunk("fmt ", misaligned) + WavWriter::chunk("data", "abcdef")),
         "Unsupported WAV format in file misaligned.wav"},
        {"text.wav", "just some text, no sound", "Not a RIFF file."},
    };
    // Taken while partial is still held, so it is counted. A failed load must leave the number as
    // it was and not keep a half-made sample listed.
    const int cached = engine::samples.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addFile(c.name, c.bytes);
        EXPECT_EQ(messageOf([&] { Sample::load(c.name); }), c.message);
        EXPECT_EQ(engine::samples.size(), cached);
    }
}
