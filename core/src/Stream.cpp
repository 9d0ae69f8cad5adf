/*
 * Holds the error texts shared by the streams and decides whether values need byte reversal by
 * comparing the requested order with the machine's.
 */
#include "Stream.h"

#include "Exception.h"

namespace core {

const char* const STREAM_NOT_ENOUGH_BYTES = "not enough bytes to read";
const char* const STREAM_SEEK_OUT_OF_RANGE = "Seek out of range";
const char* const STREAM_INVALID_BYTE_ORDER = "Invalid byte order %d";
const char* const STREAM_NEGATIVE_COUNT = "Negative count %d in %s";
const char* const STREAM_COUNT_TOO_LARGE = "Count %d (items of %d bytes) exceeds the %d bytes left in %s";
const char* const STREAM_TOO_LARGE = "Writing %d bytes at %d would take %s past 2 GB";

bool swapsBytes(int byteOrder) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const bool machineIsBigEndian = true;
#else
    // Also taken when the compiler does not define __BYTE_ORDER__.
    const bool machineIsBigEndian = false;
#endif
    switch (byteOrder) {
    case BYTE_ORDER_MACHINE:
        return false;
    case BYTE_ORDER_LITTLE_ENDIAN:
        return machineIsBigEndian;
    // On a little-endian machine this gives true: the stored bytes 00 00 00 01 must be reversed to
    // read as 1.
    case BYTE_ORDER_BIG_ENDIAN:
        return !machineIsBigEndian;
    default:
        throw Exception(STREAM_INVALID_BYTE_ORDER, byteOrder);
    }
}

} // namespace core
