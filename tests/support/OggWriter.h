#pragma once

#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Encodes 16-bit PCM frames into an Ogg Vorbis file in memory, for stream fixtures.
class OggWriter {
public:
    // Returns the Ogg Vorbis bytes of interleaved frames of a channel count and rate, as
    // one logical stream of a serial number.
    static std::string encode(const std::vector<int16_t>& samples, int channels, long rate, int serial = 1,
                              float quality = 0.4f) {
        vorbis_info info;
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
            vorbis_info_clear(&info);
            return std::string();
        }
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        vorbis_dsp_state dsp;
        vorbis_analysis_init(&dsp, &info);
        vorbis_block block;
        vorbis_block_init(&dsp, &block);
        ogg_stream_state stream;
        ogg_stream_init(&stream, serial);

        std::string out;
        ogg_packet header, headerComment, headerCode;
        vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &headerComment);
        ogg_stream_packetin(&stream, &headerCode);
        ogg_page page;
        // The headers end on a page of their own, as decoders expect.
        while (ogg_stream_flush(&stream, &page) != 0) {
            append(out, page);
        }

        const int frames = static_cast<int>(samples.size()) / channels;
        const int chunk = 1024;
        for (int first = 0; first < frames; first += chunk) {
            const int count = frames - first < chunk ? frames - first : chunk;
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) {
                for (int c = 0; c < channels; ++c) {
                    buffer[c][i] = samples[static_cast<size_t>((first + i) * channels + c)] / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, count);
            drain(dsp, block, stream, out);
        }
        // Writing no frames marks the end of the stream.
        vorbis_analysis_wrote(&dsp, 0);
        drain(dsp, block, stream, out);
        while (ogg_stream_flush(&stream, &page) != 0) {
            append(out, page);
        }

        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        return out;
    }

private:
    static void append(std::string& out, const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }

    static void drain(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::string& out) {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
            }
            // A page for every block of frames: tests cut and drop pages.
            ogg_page page;
            while (ogg_stream_flush(&stream, &page) != 0) {
                append(out, page);
            }
        }
    }

public:
    // Splits Ogg bytes into their pages (a 27-byte header, the segment table, the body).
    static std::vector<std::string> pages(const std::string& bytes) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at + 27 <= bytes.size()) {
            const size_t segments = static_cast<unsigned char>(bytes[at + 26]);
            size_t length = 27 + segments;
            for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i) {
                length += static_cast<unsigned char>(bytes[at + 27 + i]);
            }
            out.push_back(bytes.substr(at, length));
            at += length;
        }
        return out;
    }
};

} // namespace testing_support
