// The Ogg stream's file callbacks, the part of the Ogg reader outside vorbisfile (which
// only the Windows build links): untrusted reads and seeks, as a damaged stream makes
// vorbisfile ask for them, over a file, each checked against where it must leave the
// file. An input is an operation count (one byte), that many operations of nine bytes
// (a kind and a little-endian 64-bit argument), then the file's bytes.

#include "support/Fuzz.h"

#include "engine/xaudio2/OggFileCallbacks.h"

#include "core/src/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const size_t OPERATION_BYTES = 9;
const int MAX_OPERATIONS = 32;

enum Kind { READ, SEEK_FROM_START, SEEK_FROM_POSITION, SEEK_FROM_END, KIND_COUNT };

// Returns an input of operations over file bytes.
std::string input(const std::vector<std::pair<uint8_t, int64_t>>& operations, const std::string& file) {
    std::string out(1, static_cast<char>(operations.size()));
    for (const auto& operation : operations) {
        out += static_cast<char>(operation.first);
        fuzzing::appendLittleEndian(out, static_cast<uint64_t>(operation.second), 8);
    }
    return out + file;
}

} // namespace

void fuzzSeeds(fuzzing::Seeds& seeds) {
    // The start of an Ogg page, read as vorbisfile opens a stream: a look at the end for
    // the last page, back to the start, then reads in chunks.
    const std::string page = std::string("OggS\0\x02", 6) + std::string(22, '\0') + "\x01vorbis";
    seeds.add(input({{SEEK_FROM_END, 0}, {READ, 64}, {SEEK_FROM_START, 0}, {READ + 4 * 3, 8}, {READ, 4096}}, page));
    seeds.add(input({{SEEK_FROM_POSITION, -1}, {SEEK_FROM_END, -5}, {READ + 4 * 7, 1}, {SEEK_FROM_POSITION, 2}},
                    "0123456789"));
}

void fuzzOne(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    const int operationCount = data[0] % (MAX_OPERATIONS + 1);
    const size_t operationsEnd = 1 + operationCount * OPERATION_BYTES;
    if (size < operationsEnd) {
        return;
    }
    const std::string bytes = fuzzing::toString(data + operationsEnd, size - operationsEnd);
    fuzzing::serveFile("fuzz.ogg", bytes);
    core::File* file = core::openFile("fuzz.ogg");
    const int64_t length = static_cast<int64_t>(bytes.size());
    int64_t position = 0;
    std::vector<char> buffer(bytes.size() + 1);
    for (int i = 0; i < operationCount; ++i) {
        const uint8_t* operation = data + 1 + i * OPERATION_BYTES;
        const uint64_t argument = fuzzing::readLittleEndian(operation + 1, 8);
        const int kind = operation[0] % KIND_COUNT;
        if (kind == READ) {
            const size_t itemSize = 1 + (operation[0] >> 2) % 8;
            const size_t expected = static_cast<size_t>(length - position) / itemSize < argument
                                        ? static_cast<size_t>(length - position) / itemSize
                                        : static_cast<size_t>(argument);
            const size_t items = engine::oggReadProc(buffer.data(), itemSize, static_cast<size_t>(argument), file);
            fuzzing::check(items == expected, "a read gives the whole items left, at most those asked for");
            fuzzing::check(memcmp(buffer.data(), bytes.data() + position, items * itemSize) == 0,
                           "a read gives the file's bytes");
            position += static_cast<int64_t>(items * itemSize);
        } else {
            const int64_t offset = static_cast<int64_t>(argument);
            const int origin = kind == SEEK_FROM_START ? SEEK_SET : (kind == SEEK_FROM_POSITION ? SEEK_CUR : SEEK_END);
            const int64_t base = kind == SEEK_FROM_START ? 0 : (kind == SEEK_FROM_POSITION ? position : length);
            // Within the file exactly when the offset does not take it past either end.
            const bool reachable = offset >= -base && offset <= length - base;
            const int result = engine::oggSeekProc(file, offset, origin);
            fuzzing::check(result == (reachable ? 0 : -1), "a seek succeeds exactly within the file");
            position = reachable ? base + offset : position;
        }
        fuzzing::check(engine::oggTellProc(file) == position, "the position is where the calls left it");
    }
    engine::oggCloseProc(file);
}
