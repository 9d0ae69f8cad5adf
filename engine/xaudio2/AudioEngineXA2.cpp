// The XAudio2 class and interface identifiers are defined in this file.
#include <initguid.h>

#include "AudioEngineXA2.h"

#include "AudioWorldXA2.h"
#include "Exception_XA2Error.h"
#include "SampleXA2.h"
#include "SoundPositioning.h"
#include "SoundSourceXA2.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"

namespace engine {

namespace {

// Deferred changes of one frame's updates, committed together.
const UINT32 FRAME_OPERATION_SET = 1;
const float SPEED_OF_SOUND = 343.5f;
// The layout assumed when the device reports none (X3DAudio needs one).
const UINT32 STEREO_CHANNEL_MASK = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;

// How long the engine waits for an output device to appear: attempts, and the pause
// between two of them.
const int DEVICE_LOOKUPS = 20;
const DWORD DEVICE_LOOKUP_PAUSE_MS = 100;

X3DAUDIO_VECTOR toX3D(const core::Vec3& v) { return X3DAUDIO_VECTOR{v.x, v.y, v.z}; }

// Holds the device enumerator that found the output device while the engine is made:
// the device list it loaded stays the one that XAudio2 opens its device from, instead
// of being loaded again (and perhaps found empty) behind the check.
class DeviceListHold {
public:
    explicit DeviceListHold(OutputDeviceLookup lookUp) : m_devices(nullptr) {
        for (int attempt = 0; attempt < DEVICE_LOOKUPS; ++attempt) {
            if (attempt > 0) {
                Sleep(DEVICE_LOOKUP_PAUSE_MS);
            }
            m_devices = lookUp();
            if (m_devices) {
                return;
            }
        }
        // XAudio2 would follow the missing default endpoint into a null read.
        throw Exception_XA2Error(Exception_XA2Error::NO_OUTPUT_DEVICE);
    }
    ~DeviceListHold() {
        if (m_devices) {
            m_devices->Release();
        }
    }
    DeviceListHold(const DeviceListHold&) = delete;
    DeviceListHold& operator=(const DeviceListHold&) = delete;

private:
    IMMDeviceEnumerator* m_devices;
};

// Commits the frame's deferred changes even when an update throws, so that nothing
// half-made waits for a later frame.
class FrameCommit {
public:
    explicit FrameCommit(IXAudio27* xaudio2) : m_xaudio2(xaudio2) {}
    ~FrameCommit() { m_xaudio2->CommitChanges(FRAME_OPERATION_SET); }

private:
    IXAudio27* m_xaudio2;
};

} // namespace

IMMDeviceEnumerator* findDefaultOutputDevice() {
    IMMDeviceEnumerator* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&devices))) ||
        !devices) {
        return nullptr;
    }
    IMMDevice* device = nullptr;
    if (FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) || !device) {
        devices->Release();
        return nullptr;
    }
    device->Release();
    return devices;
}

AudioEngineXA2::AudioEngineXA2(OutputDeviceLookup lookUpDevice)
    : m_classFactory(nullptr), m_xaudio2(nullptr), m_masteringVoice(nullptr), m_channelCount(0), m_x3dAudio{} {
    // Holding the class factory keeps the library loaded for the engine's lifetime.
    if (FAILED(CoGetClassObject(CLSID_XAudio27, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&m_classFactory)))) {
        m_classFactory = nullptr;
        debugPrint("XAudio2UnloadedWorkaround failed\n");
    }
    try {
        if (FAILED(CoCreateInstance(CLSID_XAudio27, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio27,
                                    reinterpret_cast<void**>(&m_xaudio2)))) {
            m_xaudio2 = nullptr;
            throw Exception_XA2Error("XAudio2Create");
        }
        if (FAILED(m_xaudio2->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR))) {
            throw Exception_XA2Error("XAudio2Create");
        }
        const DeviceListHold outputDevice(lookUpDevice);
        IXAudio2MasteringVoice* mastering = nullptr;
        if (FAILED(m_xaudio2->CreateMasteringVoice(&mastering, XAUDIO2_DEFAULT_CHANNELS, XAUDIO2_DEFAULT_SAMPLERATE,
                                                   0, 0, nullptr))) {
            throw Exception_XA2Error("CreateMasteringVoice");
        }
        m_masteringVoice = reinterpret_cast<IXAudio27MasteringVoice*>(mastering);
        XAUDIO27_VOICE_DETAILS details = {};
        m_masteringVoice->GetVoiceDetails(&details);
        m_channelCount = details.InputChannels;
        XAUDIO2_DEVICE_DETAILS device = {};
        if (FAILED(m_xaudio2->GetDeviceDetails(0, &device))) {
            throw Exception_XA2Error("GetDeviceDetails");
        }
        const UINT32 mask = device.OutputFormat.dwChannelMask != 0 ? device.OutputFormat.dwChannelMask
                                                                    : STEREO_CHANNEL_MASK;
        X3DAudioInitialize(mask, SPEED_OF_SOUND, m_x3dAudio);
    } catch (...) {
        releaseDevice();
        throw;
    }
}

