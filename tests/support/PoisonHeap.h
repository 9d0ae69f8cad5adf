#pragma once

// A heap for one test program that makes writes into freed memory visible, where there
// is no address sanitizer (the Windows build under Wine). Linked into a program whose
// link options wrap malloc, free, realloc and calloc (-Wl,--wrap=...), it replaces
// operator new and delete (every form) and the wrapped functions: freed blocks are filled
// with POISON_BYTE and kept in a quarantine, a first-in first-out list of at most
// QUARANTINE_BYTES, before they really go back to the C library's heap. A block leaving
// the quarantine is checked: when any of its bytes changed, something wrote into it after
// it was freed, and the program aborts with a message naming the block's size. A block
// freed again while it waits is a double free, which aborts too. realloc always moves, so
// that a pointer kept into the old block reads poison. Reads of freed memory are not
// trapped, but they read poison: as a pointer, an address that faults; as text, bytes
// that no caller expects. Every function is safe to call from any thread.
//
// What it does not see: a script run's Lua state allocates with the interpreter's own
// allocator, which maps its memory from the system itself, not through malloc. So the
// quarantine watches the engine's objects, not the values that the collector frees: a
// write into a freed string, table or userdata goes unseen.

#include <cstddef>
#include <cstdint>

namespace poison_heap {

// What freed memory is filled with. Eight of them are a non-canonical address on
// x86_64, so a pointer read from a freed block faults wherever it is followed.
const uint8_t POISON_BYTE = 0xFE;
// The most that waits in the quarantine, in bytes; the oldest blocks go back beyond it.
const size_t QUARANTINE_BYTES = 64u << 20;

// What a check of the quarantine found: the first block, oldest first, whose poison
// changed (blockSize 0 when none did).
struct Finding {
    const void* block;
    size_t blockSize;
    size_t offset;  // of the first changed byte
    uint8_t value;  // what that byte holds now
};

// Checks every block that waits in the quarantine, without aborting (for tests that
// want to see a finding, and for a check at the end of a case, which the blocks still
// waiting would otherwise never get before the program ends).
Finding checkQuarantine();
// Checks every waiting block and gives them all back, aborting as a block leaving the
// quarantine does when one was written.
void drainQuarantine();
// Returns the number of blocks and of bytes waiting in the quarantine.
size_t quarantinedBlocks();
size_t quarantinedBytes();
// Returns whether the heap is the one in use (the program was linked with the wraps).
bool installed();

} // namespace poison_heap
