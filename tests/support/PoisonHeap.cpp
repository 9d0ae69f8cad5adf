#include "PoisonHeap.h"

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// The C library's own functions, which the linker's --wrap options leave under these
// names; the program's calls of malloc, free, realloc and calloc come to the __wrap_
// functions below.
extern "C" {
void* __real_malloc(size_t size);
void __real_free(void* block);
void* __real_calloc(size_t count, size_t size);
}

namespace poison_heap {
namespace {

// Nothing here may allocate through the wrapped functions while the lock is held (the
// lock is not recursive), so the quarantine's lists are fixed arrays.

// The quarantine: a ring of the waiting blocks, oldest first.
struct Waiting {
    void* block;
    size_t size;
};
const size_t RING_CAPACITY = size_t(1) << 20;
Waiting ring[RING_CAPACITY];
size_t ringStart = 0;
size_t ringCount = 0;
size_t ringBytes = 0;

// The set of waiting blocks, for telling a double free: open addressing with linear
// probing, twice the ring's size, so it is never more than half full.
const int SET_BITS = 21;
const size_t SET_SIZE = size_t(1) << SET_BITS;
void* waitingSet[SET_SIZE];

SRWLOCK lock = SRWLOCK_INIT;
std::atomic<size_t> wrappedFrees{0};

size_t slotOf(const void* block) {
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)) >> 4;
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - SET_BITS));
}

// Adds a block; returns false when it is there already.
bool addToSet(void* block) {
    size_t i = slotOf(block);
    while (waitingSet[i]) {
        if (waitingSet[i] == block) {
            return false;
        }
        i = (i + 1) & (SET_SIZE - 1);
    }
    waitingSet[i] = block;
    return true;
}

// Removes a block that is in the set, moving back the entries of its run that would no
// longer be found past the hole.
void removeFromSet(void* block) {
    size_t hole = slotOf(block);
    while (waitingSet[hole] != block) {
        hole = (hole + 1) & (SET_SIZE - 1);
    }
    for (size_t next = (hole + 1) & (SET_SIZE - 1); waitingSet[next]; next = (next + 1) & (SET_SIZE - 1)) {
        const size_t home = slotOf(waitingSet[next]);
        // An entry stays when its home lies cyclically after the hole, up to where it is.
        const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!stays) {
            waitingSet[hole] = waitingSet[next];
            hole = next;
        }
    }
    waitingSet[hole] = nullptr;
}

// Returns the offset of the first byte of the block that is not poison, or size.
size_t firstChangedByte(const void* block, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    uint64_t word;
    memset(&word, POISON_BYTE, sizeof word);
    size_t i = 0;
    for (; i + sizeof word <= size; i += sizeof word) {
        uint64_t at;
        memcpy(&at, bytes + i, sizeof at);
        if (at != word) {
            break;
        }
    }
    for (; i < size; ++i) {
        if (bytes[i] != POISON_BYTE) {
            return i;
        }
    }
    return size;
}

// Appends the decimal or hexadecimal digits of value to text at length (no allocation:
// the report is written while the lock is held).
void appendNumber(char* text, size_t& length, size_t capacity, uint64_t value, int base) {
    char digits[32];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value);
    while (count && length + 1 < capacity) {
        text[length++] = digits[--count];
    }
    text[length] = 0;
}

void appendText(char* text, size_t& length, size_t capacity, const char* more) {
    while (*more && length + 1 < capacity) {
        text[length++] = *more++;
    }
    text[length] = 0;
}

// Writes the report to the standard error stream and the debugger output, and aborts.
[[noreturn]] void fail(const char* report) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), report, static_cast<DWORD>(strlen(report)), &written, nullptr);
    OutputDebugStringA(report);
    abort();
}

[[noreturn]] void failWrittenAfterFree(const Finding& finding) {
    char report[256];
    size_t length = 0;
    report[0] = 0;
    appendText(report, length, sizeof report, "poison heap: a block of ");
    appendNumber(report, length, sizeof report, finding.blockSize, 10);
    appendText(report, length, sizeof report, " bytes at 0x");
    appendNumber(report, length, sizeof report, reinterpret_cast<uintptr_t>(finding.block), 16);
    appendText(report, length, sizeof report, " was written after it was freed (byte ");
    appendNumber(report, length, sizeof report, finding.offset, 10);
    appendText(report, length, sizeof report, " holds 0x");
    appendNumber(report, length, sizeof report, finding.value, 16);
    appendText(report, length, sizeof report, ")\n");
    fail(report);
}

[[noreturn]] void failFreedTwice(const void* block, size_t size) {
    char report[256];
    size_t length = 0;
    report[0] = 0;
    appendText(report, length, sizeof report, "poison heap: a block of ");
    appendNumber(report, length, sizeof report, size, 10);
    appendText(report, length, sizeof report, " bytes at 0x");
    appendNumber(report, length, sizeof report, reinterpret_cast<uintptr_t>(block), 16);
    appendText(report, length, sizeof report, " was freed twice\n");
    fail(report);
}

// Checks a waiting block; fills finding and returns false when its poison changed.
bool stillPoisoned(const Waiting& waiting, Finding& finding) {
    const size_t changed = firstChangedByte(waiting.block, waiting.size);
    if (changed == waiting.size) {
        return true;
    }
    finding = {waiting.block, waiting.size, changed, static_cast<const uint8_t*>(waiting.block)[changed]};
    return false;
}

