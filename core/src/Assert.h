#pragma once

namespace core {

// Reports a failed assertion on the standard error stream and the debugger output, then aborts.
[[noreturn]] void assertionFailed(const char* expression, const char* file, int line);

} // namespace core

// Checks a programming invariant in every build; a failure ends the process.
#define CORE_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : ::core::assertionFailed(#expression, __FILE__, __LINE__))
