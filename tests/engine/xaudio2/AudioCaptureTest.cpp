#include "XA2TestSupport.h"

#include "support/MixerMark.h"
#include "support/SoundCapture.h"

#include "engine/Node.h"
#include "engine/Sample.h"
#include "engine/SoundSource.h"
#include "engine/xaudio2/AudioEngineXA2.h"

#include "core/src/Mat3.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using core::Vec3;
using engine::Sample;
using engine::SoundSource;
using testing_support::MixerMark;
using testing_support::SoundCapture;
using xa2test::ListenerPtr;
using xa2test::SampleRef;
using xa2test::SourceRef;
using xa2test::WorldPtr;
using xa2test::tone;

namespace {

const double TONE = 440.0;
// Levels below this (of full scale) count as silence.
const double SILENCE = 0.002;

// The levels of a capture over its sounding part.
struct Levels {
    double left = 0.0;
    double right = 0.0;
    double toneShare = 0.0;  // how much of the level is the tone's
    double soundingSeconds = 0.0;
    double tailLevel = 0.0;  // the level of the last quarter second
};

// Runs each scenario with a fresh engine, so that every capture holds one scenario's
// output: the device is opened with the engine and written out when it closes. A mark
// plays through every scenario (support/MixerMark.h): scenarios are timed by the sound
// it has mixed, and what the driver filled in for a starved mixer is dropped from the
// capture before it is measured.
class AudioCaptureTest : public xa2test::XA2Test {
protected:
    void SetUp() override {
        XA2Test::SetUp();
        addWav("tone.wav", tone(TONE, 0.4), 1);
    }

    // Plays a scenario on a new engine, world and listener, destroys them all and
    // measures what was captured.
    Levels capture(const std::function<void(engine::AudioWorld*, engine::AudioListener*)>& scenario) {
        SoundCapture::clear();
        {
            m_mark.reset(new MixerMark(static_cast<engine::AudioEngineXA2*>(engine())->getXAudio2()));
            WorldPtr world(engine()->createWorld());
            ListenerPtr listener(engine()->createListener());
            scenario(world.get(), listener.get());
        }
        m_mark.reset();
        destroyEngine();
        Levels levels;
        SoundCapture sound;
        std::string error;
        EXPECT_TRUE(sound.read(&error)) << error;
        sound.dropUnderrunFill();
        if (sound.frames() == 0) {
            return levels;
        }
        const size_t quarter = static_cast<size_t>(sound.rate() / 4);
        if (sound.frames() > quarter) {
            for (int c = 0; c < sound.channels(); ++c) {
                levels.tailLevel = std::max(levels.tailLevel, sound.rms(c, sound.frames() - quarter, sound.frames()));
            }
        }
        size_t first, last;
        sound.soundingRange(SILENCE, &first, &last);
        // What sounds in 10 ms windows, for the length of the sound.
        const size_t window = static_cast<size_t>(sound.rate() / 100);
        size_t soundingWindows = 0;
        for (size_t at = 0; at + window <= sound.frames(); at += window) {
            if (sound.rms(0, at, at + window) > SILENCE || sound.rms(sound.channels() - 1, at, at + window) > SILENCE) {
                ++soundingWindows;
            }
        }
        levels.soundingSeconds = soundingWindows / 100.0;
        if (last <= first) {
            return levels;
        }
        // The middle half of the sound, away from its ramps.
        const size_t from = first + (last - first) / 4;
        const size_t to = last - (last - first) / 4;
        levels.left = sound.rms(0, from, to);
        levels.right = sound.rms(sound.channels() - 1, from, to);
        levels.toneShare = levels.left > 0.0 ? sound.toneRms(TONE, 0, from, to) / levels.left : 0.0;
        return levels;
    }

    // Plays frames (of the world, or of none when it is null) until the mixer has
    // produced the given time more; gives up after far longer on the clock.
    void mixFrames(engine::AudioWorld* world, engine::AudioListener* listener, int milliseconds) {
        const double until = m_mark->seconds() + milliseconds / 1000.0;
        const DWORD start = GetTickCount();
        do {
            frame(world, listener);
            Sleep(10);
        } while (m_mark->seconds() < until && static_cast<int>(GetTickCount() - start) < 10 * milliseconds + 5000);
    }

