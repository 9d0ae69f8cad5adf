#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Builds RIFF WAVE files byte by byte, so tests can make canonical, unusual and damaged
// files alike.
class WavWriter {
public:
    // Appends a little-endian 16- or 32-bit value.
    static void put16(std::string& out, uint32_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    }
    static void put32(std::string& out, uint32_t value) {
        put16(out, value & 0xFFFF);
        put16(out, value >> 16);
    }

    // Returns a chunk: its four-character id, its size (the payload's unless given) and
    // the payload.
    static std::string chunk(const char* id, const std::string& payload, int64_t size = -1) {
        std::string out(id, 4);
        put32(out, size < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(size));
        return out + payload;
    }

    // Returns a "fmt " payload of the six fields, followed by extra bytes.
    static std::string format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::string& extra = std::string()) {
        std::string out;
        const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
        put16(out, tag);
        put16(out, channels);
        put32(out, rate);
        put32(out, rate * blockAlign);
        put16(out, blockAlign);
        put16(out, bits);
        return out + extra;
    }

    // Returns a whole file of the chunks, with the RIFF size they add up to unless given.
    static std::string file(const std::string& chunks, int64_t riffSize = -1, const char* form = "WAVE") {
        std::string out("RIFF");
        put32(out, riffSize < 0 ? static_cast<uint32_t>(chunks.size() + 4) : static_cast<uint32_t>(riffSize));
        out.append(form, 4);
        return out + chunks;
    }

    // Returns 16-bit samples as bytes.
    static std::string samples16(const std::vector<int16_t>& samples) {
        std::string out;
        for (int16_t s : samples) {
            put16(out, static_cast<uint16_t>(s));
        }
        return out;
    }

    // Returns frames of a sine of a frequency and amplitude (0 to 1) on every channel.
    static std::vector<int16_t> sine(double frequency, double amplitude, uint32_t rate, int frames,
                                     int channels = 1) {
        std::vector<int16_t> out;
        out.reserve(static_cast<size_t>(frames * channels));
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < frames; ++i) {
            const int16_t s = static_cast<int16_t>(std::lround(32767.0 * amplitude * std::sin(2.0 * pi * frequency * i / rate)));
            for (int c = 0; c < channels; ++c) {
                out.push_back(s);
            }
        }
        return out;
    }

    // Returns a canonical 16-bit PCM file of the samples.
    static std::string pcm16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
        return file(chunk("fmt ", format(1, channels, rate, 16)) + chunk("data", samples16(samples)));
    }
};

} // namespace testing_support
