#pragma once

#include "X3DAudio.h"
#include "XAudio2Api.h"

#include "engine/AudioEngine.h"
#include "engine/AudioListener.h"

#include "core/src/Array.h"

#include <mmdeviceapi.h>

namespace engine {

class AudioWorldXA2;

// Looks once for the system's default audio output device; returns the device
// enumerator that found it (a reference the caller releases), or null when there is none.
typedef IMMDeviceEnumerator* (*OutputDeviceLookup)();

// Returns the multimedia device enumerator when it has a default render endpoint (the
// lookup the engine uses unless it is given another).
IMMDeviceEnumerator* findDefaultOutputDevice();

// The XAudio2 back end: XAudio2 2.7, made through COM, mixes every world's submix voice
// into one mastering voice, and X3DAudio 1.7 pans positioned sources. All calls come
// from the main thread.
class AudioEngineXA2 : public AudioEngine {
public:
    // Loads XAudio2, waits a little for an audio output device (another process may
    // still be setting the devices up), and makes the mastering voice and the panning
    // handle; throws Exception_XA2Error NO_OUTPUT_DEVICE when lookUpDevice keeps finding
    // none, or naming the failed call ("XAudio2Create", "CreateMasteringVoice",
    // "GetDeviceDetails"), and then holds nothing.
    explicit AudioEngineXA2(OutputDeviceLookup lookUpDevice = findDefaultOutputDevice);
    // Detaches the worlds still alive (their sources stop), then lets XAudio2 go.
    ~AudioEngineXA2() override;

    // Returns a new engine; the factory that createAudioEngine calls once registered.
    static AudioEngine* create();

    AudioWorld* createWorld() override;
    AudioListener* createListener() override;
    Sample* createSample() override;
    // Marks every world as not rendered this frame.
    void beginFrame() override;
    // Sets the world's submix volume to the listener's gain times the world volume,
    // starts the sources waiting to (re)start, pans and attenuates the playing ones for
    // the listener, notes the ones that finished, and commits the changes together.
    // Throws core::Exception for a world of another engine or no listener.
    void render(AudioWorld* world, AudioListener* listener) override;
    // Pauses the sources of every world that was not rendered since beginFrame.
    void endFrame() override;

    // Returns the XAudio2 engine object.
    IXAudio27* getXAudio2() const { return m_xaudio2; }
    // Returns the mastering voice's input channel count, which every world mixes to.
    UINT32 getChannelCount() const { return m_channelCount; }
    // Returns the panning handle.
    const BYTE* getX3DAudio() const { return m_x3dAudio; }
    // Adds or removes a world of this engine.
    void addWorld(AudioWorldXA2* world) { m_worlds.append(world); }
    void removeWorld(AudioWorldXA2* world) { m_worlds.removeValue(world); }

private:
    // Releases what the constructor acquired, in reverse order.
    void releaseDevice();

    // Keeps the XAudio2 library loaded while the engine lives.
    IClassFactory* m_classFactory;
    IXAudio27* m_xaudio2;
    IXAudio27MasteringVoice* m_masteringVoice;
    UINT32 m_channelCount;
    X3DAUDIO_HANDLE m_x3dAudio;
    core::Array<AudioWorldXA2*> m_worlds;
};

// The ear of the XAudio2 back end: a node with a gain (1.0 at first).
class AudioListenerXA2 : public AudioListener {
public:
    void setVolume(float volume) override { m_gain = volume; }
    float getVolume() override { return m_gain; }

private:
    float m_gain = 1.0f;
};

} // namespace engine
