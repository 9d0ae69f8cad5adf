#include "DebugPrint.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Atomic, since worker threads print while the main thread may change it.
std::atomic<DebugPrintListener> listener{nullptr};

} // namespace

void debugPrint(const char* format, ...) {
    char buffer[8192];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
#ifdef _WIN32
    OutputDebugStringA(buffer);
#else
    // Builds for other hosts only run tests and tools; their debugger output is stderr.
    fputs(buffer, stderr);
#endif
    if (const DebugPrintListener current = listener.load()) {
        current(buffer);
    }
}

DebugPrintListener setDebugPrintListener(DebugPrintListener newListener) { return listener.exchange(newListener); }

void debugWrite(const char* text) {
    if (!text) {
        return;
    }
#ifdef _WIN32
    OutputDebugStringA(text);
#else
    fputs(text, stderr);
#endif
    if (const DebugPrintListener current = listener.load()) {
        current(text);
    }
}
