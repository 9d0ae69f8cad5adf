#pragma once

#include "core/src/DebugPrint.h"

#include <string>

namespace testing_support {

// Collects the diagnostic output printed while it exists (on any thread but one at a
// time) and puts the previous listener back at the end.
class DebugOutput {
public:
    DebugOutput() : m_previous(setDebugPrintListener(collect)) { text().clear(); }
    ~DebugOutput() { setDebugPrintListener(m_previous); }
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

    // Returns everything printed so far, in order.
    const std::string& str() const { return text(); }

private:
    static std::string& text() {
        static std::string collected;
        return collected;
    }
    static void collect(const char* printed) { text() += printed; }

    DebugPrintListener m_previous;
};

} // namespace testing_support
