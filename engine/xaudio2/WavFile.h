#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// A RIFF WAVE sound file read whole into memory; only uncompressed PCM is accepted.
// Every field is zero until a file has been loaded.
class WavFile {
public:
    static const uint16_t FORMAT_PCM = 1;

    // Makes an empty file (every field zero).
    WavFile();
    // Frees the data.
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Reads a file through the virtual file system, replacing what was held. Throws
    // core::Exception "Not a RIFF file.", "Not a WAVE file.", "Not a PCM waveform file.",
    // "Invalid file format: %s" for a format chunk too short to hold the format, and the
    // stream's read error for a chunk larger than the bytes left in the file; then holds
    // nothing. A file without a "data" chunk loads with no data.
    void load(const char* path);

    // Return the format chunk's fields.
    uint16_t getFormatTag() const { return m_formatTag; }
    uint16_t getChannels() const { return m_channels; }
    uint32_t getSampleRate() const { return m_sampleRate; }
    uint32_t getByteRate() const { return m_byteRate; }
    uint16_t getBlockAlign() const { return m_blockAlign; }
    uint16_t getBitsPerSample() const { return m_bitsPerSample; }
    // Returns the size of the sound data in bytes.
    uint32_t getDataSize() const { return m_dataSize; }
    // Returns the sound data (null when there is none).
    const uint8_t* getData() const { return m_data.get(); }
    // Hands the sound data to the caller, which frees it with delete[]; the file then
    // holds none.
    uint8_t* releaseData();

private:
    // Empties every field.
    void clear();

    uint16_t m_formatTag;
    uint16_t m_channels;
    uint32_t m_sampleRate;
    uint32_t m_byteRate;
    uint16_t m_blockAlign;
    uint16_t m_bitsPerSample;
    uint32_t m_dataSize;
    std::unique_ptr<uint8_t[]> m_data;
};

} // namespace engine