// Gives the oldest waiting block back to the C library, after its check. Lock held.
void releaseOldest() {
    const Waiting oldest = ring[ringStart];
    Finding finding;
    if (!stillPoisoned(oldest, finding)) {
        failWrittenAfterFree(finding);
    }
    ringStart = (ringStart + 1) % RING_CAPACITY;
    --ringCount;
    ringBytes -= oldest.size;
    removeFromSet(oldest.block);
    __real_free(oldest.block);
}

// Poisons a block and puts it into the quarantine.
void quarantine(void* block) {
    if (!block) {
        return;
    }
    ++wrappedFrees;
    const size_t size = _msize(block);
    AcquireSRWLockExclusive(&lock);
    if (!addToSet(block)) {
        failFreedTwice(block, size);
    }
    memset(block, POISON_BYTE, size);
    while (ringCount == RING_CAPACITY || (ringCount > 0 && ringBytes + size > QUARANTINE_BYTES)) {
        releaseOldest();
    }
    ring[(ringStart + ringCount) % RING_CAPACITY] = {block, size};
    ++ringCount;
    ringBytes += size;
    ReleaseSRWLockExclusive(&lock);
}

void* allocate(size_t size) { return __real_malloc(size ? size : 1); }

void* allocateOrThrow(size_t size) {
    void* block = allocate(size);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

// Aligned blocks are carved out of larger plain ones; the word before the aligned
// address holds the plain block's.
void* allocateAligned(size_t size, std::align_val_t alignment) {
    const size_t align = static_cast<size_t>(alignment) < sizeof(void*) ? sizeof(void*) : static_cast<size_t>(alignment);
    if (size > SIZE_MAX - align - sizeof(void*)) {
        return nullptr;
    }
    char* plain = static_cast<char*>(allocate(size + align + sizeof(void*)));
    if (!plain) {
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(plain) + sizeof(void*);
    void** aligned = reinterpret_cast<void**>((start + align - 1) & ~static_cast<uintptr_t>(align - 1));
    aligned[-1] = plain;
    return aligned;
}

void* allocateAlignedOrThrow(size_t size, std::align_val_t alignment) {
    void* block = allocateAligned(size, alignment);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

void freeAligned(void* block) {
    if (block) {
        quarantine(static_cast<void**>(block)[-1]);
    }
}

} // namespace

Finding checkQuarantine() {
    Finding finding = {nullptr, 0, 0, 0};
    AcquireSRWLockShared(&lock);
    for (size_t i = 0; i < ringCount; ++i) {
        if (!stillPoisoned(ring[(ringStart + i) % RING_CAPACITY], finding)) {
            break;
        }
    }
    ReleaseSRWLockShared(&lock);
    return finding;
}

void drainQuarantine() {
    AcquireSRWLockExclusive(&lock);
    while (ringCount > 0) {
        releaseOldest();
    }
    ReleaseSRWLockExclusive(&lock);
}

size_t quarantinedBlocks() {
    AcquireSRWLockShared(&lock);
    const size_t count = ringCount;
    ReleaseSRWLockShared(&lock);
    return count;
}

size_t quarantinedBytes() {
    AcquireSRWLockShared(&lock);
    const size_t bytes = ringBytes;
    ReleaseSRWLockShared(&lock);
    return bytes;
}

bool installed() {
    const size_t before = wrappedFrees;
    // Through a volatile pointer, so that the compiler cannot drop the pair of calls.
    void* volatile block = malloc(1);
    free(block);
    return wrappedFrees > before;
}

} // namespace poison_heap

extern "C" {
void* __wrap_malloc(size_t size) { return __real_malloc(size); }

void* __wrap_calloc(size_t count, size_t size) { return __real_calloc(count, size); }

void __wrap_free(void* block) { poison_heap::quarantine(block); }

// Always a new block, so that whatever still points into the old one reads poison.
void* __wrap_realloc(void* block, size_t size) {
    if (!block) {
        return __real_malloc(size);
    }
    if (size == 0) {
        poison_heap::quarantine(block);
        return nullptr;
    }
    void* moved = __real_malloc(size);
    if (!moved) {
        return nullptr;
    }
    const size_t old = _msize(block);
    memcpy(moved, block, old < size ? old : size);
    poison_heap::quarantine(block);
    return moved;
}
}

void* operator new(size_t size) { return poison_heap::allocateOrThrow(size); }
void* operator new[](size_t size) { return poison_heap::allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return poison_heap::allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return poison_heap::allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) {
    return poison_heap::allocateAlignedOrThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return poison_heap::allocateAlignedOrThrow(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return poison_heap::allocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return poison_heap::allocateAligned(size, alignment);
}

void operator delete(void* block) noexcept { poison_heap::quarantine(block); }
void operator delete[](void* block) noexcept { poison_heap::quarantine(block); }
void operator delete(void* block, size_t) noexcept { poison_heap::quarantine(block); }
void operator delete[](void* block, size_t) noexcept { poison_heap::quarantine(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { poison_heap::quarantine(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { poison_heap::quarantine(block); }
void operator delete(void* block, std::align_val_t) noexcept { poison_heap::freeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { poison_heap::freeAligned(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { poison_heap::freeAligned(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { poison_heap::freeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    poison_heap::freeAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    poison_heap::freeAligned(block);
}
