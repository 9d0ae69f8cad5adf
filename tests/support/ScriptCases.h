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

} // namespace testing_support
