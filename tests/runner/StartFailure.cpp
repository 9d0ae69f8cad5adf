// A program for testing the Windows test runner. Its first runs end at once with
// status 3 and no output, as a program that Wine failed to start does; the run after
// them behaves like a test that passes, fails or crashes, or that passes and leaves
// behind a process holding its streams (as a desktop started by a test does).
//
//   start-failure COUNT_FILE SILENT_RUNS pass|fail|crash|outlive [--gtest_...]
//   start-failure --linger SECONDS
//
// COUNT_FILE holds how many times it has run so far.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Starts this program again to wait for a while; it keeps the streams Wine gives it.
bool startLingeringCopy() {
    char path[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, path, MAX_PATH)) {
        return false;
    }
    char commandLine[MAX_PATH + 32];
    std::snprintf(commandLine, sizeof commandLine, "\"%s\" --linger 20", path);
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
        Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: start-failure COUNT_FILE SILENT_RUNS pass|fail|crash|outlive [--gtest_...]\n");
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
        if (!startLingeringCopy()) {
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
