#include "WavFile.h"

#include "core/src/Exception.h"
#include "core/src/FileInputStream.h"
#include "core/src/Stream.h"

namespace engine {

namespace {

const uint32_t ID_RIFF = 0x46464952;  // "RIFF"
const uint32_t ID_WAVE = 0x45564157;  // "WAVE"
const uint32_t ID_FMT = 0x20746D66;   // "fmt "
const uint32_t ID_DATA = 0x61746164;  // "data"

const uint32_t CHUNK_HEADER_SIZE = 8;
// The six fields every format chunk starts with.
const uint32_t FORMAT_FIELDS_SIZE = 16;

} // namespace

WavFile::WavFile() { clear(); }

WavFile::~WavFile() = default;

void WavFile::clear() {
    m_formatTag = 0;
    m_channels = 0;
    m_sampleRate = 0;
    m_byteRate = 0;
    m_blockAlign = 0;
    m_bitsPerSample = 0;
    m_dataSize = 0;
    m_data.reset();
}

uint8_t* WavFile::releaseData() {
    m_dataSize = 0;
    return m_data.release();
}

void WavFile::load(const char* name) {
    const char* path = name ? name : "";
    clear();
    try {
        core::FileInputStream stream(path, core::BYTE_ORDER_LITTLE_ENDIAN);
        uint32_t riff, riffSize, wave;
        stream.readInt(&riff);
        stream.readInt(&riffSize);
        stream.readInt(&wave);
        if (riff != ID_RIFF) {
            throw core::Exception("Not a RIFF file.");
        }
        if (wave != ID_WAVE) {
            throw core::Exception("Not a WAVE file.");
        }

        // The RIFF size counts "WAVE" and the chunks. Writers that never fix it up (it
        // is often left at its largest) end the file early: the chunks then stop at the
        // end of the file, where a chunk header no longer fits.
        uint32_t remaining = riffSize >= 4 ? riffSize - 4 : 0;
        while (remaining >= CHUNK_HEADER_SIZE && stream.availableBytes() >= static_cast<int>(CHUNK_HEADER_SIZE)) {
            uint32_t id, size;
            stream.readInt(&id);
            stream.readInt(&size);
            remaining -= CHUNK_HEADER_SIZE;
            // A size beyond the file is a damaged file, not something to allocate or
            // to seek towards.
            if (size > static_cast<uint32_t>(stream.availableBytes())) {
                throw core::FileReadFailedException(path);
            }
            const int start = stream.tell();
            if (id == ID_FMT) {
                if (size < FORMAT_FIELDS_SIZE) {
                    throw core::InvalidFileFormatException(path);
                }
                stream.readShort(&m_formatTag);
                stream.readShort(&m_channels);
                stream.readInt(&m_sampleRate);
                stream.readInt(&m_byteRate);
                stream.readShort(&m_blockAlign);
                stream.readShort(&m_bitsPerSample);
                if (m_formatTag != FORMAT_PCM) {
                    throw core::Exception("Not a PCM waveform file.");
                }
            } else if (id == ID_DATA) {
                // A later data chunk replaces an earlier one.
                m_data.reset();
                m_dataSize = 0;
                m_data.reset(new uint8_t[size > 0 ? size : 1]);
                stream.readBytes(m_data.get(), static_cast<int>(size));
                m_dataSize = size;
            }
            const int consumed = stream.tell() - start;
            if (static_cast<uint32_t>(consumed) < size) {
                stream.skip(static_cast<int>(size - static_cast<uint32_t>(consumed)));
            }
            remaining = size < remaining ? remaining - size : 0;
            // Chunks are word aligned: an odd-sized chunk is followed by a pad byte,
            // which the RIFF size counts, but some writers leave it out. A pad is a
            // zero byte, where no chunk id can start; anything else is the next chunk.
            if ((size & 1) != 0 && stream.availableBytes() > 0) {
                uint8_t next;
                stream.readByte(&next);
                if (next != 0) {
                    stream.seek(stream.tell() - 1);
                } else if (remaining > 0) {
                    --remaining;
                }
            }
        }
    } catch (...) {
        clear();
        throw;
    }
}

} // namespace engine
