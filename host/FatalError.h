#pragma once

#include "core/src/String.h"

#include <climits>

class Application;

// Writes the error log, hides the main Frame, shows the cursor, shows the text (and,
// when the log was written, where it is and whom to send it to) in a message box
// captioned "Software Failure", and ends the process with exit code -1 without running
// static destructors (the Lua state and the engine are still alive).
[[noreturn]] void fatalError(Application& application, const char* text);

// Writes "error.log" with the text and a description of the machine into the documents
// folder under the company and application names; returns its path, or "" when it
// could not be written.
core::String writeErrorLog(Application& application, const char* text);

// Returns the fatal message for an error text and the log's path ("" when none), of at
// most limit bytes: the start of a longer text is kept, marked as cut, and the log's part
// follows it whole (when that alone is too long, the message is cut at the limit).
core::String fatalMessage(const char* text, const char* logPath, int limit = INT_MAX);

// Shows a start-up failure (the text in a message box and on the standard error
// stream) and ends the process with exit code 1.
[[noreturn]] void startupFailure(const char* text);
