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
// Returns the calling thread's stack reserve and the bytes of it left below the caller:
// the stack of the fiber that runs, when the thread runs fibers.
StackSpace getStackSpace();
// Where a thread's information block holds the low end of its stack reserve (the high
// end is the block's StackBase): the two bounds that getStackSpace reads.
#if defined(_WIN64)
const size_t STACK_RESERVE_LOW_OFFSET = 0x1478;
#else
const size_t STACK_RESERVE_LOW_OFFSET = 0xE0C;
#endif
// The stack reserve of the worker threads the engine starts, given with the flag that
// makes a size a reservation, so that it does not depend on the executable's header.
const unsigned WORKER_STACK_RESERVE = 1u << 20;

// Runs work(context) on a new fiber of the calling thread with a stack of `reserve`
// bytes reserved (committed as it is used), and returns when work has returned; the
// thread stays the same (its windows, its COM apartment, its thread-local data), only
// the stack changes, and the thread's information block gives the fiber's bounds
// meanwhile. What work throws is thrown again here, on the caller's stack. Returns
// false, with nothing run and the system's error code left for GetLastError, when the
// fiber cannot be made (no address space left for the reserve).
bool runOnFiber(size_t reserve, void (*work)(void*), void* context);
// Runs f() on a new fiber as above.
template <typename F> bool runOnFiber(size_t reserve, F& f) {
    return runOnFiber(reserve, [](void* context) { (*static_cast<F*>(context))(); }, &f);
}

// Returns the user's documents folder; throws Exception "Could not get path for user documents folder".
String getDocumentsFolder();
// Returns a new GUID in the system's text form; throws Exception "CoCreateGuid failed".
String createGuid();

} // namespace core