    // Plays tone.wav once, 2-D, with the volumes set.
    Levels captureTone(float sourceVolume, float worldVolume, float listenerVolume, bool mute) {
        return capture([&](engine::AudioWorld* world, engine::AudioListener* listener) {
            SampleRef sample(Sample::load("tone.wav"));
            SourceRef source(world->createSoundSource());
            source->setVolume(sourceVolume);
            source->setMute(mute);
            world->setVolume(worldVolume);
            listener->setVolume(listenerVolume);
            source->play(sample.get(), false);
            // Long enough that the last quarter second, which must be silent, lies past
            // the 0.4 s sample.
            mixFrames(world, listener, 800);
        });
    }

    // Plays tone.wav looping in 3-D from a node at a place, for a listener of a basis.
    Levels capturePlaced(const Vec3& place, const core::Mat3& listenerBasis, float minDistance, float maxDistance) {
        return capture([&](engine::AudioWorld* world, engine::AudioListener* listener) {
            listener->setLocalBasis(listenerBasis);
            SampleRef sample(Sample::load("tone.wav"));
            engine::Node node;
            node.setLocalTranslation(place);
            SourceRef source(world->createSoundSource());
            node.setSoundSource(source.get());
            source->setMinDistance(minDistance);
            source->setMaxDistance(maxDistance);
            source->setLoop(true);
            source->play(sample.get(), true);
            mixFrames(world, listener, 500);
            node.setSoundSource(nullptr);
        });
    }

    std::unique_ptr<MixerMark> m_mark;
};

} // namespace

TEST_F(AudioCaptureTest, APlayedSampleSoundsAtItsFrequencyScaledByEveryVolume) {
    const Levels full = captureTone(1.0f, 1.0f, 1.0f, false);
    ASSERT_GT(full.left, 0.1);
    EXPECT_GT(full.toneShare, 0.95);
    // The 0.4 s sample sounds once.
    EXPECT_NEAR(full.soundingSeconds, 0.4, 0.06);
    EXPECT_LT(full.tailLevel, SILENCE);

    const struct {
        const char* name;
        float source, world, listener;
        bool mute;
        double ratio;
    } cases[] = {
        {"source at half", 0.5f, 1.0f, 1.0f, false, 0.5},
        {"world at half", 1.0f, 0.5f, 1.0f, false, 0.5},
        {"listener at half", 1.0f, 1.0f, 0.5f, false, 0.5},
        {"all at half", 0.5f, 0.5f, 0.5f, false, 0.125},
        {"muted", 1.0f, 1.0f, 1.0f, true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Levels levels = captureTone(c.source, c.world, c.listener, c.mute);
        EXPECT_NEAR(levels.left / full.left, c.ratio, 0.05);
        EXPECT_NEAR(levels.right / full.right, c.ratio, 0.05);
    }
}

TEST_F(AudioCaptureTest, APositionedSourceSoundsFromItsSideOfTheListener) {
    const core::Mat3 upright;
    const core::Mat3 turnedRound(Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, -1));
    // Scaled and sheared: panning needs the facing made orthonormal first.
    const core::Mat3 scaled(Vec3(4, 0, 0), Vec3(0, 4, 3), Vec3(0, 0, 4));
    const core::Mat3 collapsed(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0));
    const struct {
        const char* name;
        Vec3 place;
        core::Mat3 listener;
        bool left;
    } cases[] = {
        {"left of the listener", Vec3(-3.0f, 0.0f, 0.0f), upright, true},
        {"right of the listener", Vec3(3.0f, 0.0f, 0.0f), upright, false},
        {"left of a listener turned round", Vec3(3.0f, 0.0f, 0.0f), turnedRound, true},
        {"left of a scaled listener", Vec3(-3.0f, 0.0f, 0.0f), scaled, true},
        {"left of a listener without a facing", Vec3(-3.0f, 0.0f, 0.0f), collapsed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Levels levels = capturePlaced(c.place, c.listener, 1.0f, 10.0f);
        const double louder = c.left ? levels.left : levels.right;
        const double quieter = c.left ? levels.right : levels.left;
        EXPECT_GT(louder, 0.05);
        EXPECT_GT(louder, 2.0 * quieter);
    }
}

