// The WAV reader: untrusted RIFF chunks, whose data must come from the file itself.

#include "support/Fuzz.h"

#include "support/WavWriter.h"

#include "engine/xaudio2/WavFile.h"

using testing_support::WavWriter;

void fuzzSeeds(fuzzing::Seeds& seeds) {
    seeds.add(WavWriter::pcm16(WavWriter::sine(440.0, 0.5, 8000, 64, 2), 2, 8000));
    // An extended format chunk, a chunk of another kind with a pad byte, 8-bit samples.
    seeds.add(WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 11025, 8, std::string("\0\0", 2))) +
                              WavWriter::chunk("LIST", "odd") + std::string(1, '\0') +
                              WavWriter::chunk("data", std::string(32, '\x80'))));
    // The same odd-sized chunk from a writer that leaves the pad byte out.
    seeds.add(WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 11025, 8)) +
                              WavWriter::chunk("LIST", "odd") + WavWriter::chunk("data", std::string(31, '\x80'))));
    // A RIFF size left at its largest, as streaming writers leave it.
    seeds.add(WavWriter::file(WavWriter::chunk("fmt ", WavWriter::format(1, 1, 22050, 16)) +
                                  WavWriter::chunk("data", WavWriter::samples16({1, -1, 300, -300})),
                              0xFFFFFFFF));
}

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzing::serveFile("fuzz.wav", fuzzing::toString(data, size));
    engine::WavFile wav;
    wav.load("fuzz.wav");
    // A file without a format chunk loads with none (format 0), which the sample refuses.
    fuzzing::check(wav.getFormatTag() == engine::WavFile::FORMAT_PCM || (wav.getFormatTag() == 0 && wav.getChannels() == 0),
                   "only PCM loads");
    fuzzing::check(wav.getDataSize() <= size, "the data comes from the file");
    if (wav.getDataSize() > 0) {
        fuzzing::check(wav.getData() != nullptr, "data of a size is there");
        // Every byte of it is readable.
        unsigned sum = 0;
        for (uint32_t i = 0; i < wav.getDataSize(); ++i) {
            sum += wav.getData()[i];
        }
        fuzzing::check(sum <= 255u * wav.getDataSize(), "the data reads");
        delete[] wav.releaseData();
        fuzzing::check(wav.getData() == nullptr, "released data is gone");
    }
}
