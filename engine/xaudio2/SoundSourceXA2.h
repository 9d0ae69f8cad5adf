#pragma once

#include "X3DAudio.h"
#include "XAudio2Api.h"

#include "engine/SoundSource.h"

#include <memory>

namespace engine {

class AudioStreamXA2;
class AudioWorldXA2;
class SampleXA2;

// A source of the XAudio2 back end: one source voice, feeding its world's submix voice,
// made by play or playStream and started when its world is next rendered.
class SoundSourceXA2 : public SoundSource {
public:
    // The states of a source.
    enum State {
        STATE_STOPPED = 0,  // no voice, or the voice has finished
        STATE_STARTING = 1, // play or playStream waits for the next render
        STATE_PLAYING = 2,
        STATE_PAUSED = 3,   // its world was not rendered in a frame
    };

    // Makes a stopped source of a world, with volume 1, no mute, distances 1 to 10 and
    // no loop.
    explicit SoundSourceXA2(AudioWorldXA2* world);
    // Stops, leaves the world and releases the sample.
    ~SoundSourceXA2() override;

    // Stops, then makes a voice for the sample. Throws core::Exception "Trying to play
    // non-mono 3D sound: %s" for a 3-D play of a sample of several channels, for a
    // sample of another back end or without audio and for a source without a world, and
    // Exception_XA2Error "CreateSourceVoice".
    void play(Sample* sample, bool is3D) override;
    // Stops, lets the sample go and opens the stream, then makes its voice. Throws what
    // the stream throws, core::Exception for a source without a world and
    // Exception_XA2Error "CreateSourceVoice".
    void playStream(const char* path) override;
    void stop() override;
    bool isPlaying() override;
    // Store the value and set the voice volume at once (volume, or 0 when muted).
    void setVolume(float volume) override;
    void setMute(bool mute) override;
    void setMinDistance(float distance) override { m_minDistance = distance; }
    void setMaxDistance(float distance) override { m_maxDistance = distance; }
    void setLoop(bool loop) override { m_loop = loop; }
    float getVolume() override { return m_volume; }
    bool getMute() override { return m_mute; }
    float getMinDistance() override { return m_minDistance; }
    float getMaxDistance() override { return m_maxDistance; }
    // Returns, while playing, the frames the voice has played since play or
    // playStream (over every pass of a stream), else 0.
    int getSamplePosition() override;
    bool getLoop() override { return m_loop; }

    // Returns the State.
    int getState() const { return m_state; }
    // Starts (or resumes) the voice in a deferred operation set and pans it for the
    // listener; throws Exception_XA2Error naming the failed call.
    void start(UINT32 operationSet, const BYTE* x3dAudio, const X3DAUDIO_LISTENER& listener);
    // Pans and attenuates a 3-D source with an owner node for the listener, in a
    // deferred operation set.
    void update3D(UINT32 operationSet, const BYTE* x3dAudio, const X3DAUDIO_LISTENER& listener);
    // Moves a playing source whose sound has ended to STATE_STOPPED.
    void noteFinished();
    // Stops the voice in a deferred operation set, keeping a sample's position.
    void pause(UINT32 operationSet);
    // Stops and forgets the world, which is being destroyed.
    void forgetWorld();

private:
    // Returns the voice volume for the stored volume and mute.
    float voiceVolume() const { return m_mute ? 0.0f : m_volume; }
    // Returns whether the voice has played everything it was given.
    bool hasFinished();
    // Returns the world's submix voice, or throws when the source has none to play into.
    IXAudio27SubmixVoice* requireSubmixVoice() const;

    IXAudio27SourceVoice* m_voice;
    // The sample whose audio the voice reads (a player of it), or null.
    SampleXA2* m_playing;
    // Where a paused sample resumes, in frames, and the voice's frame count when it
    // last started.
    UINT32 m_resumePosition;
    UINT64 m_playedAtStart;
    int m_state;
    AudioWorldXA2* m_world;
    std::unique_ptr<AudioStreamXA2> m_stream;
    bool m_3d;
    float m_volume;
    bool m_mute;
    float m_minDistance;
    float m_maxDistance;
    bool m_loop;
};

} // namespace engine
