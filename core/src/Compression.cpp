#include "Compression.h"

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

unsigned char* uncompress(const void* wrapper, int wrapperLength, int& outLength) {
    if (wrapperLength < 4) {
        throwZlibError(Z_DATA_ERROR, "");
    }
    const unsigned char* p = static_cast<const unsigned char*>(wrapper);
    const uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    const uint64_t streamLength = static_cast<uint64_t>(wrapperLength) - 4;
    if (n > 0x7FFFFFFFu || n > streamLength * MAX_INFLATE_RATIO) {
        throwZlibError(Z_DATA_ERROR, "");
    }
    // One spare byte, so that a stream holding more than the header says is caught.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[static_cast<size_t>(n) + 1]);
    if (!buffer) {
        throwZlibError(Z_MEM_ERROR, "");
    }
    uLongf inflated = static_cast<uLongf>(n) + 1;
    const int result = ::uncompress(buffer.get(), &inflated, p + 4, static_cast<uLong>(streamLength));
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

} // namespace core
