// The compression wrapper: inflation of untrusted bytes, plain and deciphered piece by
// piece, and compression read back.

#include "support/Fuzz.h"

#include "core/src/Cipher.h"
#include "core/src/Compression.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

std::string wrapped(const std::string& text) {
    int length = 0;
    std::unique_ptr<unsigned char[]> wrapper(core::compress(text.data(), static_cast<int>(text.size()), length));
    return std::string(reinterpret_cast<char*>(wrapper.get()), static_cast<size_t>(length));
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    seeds.add(wrapped(""));
    seeds.add(wrapped("local greeting = \"hello\"\nprint(greeting)\n"));
    std::string binary;
    for (int i = 0; i < 600; ++i) {
        binary.push_back(static_cast<char>(i * 37 + i / 7));
    }
    seeds.add(wrapped(binary));
}

void fuzzOne(const uint8_t* data, size_t size) {
    if (size > INT_MAX / 2) {
        return;
    }
    const int length = static_cast<int>(size);
    // Whatever the bytes, compressing them and inflating the result gives them back.
    int wrapperLength = 0;
    std::unique_ptr<unsigned char[]> wrapper(core::compress(data, length, wrapperLength));
    int backLength = -1;
    std::unique_ptr<unsigned char[]> back(core::uncompress(wrapper.get(), wrapperLength, backLength));
    fuzzing::check(backLength == length && (length == 0 || memcmp(back.get(), data, size) == 0),
                   "compressed bytes inflate to themselves");

    // Inflating the bytes, and inflating them enciphered while deciphering them piece by
    // piece, agree: both refuse them, or both give the same bytes.
    std::string stored = fuzzing::toString(data, size);
    core::encrypt(stored.data(), &stored[0], length, "fuzz", 4);
    core::Rc4Drop768 decipher("fuzz", 4);
    std::unique_ptr<unsigned char[]> fromEnciphered;
    int fromEncipheredLength = -1;
    try {
        fromEnciphered.reset(core::uncompress(stored.data(), length, decipher, fromEncipheredLength));
    } catch (const core::Exception&) {
    }

    int inflatedLength = -1;
    std::unique_ptr<unsigned char[]> inflated;
    try {
        inflated.reset(core::uncompress(data, length, inflatedLength));
    } catch (const core::Exception&) {
        fuzzing::check(!fromEnciphered, "what one inflation refuses the other refuses");
        return;
    }
    fuzzing::check(fromEnciphered && fromEncipheredLength == inflatedLength &&
                       memcmp(fromEnciphered.get(), inflated.get(), static_cast<size_t>(inflatedLength)) == 0,
                   "inflating deciphered pieces gives what inflating the whole gives");
    const uint32_t header = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    fuzzing::check(static_cast<uint32_t>(inflatedLength) == header, "the inflated length is the header's");
}
