/*
 * Ties one submix voice to its engine and to the sources that play through it. Either side may go
 * first: a world being destroyed makes its sources forget it, while a departing engine detaches
 * the world, whose sources stay listed but have nowhere to play.
 */
#include "AudioWorldXA2.h"

#include "AudioEngineXA2.h"
#include "Exception_XA2Error.h"
#include "SoundSourceXA2.h"

namespace engine {

namespace {

const UINT32 WORLD_SAMPLE_RATE = 44100;

} // namespace

AudioWorldXA2::AudioWorldXA2(AudioEngineXA2* engine)
    : m_engine(engine), m_submixVoice(nullptr), m_rendered(false), m_volume(1.0f) {
    IXAudio2SubmixVoice* submix = nullptr;
    if (FAILED(engine->getXAudio2()->CreateSubmixVoice(&submix, engine->getChannelCount(), WORLD_SAMPLE_RATE, 0, 0,
                                                       nullptr, nullptr))) {
        throw Exception_XA2Error("CreateSubmixVoice");
    }
    m_submixVoice = reinterpret_cast<IXAudio27SubmixVoice*>(submix);
    // Registered last, so that a failed submix creation throws before the engine has been told of
    // this world.
    engine->addWorld(this);
}

AudioWorldXA2::~AudioWorldXA2() {
    while (!m_sources.isEmpty()) {
        SoundSourceXA2* source = m_sources.back();
        m_sources.removeLast();
        source->forgetWorld();
    }
    if (m_engine) {
        m_engine->removeWorld(this);
    }
    if (m_submixVoice) {
        m_submixVoice->DestroyVoice();
    }
}

SoundSource* AudioWorldXA2::createSoundSource() {
    SoundSourceXA2* source = new SoundSourceXA2(this);
    m_sources.append(source);
    return source;
}

void AudioWorldXA2::detachFromEngine() {
    // Sources stop first because XAudio2 does not destroy a submix voice that other voices still
    // send to.
    for (SoundSourceXA2* source : m_sources) {
        source->stop();
    }
    if (m_submixVoice) {
        m_submixVoice->DestroyVoice();
        m_submixVoice = nullptr;
    }
    m_engine = nullptr;
}

} // namespace engine
