#pragma once

#include "XAudio2Api.h"

#include "engine/Sample.h"

#include "core/src/Array.h"

#include <cstdint>
#include <memory>

namespace engine {

class SoundSourceXA2;

// A whole PCM WAV file in memory as one XAudio2 buffer. The sources whose voices read
// it are its players: they are stopped before its audio is replaced or freed.
class SampleXA2 : public Sample {
public:
    // Makes a sample without audio, entered in the cache.
    SampleXA2();
    // Stops the players, then frees the audio.
    ~SampleXA2() override;

    // Reads the WAV file and, once it is read, stops the players and takes its audio in
    // place of the old. Throws what the WAV reader throws, core::Exception "Failed to
    // load sample from file %s" for a file without a whole sample frame, and "Unsupported
    // WAV format in file %s" for a format XAudio2 cannot play; the sample is then as it was.
    void loadFromFile(const char* path) override;

    // Returns the audio's format (format tag 0 before a load).
    const WAVEFORMATEX& getFormat() const { return m_format; }
    // Returns the buffer that plays the whole audio once.
    const XAUDIO2_BUFFER& getBuffer() const { return m_buffer; }
    // Returns the number of sample frames.
    UINT32 getFrameCount() const { return m_frameCount; }

    // Adds or removes a source whose voice reads the audio.
    void addPlayer(SoundSourceXA2* source) { m_players.append(source); }
    void removePlayer(SoundSourceXA2* source) { m_players.removeValue(source); }

private:
    // Stops every player.
    void stopPlayers();

    WAVEFORMATEX m_format;
    XAUDIO2_BUFFER m_buffer;
    UINT32 m_frameCount;
    std::unique_ptr<uint8_t[]> m_data;
    core::Array<SoundSourceXA2*> m_players;
};

} // namespace engine
