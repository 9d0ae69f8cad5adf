#pragma once

// Formats printf-style text (up to 8191 bytes; longer texts are cut) and sends it to
// the debugger output. Keeps no state; any thread may call it.
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends text of any length to the debugger output unformatted, for texts that may not
// fit debugPrint's buffer.
void debugWrite(const char* text);
