#pragma once

#include <cstdint>

namespace core {

// The byte orders a binary stream can be made with.
enum {
    BYTE_ORDER_MACHINE = 0,
    BYTE_ORDER_LITTLE_ENDIAN = 1,
    BYTE_ORDER_BIG_ENDIAN = 2,
};

// The error texts of the streams, kept together so that every class words them alike.
extern const char* const STREAM_NOT_ENOUGH_BYTES;
extern const char* const STREAM_SEEK_OUT_OF_RANGE;
extern const char* const STREAM_INVALID_BYTE_ORDER;
extern const char* const STREAM_NEGATIVE_COUNT;
extern const char* const STREAM_COUNT_TOO_LARGE;
extern const char* const STREAM_TOO_LARGE;

// Returns whether values in the given byte order must be reversed on this machine;
// throws core::Exception for an order other than the three above.
bool swapsBytes(int byteOrder);

// Returns a 16-bit value with its two bytes reversed.
inline uint16_t swapBytes(uint16_t value) { return __builtin_bswap16(value); }
// Returns a 32-bit value with its four bytes reversed.
inline uint32_t swapBytes(uint32_t value) { return __builtin_bswap32(value); }
// Returns a 64-bit value with its eight bytes reversed.
inline uint64_t swapBytes(uint64_t value) { return __builtin_bswap64(value); }

} // namespace core
