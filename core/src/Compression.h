#pragma once

namespace core {

class Rc4Drop768;

// Returns a new buffer (free it with delete[]) holding the compression wrapper of the
// bytes: their length as 32-bit little-endian, then a zlib stream. Sets outLength to the
// wrapper's length. Throws Exception with zlib's failure.
unsigned char* compress(const void* bytes, int length, int& outLength);
// Returns a new buffer (free it with delete[]) with the bytes inflated from a wrapper;
// sets outLength to their length. A wrapper that is short, claims more than its stream
// can hold, or inflates to another length than its header says is corrupted.
unsigned char* uncompress(const void* wrapper, int wrapperLength, int& outLength);
// Inflates as uncompress does a wrapper of wrapperLength bytes that decipher turns the
// enciphered bytes into, a piece at a time, so that no deciphered copy of the whole
// wrapper is made (enciphered and compressed archive entries).
unsigned char* uncompress(const void* enciphered, int wrapperLength, Rc4Drop768& decipher, int& outLength);

} // namespace core
