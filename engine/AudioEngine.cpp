#include "AudioEngine.h"

#include "AudioEngineNull.h"

#include "core/src/Assert.h"
#include "core/src/Exception.h"

#include <new>

namespace engine {

AudioEngine* AudioEngine::s_current = nullptr;

namespace {

// The XAudio2 back end lives in its own library (Windows only), so it registers here
// rather than being named.
AudioEngine::BackEndFactory xaudio2Factory = nullptr;

} // namespace

AudioEngine::~AudioEngine() {
    if (s_current == this) {
        s_current = nullptr;
    }
}

void AudioEngine::registerBackEnd(int type, BackEndFactory factory) {
    CORE_ASSERT(type == AUDIO_ENGINE_XAUDIO2);
    xaudio2Factory = factory;
}

AudioEngine* createAudioEngine(int type) {
    AudioEngine* engine = nullptr;
    switch (type) {
    case AUDIO_ENGINE_NULL:
        engine = new (std::nothrow) AudioEngineNull();
        break;
    case AUDIO_ENGINE_XAUDIO2:
        if (!xaudio2Factory) {
            throw core::Exception("audio engine \"xaudio2\" is not available");
        }
        // The current engine changes only once construction has succeeded.
        engine = xaudio2Factory();
        break;
    default:
        throw core::Exception("Invalid audio engine");
    }
    AudioEngine::s_current = engine;
    return engine;
}

} // namespace engine
