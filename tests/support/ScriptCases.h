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

// A call that hands the host a file name it must refuse: the call with '$' where the
// name goes, the function that must refuse it, the argument's number, and a name with a
// NUL byte as Lua source writes it, which is also how the error shows it (each NUL
// byte as \0).
struct FileNameCase {
    std::string call;
    std::string function;
    int argument;
    std::string nulName;
};

// Returns the call with the code in place of its '$'.
inline std::string withName(const std::string& call, const std::string& code) {
    const size_t mark = call.find('$');
    return mark == std::string::npos ? call : call.substr(0, mark) + code + call.substr(mark + 1);
}

// Returns the part repeated the number of times given, as string.rep makes it.
inline std::string repeated(const std::string& part, int times) {
    std::string whole;
    for (int i = 0; i < times; ++i) {
        whole += part;
    }
    return whole;
}

// Returns the reason given for a name with a NUL byte, shown as the error shows it.
inline std::string nulByteReason(const std::string& shown) {
    return "file name \"" + shown + "\" holds a NUL byte";
}

// Returns the reason given for a name too long for a path: its first 40 bytes and its length.
inline std::string tooLongReason(const std::string& name) {
    return "file name \"" + name.substr(0, 40) + "...\" is " + std::to_string(name.size()) +
           " bytes long, more than a path can hold (32767)";
}

// Returns the error of a refused file name, raised at line 1 of the chunk.
inline std::string refusedFileName(const std::string& function, int argument, const std::string& reason) {
    return "test:1: bad argument #" + std::to_string(argument) + " to '" + function + "' (" + reason + ")";
}

// Runs each call with its name with a NUL byte and compares its error with the refusal.
inline void expectRefused(ScriptRunState& run, const std::vector<FileNameCase>& cases) {
    for (const FileNameCase& c : cases) {
        const std::string code = withName(c.call, "'" + c.nulName + "'");
        EXPECT_EQ(run.run(code), refusedFileName(c.function, c.argument, nulByteReason(c.nulName))) << code;
    }
}

// Runs each call with the name held by the global variable given, which is too long for
// a path, and compares its error with the refusal of that name.
inline void expectRefusedAsTooLong(ScriptRunState& run, const std::vector<FileNameCase>& cases,
                                   const std::string& global, const std::string& name) {
    for (const FileNameCase& c : cases) {
        const std::string code = withName(c.call, global);
        EXPECT_EQ(run.run(code), refusedFileName(c.function, c.argument, tooLongReason(name))) << code;
    }
}

} // namespace testing_support
