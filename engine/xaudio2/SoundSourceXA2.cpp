/*
 * Plays either a whole sample or a stream through one source voice that feeds the world's submix
 * voice. Playing only builds the voice and marks the source as starting; sound begins when start
 * is called, which also serves to resume after a pause. Pausing keeps the voice and remembers the
 * frame reached, whereas stopping destroys the voice and forgets the position. Positional sounds
 * get a fresh output matrix from the owner node's place relative to the listener at each start and
 * 3-D update.
 */
#include "SoundSourceXA2.h"

#include "AudioEngineXA2.h"
#include "AudioStreamXA2.h"
#include "AudioWorldXA2.h"
#include "Exception_XA2Error.h"
#include "SampleXA2.h"
#include "SoundPositioning.h"

#include "engine/Node.h"

#include "core/src/Exception.h"

#include <cfloat>
#include <cstring>

namespace engine {

namespace {

const float MAX_FREQUENCY_RATIO = 2.0f;
const UINT32 STREAM_BITS_PER_SAMPLE = 16;

X3DAUDIO_VECTOR toX3D(const core::Vec3& v) { return X3DAUDIO_VECTOR{v.x, v.y, v.z}; }

core::Vec3 fromX3D(const X3DAUDIO_VECTOR& v) { return core::Vec3(v.x, v.y, v.z); }

} // namespace

SoundSourceXA2::SoundSourceXA2(AudioWorldXA2* world)
    : m_voice(nullptr), m_playing(nullptr), m_resumePosition(0), m_playedAtStart(0), m_state(STATE_STOPPED),
      m_world(world), m_3d(false), m_volume(1.0f), m_mute(false), m_minDistance(1.0f), m_maxDistance(10.0f),
      m_loop(false) {}

SoundSourceXA2::~SoundSourceXA2() {
    stop();
    if (m_world) {
        m_world->removeSource(this);
    }
}

// A world that yields a submix voice also still has its engine, since detaching clears both
// together; callers rely on this when they use the engine unchecked afterwards.
IXAudio27SubmixVoice* SoundSourceXA2::requireSubmixVoice() const {
    IXAudio27SubmixVoice* submix = m_world ? m_world->getSubmixVoice() : nullptr;
    if (!submix) {
        throw core::Exception("Sound source has no audio world to play in");
    }
    return submix;
}

void SoundSourceXA2::play(Sample* sample, bool is3D) {
    stop();
    // Set after stop, which clears the flag.
    m_3d = is3D;
    setSample(sample);
    if (!sample) {
        throw core::Exception("No sample to play");
    }
    SampleXA2* own = dynamic_cast<SampleXA2*>(sample);
    if (!own) {
        throw core::Exception("Sample %s was not made by this audio engine", sample->getName().c_str());
    }
    if (own->getFrameCount() == 0) {
        throw core::Exception("Sample %s holds no sound", sample->getName().c_str());
    }
    // The 3-D matrix is worked out for a single source channel, so a positional sound must be
    // mono.
    if (is3D && own->getFormat().nChannels > 1) {
        throw core::Exception("Trying to play non-mono 3D sound: %s", sample->getName().c_str());
    }
    XAUDIO2_SEND_DESCRIPTOR send = {0, asVoice(requireSubmixVoice())};
    XAUDIO2_VOICE_SENDS sends = {1, &send};
    IXAudio2SourceVoice* voice = nullptr;
    if (FAILED(m_world->getEngine()->getXAudio2()->CreateSourceVoice(&voice, &own->getFormat(), 0,
                                                                     MAX_FREQUENCY_RATIO, nullptr, &sends, nullptr))) {
        throw Exception_XA2Error("CreateSourceVoice");
    }
    m_voice = reinterpret_cast<IXAudio27SourceVoice*>(voice);
    m_playing = own;
    // Lets the sample stop this source before it replaces or frees the audio that the voice reads.
    own->addPlayer(this);
    m_state = STATE_STARTING;
}

void SoundSourceXA2::playStream(const char* path) {
    stop();
    m_3d = false;
    setSample(nullptr);
    IXAudio27SubmixVoice* submix = requireSubmixVoice();
    // Held locally until the voice exists, so a failure below closes the file again. Streams are
    // opened looping whatever m_loop says.
    std::unique_ptr<AudioStreamXA2> stream(new AudioStreamXA2(path, true));

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(stream->getChannels());
    format.nSamplesPerSec = static_cast<DWORD>(stream->getSampleRate());
    format.wBitsPerSample = STREAM_BITS_PER_SAMPLE;
    // Bytes per frame: stereo gives 2 * 16 / 8 = 4, and at 44100 Hz the byte rate is then 176400.
    format.nBlockAlign = static_cast<WORD>(format.nChannels * STREAM_BITS_PER_SAMPLE / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    XAUDIO2_SEND_DESCRIPTOR send = {0, asVoice(submix)};
    XAUDIO2_VOICE_SENDS sends = {1, &send};
    IXAudio2SourceVoice* voice = nullptr;
    if (FAILED(m_world->getEngine()->getXAudio2()->CreateSourceVoice(&voice, &format, 0, MAX_FREQUENCY_RATIO,
                                                                     stream->getCallback(), &sends, nullptr))) {
        throw Exception_XA2Error("CreateSourceVoice");
    }
    m_voice = reinterpret_cast<IXAudio27SourceVoice*>(voice);
    stream->setVoice(m_voice);
    m_stream = std::move(stream);
    m_state = STATE_STARTING;
}

// The order matters: the worker must end before the voice it submits to is destroyed, and the
// voice must go before the stream that holds its callback and buffers, and before the sample is
// released as a player's. Calling it again does no harm, as each part is skipped once gone.
void SoundSourceXA2::stop() {
    if (m_stream) {
        m_stream->stop();
    }
    if (m_voice) {
        m_voice->DestroyVoice();
        m_voice = nullptr;
    }
    // The worker has ended and the voice is gone: nothing touches the stream any more.
    m_stream.reset();
    if (m_playing) {
        m_playing->removePlayer(this);
        m_playing = nullptr;
    }
    m_resumePosition = 0;
    m_playedAtStart = 0;
    m_3d = false;
    m_state = STATE_STOPPED;
}

bool SoundSourceXA2::isPlaying() {
    return m_state == STATE_STARTING || m_state == STATE_PLAYING || m_state == STATE_PAUSED;
}

void SoundSourceXA2::setVolume(float volume) {
    m_volume = volume;
    // Without a voice the value is just kept; start applies it.
    if (m_voice) {
        m_voice->SetVolume(voiceVolume(), XAUDIO2_COMMIT_NOW);
    }
}

void SoundSourceXA2::setMute(bool mute) {
    m_mute = mute;
    if (m_voice) {
        m_voice->SetVolume(voiceVolume(), XAUDIO2_COMMIT_NOW);
    }
}

int SoundSourceXA2::getSamplePosition() {
    if (m_state != STATE_PLAYING || !m_voice) {
        return 0;
    }
    XAUDIO2_VOICE_STATE state = {};
    m_voice->GetState(&state);
    return static_cast<int>(static_cast<uint32_t>(state.SamplesPlayed));
}

void SoundSourceXA2::start(UINT32 operationSet, const BYTE* x3dAudio, const X3DAUDIO_LISTENER& listener) {
    m_state = STATE_PLAYING;
    if (!m_voice) {
        return;
    }
    if (m_playing) {
        XAUDIO2_BUFFER buffer = m_playing->getBuffer();
        // The loop is set before the resume shift, so it spans the whole sample even when playback
        // begins partway through.
        if (m_loop) {
            buffer.LoopBegin = 0;
            buffer.LoopLength = buffer.PlayLength;
            buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
        }
        // Resuming a 10000-frame sample at 4000 gives PlayBegin 4000 and PlayLength 6000. The
        // position stays below the frame count, so the length never reaches 0, which XAudio2 would
        // take as the whole buffer.
        buffer.PlayBegin += m_resumePosition;
        buffer.PlayLength -= m_resumePosition;
        // After a pause the interrupted buffer is still queued; left there, it would play ahead of
        // the new one.
        if (FAILED(m_voice->FlushSourceBuffers())) {
            throw Exception_XA2Error("FlushSourceBuffers");
        }
        if (FAILED(m_voice->SubmitSourceBuffer(&buffer, nullptr))) {
            throw Exception_XA2Error("SubmitSourceBuffer");
        }
        XAUDIO2_VOICE_STATE state = {};
        m_voice->GetState(&state);
        // The voice outlives a pause and its count goes on, so the starting value is kept for
        // pause to subtract.
        m_playedAtStart = state.SamplesPlayed;
        if (FAILED(m_voice->Start(0, operationSet))) {
            throw Exception_XA2Error("Start");
        }
    } else if (m_stream) {
        if (FAILED(m_voice->Start(0, operationSet))) {
            throw Exception_XA2Error("Start");
        }
        // Does nothing on a resume while the worker is still running.
        m_stream->start();
    }
    if (FAILED(m_voice->SetVolume(voiceVolume(), XAUDIO2_COMMIT_NOW))) {
        throw Exception_XA2Error("SetVolume");
    }
    update3D(operationSet, x3dAudio, listener);
}

void SoundSourceXA2::update3D(UINT32 operationSet, const BYTE* x3dAudio, const X3DAUDIO_LISTENER& listener) {
    Node* owner = getOwner();
    if (!m_3d || !owner || !m_voice || !m_world || !m_world->getEngine()) {
        return;
    }
    const core::Mat4x3& place = owner->getLocalToWorldMatrix();
    const SoundOrientation facing = soundOrientation(place.basis.row[2], place.basis.row[1]);
    X3DAUDIO_EMITTER emitter;
    memset(&emitter, 0, sizeof(emitter));
    emitter.OrientFront = toX3D(facing.front);
    emitter.OrientTop = toX3D(facing.top);
    emitter.Position = toX3D(place.translation);
    emitter.ChannelCount = 1;
    // X3DAudio's own fall-off is pushed out of reach: the distance gain below is the
    // only attenuation, and X3DAudio only pans.
    emitter.CurveDistanceScaler = FLT_MAX;
    emitter.DopplerScaler = 0.0f;

    const UINT32 channels = m_world->getEngine()->getChannelCount();
    // Also keeps the channel count within the local matrix array.
    if (channels == 0 || channels > XAUDIO2_MAX_AUDIO_CHANNELS) {
        return;
    }
    float matrix[XAUDIO2_MAX_AUDIO_CHANNELS] = {};
    X3DAUDIO_DSP_SETTINGS dsp;
    memset(&dsp, 0, sizeof(dsp));
    dsp.pMatrixCoefficients = matrix;
    dsp.SrcChannelCount = 1;
    dsp.DstChannelCount = channels;
    X3DAudioCalculate(x3dAudio, &listener, &emitter, X3DAUDIO_CALCULATE_MATRIX, &dsp);

    const float distance = (fromX3D(emitter.Position) - fromX3D(listener.Position)).length();
    const float gain = soundDistanceGain(distance, m_minDistance, m_maxDistance);
    // With the default distances 1 and 10, a source at 5.5 has t = 0.5 and a gain of about 0.055.
    for (UINT32 i = 0; i < channels; ++i) {
        matrix[i] *= gain;
    }
    // A null destination is allowed because the voice has exactly one send.
    m_voice->SetOutputMatrix(nullptr, 1, channels, matrix, operationSet);
}

bool SoundSourceXA2::hasFinished() {
    // A stream's voice runs dry for a moment whenever the worker falls behind; only a
    // stream that has submitted its last buffer can have finished.
    if (m_stream && !m_stream->hasEnded()) {
        return false;
    }
    // Needs a voice, which callers check first. An endlessly looping sample keeps its buffer
    // queued and so does not finish.
    XAUDIO2_VOICE_STATE state = {};
    m_voice->GetState(&state);
    return state.BuffersQueued == 0;
}

void SoundSourceXA2::noteFinished() {
    if (m_state == STATE_PLAYING && m_voice && hasFinished()) {
        // Only the state changes; the voice and the sample's player entry remain until stop.
        m_state = STATE_STOPPED;
    }
}

void SoundSourceXA2::pause(UINT32 operationSet) {
    if (m_voice) {
        m_voice->Stop(0, operationSet);
        // Only a playing source advances its position, so pausing twice does not count the same
        // frames again.
        if (m_state == STATE_PLAYING) {
            // A sound that ended during the frame is over, not paused: resuming it
            // would play it again.
            if (hasFinished()) {
                m_state = STATE_STOPPED;
                return;
            }
            if (m_playing && m_playing->getFrameCount() > 0) {
                XAUDIO2_VOICE_STATE state = {};
                m_voice->GetState(&state);
                // Frames played since this start; a count that went back was
                // restarted by the voice itself.
                const UINT64 played = state.SamplesPlayed >= m_playedAtStart ? state.SamplesPlayed - m_playedAtStart
                                                                             : state.SamplesPlayed;
                // The remainder folds loops back into the sample: resumed at 4000 of 10000 frames
                // and having played 9000 more, it stands at 3000.
                m_resumePosition = static_cast<UINT32>((m_resumePosition + played) % m_playing->getFrameCount());
            }
        }
    }
    m_state = STATE_PAUSED;
}

void SoundSourceXA2::forgetWorld() {
    stop();
    // With no world left, the destructor will not try to remove itself from one that is gone.
    m_world = nullptr;
}

} // namespace engine
