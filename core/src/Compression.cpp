#include "Compression.h"

#include "Cipher.h"
#include "Exception.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <new>

namespace core {

namespace {

// Deflate cannot expand data by more than about 1032 to 1; a header claiming more than
// this for the stream that follows it is corrupt, and must not cost an allocation.
const uint64_t MAX_INFLATE_RATIO = 1040;

[[noreturn]] void throwZlibError(int result, const char* otherText) {
    switch (result) {
    case Z_BUF_ERROR: throw Exception("not enough room in the output buffer (Z_BUF_ERROR)");
    case Z_MEM_ERROR: throw Exception("out of memory (Z_MEM_ERROR)");
    case Z_DATA_ERROR: throw Exception("corrupted or incomplete data (Z_DATA_ERROR)");
    default: throw Exception("%s", otherText);
    }
}

} // namespace

unsigned char* compress(const void* bytes, int length, int& outLength) {
    if (length < 0) {
        throw Exception("unspecified error in compress()");
    }
    uLongf streamLength = compressBound(static_cast<uLong>(length));
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[streamLength + 4]);
    if (!buffer) {
        throwZlibError(Z_MEM_ERROR, "");
    }
    const uint32_t n = static_cast<uint32_t>(length);
    buffer[0] = static_cast<unsigned char>(n);
    buffer[1] = static_cast<unsigned char>(n >> 8);
    buffer[2] = static_cast<unsigned char>(n >> 16);
    buffer[3] = static_cast<unsigned char>(n >> 24);
    const int result = ::compress(buffer.get() + 4, &streamLength, static_cast<const Bytef*>(bytes),
                                  static_cast<uLong>(length));
    if (result != Z_OK) {
        throwZlibError(result == Z_DATA_ERROR ? Z_STREAM_ERROR : result, "unspecified error in compress()");
    }
    outLength = static_cast<int>(streamLength) + 4;
    return buffer.release();
}

namespace {

// Returns the length a wrapper's header gives, checked against the stream that follows
// it, and a buffer for that many bytes and one more, so that a stream holding more than
// the header says is caught.
std::unique_ptr<unsigned char[]> allocateInflated(const unsigned char header[4], int wrapperLength, uint32_t& n) {
    if (wrapperLength < 4) {
        throwZlibError(Z_DATA_ERROR, "");
    }
    n = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
    const uint64_t streamLength = static_cast<uint64_t>(wrapperLength) - 4;
    if (n > 0x7FFFFFFFu || n > streamLength * MAX_INFLATE_RATIO) {
        throwZlibError(Z_DATA_ERROR, "");
    }
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[static_cast<size_t>(n) + 1]);
    if (!buffer) {
        throwZlibError(Z_MEM_ERROR, "");
    }
    return buffer;
}

// Ends a z_stream when it goes.
struct InflateEnder {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

} // namespace

unsigned char* uncompress(const void* wrapper, int wrapperLength, int& outLength) {
    const unsigned char* p = static_cast<const unsigned char*>(wrapper);
    uint32_t n = 0;
    std::unique_ptr<unsigned char[]> buffer(allocateInflated(p, wrapperLength, n));
    uLongf inflated = static_cast<uLongf>(n) + 1;
    const int result = ::uncompress(buffer.get(), &inflated, p + 4, static_cast<uLong>(wrapperLength - 4));
    if (result != Z_OK) {
        throwZlibError(result, "unspecified error in uncompress()");
    }
    // zlib's count is the truth: a stream that ends early or runs long is corrupt.
    if (inflated != n) {
        throwZlibError(Z_DATA_ERROR, "");
    }
    outLength = static_cast<int>(n);
    return buffer.release();
}

unsigned char* uncompress(const void* enciphered, int wrapperLength, Rc4Drop768& decipher, int& outLength) {
    const unsigned char* in = static_cast<const unsigned char*>(enciphered);
    unsigned char header[4] = {0, 0, 0, 0};
    if (wrapperLength >= 4) {
        decipher.process(in, header, 4);
    }
    uint32_t n = 0;
    std::unique_ptr<unsigned char[]> buffer(allocateInflated(header, wrapperLength, n));

    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) {
        throwZlibError(Z_MEM_ERROR, "");
    }
    std::unique_ptr<z_stream, InflateEnder> ender(&stream);
    stream.next_out = buffer.get();
    stream.avail_out = static_cast<uInt>(n) + 1;
    // Deciphered a piece at a time into a buffer that stays in the cache.
    unsigned char piece[16384];
    int at = 4;
    int result = Z_OK;
    while (result == Z_OK && at < wrapperLength) {
        const int length = wrapperLength - at < static_cast<int>(sizeof piece) ? wrapperLength - at
                                                                                : static_cast<int>(sizeof piece);
        decipher.process(in + at, piece, length);
        at += length;
        stream.next_in = piece;
        stream.avail_in = static_cast<uInt>(length);
        do {
            result = inflate(&stream, Z_NO_FLUSH);
        } while (result == Z_OK && stream.avail_in > 0 && stream.avail_out > 0);
        if (result == Z_OK && stream.avail_in > 0) {
            result = Z_BUF_ERROR;  // the output is full with input left: more than the header says
        }
    }
    // As zlib's uncompress reports them: a stream that does not end is incomplete.
    if (result == Z_OK || (result == Z_BUF_ERROR && stream.avail_out > 0)) {
        result = Z_DATA_ERROR;
    }
    if (result != Z_STREAM_END) {
        throwZlibError(result == Z_NEED_DICT ? Z_DATA_ERROR : result, "unspecified error in uncompress()");
    }
    if (stream.total_out != n) {
        throwZlibError(Z_DATA_ERROR, "");
    }
    outLength = static_cast<int>(n);
    return buffer.release();
}

} // namespace core
