/*
 * Turns typed values into bytes for whatever target a derived stream supplies. Integers and
 * floating-point values pass through writeBits, which applies the byte order, while single bytes
 * and characters go straight to writeBytes. Vectors and matrices break down into writeFloat calls,
 * so an override of that method sees each component.
 */
#include "OutputStream.h"

#include "Mat3.h"
#include "Mat4.h"
#include "Mat4x3.h"
#include "Quat.h"
#include "Stream.h"
#include "Vec2.h"
#include "Vec3.h"
#include "Vec4.h"

#include <cstring>

namespace core {

// The value is a copy, so swapping leaves the caller's variable alone.
template <typename T> void OutputStream::writeBits(T bits) {
    if (m_swap) {
        bits = swapBytes(bits);
    }
    writeBytes(&bits, sizeof bits);
}

void OutputStream::writeByte(uint8_t value) {
    writeBytes(&value, 1);
}

void OutputStream::writeShort(uint16_t value) {
    writeBits(value);
}

void OutputStream::writeInt(uint32_t value) {
    writeBits(value);
}

void OutputStream::writeFloat(float value) {
    uint32_t bits;
    // Copying the bits keeps the pattern exact and lets the swap work on an integer, never on a
    // float with reversed bytes.
    memcpy(&bits, &value, sizeof bits);
    writeBits(bits);
}

void OutputStream::writeDouble(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    writeBits(bits);
}

void OutputStream::writeBool(bool value) {
    const uint8_t byte = value ? 1 : 0;
    writeBytes(&byte, 1);
}

void OutputStream::writeString(const String& value) {
    // The cast selects the signed overload, which a derived stream may treat differently.
    writeInt(static_cast<int32_t>(value.length()));
    // No terminator is written; the reader depends on the length.
    writeBytes(value.c_str(), value.length());
}

void OutputStream::writeCString(const char* text) {
    if (!text) {
        // Null becomes a length of 0 followed by no characters.
        text = "";
    }
    const int length = static_cast<int>(strlen(text));
    writeInt(static_cast<int32_t>(length));
    writeBytes(text, length);
}

void OutputStream::writeVec2(const Vec2& value) {
    writeFloat(value.x);
    writeFloat(value.y);
}

void OutputStream::writeVec3(const Vec3& value) {
    writeFloat(value.x);
    writeFloat(value.y);
    writeFloat(value.z);
}

void OutputStream::writeVec4(const Vec4& value) {
    writeFloat(value.x);
    writeFloat(value.y);
    writeFloat(value.z);
    writeFloat(value.w);
}

void OutputStream::writeQuat(const Quat& value) {
    writeFloat(value.x);
    writeFloat(value.y);
    writeFloat(value.z);
    writeFloat(value.w);
}

void OutputStream::writeMat3(const Mat3& value) {
    for (const Vec3& row : value.row) {
        writeVec3(row);
    }
}

void OutputStream::writeMat4x3(const Mat4x3& value) {
    writeMat3(value.basis);
    writeVec3(value.translation);
}

void OutputStream::writeMat4(const Mat4& value) {
    for (const Vec4& row : value.row) {
        writeVec4(row);
    }
}

} // namespace core
