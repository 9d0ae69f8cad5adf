#pragma once

// The bytes that the C library's heap has handed out and not taken back, for tests that
// check that a structure's memory grows with what it holds and with nothing else. The
// engine's containers and objects come from malloc and operator new, which both take
// from that heap. Under the address sanitizer its allocator keeps the count; elsewhere
// natively glibc's; on Windows the count is a walk of the C runtime's heap, which sees
// large blocks too.

#include <cstddef>

#include <malloc.h>

#if !defined(_WIN32) && defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (its interface header comes with clang, not with gcc).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testing_support {

inline size_t heapBytesInUse() {
#if defined(_WIN32)
    size_t bytes = 0;
    _HEAPINFO entry = {};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) {
            bytes += entry._size;
        }
    }
    return bytes;
#elif defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace testing_support