AudioEngineXA2::~AudioEngineXA2() {
    // Worlds should have gone first; those still alive lose their voices now, while
    // XAudio2 can still destroy them.
    while (!m_worlds.isEmpty()) {
        AudioWorldXA2* world = m_worlds.back();
        m_worlds.removeLast();
        world->detachFromEngine();
    }
    releaseDevice();
}

void AudioEngineXA2::releaseDevice() {
    if (m_masteringVoice) {
        m_masteringVoice->DestroyVoice();
        m_masteringVoice = nullptr;
    }
    if (m_xaudio2) {
        m_xaudio2->Release();
        m_xaudio2 = nullptr;
    }
    if (m_classFactory) {
        m_classFactory->Release();
        m_classFactory = nullptr;
    }
}

AudioEngine* AudioEngineXA2::create() { return new AudioEngineXA2(); }

AudioWorld* AudioEngineXA2::createWorld() { return new AudioWorldXA2(this); }

AudioListener* AudioEngineXA2::createListener() { return new AudioListenerXA2(); }

Sample* AudioEngineXA2::createSample() { return new SampleXA2(); }

void AudioEngineXA2::beginFrame() {
    for (AudioWorldXA2* world : m_worlds) {
        world->setRendered(false);
    }
}

void AudioEngineXA2::render(AudioWorld* world, AudioListener* listener) {
    AudioWorldXA2* own = dynamic_cast<AudioWorldXA2*>(world);
    if (!own || own->getEngine() != this) {
        throw core::Exception("Audio world was not made by this audio engine");
    }
    if (!listener) {
        throw core::Exception("No audio listener to render for");
    }
    own->setRendered(true);

    const core::Mat4x3& ear = listener->getLocalToWorldMatrix();
    const SoundOrientation facing = soundOrientation(ear.basis.row[2], ear.basis.row[1]);
    X3DAUDIO_LISTENER x3dListener = {};
    x3dListener.OrientFront = toX3D(facing.front);
    x3dListener.OrientTop = toX3D(facing.top);
    x3dListener.Position = toX3D(ear.translation);

    own->getSubmixVoice()->SetVolume(listener->getVolume() * own->getVolume(), XAUDIO2_COMMIT_NOW);

    FrameCommit commit(m_xaudio2);
    for (SoundSourceXA2* source : own->getSources()) {
        const int state = source->getState();
        if (state == SoundSourceXA2::STATE_STARTING || state == SoundSourceXA2::STATE_PAUSED) {
            source->start(FRAME_OPERATION_SET, m_x3dAudio, x3dListener);
        } else if (state == SoundSourceXA2::STATE_PLAYING) {
            source->update3D(FRAME_OPERATION_SET, m_x3dAudio, x3dListener);
            source->noteFinished();
        }
    }
}

void AudioEngineXA2::endFrame() {
    FrameCommit commit(m_xaudio2);
    for (AudioWorldXA2* world : m_worlds) {
        if (world->wasRendered()) {
            continue;
        }
        for (SoundSourceXA2* source : world->getSources()) {
            const int state = source->getState();
            if (state == SoundSourceXA2::STATE_STARTING || state == SoundSourceXA2::STATE_PLAYING) {
                source->pause(FRAME_OPERATION_SET);
            }
        }
    }
}

} // namespace engine
