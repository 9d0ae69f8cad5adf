#pragma once

#include "String.h"

#include <cstdint>

namespace core {

struct Mat3;
struct Mat4;
struct Mat4x3;
struct Quat;
struct Vec2;
struct Vec3;
struct Vec4;

// Typed sequential writing of bytes. The binary forms are built on writeBytes and
// reverse 2-, 4- and 8-byte values when the stream's byte order differs from the
// machine's; the signed forms write the same bytes as the unsigned ones unless a
// stream (the text writer) tells them apart.
class OutputStream {
public:
    // Releases what the stream holds.
    virtual ~OutputStream() = default;
    // Returns the position.
    virtual int tell() = 0;
    // Moves to an absolute position.
    virtual void seek(int position) = 0;
    // Returns the name of the stream's target, for messages.
    virtual const char* getFilename() = 0;
    // Writes count bytes at the position or throws.
    virtual void writeBytes(const void* buffer, int count) = 0;

    // Writes an unsigned 8-bit value.
    virtual void writeByte(uint8_t value);
    // Writes a signed 8-bit value.
    virtual void writeByte(int8_t value) { writeByte(static_cast<uint8_t>(value)); }
    // Writes an unsigned 16-bit value.
    virtual void writeShort(uint16_t value);
    // Writes a signed 16-bit value.
    virtual void writeShort(int16_t value) { writeShort(static_cast<uint16_t>(value)); }
    // Writes an unsigned 32-bit value.
    virtual void writeInt(uint32_t value);
    // Writes a signed 32-bit value; lengths and counts are written so.
    virtual void writeInt(int32_t value) { writeInt(static_cast<uint32_t>(value)); }
    // Writes a 4-byte IEEE single.
    virtual void writeFloat(float value);
    // Writes an 8-byte IEEE double.
    virtual void writeDouble(double value);
    // Writes one byte, 1 or 0.
    virtual void writeBool(bool value);
    // Writes the length through the signed writeInt, then the characters.
    virtual void writeString(const String& value);
    // Writes strlen of the text (null counts as "") through the signed writeInt, then the characters.
    void writeCString(const char* text);

    // Writes a vector, quaternion or matrix as its floats in field order through writeFloat
    // (matrices row by row; a Mat4x3 as its basis rows, then the translation).
    void writeVec2(const Vec2& value);
    void writeVec3(const Vec3& value);
    void writeVec4(const Vec4& value);
    void writeQuat(const Quat& value);
    void writeMat3(const Mat3& value);
    void writeMat4x3(const Mat4x3& value);
    void writeMat4(const Mat4& value);

protected:
    // Keeps the swap flag for the typed writes.
    explicit OutputStream(bool swap) : m_swap(swap) {}
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    bool m_swap;

private:
    // Writes an unsigned integer through writeBytes, swapped when the flag says so.
    template <typename T> void writeBits(T bits);
};

} // namespace core
