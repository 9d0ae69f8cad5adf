// A program for testing the Windows test runner. Its first runs end at once with
// status 3 and no output, as a program that Wine failed to start does; the run after
// them behaves like a test that passes, fails or crashes, or that passes and leaves
// behind a process holding its streams (as a desktop started by a test does).
//
//   start-failure COUNT_FILE SILENT_RUNS pass|fail|crash|outlive [--gtest_...]
//   start-failure --linger FILE
//
// COUNT_FILE holds how many times it has run so far. The process that an outliving run
// leaves behind is a copy of the program that lingers for as long as COUNT_FILE exists
// (three minutes at the most), so that the test decides when it goes, whatever the time
// its runs take on a busy machine.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const DWORD LINGER_POLL_MS = 50;
const DWORD LINGER_MOST_MS = 180000;

// Starts this program again to wait while the file exists; it keeps the streams Wine
// gives it.
bool startLingeringCopy(const char* file) {
    char path[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, path, MAX_PATH)) {
        return false;
    }
    char commandLine[2 * MAX_PATH + 32];
    if (std::snprintf(commandLine, sizeof commandLine, "\"%s\" --linger \"%s\"", path, file) >=
        static_cast<int>(sizeof commandLine)) {
        return false;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--linger") == 0) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < LINGER_MOST_MS && GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) {
            Sleep(LINGER_POLL_MS);
        }
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: start-failure COUNT_FILE SILENT_RUNS pass|fail|crash|outlive [--gtest_...]\n"
                             "       start-failure --linger FILE\n");
        return 2;
    }
    int runs = 0;
    if (std::FILE* in = std::fopen(argv[1], "r")) {
        if (std::fscanf(in, "%d", &runs) != 1) {
            runs = 0;
        }
        std::fclose(in);
    }
    ++runs;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    std::fprintf(out, "%d\n", runs);
    std::fclose(out);
    if (runs <= std::atoi(argv[2])) {
        return 3;
    }
    std::printf("[==========] Running 1 test from 1 test suite.\n");
    if (std::strcmp(argv[3], "crash") == 0) {
        std::fflush(stdout);
        volatile int* nowhere = nullptr;
        return *nowhere;
    }
    if (std::strcmp(argv[3], "outlive") == 0) {
        if (!startLingeringCopy(argv[1])) {
            std::printf("[  FAILED  ] could not start the lingering copy\n");
            return 1;
        }
        std::printf("[  PASSED  ] 1 test.\n");
        return 0;
    }
    if (std::strcmp(argv[3], "pass") == 0) {
        std::printf("[  PASSED  ] 1 test.\n");
        return 0;
    }
    std::printf("[  FAILED  ] 1 test.\n");
    return 1;
}
