#pragma once

namespace engine {

class AudioListener;
class AudioWorld;
class Sample;

// The audio engines by number (script names "null", "fmod", "openal", "xaudio2"); only
// the silent engine and XAudio2 have back ends.
enum AudioEngineType {
    AUDIO_ENGINE_NULL = 0,
    AUDIO_ENGINE_FMOD = 1,
    AUDIO_ENGINE_OPENAL = 2,
    AUDIO_ENGINE_XAUDIO2 = 3,
};

// The sound back end: it makes worlds, listeners and samples, and once per frame plays
// each rendered world's sources for a listener (beginFrame, render for every world
// heard, endFrame). Worlds, listeners and sources it made must go before it does.
//
// Process-wide state: the current audio engine, through which samples are loaded by file
// name, is the latest one createAudioEngine made; it is cleared when that engine is
// destroyed.
class AudioEngine {
public:
    // Makes a back end (may throw core::Exception).
    typedef AudioEngine* (*BackEndFactory)();

    // Clears the current audio engine when it is this one.
    virtual ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Returns a new world, owned by the caller.
    virtual AudioWorld* createWorld() = 0;
    // Returns a new listener node, owned by the caller.
    virtual AudioListener* createListener() = 0;
    // Returns a new empty sample of this back end (entered in the sample cache).
    virtual Sample* createSample() = 0;
    // Starts the frame's sound updates.
    virtual void beginFrame() = 0;
    // Updates every source of the world for the listener (may throw core::Exception).
    virtual void render(AudioWorld* world, AudioListener* listener) = 0;
    // Ends the frame's sound updates: worlds not rendered since beginFrame fall silent.
    virtual void endFrame() = 0;

    // Returns the current audio engine, or null.
    static AudioEngine* getCurrent() { return s_current; }
    // Registers the factory of a back end living in its own library (null unregisters);
    // only AUDIO_ENGINE_XAUDIO2 takes one.
    static void registerBackEnd(int type, BackEndFactory factory);

protected:
    AudioEngine() = default;

private:
    friend AudioEngine* createAudioEngine(int type);

    static AudioEngine* s_current;
};

// Makes the engine of an AudioEngineType, owned by the caller, and makes it the current
// audio engine (null, and the current engine null, when allocation fails). Throws
// core::Exception "Invalid audio engine" for a number without a back end, and "audio
// engine \"xaudio2\" is not available" when that back end was never registered; an
// exception from the back end's construction leaves the current engine as it was.
AudioEngine* createAudioEngine(int type);

} // namespace engine
