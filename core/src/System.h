#pragma once

#include "String.h"

#include <cstddef>

namespace core {

// Sets the process's current directory; throws Exception "Set current directory failed: %s".
void sysSetCurrentDirectory(const char* path);
// Returns the process's current directory as the system writes it (a full path).
String sysGetCurrentDirectory();
// Sets the process's current directory (another name for sysSetCurrentDirectory).
inline void setCurrentDirectory(const char* path) { sysSetCurrentDirectory(path); }
// Returns the process's current directory (another name for sysGetCurrentDirectory).
inline String getCurrentDirectory() { return sysGetCurrentDirectory(); }

// Message-box types: the buttons shown.
enum MessageBoxType {
    MESSAGE_BOX_OK = 0,
    MESSAGE_BOX_OK_CANCEL = 1,
    MESSAGE_BOX_YES_NO = 2,
    MESSAGE_BOX_YES_NO_CANCEL = 3,
    MESSAGE_BOX_RETRY_CANCEL = 4,
};
// Returns the button's place among those the type lists (1 for the first, 2, 3), after
// a modal box with no owner and the warning icon; any other type shows nothing and returns 1.
int messageBox(const char* caption, const char* text, int type);
// Returns the message-box result for a type and the button the system reports.
int messageBoxResult(int type, int systemResult);

// Returns the primary screen's size in pixels.
void getDesktopSize(int& width, int& height);

// Places a copy of the text on the clipboard as plain text, owned by a hidden window of
// the calling thread; returns whether every step worked.
bool setClipboardText(const char* text);
// Returns the clipboard's plain text, or "" when it cannot be opened or holds none.
String getClipboardText();

// The calling thread's stack: its whole reserve and what is left of it below the caller.
struct StackSpace {
    size_t size;
    size_t left;
};
// Returns the calling thread's stack reserve and the bytes of it left below the caller.
StackSpace getStackSpace();
// The stack reserve of the worker threads the engine starts, given with the flag that
// makes a size a reservation: the executable reserves a deep stack in its header for the
// main thread, where scripts run, and every thread started without a size of its own
// would reserve as much address space.
const unsigned WORKER_STACK_RESERVE = 1u << 20;

// Returns the user's documents folder; throws Exception "Could not get path for user documents folder".
String getDocumentsFolder();
// Returns a new GUID in the system's text form; throws Exception "CoCreateGuid failed".
String createGuid();

} // namespace core
