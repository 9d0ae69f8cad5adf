#pragma once

#include "support/MemoryFileSystem.h"

#include "engine/AudioEngine.h"
#include "engine/AudioListener.h"
#include "engine/AudioWorld.h"
#include "engine/Sample.h"
#include "engine/SoundSource.h"

#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xa2test {

typedef std::unique_ptr<engine::AudioEngine> EnginePtr;
typedef std::unique_ptr<engine::AudioWorld> WorldPtr;
typedef std::unique_ptr<engine::AudioListener> ListenerPtr;
typedef core::Ref<engine::SoundSource> SourceRef;
typedef core::Ref<engine::Sample> SampleRef;

const uint32_t RATE = 44100;

// Returns frames of a sine on every channel at a 16-bit amplitude (0 to 1).
std::vector<int16_t> tone(double frequency, double seconds, int channels = 1, double amplitude = 0.5,
                          uint32_t rate = RATE);
// Returns the samples of an Ogg Vorbis file as vorbisfile decodes them (interleaved).
std::vector<int16_t> decodeOgg(const std::string& bytes, int* channels);

// Runs a test with COM started, a memory file system mounted and the XAudio2 back end
// registered; engine() is made on first use and engines go before the test ends.
class XA2Test : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Returns the engine, making it with createAudioEngine on first use.
    engine::AudioEngine* engine();
    // Destroys the engine (what it made must be gone already).
    void destroyEngine() { m_engine.reset(); }

    // Adds a 16-bit PCM WAV file, or an Ogg Vorbis file encoded from the samples.
    void addWav(const std::string& name, const std::vector<int16_t>& samples, int channels, uint32_t rate = RATE);
    std::string addOgg(const std::string& name, const std::vector<int16_t>& samples, int channels,
                       uint32_t rate = RATE);
    void addFile(const std::string& name, const std::string& bytes) { m_files.add(name, bytes); }

    // Plays one frame: begin, render the world (unless null) for the listener, end.
    void frame(engine::AudioWorld* world, engine::AudioListener* listener);
    // Plays frames about 10 ms apart for a time.
    void frames(engine::AudioWorld* world, engine::AudioListener* listener, int milliseconds);
    // Plays frames until the condition holds; false when it has not after timeoutMs.
    bool framesUntil(engine::AudioWorld* world, engine::AudioListener* listener, const std::function<bool()>& done,
                     int timeoutMs = 5000);

    testing_support::MemoryFileSystem m_files;

private:
    testing_support::MountScope m_mounts;
    EnginePtr m_engine;
};

} // namespace xa2test
