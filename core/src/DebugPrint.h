#pragma once

// Formats printf-style text (up to 8191 bytes; longer texts are cut) and sends it to
// the debugger output. Keeps no state; any thread may call it.
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
