#pragma once

#include "InputStream.h"
#include "Stream.h"

#include <cstring>

namespace core {

// An input stream over bytes in memory. The typed reads are written out here, without
// going through readBytes, because binary readers make many small reads from memory.
class ByteArrayInputStream final : public InputStream {
public:
    // Reads from length bytes; with copy the stream keeps a copy of its own, otherwise
    // the caller keeps the bytes alive while the stream lives.
    ByteArrayInputStream(const void* bytes, int length, bool copy, int byteOrder);
    // Frees the copy, when the stream made one.
    ~ByteArrayInputStream();

    int availableBytes() override { return m_length - static_cast<int>(m_position - m_start); }
    void readBytes(void* buffer, int count) override;
    // Moves by count bytes; fails as seek does.
    void skip(int count) override;
    int tell() override { return static_cast<int>(m_position - m_start); }
    // Moves to position, which must lie in 0..length.
    void seek(int position) override;
    // Returns "<memory>".
    const char* getFilename() override { return "<memory>"; }

    using InputStream::readByte;
    using InputStream::readShort;
    using InputStream::readInt;
    void readByte(uint8_t* value) override { take(value); }
    void readShort(uint16_t* value) override { take(value); }
    void readInt(uint32_t* value) override { take(value); }
    void readFloat(float* value) override {
        uint32_t bits;
        take(&bits);
        memcpy(value, &bits, sizeof bits);
    }
    void readDouble(double* value) override {
        uint64_t bits;
        take(&bits);
        memcpy(value, &bits, sizeof bits);
    }
    void readBool(bool* value) override {
        uint8_t byte;
        take(&byte);
        *value = byte != 0;
    }
    void readString(String* value) override;

private:
    // Reads one value of an unsigned integer type, swapped when the flag says so.
    template <typename T> void take(T* value) {
        if (availableBytes() < static_cast<int>(sizeof(T))) {
            throwNotEnoughBytes();
        }
        memcpy(value, m_position, sizeof(T));
        m_position += sizeof(T);
        if constexpr (sizeof(T) > 1) {
            if (m_swap) {
                *value = swapBytes(*value);
            }
        }
    }
    // Throws the error of a read past the end.
    [[noreturn]] static void throwNotEnoughBytes();

    const unsigned char* m_start;
    const unsigned char* m_position;
    int m_length;
    bool m_ownsBytes;
};

} // namespace core