TEST_F(AudioCaptureTest, DistanceAttenuatesFromTheMinimumToSilenceBeyondTheMaximum) {
    const core::Mat3 upright;
    const Levels nearest = capturePlaced(Vec3(0.0f, 0.0f, 1.0f), upright, 1.0f, 10.0f);
    ASSERT_GT(nearest.left, 0.05);
    const struct {
        const char* name;
        Vec3 place;
        float minDistance, maxDistance;
        double most, least;  // of the level at the minimum distance
    } cases[] = {
        {"halfway", Vec3(0.0f, 0.0f, 5.5f), 1.0f, 10.0f, 0.08, 0.03},
        {"at the maximum", Vec3(0.0f, 0.0f, 10.0f), 1.0f, 10.0f, 0.01, 0.0},
        {"beyond the maximum", Vec3(0.0f, 0.0f, 25.0f), 1.0f, 10.0f, 0.01, 0.0},
        {"no range, within it", Vec3(0.0f, 0.0f, 2.0f), 3.0f, 3.0f, 1.1, 0.9},
        {"no range, beyond it", Vec3(0.0f, 0.0f, 4.0f), 3.0f, 3.0f, 0.01, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Levels levels = capturePlaced(c.place, upright, c.minDistance, c.maxDistance);
        const double ratio = (levels.left + levels.right) / (nearest.left + nearest.right);
        EXPECT_LE(ratio, c.most);
        EXPECT_GE(ratio, c.least);
    }
}

TEST_F(AudioCaptureTest, AWorldThatIsNotRenderedFallsSilent) {
    const Levels levels = capture([&](engine::AudioWorld* world, engine::AudioListener* listener) {
        SampleRef sample(Sample::load("tone.wav"));
        SourceRef source(world->createSoundSource());
        source->setLoop(true);
        source->play(sample.get(), false);
        mixFrames(world, listener, 300);
        mixFrames(nullptr, nullptr, 600);
        EXPECT_TRUE(source->isPlaying());
    });
    EXPECT_GT(levels.left, 0.1);
    EXPECT_LT(levels.tailLevel, SILENCE);
}

TEST_F(AudioCaptureTest, APausedSampleResumesWithWhatWasLeftOfIt) {
    const Levels levels = capture([&](engine::AudioWorld* world, engine::AudioListener* listener) {
        SampleRef sample(Sample::load("tone.wav"));
        SourceRef source(world->createSoundSource());
        source->play(sample.get(), false);
        mixFrames(world, listener, 120);
        mixFrames(nullptr, nullptr, 300);
        mixFrames(world, listener, 120);
        mixFrames(nullptr, nullptr, 300);
        EXPECT_TRUE(framesUntil(world, listener, [&] { return !source->isPlaying(); }));
        mixFrames(world, listener, 100);
    });
    // Paused twice, the 0.4 s sample still sounds for 0.4 s in all.
    EXPECT_NEAR(levels.soundingSeconds, 0.4, 0.06);
}

TEST_F(AudioCaptureTest, AStreamPlaysUntilItIsStopped) {
    addOgg("music.ogg", tone(TONE, 0.3, 2), 2);
    const Levels levels = capture([&](engine::AudioWorld* world, engine::AudioListener* listener) {
        SourceRef source(world->createSoundSource());
        source->playStream("music.ogg");
        mixFrames(world, listener, 700);
        EXPECT_TRUE(source->isPlaying());
        source->stop();
        EXPECT_FALSE(source->isPlaying());
        mixFrames(world, listener, 400);
    });
    EXPECT_GT(levels.left, 0.1);
    EXPECT_GT(levels.toneShare, 0.9);
    // The 0.3 s file loops: it sounds for longer than it lasts.
    EXPECT_GT(levels.soundingSeconds, 0.5);
    EXPECT_LT(levels.tailLevel, SILENCE);
}

TEST_F(AudioCaptureTest, AStreamsPositionCountsEveryFramePlayedOverItsPasses) {
    // A quarter of a second a pass: the stream plays several passes.
    int channels = 0;
    const std::string ogg = addOgg("short.ogg", tone(TONE, 0.25, 2), 2);
    const int passFrames = static_cast<int>(xa2test::decodeOgg(ogg, &channels).size() / 2);
    ASSERT_GT(passFrames, 0);
    int position = 0;
    const Levels levels = capture([&](engine::AudioWorld* world, engine::AudioListener* listener) {
        SourceRef source(world->createSoundSource());
        source->playStream("short.ogg");
        int went = 0;
        int last = 0;
        const double until = m_mark->seconds() + 1.2;
        const DWORD start = GetTickCount();
        while (m_mark->seconds() < until && GetTickCount() - start < 15000) {
            frame(world, listener);
            const int now = source->getSamplePosition();
            went += now < last ? 1 : 0;
            last = now;
            Sleep(10);
        }
        position = source->getSamplePosition();
        source->stop();
        mixFrames(world, listener, 300);
        EXPECT_EQ(went, 0) << "times the position went back";
    });
    EXPECT_GT(position, 3 * passFrames);
    // What sounded is what the position counted.
    EXPECT_NEAR(levels.soundingSeconds, static_cast<double>(position) / xa2test::RATE, 0.06);
}
