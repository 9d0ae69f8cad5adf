#pragma once

#include "support/ScriptRunState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// One case of a table of script cases: a chunk or an expression, and what it must give.
struct ScriptCase {
    std::string code;
    std::string expected;
};

// Runs each chunk and compares "ok" or its error text with the case's.
inline void expectRuns(ScriptRunState& run, const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        EXPECT_EQ(run.run(c.code), c.expected) << c.code;
    }
}

// Evaluates each expression and compares its value as text (or "error: " and the error).
inline void expectValues(ScriptRunState& run, const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        EXPECT_EQ(run.eval(c.code), c.expected) << c.code;
    }
}

// A call that hands a file name with a NUL byte: the function that must refuse it,
// the argument's number and the name as the error shows it (each NUL byte as \0).
struct FileNameCase {
    std::string code;
    std::string function;
    int argument;
    std::string shown;
};

// Returns the error of a refused file name, raised at line 1 of the chunk.
inline std::string refusedFileName(const std::string& function, int argument, const std::string& shown) {
    return "test:1: bad argument #" + std::to_string(argument) + " to '" + function + "' (file name \"" + shown +
           "\" holds a NUL byte)";
}

// Runs each call and compares its error with the refusal of its name.
inline void expectRefused(ScriptRunState& run, const std::vector<FileNameCase>& cases) {
    for (const FileNameCase& c : cases) {
        EXPECT_EQ(run.run(c.code), refusedFileName(c.function, c.argument, c.shown)) << c.code;
    }
}

} // namespace testing_support
