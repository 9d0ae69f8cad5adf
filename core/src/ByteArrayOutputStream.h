#pragma once

#include "Array.h"
#include "OutputStream.h"
#include "Stream.h"

#include <cstring>

namespace core {

// An output stream into a growing block of memory. Writing past the end grows the
// block (new bytes are 0); writing after a seek backwards overwrites in place. The
// typed writes are written out here because binary writers make many small writes.
class ByteArrayOutputStream final : public OutputStream {
public:
    // Starts empty at position 0.
    explicit ByteArrayOutputStream(int byteOrder);

    int tell() override { return m_position; }
    // Moves to position, which must lie in 0..size.
    void seek(int position) override;
    // Returns "<memory>".
    const char* getFilename() override { return "<memory>"; }
    void writeBytes(const void* buffer, int count) override;

    using OutputStream::writeByte;
    using OutputStream::writeShort;
    using OutputStream::writeInt;
    void writeByte(uint8_t value) override { put(value); }
    void writeByte(int8_t value) override { put(static_cast<uint8_t>(value)); }
    void writeShort(uint16_t value) override { put(value); }
    void writeShort(int16_t value) override { put(static_cast<uint16_t>(value)); }
    void writeInt(uint32_t value) override { put(value); }
    void writeInt(int32_t value) override { put(static_cast<uint32_t>(value)); }
    void writeFloat(float value) override {
        uint32_t bits;
        memcpy(&bits, &value, sizeof bits);
        put(bits);
    }
    void writeDouble(double value) override {
        uint64_t bits;
        memcpy(&bits, &value, sizeof bits);
        put(bits);
    }
    void writeBool(bool value) override { put(static_cast<uint8_t>(value ? 1 : 0)); }

    // Returns the bytes written so far (null while there are none).
    const unsigned char* getData() const { return m_bytes.data(); }
    // Returns the number of bytes written so far: the furthest position reached.
    int getSize() const { return m_bytes.size(); }

private:
    // Writes one value of an unsigned integer type, swapped when the flag says so.
    template <typename T> void put(T value) {
        if constexpr (sizeof(T) > 1) {
            if (m_swap) {
                value = swapBytes(value);
            }
        }
        memcpy(makeRoom(sizeof(T)), &value, sizeof(T));
    }
    // Grows the block to hold count bytes at the position, advances the position over
    // them and returns where they go.
    unsigned char* makeRoom(int count);

    Array<unsigned char> m_bytes;
    int m_position;
};

} // namespace core
