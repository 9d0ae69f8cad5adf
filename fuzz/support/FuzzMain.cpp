// The libFuzzer entry points shared by every target. A target run with the argument
// -write_seeds=DIR writes its seed inputs into DIR (seed-000, seed-001, ...) and exits.

#include "support/Fuzz.h"

#include "support/MemoryFileSystem.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

void fuzzing::check(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "FINDING: %s (last message: %s)\n", what, core::Exception::getMessage());
        abort();
    }
}

void fuzzing::serveFile(const char* name, const std::string& bytes) {
    static testing_support::MemoryFileSystem* const files = [] {
        testing_support::MemoryFileSystem* made = new testing_support::MemoryFileSystem;
        core::mount(made);
        return made;
    }();
    files->add(name, bytes);
}

// Readers write warnings (merged meshes, welded vertices) to the debugger output; under
// the fuzzer that is millions of lines that would bury its own reports, so the fuzz
// programs define the function themselves and drop the text.
void debugPrint(const char* format, ...) {}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* const flag = "-write_seeds=";
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (strncmp(arg, flag, strlen(flag)) != 0) {
            continue;
        }
        const std::string folder = arg + strlen(flag);
        fuzzing::Seeds seeds;
        fuzzSeeds(seeds);
        int number = 0;
        for (const std::string& input : seeds.inputs()) {
            char name[32];
            snprintf(name, sizeof name, "/seed-%03d", number++);
            std::ofstream out(folder + name, std::ios::binary);
            out.write(input.data(), static_cast<std::streamsize>(input.size()));
            if (!out) {
                fprintf(stderr, "cannot write the seed %s%s\n", folder.c_str(), name);
                exit(1);
            }
        }
        printf("%d seeds written to %s\n", number, folder.c_str());
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        fuzzOne(data, size);
    } catch (const core::Exception&) {
        // Refused with a clear error: what a reader should do with bad bytes.
    }
    return 0;
}
