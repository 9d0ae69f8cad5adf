/*
 * Assembles numbers, strings, vectors and matrices from the bytes that a derived stream's
 * readBytes delivers. Multi-byte scalars pass through readBits, where byte order is corrected, and
 * the vector and matrix reads end in the virtual readFloat, so overriding that changes them too.
 * Each read starts where the last one stopped, so calls must follow the order of the data.
 */
#include "InputStream.h"

#include "Exception.h"
#include "Mat3.h"
#include "Mat4.h"
#include "Mat4x3.h"
#include "Quat.h"
#include "Stream.h"
#include "Vec2.h"
#include "Vec3.h"
#include "Vec4.h"

#include <cstring>
#include <memory>

namespace core {

template <typename T> T InputStream::readBits() {
    T bits;
    readBytes(&bits, sizeof bits);
    return m_swap ? swapBytes(bits) : bits;
}

void InputStream::readByte(uint8_t* value) {
    readBytes(value, 1);
}

void InputStream::readShort(uint16_t* value) {
    *value = readBits<uint16_t>();
}

void InputStream::readInt(uint32_t* value) {
    *value = readBits<uint32_t>();
}

// The swap happens on the integer form, because a reversed pattern held in a float could be a NaN
// whose bits change when copied.
void InputStream::readFloat(float* value) {
    const uint32_t bits = readBits<uint32_t>();
    memcpy(value, &bits, sizeof bits);
}

void InputStream::readDouble(double* value) {
    const uint64_t bits = readBits<uint64_t>();
    memcpy(value, &bits, sizeof bits);
}

void InputStream::readBool(bool* value) {
    // Goes through an integer because a bool holding a byte other than 0 or 1 is undefined.
    uint8_t byte;
    readBytes(&byte, 1);
    *value = byte != 0;
}

void InputStream::readString(String* value) {
    // Throws for a negative length or one beyond the remaining bytes, before it can size the
    // allocation below.
    const int length = readCount(1);
    // Short texts, the usual names, need no block of their own.
    char small[256];
    std::unique_ptr<char[]> large;
    char* bytes = small;
    if (length > static_cast<int>(sizeof small)) {
        large.reset(new char[length]);
        bytes = large.get();
    }
    readBytes(bytes, length);
    // All length bytes are consumed even when a NUL cuts the text: length 8 holding "abc" and a
    // NUL yields 3 characters.
    const void* nul = memchr(bytes, 0, static_cast<size_t>(length));
    *value = String(bytes, nul ? static_cast<int>(static_cast<const char*>(nul) - bytes) : length);
}

void InputStream::readVec2(Vec2* value) {
    readFloat(&value->x);
    readFloat(&value->y);
}

void InputStream::readVec3(Vec3* value) {
    readFloat(&value->x);
    readFloat(&value->y);
    readFloat(&value->z);
}

void InputStream::readVec4(Vec4* value) {
    readFloat(&value->x);
    readFloat(&value->y);
    readFloat(&value->z);
    readFloat(&value->w);
}

void InputStream::readQuat(Quat* value) {
    readFloat(&value->x);
    readFloat(&value->y);
    readFloat(&value->z);
    readFloat(&value->w);
}

void InputStream::readMat3(Mat3* value) {
    for (Vec3& row : value->row) {
        readVec3(&row);
    }
}

void InputStream::readMat4x3(Mat4x3* value) {
    readMat3(&value->basis);
    readVec3(&value->translation);
}

void InputStream::readMat4(Mat4* value) {
    for (Vec4& row : value->row) {
        readVec4(&row);
    }
}

void InputStream::checkCount(int count, int itemSize) {
    if (count < 0) {
        throw Exception(STREAM_NEGATIVE_COUNT, count, getFilename());
    }
    const int left = availableBytes();
    // Widened because 1073741824 items of 4 bytes would wrap to 0 in 32 bits and pass.
    if (static_cast<long long>(count) * itemSize > left) {
        throw Exception(STREAM_COUNT_TOO_LARGE, count, itemSize, left, getFilename());
    }
}

int InputStream::readCount(int itemSize) {
    int32_t count;
    readInt(&count);
    checkCount(count, itemSize);
    return count;
}

void InputStream::readFileHeader(int32_t magic, int32_t version) {
    int32_t value;
    readInt(&value);
    // Tested before the version is read, so a foreign file is reported as a wrong format.
    if (value != magic) {
        throw InvalidFileFormatException(getFilename());
    }
    readInt(&value);
    if (value != version) {
        throw InvalidFileVersionException(version, value, getFilename());
    }
}

} // namespace core
