#include "UnwindFrame.h"

#include "ObjectLifetime.h"

#include <windows.h>

#include <excpt.h>

// The interpreter raises its errors as structured exceptions and unwinds to the catching
// frame with RtlUnwindEx, which calls the language handler of every frame it unwinds with
// EXCEPTION_UNWINDING set. A C++ function of this compiler has a handler of its own, so
// the frame is written out: it keeps the depth in its frame, calls the body, and names
// its handler in its unwind information (.seh_handler ... @unwind). The nop after the call
// keeps the return address off the epilogue, where the unwinder would take the frame as
// already leaving and call no handler.
#if !defined(__x86_64__)
// 32-bit Windows unwinds through a chain of registration records instead: refused here
// rather than built without knowing when an error ends a native call.
#error "The native call records need the unwind frame of x86_64 Windows"
#endif

// The depth lies above the 32 bytes of home space that the frame gives the body.
static const int DEPTH_OFFSET = 32;

__asm__(".text\n"
        ".globl zorva_call_in_unwind_frame\n"
        ".def zorva_call_in_unwind_frame; .scl 2; .type 32; .endef\n"
        ".seh_proc zorva_call_in_unwind_frame\n"
        "zorva_call_in_unwind_frame:\n"
        "    subq $56, %rsp\n"
        "    .seh_stackalloc 56\n"
        "    .seh_endprologue\n"
        "    movq %r9, 32(%rsp)\n"
        "    callq *%r8\n"
        "    nop\n"
        "    addq $56, %rsp\n"
        "    ret\n"
        "    .seh_handler zorva_unwind_frame_handler, @unwind\n"
        ".seh_endproc\n");

// The frame's handler: the establisher frame is the frame's stack pointer after its
// prologue, where the depth was stored. It only looks on: the search goes on.
extern "C" EXCEPTION_DISPOSITION zorva_unwind_frame_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                           void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        const intptr_t depth = *reinterpret_cast<const intptr_t*>(static_cast<char*>(frame) + DEPTH_OFFSET);
        nativeCallUnwound(static_cast<int>(depth));
    }
    return ExceptionContinueSearch;
}
