#pragma once

#include <cstdint>

namespace core {

// The RC4 keystream with its first 768 bytes dropped, as it runs: bytes enciphered a
// piece at a time come out as they would in one call of encrypt.
class Rc4Drop768 {
public:
    // Starts the keystream of a key of 1 to 256 bytes (longer keys use their first 256);
    // an empty key throws Exception.
    Rc4Drop768(const void* key, int keyLength);
    // Enciphers (or deciphers: the same operation) the next length bytes of the stream
    // from source to destination, which may be the same buffer.
    void process(const void* source, void* destination, int length);
    // Advances the stream by length bytes, as if that many had been enciphered.
    void skip(int length);

private:
    unsigned char m_s[256];
    unsigned m_i;
    unsigned m_j;
};

// Enciphers length bytes with RC4, dropping the first 768 keystream bytes; source and
// destination may be the same buffer. Every call starts the keystream afresh. The key
// holds 1 to 256 bytes (longer keys use their first 256); an empty key throws Exception.
void encrypt(const void* source, void* destination, int length, const void* key, int keyLength);
// Deciphers: the same operation as encrypt.
void decrypt(const void* source, void* destination, int length, const void* key, int keyLength);

// Enciphers one 8-byte block (two 32-bit words) in place with XTEA, 32 cycles.
void xteaEncipherBlock(uint32_t block[2], const uint32_t key[4]);
// Deciphers one 8-byte block in place with XTEA, 32 cycles.
void xteaDecipherBlock(uint32_t block[2], const uint32_t key[4]);
// Enciphers the whole 8-byte blocks of length bytes; a trailing partial block is not written.
void xteaEncipher(const void* source, void* destination, int length, const uint32_t key[4]);
// Deciphers the whole 8-byte blocks of length bytes; a trailing partial block is not written.
void xteaDecipher(const void* source, void* destination, int length, const uint32_t key[4]);

} // namespace core
