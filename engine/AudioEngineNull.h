#pragma once

#include "AudioEngine.h"
#include "AudioListener.h"
#include "AudioWorld.h"
#include "Sample.h"
#include "SoundSource.h"

namespace engine {

// The silent back end: it accepts every call and produces nothing, for games run
// without sound.
class AudioEngineNull : public AudioEngine {
public:
    AudioWorld* createWorld() override;
    AudioListener* createListener() override;
    Sample* createSample() override;
    void beginFrame() override {}
    void render(AudioWorld* world, AudioListener* listener) override {}
    void endFrame() override {}
};

// A world of silent sources; its volume reads 0.
class AudioWorldNull : public AudioWorld {
public:
    SoundSource* createSoundSource() override;
    void setVolume(float volume) override {}
    float getVolume() override { return 0.0f; }
};

// A plain node as the ear; its gain reads 0.
class AudioListenerNull : public AudioListener {
public:
    void setVolume(float volume) override {}
    float getVolume() override { return 0.0f; }
};

// A sample that reads nothing; Sample::load still names it.
class SampleNull : public Sample {
public:
    void loadFromFile(const char* path) override {}
};

// A source that never plays: it keeps no sample and every getter reads 0 or false.
class SoundSourceNull : public SoundSource {
public:
    void play(Sample* sample, bool is3D) override {}
    void playStream(const char* path) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    void setVolume(float volume) override {}
    void setMute(bool mute) override {}
    void setMinDistance(float distance) override {}
    void setMaxDistance(float distance) override {}
    void setLoop(bool loop) override {}
    float getVolume() override { return 0.0f; }
    bool getMute() override { return false; }
    float getMinDistance() override { return 0.0f; }
    float getMaxDistance() override { return 0.0f; }
    int getSamplePosition() override { return 0; }
    bool getLoop() override { return false; }
};

} // namespace engine
