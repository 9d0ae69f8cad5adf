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

// Typed sequential reading of bytes. Each typed read fills the value its argument
// points at; the binary forms are built on readBytes and reverse 2-, 4- and 8-byte
// values when the stream's byte order differs from the machine's.
class InputStream {
public:
    // Releases what the stream holds.
    virtual ~InputStream() = default;
    // Returns the number of bytes between the position and the end.
    virtual int availableBytes() = 0;
    // Copies exactly count bytes into buffer or throws.
    virtual void readBytes(void* buffer, int count) = 0;
    // Moves the position by count bytes, which may be negative.
    virtual void skip(int count) = 0;
    // Returns the position.
    virtual int tell() = 0;
    // Moves to an absolute position.
    virtual void seek(int position) = 0;
    // Returns the name of the stream's source, for messages.
    virtual const char* getFilename() = 0;

    // Reads an unsigned 8-bit value.
    virtual void readByte(uint8_t* value);
    // Reads a signed 8-bit value (the same byte).
    void readByte(int8_t* value) { readByte(reinterpret_cast<uint8_t*>(value)); }
    // Reads an unsigned 16-bit value.
    virtual void readShort(uint16_t* value);
    // Reads a signed 16-bit value (the same bytes).
    void readShort(int16_t* value) { readShort(reinterpret_cast<uint16_t*>(value)); }
    // Reads an unsigned 32-bit value.
    virtual void readInt(uint32_t* value);
    // Reads a signed 32-bit value (the same bytes); counts and versions are read so.
    void readInt(int32_t* value) { readInt(reinterpret_cast<uint32_t*>(value)); }
    // Reads a 4-byte IEEE single.
    virtual void readFloat(float* value);
    // Reads an 8-byte IEEE double.
    virtual void readDouble(double* value);
    // Reads one byte: true for any byte but 0.
    virtual void readBool(bool* value);
    // Reads a signed 32-bit length and that many bytes; the text ends at a NUL among them.
    virtual void readString(String* value);

    // Reads a vector, quaternion or matrix as its floats in field order through readFloat
    // (matrices row by row; a Mat4x3 as its basis rows, then the translation).
    void readVec2(Vec2* value);
    void readVec3(Vec3* value);
    void readVec4(Vec4* value);
    void readQuat(Quat* value);
    void readMat3(Mat3* value);
    void readMat4x3(Mat4x3* value);
    void readMat4(Mat4* value);

    // Throws core::Exception unless count is non-negative and count items of at least
    // itemSize bytes each can still be read; readers call it before allocating.
    void checkCount(int count, int itemSize = 1);
    // Reads a signed 32-bit count through readInt and checks it as checkCount does.
    int readCount(int itemSize = 1);
    // Reads the magic and version that begin the engine's binary files, each a signed
    // 32-bit value; throws InvalidFileFormatException for another magic and
    // InvalidFileVersionException for another version, both naming the stream.
    void readFileHeader(int32_t magic, int32_t version);

protected:
    // Keeps the swap flag for the typed reads.
    explicit InputStream(bool swap) : m_swap(swap) {}
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    bool m_swap;

private:
    // Reads an unsigned integer through readBytes, swapped when the flag says so.
    template <typename T> T readBits();
};

} // namespace core
