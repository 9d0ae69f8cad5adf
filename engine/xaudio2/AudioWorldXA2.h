#pragma once

#include "XAudio2Api.h"

#include "engine/AudioWorld.h"

#include "core/src/Array.h"

namespace engine {

class AudioEngineXA2;
class SoundSourceXA2;

// A world of the XAudio2 back end: one submix voice, fed by its sources' voices, that
// feeds the mastering voice.
class AudioWorldXA2 : public AudioWorld {
public:
    // Makes the submix voice; throws Exception_XA2Error "CreateSubmixVoice".
    explicit AudioWorldXA2(AudioEngineXA2* engine);
    // Stops every source and leaves it without a world, leaves the engine and destroys
    // the submix voice.
    ~AudioWorldXA2() override;

    SoundSource* createSoundSource() override;
    // Stores the volume, applied when the world is rendered.
    void setVolume(float volume) override { m_volume = volume; }
    float getVolume() override { return m_volume; }

    // Returns the engine, or null once the engine is gone.
    AudioEngineXA2* getEngine() const { return m_engine; }
    // Returns the submix voice, or null once the engine is gone.
    IXAudio27SubmixVoice* getSubmixVoice() const { return m_submixVoice; }
    // Returns the sources, oldest first.
    const core::Array<SoundSourceXA2*>& getSources() const { return m_sources; }
    // Removes a source that is being destroyed.
    void removeSource(SoundSourceXA2* source) { m_sources.removeValue(source); }
    // Returns or sets whether the world was rendered since the frame began.
    bool wasRendered() const { return m_rendered; }
    void setRendered(bool rendered) { m_rendered = rendered; }
    // Stops every source and destroys the submix voice, for an engine that goes first.
    void detachFromEngine();

private:
    AudioEngineXA2* m_engine;
    IXAudio27SubmixVoice* m_submixVoice;
    core::Array<SoundSourceXA2*> m_sources;
    bool m_rendered;
    float m_volume;
};

} // namespace engine
