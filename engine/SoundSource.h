#pragma once

#include "Component.h"
#include "Sample.h"

#include "core/src/Ref.h"

namespace engine {

// A component that plays a sample, positioned in 3-D at its node or not, or streams an
// Ogg Vorbis file, in the world that made it. Sources are shared through counted
// handles; a node's sound-source slot holds one.
class SoundSource : public Component {
public:
    // Releases the sample.
    ~SoundSource() override = default;

    // Starts a sample from its beginning; is3D places it at the owner node (mono only).
    virtual void play(Sample* sample, bool is3D) = 0;
    // Starts streaming an Ogg Vorbis file, looping.
    virtual void playStream(const char* path) = 0;
    // Stops and forgets the voice; the sample stays held.
    virtual void stop() = 0;
    // Returns whether a sound was started and has not ended.
    virtual bool isPlaying() = 0;
    // Store the playing settings (distances are for 3-D play; loop applies at the next start).
    virtual void setVolume(float volume) = 0;
    virtual void setMute(bool mute) = 0;
    virtual void setMinDistance(float distance) = 0;
    virtual void setMaxDistance(float distance) = 0;
    virtual void setLoop(bool loop) = 0;
    // Return the playing settings.
    virtual float getVolume() = 0;
    virtual bool getMute() = 0;
    virtual float getMinDistance() = 0;
    virtual float getMaxDistance() = 0;
    // Returns the number of sample frames played.
    virtual int getSamplePosition() = 0;
    virtual bool getLoop() = 0;

    // Returns the sample last played, or null.
    Sample* getSample() const { return m_sample.get(); }

protected:
    SoundSource() : Component(COMPONENT_SOUND_SOURCE) {}

    // Holds a sample (null lets go).
    void setSample(Sample* sample) { m_sample = sample; }

private:
    core::Ref<Sample> m_sample;
};

} // namespace engine
