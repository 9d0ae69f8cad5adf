#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Builds archive bytes field by field, so tests can also make damaged ones.
class ArchiveWriter {
public:
    struct Entry {
        uint32_t hash, offset, packedSize, size, flags;
    };

    static uint32_t fnv1a(const std::string& text) {
        uint32_t h = 0x811C9DC5u;
        for (unsigned char c : text) {
            h = (h ^ c) * 16777619u;
        }
        return h;
    }

    static void word(std::string& out, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>(value >> (8 * i)));
        }
    }

    // Returns an archive with the given entries and data placed after the table; entry
    // offsets are taken as given (tests choose them).
    static std::string build(const std::vector<Entry>& entries, const std::string& data,
                             const char* magic = "VKA2") {
        std::string out(magic, 4);
        word(out, static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            word(out, e.hash);
            word(out, e.offset);
            word(out, e.packedSize);
            word(out, e.size);
            word(out, e.flags);
        }
        return out + data;
    }

    // Returns the offset at which data placed by build() begins.
    static uint32_t dataOffset(size_t entryCount) { return static_cast<uint32_t>(8 + 20 * entryCount); }
};

} // namespace testing_support
