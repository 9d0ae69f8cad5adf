/*
 * Supplies the XAudio2 tests with sound files, a reference Ogg decoder and a fixture that drives
 * the engine frame by frame. Tones are generated as samples, stored as WAV or Ogg files in memory,
 * and then found by the engine through the mounted file system. The frame helpers all go through
 * engine(), so the first of them to run creates the engine if a test has not done so.
 */
#include "XA2TestSupport.h"

#include "support/OggWriter.h"
#include "support/WavWriter.h"

#include "engine/xaudio2/AudioEngineXA2.h"

#include <vorbis/vorbisfile.h>

#include <windows.h>

#include <cstring>

namespace xa2test {

namespace {

// Reads Ogg bytes from memory for the reference decoder.
struct MemorySource {
    // Not owned: the string must outlive the decoding.
    const std::string* bytes;
    size_t position;
};

// Follows the contract of fread: it returns whole items and 0 at the end. With 10 bytes left, a
// request for 4096 items of size 1 copies and returns 10.
size_t readMemory(void* buffer, size_t size, size_t count, void* source) {
    MemorySource* memory = static_cast<MemorySource*>(source);
    const size_t left = memory->bytes->size() - memory->position;
    const size_t n = size * count < left ? size * count : left;
    memcpy(buffer, memory->bytes->data() + memory->position, n);
    memory->position += n;
    return size ? n / size : 0;
}

} // namespace

std::vector<int16_t> tone(double frequency, double seconds, int channels, double amplitude, uint32_t rate) {
    return testing_support::WavWriter::sine(frequency, amplitude, rate, static_cast<int>(seconds * rate), channels);
}

// When the bytes cannot be opened as Ogg Vorbis, the result is empty and channels is left
// unwritten.
std::vector<int16_t> decodeOgg(const std::string& bytes, int* channels) {
    MemorySource source{&bytes, 0};
    // Without a seek callback vorbisfile treats the source as a forward-only stream, and without a
    // close callback ov_clear leaves the source alone.
    const ov_callbacks callbacks = {readMemory, nullptr, nullptr, nullptr};
    OggVorbis_File file;
    std::vector<int16_t> out;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) {
        return out;
    }
    *channels = ov_info(&file, -1)->channels;
    char buffer[4096];
    int bitstream = 0;
    long n;
    while ((n = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &bitstream)) != 0) {
        // A negative result reports a gap or damaged data, not the end, so decoding goes on with
        // the next packet.
        if (n < 0) {
            continue;
        }
        const size_t at = out.size();
        // ov_read counts bytes, and each sample takes two: a full buffer of 4096 adds 2048
        // samples.
        out.resize(at + static_cast<size_t>(n) / 2);
        memcpy(&out[at], buffer, static_cast<size_t>(n));
    }
    ov_clear(&file);
    return out;
}

void XA2Test::SetUp() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_mounts.only({&m_files});
    engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, engine::AudioEngineXA2::create);
}

void XA2Test::TearDown() {
    // The engine goes first, while COM is still initialised and its back end is still registered.
    m_engine.reset();
    engine::AudioEngine::registerBackEnd(engine::AUDIO_ENGINE_XAUDIO2, nullptr);
    CoUninitialize();
}

engine::AudioEngine* XA2Test::engine() {
    if (!m_engine) {
        m_engine.reset(engine::createAudioEngine(engine::AUDIO_ENGINE_XAUDIO2));
    }
    return m_engine.get();
}

void XA2Test::addWav(const std::string& name, const std::vector<int16_t>& samples, int channels, uint32_t rate) {
    m_files.add(name, testing_support::WavWriter::pcm16(samples, static_cast<uint16_t>(channels), rate));
}

// Returns the encoded bytes so that a test can hand them to decodeOgg.
std::string XA2Test::addOgg(const std::string& name, const std::vector<int16_t>& samples, int channels,
                            uint32_t rate) {
    const std::string bytes = testing_support::OggWriter::encode(samples, channels, static_cast<long>(rate));
    m_files.add(name, bytes);
    return bytes;
}

void XA2Test::frame(engine::AudioWorld* world, engine::AudioListener* listener) {
    engine::AudioEngine* audio = engine();
    audio->beginFrame();
    if (world) {
        audio->render(world, listener);
    }
    audio->endFrame();
}

void XA2Test::frames(engine::AudioWorld* world, engine::AudioListener* listener, int milliseconds) {
    const DWORD start = GetTickCount();
    // Plays at least one frame, even for a time of 0. The unsigned subtraction stays right when
    // the tick count wraps.
    do {
        frame(world, listener);
        Sleep(10);
    } while (static_cast<int>(GetTickCount() - start) < milliseconds);
}

bool XA2Test::framesUntil(engine::AudioWorld* world, engine::AudioListener* listener,
                          const std::function<bool()>& done, int timeoutMs) {
    const DWORD start = GetTickCount();
    // The condition is tested before the clock, so one that already holds plays no frame, and one
    // met by the last frame still counts after the timeout.
    while (!done()) {
        if (static_cast<int>(GetTickCount() - start) > timeoutMs) {
            return false;
        }
        frame(world, listener);
        Sleep(10);
    }
    return true;
}

} // namespace xa2test
