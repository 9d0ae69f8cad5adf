/*
 * Serves reads from a block of memory through a cursor that stays between the start and the end of
 * the bytes. The range checks in readBytes, skip and seek come before the cursor moves, so one
 * that throws leaves the position as it was. The bytes are either borrowed from the caller or a
 * copy that the destructor frees.
 */
#include "ByteArrayInputStream.h"

#include "Assert.h"
#include "Exception.h"

namespace core {

ByteArrayInputStream::ByteArrayInputStream(const void* bytes, int length, bool copy, int byteOrder)
    : InputStream(swapsBytes(byteOrder)), m_start(nullptr), m_position(nullptr), m_length(0), m_ownsBytes(false) {
    if (length < 0) {
        throw Exception(STREAM_NEGATIVE_COUNT, length, getFilename());
    }
    CORE_ASSERT(bytes || length == 0);
    if (copy && length > 0) {
        unsigned char* block = new unsigned char[length];
        memcpy(block, bytes, static_cast<size_t>(length));
        m_start = block;
        m_ownsBytes = true;
    } else {
        // A zero length lands here even when copy is set, so no block is allocated and m_ownsBytes
        // stays false.
        m_start = static_cast<const unsigned char*>(bytes);
    }
    m_position = m_start;
    m_length = length;
}

ByteArrayInputStream::~ByteArrayInputStream() {
    if (m_ownsBytes) {
        delete[] m_start;
    }
}

void ByteArrayInputStream::readBytes(void* buffer, int count) {
    if (count < 0 || count > availableBytes()) {
        throwNotEnoughBytes();
    }
    if (count > 0) {
        memcpy(buffer, m_position, static_cast<size_t>(count));
        m_position += count;
    }
}

void ByteArrayInputStream::skip(int count) {
    // Summed wide so that a huge count cannot wrap round into range.
    const long long target = static_cast<long long>(tell()) + count;
    if (target < 0 || target > m_length) {
        throw Exception("%s", STREAM_SEEK_OUT_OF_RANGE);
    }
    seek(static_cast<int>(target));
}

void ByteArrayInputStream::seek(int position) {
    if (position < 0 || position > m_length) {
        throw Exception("%s", STREAM_SEEK_OUT_OF_RANGE);
    }
    m_position = m_start + position;
}

void ByteArrayInputStream::readString(String* value) {
    const int length = readCount(1);
    if (length == 0) {
        *value = String();
        return;
    }
    const char* text = reinterpret_cast<const char*>(m_position);
    // The text stops at the first zero byte, yet the position passes the whole stored length: with
    // length 5 and bytes a, b, 0, x, y the value is "ab" and all 5 bytes are consumed.
    const void* nul = memchr(text, 0, static_cast<size_t>(length));
    *value = String(text, nul ? static_cast<int>(static_cast<const char*>(nul) - text) : length);
    m_position += length;
}

void ByteArrayInputStream::throwNotEnoughBytes() {
    throw Exception("%s", STREAM_NOT_ENOUGH_BYTES);
}

} // namespace core
