// Scripts playing sound through the XAudio2 back end, on Wine's XAudio2 with an ALSA
// configuration whose default device writes what the mixer plays to a file (see
// support/SoundCapture.h); the capture is measured once the engine, and with it the
// device, is gone. A mark plays beside the script's sounds (support/MixerMark.h), so
// that what the sound driver filled in for a starved mixer is told from what the
// engine played, and the script's pauses are timed by the mixer's clock.
#include "support/MemoryFileSystem.h"
#include "support/MixerMark.h"
#include "support/ScriptEngine.h"
#include "support/SoundCapture.h"
#include "support/WavWriter.h"

#include "engine/AudioEngine.h"
#include "engine/xaudio2/AudioEngineXA2.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <string>
#include <vector>

using testing_support::MixerMark;
using testing_support::SoundCapture;

namespace {

const double TONE = 440.0;
const double SILENCE = 0.002;

// One stretch of sound in a capture, with its levels over its middle half.
struct Burst {
    double seconds;
    double left;
    double right;
    double toneShare;
};

// Returns the stretches of sound of a capture: runs of 10 ms windows above silence,
// apart by at least 50 ms of silence.
std::vector<Burst> burstsOf(const SoundCapture& sound) {
    const size_t window = static_cast<size_t>(sound.rate() / 100);
    std::vector<std::pair<size_t, size_t>> runs;
    size_t quiet = 1000;
    for (size_t at = 0; at + window <= sound.frames(); at += window) {
        bool sounding = false;
        for (int c = 0; c < sound.channels(); ++c) {
            sounding = sounding || sound.rms(c, at, at + window) > SILENCE;
        }
        if (sounding) {
            if (quiet >= 5) {
                runs.push_back({at, at + window});
            }
            runs.back().second = at + window;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    std::vector<Burst> bursts;
    for (const auto& run : runs) {
        const size_t from = run.first + (run.second - run.first) / 4;
        const size_t to = run.second - (run.second - run.first) / 4;
        Burst burst;
        burst.seconds = static_cast<double>(run.second - run.first) / sound.rate();
        burst.left = sound.rms(0, from, to);
        burst.right = sound.rms(sound.channels() - 1, from, to);
        burst.toneShare = burst.left > 0.0 ? sound.toneRms(TONE, 0, from, to) / burst.left : 0.0;
        bursts.push_back(burst);
    }
    return bursts;
}

class SoundPlayback : public testing_support::ScriptEngineTest {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, engine::AudioEngineXA2::create);
        files.add("tone.wav", testing_support::WavWriter::pcm16(
                                  testing_support::WavWriter::sine(TONE, 0.5, 44100, 17640, 1), 1, 44100));
        core::mount(&files, 0);
        SoundCapture::clear();
    }
    void TearDown() override {
        mark.reset();
        ScriptEngineTest::TearDown();
        engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, nullptr);
        CoUninitialize();
    }

    // Starts the mark on the XAudio2 of the engine that the script plays on.
    void startMark() {
        engine::AudioEngineXA2* audio = dynamic_cast<engine::AudioEngineXA2*>(engine::AudioEngine::getCurrent());
        ASSERT_TRUE(audio);
        mark.reset(new MixerMark(audio->getXAudio2()));
    }

    // Plays script frames about 10 ms apart until the condition (a Lua expression) holds,
    // and then until the mixer has made a time more; false when that has not come after
    // twenty seconds on the wall clock.
    bool framesUntil(const std::string& condition, int thenMs = 0) {
        const DWORD start = GetTickCount();
        double heldAt = -1.0;
        for (;;) {
            if (run.run("frame()") != "ok") {
                return false;
            }
            if (heldAt < 0.0 && run.eval(condition) == "true") {
                heldAt = mark->seconds();
            }
            if (heldAt >= 0.0 && mark->seconds() - heldAt >= thenMs / 1000.0) {
                return true;
            }
            if (GetTickCount() - start > 20000) {
                return false;
            }
            Sleep(10);
        }
    }

    std::unique_ptr<MixerMark> mark;
    testing_support::MountScope mounts;
    testing_support::MemoryFileSystem files;
};

} // namespace

TEST_F(SoundPlayback, AScriptPlaysSamplesAtItsVolumesAndPlaces) {
    startEngine(engine::PHYSICS_ENGINE_NULL, engine::AUDIO_ENGINE_XAUDIO2);
    ok("audio = AudioEngine.active() world = AudioWorld.create() listener = AudioListener.create() "
       "sample = Sample.load('tone.wav') flat = SoundSource.create(world) "
       "function frame() audio:beginFrame() audio:render(world, listener) audio:endFrame() end");
    ASSERT_NO_FATAL_FAILURE(startMark());

    // At full volume, then at half, each followed by silence.
    ok("flat:play(sample, false)");
    EXPECT_EQ(run.eval("flat:isPlaying()"), "true");
    ASSERT_TRUE(framesUntil("flat:getSamplePosition() > 0"));
    ASSERT_TRUE(framesUntil("not flat:isPlaying()", 150));
    ok("flat.Volume = 0.5 flat:play(sample, false)");
    ASSERT_TRUE(framesUntil("not flat:isPlaying()", 150));

    // Placed to the listener's left, through a node.
    ok("scene = Scene.createSimpleScene() speaker = scene:addNode() speaker:setPosition(-3, 0, 0) "
       "placed = SoundSource.create(world) speaker:setSoundSource(placed) placed.MinDistance = 1 "
       "placed.MaxDistance = 10 placed:play(sample, true)");
    EXPECT_EQ(run.eval("rawequal(placed:getNode(), speaker)"), "true");
    ASSERT_TRUE(framesUntil("not placed:isPlaying()", 150));

    // The device writes its last period when it closes, with the engine.
    mark.reset();
    run.end();
    SoundCapture sound;
    std::string error;
    ASSERT_TRUE(sound.read(&error)) << error;
    sound.dropUnderrunFill();
    const std::vector<Burst> bursts = burstsOf(sound);
    ASSERT_EQ(bursts.size(), 3u);
    for (const Burst& burst : bursts) {
        EXPECT_NEAR(burst.seconds, 0.4, 0.06);
    }
    ASSERT_GT(bursts[0].left, 0.1);
    EXPECT_GT(bursts[0].toneShare, 0.95);
    EXPECT_NEAR(bursts[1].left / bursts[0].left, 0.5, 0.05);
    EXPECT_NEAR(bursts[1].right / bursts[0].right, 0.5, 0.05);
    EXPECT_GT(bursts[2].left, 0.05);
    EXPECT_GT(bursts[2].left, 2.0 * bursts[2].right);
}
