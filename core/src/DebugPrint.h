#pragma once

// Formats printf-style text (up to 8191 bytes; longer texts are cut) and sends it to
// the debugger output, and to the listener when one is set. Keeps no other state; any
// thread may call it.
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives a copy of every text that debugPrint sends, on the thread that printed it.
typedef void (*DebugPrintListener)(const char* text);
// Sets the listener (null for none) and returns the previous one; tests use it to see
// the diagnostic output.
DebugPrintListener setDebugPrintListener(DebugPrintListener listener);

// Sends text of any length to the debugger output unformatted, for texts that may not
// fit debugPrint's buffer.
void debugWrite(const char* text);
