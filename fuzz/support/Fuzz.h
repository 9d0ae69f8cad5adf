#pragma once

#include "core/src/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every fuzz target defines, and the helpers they share. A target is one source
// file of fuzz/ with the two functions below and one line in fuzz/CMakeLists.txt; the
// shared main (FuzzMain.cpp) runs it under libFuzzer. An input that a reader refuses
// with a core::Exception is a good outcome; anything else that escapes, a sanitizer
// report, a leak, a time-out or a failed check is a finding.

namespace fuzzing {

// The seed inputs of a target, made by the engine's own writers, so that fuzzing starts
// from files the engine itself produces and mutates them.
class Seeds {
public:
    // Adds one input.
    void add(const std::string& bytes) { m_inputs.push_back(bytes); }
    // Returns the inputs in the order added.
    const std::vector<std::string>& inputs() const { return m_inputs; }

private:
    std::vector<std::string> m_inputs;
};

// Reports a finding and aborts (so that libFuzzer keeps the input) unless holds is true:
// for properties that must hold whatever the input, such as a written file reading back.
void check(bool holds, const char* what);

// Runs action, for which a core::Exception is a finding (a file the engine wrote that it
// cannot read back, say).
template <typename Action> void mustSucceed(const char* what, Action action) {
    bool failed = false;
    try {
        action();
    } catch (const core::Exception&) {
        failed = true;
    }
    check(!failed, what);
}

// Serves bytes as the file of that name through the virtual file system, for readers
// that open files by name.
void serveFile(const char* name, const std::string& bytes);

// Returns the bytes as a string.
inline std::string toString(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Appends the low count bytes of value, least significant first (for targets whose
// inputs begin with numbers of their own).
inline void appendLittleEndian(std::string& out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
}

// Returns the count bytes at data read as a little-endian number.
inline uint64_t readLittleEndian(const uint8_t* data, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | data[i];
    }
    return value;
}

} // namespace fuzzing

// Defined by each target: adds its seed inputs.
void fuzzSeeds(fuzzing::Seeds& seeds);
// Defined by each target: runs the reader over one input.
void fuzzOne(const uint8_t* data, size_t size);
