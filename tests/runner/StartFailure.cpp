// A program for testing the Windows test runner's restart rule. Its first runs end at
// once with status 3 and no output, as a program that Wine failed to start does; the
// run after them behaves like a test that passes or fails.
//
//   start-failure COUNT_FILE SILENT_RUNS pass|fail [--gtest_...]
//
// COUNT_FILE holds how many times it has run so far.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: start-failure COUNT_FILE SILENT_RUNS pass|fail [--gtest_...]\n");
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
    if (std::strcmp(argv[3], "pass") == 0) {
        std::printf("[  PASSED  ] 1 test.\n");
        return 0;
    }
    std::printf("[  FAILED  ] 1 test.\n");
    return 1;
}
