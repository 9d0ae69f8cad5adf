/*
 * Writes the failure out before ending the process, flushing stderr by hand because abort need not
 * flush open streams.
 */
#include "Assert.h"

#include "DebugPrint.h"

#include <cstdio>
#include <cstdlib>

namespace core {

void assertionFailed(const char* expression, const char* file, int line) {
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    fflush(stderr);
    debugPrint("Assertion failed: %s, file %s, line %d\n", expression, file, line);
    abort();
}

} // namespace core
