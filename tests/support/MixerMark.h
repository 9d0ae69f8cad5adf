#pragma once

#include "engine/xaudio2/XAudio2Api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// A voice of its own on an XAudio2 engine that plays a faint constant level for as long
// as it lives, for the capture tests. It marks every frame the mixer makes: while it
// plays, no mixed frame is silent to the last bit on every channel, so the frames of a
// capture that are (SoundCapture::dropUnderrunFill) are the sound driver's filling for a
// mixer that fell behind, not sound the engine made. The frames it has played are the
// mixer's own clock: on a loaded machine the mixer falls behind the wall clock, so a
// scenario that means a stretch of sound waits for this clock, not for the wall's.
class MixerMark {
public:
    // The voice's rate, and its level in 16-bit steps: far below what the tests count as
    // sound, and still above the last bit after the mixer's resampling and conversions.
    static const uint32_t RATE = 44100;
    static const int16_t LEVEL = 8;

    explicit MixerMark(IXAudio27* xaudio2) : m_level(RATE / 10, LEVEL) {
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = RATE;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = RATE * 2;
        IXAudio2SourceVoice* voice = nullptr;
        if (!xaudio2 || FAILED(xaudio2->CreateSourceVoice(&voice, &format, 0, XAUDIO2_DEFAULT_FREQ_RATIO, nullptr,
                                                          nullptr, nullptr))) {
            ADD_FAILURE() << "no voice for the mixer's mark";
            return;
        }
        m_voice = reinterpret_cast<IXAudio27SourceVoice*>(voice);
        XAUDIO2_BUFFER buffer = {};
        buffer.AudioBytes = static_cast<UINT32>(m_level.size() * sizeof(int16_t));
        buffer.pAudioData = reinterpret_cast<const BYTE*>(m_level.data());
        buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
        EXPECT_TRUE(SUCCEEDED(m_voice->SubmitSourceBuffer(&buffer, nullptr)));
        EXPECT_TRUE(SUCCEEDED(m_voice->Start(0, XAUDIO2_COMMIT_NOW)));
    }
    // The voice must go before the engine that made it.
    ~MixerMark() {
        if (m_voice) {
            m_voice->DestroyVoice();
        }
    }
    MixerMark(const MixerMark&) = delete;
    MixerMark& operator=(const MixerMark&) = delete;

    // Returns the seconds of sound mixed since the mark started.
    double seconds() const {
        if (!m_voice) {
            return 0.0;
        }
        XAUDIO2_VOICE_STATE state = {};
        m_voice->GetState(&state);
        return static_cast<double>(state.SamplesPlayed) / RATE;
    }

private:
    std::vector<int16_t> m_level;
    IXAudio27SourceVoice* m_voice = nullptr;
};

} // namespace testing_support
