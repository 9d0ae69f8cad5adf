// Prints which window has the keyboard (the foreground window, whose thread gets every
// key the system takes in) and every top-level window with its process, for the
// executable's scenario tests: when a program misses a key they say where it went.
#include <windows.h>

#include <cstdio>

namespace {

void printWindow(const char* what, HWND window) {
    char className[128] = "";
    char title[128] = "";
    DWORD process = 0;
    if (window) {
        GetClassNameA(window, className, sizeof className);
        GetWindowTextA(window, title, sizeof title);
        GetWindowThreadProcessId(window, &process);
    }
    printf("%s %p: process %lu, %s, class \"%s\", title \"%s\"\n", what, static_cast<void*>(window),
           static_cast<unsigned long>(process), window && IsWindowVisible(window) ? "visible" : "hidden", className,
           title);
}

BOOL CALLBACK printTopLevel(HWND window, LPARAM) {
    printWindow("  window", window);
    return TRUE;
}

} // namespace

int main() {
    printWindow("foreground", GetForegroundWindow());
    EnumWindows(printTopLevel, 0);
    return 0;
}
