/*
 * Implements two ciphers: an RC4 keystream that runs on from call to call, and XTEA on independent
 * 8-byte blocks. The Rc4Drop768 constructor mixes the key into a permutation and discards the
 * opening keystream; after that each byte processed or skipped advances the state, so pieces must
 * be handled in stream order. The XTEA functions keep no state, and xteaBuffer runs whichever
 * block function it is instantiated with.
 */
#include "Cipher.h"

#include "Exception.h"

#include <cstring>

namespace core {

Rc4Drop768::Rc4Drop768(const void* key, int keyLength) : m_i(0), m_j(0) {
    if (keyLength <= 0) {
        throw Exception("The cipher key is empty");
    }
    if (keyLength > 256) {
        keyLength = 256;
    }
    const unsigned char* k = static_cast<const unsigned char*>(key);
    for (int i = 0; i < 256; ++i) {
        m_s[i] = static_cast<unsigned char>(i);
    }
    // Entries are only ever swapped, so m_s remains a permutation of 0..255. The key repeats as
    // needed: a 3-byte key is read as bytes 0, 1, 2, 0, 1 and so on.
    unsigned j = 0;
    for (int i = 0, ki = 0; i < 256; ++i) {
        j = (j + m_s[i] + k[ki]) & 255;
        const unsigned char t = m_s[i];
        m_s[i] = m_s[j];
        m_s[j] = t;
        if (++ki == keyLength) {
            ki = 0;
        }
    }
    skip(768);
}

namespace {

// Runs one step of the keystream and returns its byte.
inline unsigned char nextByte(unsigned char* s, unsigned& i, unsigned& j) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    const unsigned char t = s[i];
    s[i] = s[j];
    s[j] = t;
    return s[(s[i] + s[j]) & 255];
}

} // namespace

void Rc4Drop768::skip(int length) {
    // The state in locals, so that the loop keeps it in registers.
    unsigned char* s = m_s;
    unsigned i = m_i;
    unsigned j = m_j;
    for (int n = 0; n < length; ++n) {
        nextByte(s, i, j);
    }
    m_i = i;
    m_j = j;
}

void Rc4Drop768::process(const void* source, void* destination, int length) {
    unsigned char* s = m_s;
    unsigned i = m_i;
    unsigned j = m_j;
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (int n = 0; n < length; ++n) {
        // The input byte is read before the output byte is stored, which lets both buffers be the
        // same.
        out[n] = in[n] ^ nextByte(s, i, j);
    }
    m_i = i;
    m_j = j;
}

void encrypt(const void* source, void* destination, int length, const void* key, int keyLength) {
    Rc4Drop768(key, keyLength).process(source, destination, length);
}

void decrypt(const void* source, void* destination, int length, const void* key, int keyLength) {
    // XOR with the same keystream a second time restores the original bytes.
    encrypt(source, destination, length, key, keyLength);
}

namespace {

const uint32_t XTEA_DELTA = 0x9E3779B9u;
const int XTEA_CYCLES = 32;

template <void (*transform)(uint32_t*, const uint32_t*)>
void xteaBuffer(const void* source, void* destination, int length, const uint32_t key[4]) {
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(destination);
    // With length 20, blocks at 0 and 8 are handled and the loop stops at 16, as 24 exceeds 20.
    for (int at = 0; at + 8 <= length; at += 8) {
        uint32_t block[2];
        // Copying through a local block means neither buffer has to be aligned for uint32_t.
        memcpy(block, in + at, 8);
        transform(block, key);
        memcpy(out + at, block, 8);
    }
}

} // namespace

void xteaEncipherBlock(uint32_t block[2], const uint32_t key[4]) {
    uint32_t v0 = block[0], v1 = block[1], sum = 0;
    for (int cycle = 0; cycle < XTEA_CYCLES; ++cycle) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += XTEA_DELTA;
        // Uses the v0 and sum just updated, so the order of these three lines is part of the
        // cipher.
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    block[0] = v0;
    block[1] = v1;
}

void xteaDecipherBlock(uint32_t block[2], const uint32_t key[4]) {
    // Starts from the sum enciphering ends with, wrapped to 32 bits (0xC6EF3720), and undoes the
    // three steps of each cycle in reverse order.
    uint32_t v0 = block[0], v1 = block[1], sum = XTEA_DELTA * XTEA_CYCLES;
    for (int cycle = 0; cycle < XTEA_CYCLES; ++cycle) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= XTEA_DELTA;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    block[0] = v0;
    block[1] = v1;
}

void xteaEncipher(const void* source, void* destination, int length, const uint32_t key[4]) {
    xteaBuffer<xteaEncipherBlock>(source, destination, length, key);
}

void xteaDecipher(const void* source, void* destination, int length, const uint32_t key[4]) {
    xteaBuffer<xteaDecipherBlock>(source, destination, length, key);
}

} // namespace core
