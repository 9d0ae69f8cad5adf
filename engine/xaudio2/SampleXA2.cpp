#include "SampleXA2.h"

#include "SoundSourceXA2.h"
#include "WavFile.h"

#include "core/src/Exception.h"

#include <cstring>

namespace engine {

namespace {

// What XAudio2 plays of integer PCM.
bool isPlayableFormat(const WavFile& wav) {
    const unsigned bits = wav.getBitsPerSample();
    return wav.getChannels() >= 1 && wav.getChannels() <= XAUDIO2_MAX_AUDIO_CHANNELS &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           wav.getBlockAlign() == wav.getChannels() * (bits / 8) && wav.getSampleRate() >= XAUDIO2_MIN_SAMPLE_RATE &&
           wav.getSampleRate() <= XAUDIO2_MAX_SAMPLE_RATE;
}

} // namespace

SampleXA2::SampleXA2() : m_frameCount(0) {
    memset(&m_format, 0, sizeof(m_format));
    memset(&m_buffer, 0, sizeof(m_buffer));
}

SampleXA2::~SampleXA2() { stopPlayers(); }

void SampleXA2::stopPlayers() {
    // Each stop removes its source from the list.
    while (!m_players.isEmpty()) {
        SoundSourceXA2* player = m_players.back();
        player->stop();
        m_players.removeValue(player);
    }
}

void SampleXA2::loadFromFile(const char* path) {
    WavFile wav;
    wav.load(path);
    if (wav.getBlockAlign() == 0 || wav.getDataSize() / wav.getBlockAlign() == 0) {
        throw core::Exception("Failed to load sample from file %s", path);
    }
    if (!isPlayableFormat(wav)) {
        throw core::Exception("Unsupported WAV format in file %s", path);
    }
    // No voice may read the old audio once it is freed.
    stopPlayers();

    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = wav.getChannels();
    m_format.nSamplesPerSec = wav.getSampleRate();
    // The byte rate follows from the rest; a file that says otherwise is not believed.
    m_format.nAvgBytesPerSec = wav.getSampleRate() * wav.getBlockAlign();
    m_format.nBlockAlign = wav.getBlockAlign();
    m_format.wBitsPerSample = wav.getBitsPerSample();
    m_format.cbSize = 0;
    m_frameCount = wav.getDataSize() / wav.getBlockAlign();
    m_data.reset(wav.releaseData());

    memset(&m_buffer, 0, sizeof(m_buffer));
    m_buffer.Flags = XAUDIO2_END_OF_STREAM;
    // Whole frames only: a trailing partial frame is not audio XAudio2 accepts.
    m_buffer.AudioBytes = m_frameCount * m_format.nBlockAlign;
    m_buffer.pAudioData = m_data.get();
    m_buffer.PlayBegin = 0;
    m_buffer.PlayLength = m_frameCount;
}

} // namespace engine
