#pragma once

#include "BuildSettings.h"

#include <cstdint>

// Fills key with the 16 bytes of the build's archive key, from four 32-bit words
// (each holding four bytes, the first in the highest bits), at run time on the caller's
// stack; the key is kept nowhere else.
inline void buildArchiveKey(unsigned char key[16]) {
    const uint32_t words[4] = {ZORVA_ARCHIVE_KEY_WORD0, ZORVA_ARCHIVE_KEY_WORD1, ZORVA_ARCHIVE_KEY_WORD2,
                               ZORVA_ARCHIVE_KEY_WORD3};
    for (int i = 0; i < 16; ++i) {
        key[i] = static_cast<unsigned char>(words[i / 4] >> (24 - 8 * (i % 4)));
    }
}
