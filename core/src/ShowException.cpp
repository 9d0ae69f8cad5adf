/*
 * Dispatches the thread's pending window messages, then shows the exception text in a modal
 * warning box.
 */
#include "Exception.h"

#include <windows.h>

namespace core {

void showException() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
    MessageBoxA(nullptr, Exception::getMessage(), "Exception", MB_OK | MB_ICONWARNING);
}

} // namespace core
