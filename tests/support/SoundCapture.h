#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// What the sound device played, as ALSA's file plugin wrote it. The capture tests run
// with an ALSA configuration of their own (ALSA_CONFIG_PATH) whose default device is a
// file plugin over the null device, writing 16-bit WAV to the host file that the
// test's build defines as ZORVA_CAPTURE_WAV. The plugin writes its last period only when
// the device closes, so a capture is read once the audio engine is gone.
class SoundCapture {
public:
    // Returns the captured file's path as the Windows process sees it: host paths lie
    // under drive Z: in the test prefix.
    static std::string path() { return std::string("Z:") + ZORVA_CAPTURE_WAV; }

    // Deletes what an earlier run captured.
    static void clear() { DeleteFileA(path().c_str()); }

    // Reads the capture; false (with a reason) when it is missing or not 16-bit PCM.
    bool read(std::string* error) {
        std::ifstream in(path().c_str(), std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        const std::string bytes = contents.str();
        if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
            *error = "no WAV capture in " + path();
            return false;
        }
        m_channels = u16(bytes, 22);
        m_rate = static_cast<int>(u32(bytes, 24));
        if (u16(bytes, 34) != 16 || m_channels < 1) {
            *error = "the capture is not 16-bit PCM";
            return false;
        }
        // The plugin's header is 44 bytes; its sizes are only fixed up at close, so the
        // file's length is what counts.
        const size_t count = (bytes.size() - 44) / 2;
        m_samples.resize(count);
        for (size_t i = 0; i < count; ++i) {
            m_samples[i] = static_cast<int16_t>(u16(bytes, 44 + 2 * i));
        }
        return true;
    }

    // Removes the frames that are silent to the last bit on every channel; returns how
    // many there were. The sound driver writes such frames whenever the mixer has fallen
    // behind it (a mixer thread starved of processor time), in the middle of a sound as
    // much as between two. With a MixerMark playing through the capture the mixer makes
    // none itself, so what is left is what the mixer made, in its order, however late.
    size_t dropUnderrunFill() {
        const size_t channels = static_cast<size_t>(m_channels);
        const size_t total = frames();
        size_t kept = 0;
        for (size_t frame = 0; frame < total; ++frame) {
            bool silent = true;
            for (size_t c = 0; c < channels; ++c) {
                silent = silent && m_samples[frame * channels + c] == 0;
            }
            if (!silent) {
                for (size_t c = 0; c < channels; ++c) {
                    m_samples[kept * channels + c] = m_samples[frame * channels + c];
                }
                ++kept;
            }
        }
        m_samples.resize(kept * channels);
        return total - kept;
    }

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Returns the number of frames captured.
    size_t frames() const { return m_channels > 0 ? m_samples.size() / static_cast<size_t>(m_channels) : 0; }
    // Returns a sample, -1 to 1.
    double at(size_t frame, int channel) const {
        return m_samples[frame * static_cast<size_t>(m_channels) + static_cast<size_t>(channel)] / 32768.0;
    }

    // Returns the root-mean-square level of a channel over frames [first, last).
    double rms(int channel, size_t first, size_t last) const {
        double sum = 0.0;
        for (size_t i = first; i < last; ++i) {
            sum += at(i, channel) * at(i, channel);
        }
        return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
    }

    // Returns the root-mean-square level of a channel's component at a frequency over
    // frames [first, last) (a single-bin Fourier transform).
    double toneRms(double frequency, int channel, size_t first, size_t last) const {
        const double pi = 3.14159265358979323846;
        double re = 0.0, im = 0.0;
        for (size_t i = first; i < last; ++i) {
            const double phase = 2.0 * pi * frequency * static_cast<double>(i) / m_rate;
            re += at(i, channel) * std::cos(phase);
            im += at(i, channel) * std::sin(phase);
        }
        const double n = static_cast<double>(last - first);
        return last > first ? std::sqrt(2.0) * std::sqrt(re * re + im * im) / n : 0.0;
    }

    // Returns the first and one past the last frame whose level on any channel exceeds
    // the threshold, or an empty range.
    void soundingRange(double threshold, size_t* first, size_t* last) const {
        *first = *last = 0;
        for (size_t i = 0; i < frames(); ++i) {
            for (int c = 0; c < m_channels; ++c) {
                if (std::fabs(at(i, c)) > threshold) {
                    if (*last == 0) {
                        *first = i;
                    }
                    *last = i + 1;
                }
            }
        }
    }

private:
    static uint32_t u16(const std::string& b, size_t at) {
        return static_cast<unsigned char>(b[at]) | (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
    }
    static uint32_t u32(const std::string& b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

    int m_rate = 0;
    int m_channels = 0;
    std::vector<int16_t> m_samples;
};

} // namespace testing_support
