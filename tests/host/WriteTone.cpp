// Writes a sine tone as a 16-bit WAV file or an Ogg Vorbis file, for the executable's
// scenario tests: their games play and stream sound files, and this machine has no
// encoder of its own.
//
//   write-tone FILE FREQUENCY SECONDS CHANNELS AMPLITUDE
//
// FILE ends in .wav or .ogg; the rate is 44100 Hz and the amplitude is 0 to 1.
#include "support/OggWriter.h"
#include "support/WavWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const unsigned RATE = 44100;

bool endsWith(const char* text, const char* end) {
    const size_t length = strlen(text);
    const size_t endLength = strlen(end);
    return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: write-tone FILE FREQUENCY SECONDS CHANNELS AMPLITUDE\n");
        return 2;
    }
    const char* name = argv[1];
    const double frequency = atof(argv[2]);
    const double seconds = atof(argv[3]);
    const int channels = atoi(argv[4]);
    const double amplitude = atof(argv[5]);
    if (frequency <= 0.0 || seconds <= 0.0 || channels < 1 || channels > 2 || amplitude <= 0.0 || amplitude > 1.0) {
        fprintf(stderr, "write-tone: a frequency, a length, 1 or 2 channels and an amplitude up to 1 are needed\n");
        return 2;
    }
    const std::vector<int16_t> samples = testing_support::WavWriter::sine(
        frequency, amplitude, RATE, static_cast<int>(seconds * RATE), channels);
    std::string bytes;
    if (endsWith(name, ".wav")) {
        bytes = testing_support::WavWriter::pcm16(samples, static_cast<uint16_t>(channels), RATE);
    } else if (endsWith(name, ".ogg")) {
        bytes = testing_support::OggWriter::encode(samples, channels, RATE);
    }
    if (bytes.empty()) {
        fprintf(stderr, "write-tone: cannot write %s (a .wav or .ogg name is needed)\n", name);
        return 1;
    }
    FILE* out = fopen(name, "wb");
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
        fprintf(stderr, "write-tone: cannot write %s\n", name);
        return 1;
    }
    return 0;
}
