// The compression wrapper: inflation of untrusted bytes, and compression read back.

#include "support/Fuzz.h"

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

    int inflatedLength = -1;
    std::unique_ptr<unsigned char[]> inflated(core::uncompress(data, length, inflatedLength));
    const uint32_t header = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    fuzzing::check(static_cast<uint32_t>(inflatedLength) == header, "the inflated length is the header's");
}
