/*
 * Writes into a byte array at a position that may be moved back over earlier output. Both
 * writeBytes and the typed writes take their destination from makeRoom.
 */
#include "ByteArrayOutputStream.h"

#include "Exception.h"

#include <climits>

namespace core {

ByteArrayOutputStream::ByteArrayOutputStream(int byteOrder) : OutputStream(swapsBytes(byteOrder)), m_position(0) {}

void ByteArrayOutputStream::seek(int position) {
    if (position < 0 || position > m_bytes.size()) {
        throw Exception("%s", STREAM_SEEK_OUT_OF_RANGE);
    }
    m_position = position;
}

void ByteArrayOutputStream::writeBytes(const void* buffer, int count) {
    if (count < 0) {
        throw Exception(STREAM_NEGATIVE_COUNT, count, getFilename());
    }
    if (count > 0) {
        memcpy(makeRoom(count), buffer, static_cast<size_t>(count));
    }
}

unsigned char* ByteArrayOutputStream::makeRoom(int count) {
    // Subtracting keeps the test itself from overflowing, as m_position + count could.
    if (count > INT_MAX - m_position) {
        throw Exception(STREAM_TOO_LARGE, count, m_position, getFilename());
    }
    const int end = m_position + count;
    if (end > m_bytes.size()) {
        m_bytes.resize(end, 0);
    }
    // Taken only after the resize, which may move the block.
    unsigned char* at = m_bytes.data() + m_position;
    m_position = end;
    return at;
}

} // namespace core
