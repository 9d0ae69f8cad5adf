#pragma once

namespace engine {

class SoundSource;

// A group of sound sources heard together under one volume; an engine plays a world
// when it renders it for a listener.
class AudioWorld {
public:
    // Destroys the world; its sources stop and stay without a world.
    virtual ~AudioWorld() = default;
    AudioWorld(const AudioWorld&) = delete;
    AudioWorld& operator=(const AudioWorld&) = delete;

    // Returns a new source of the world, owned by the caller.
    virtual SoundSource* createSoundSource() = 0;
    // Sets the volume that scales every source of the world.
    virtual void setVolume(float volume) = 0;
    // Returns the volume.
    virtual float getVolume() = 0;

protected:
    AudioWorld() = default;
};

} // namespace engine
