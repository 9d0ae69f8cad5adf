#pragma once

#include "support/HangGuard.h"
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

// Returns the call with the code in place of its first '$' (where an argument goes).
inline std::string withArgument(const std::string& call, const std::string& code) {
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

// Returns the error of an argument that the function refused for the reason given,
// raised at line 1 of the chunk.
inline std::string badArgument(const std::string& function, int argument, const std::string& reason) {
    return "test:1: bad argument #" + std::to_string(argument) + " to '" + function + "' (" + reason + ")";
}

// Runs each call with its name with a NUL byte and compares its error with the refusal.
inline void expectRefused(ScriptRunState& run, const std::vector<FileNameCase>& cases) {
    for (const FileNameCase& c : cases) {
        const std::string code = withArgument(c.call, "'" + c.nulName + "'");
        EXPECT_EQ(run.run(code), badArgument(c.function, c.argument, nulByteReason(c.nulName))) << code;
    }
}

// Runs each call with a name too long for a path in place of its '$', held by the
// global LONG, and compares its error with the refusal of that name; then calls
// more(name) for calls of the caller's own on LONG. All of it runs under a HangGuard:
// made of "../", the name would keep the system busy for minutes, as it expands a
// relative name and drops each ".." part in time that grows with what follows.
template <typename More>
void expectRefusedAsTooLong(ScriptRunState& run, const std::vector<FileNameCase>& cases, More more) {
    const std::string name = repeated("../", 333334);
    lua_pushlstring(run.L, name.data(), name.size());
    lua_setglobal(run.L, "LONG");
    HangGuard guard("refusing names too long for a path", 60);
    for (const FileNameCase& c : cases) {
        const std::string code = withArgument(c.call, "LONG");
        EXPECT_EQ(run.run(code), badArgument(c.function, c.argument, tooLongReason(name))) << code;
    }
    more(name);
}

// Runs each call with a name too long for a path as above.
inline void expectRefusedAsTooLong(ScriptRunState& run, const std::vector<FileNameCase>& cases) {
    expectRefusedAsTooLong(run, cases, [](const std::string&) {});
}

} // namespace testing_support
