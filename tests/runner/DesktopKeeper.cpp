// Keeps the Wine desktop of a test run alive for the whole run.
//
//   desktop-keeper READY_FILE
//
// Wine closes a desktop about a second after its last program has gone, and the next
// program that needs one starts a new desktop process, which inherits that program's
// standard error. A desktop started by one test and kept alive by the tests after it
// then holds the first test's output pipe open, and the runner waits on it long after the
// test has ended. Started once with no standard streams before the tests, this program
// makes the desktop (so the desktop process inherits no test's streams) and keeps it
// alive until the Wine server of the run is stopped. It writes READY_FILE once the
// desktop exists.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop-keeper READY_FILE\n");
        return 2;
    }
    // The first call of this thread makes the desktop and connects the thread to it.
    if (!GetDesktopWindow()) {
        return 1;
    }
    std::FILE* ready = std::fopen(argv[1], "w");
    if (!ready) {
        return 1;
    }
    std::fclose(ready);
    // Waiting keeps the thread, and with it this desktop user, alive.
    Sleep(INFINITE);
    return 0;
}
