#include "UnwindFrame.h"

#include "ObjectLifetime.h"

#include <windows.h>

#include <excpt.h>

#include <cstddef>

// The interpreter raises its errors as structured exceptions and unwinds to the catching
// frame through the system, which calls the handler of every frame it unwinds with
// EXCEPTION_UNWINDING set. No C++ function of this compiler has a handler we could use, so
// the frame is written out for each target: it keeps the depth where its handler finds
// it from the establisher frame that the system passes, and calls the body.
#if defined(__x86_64__)
// x86_64 unwinds with RtlUnwindEx by the unwind information of each function: the frame
// names its handler there (.seh_handler ... @unwind). The nop after the call keeps the
// return address off the epilogue, where the unwinder would take the frame as already
// leaving and call no handler.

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

#elif defined(__i386__)
// 32-bit Windows finds handlers through a chain of registration records on the stack,
// headed by the thread's fs:[0]. The interpreter unwinds with RtlUnwind, which calls the
// handler of each record from the head down to its own with EXCEPTION_UNWINDING set,
// passing the record as the establisher frame, and unlinks each. So the frame's record is
// {previous, handler, depth}: linked for the length of the call, unlinked on a normal
// return; after an error nothing returns here, and the unwinder has unlinked it.
// mingw images carry no SafeSEH table, so the system accepts a handler anywhere in them.
//
// This compiler's own 32-bit exceptions unwind by tables that know nothing of the chain,
// so none may cross the frame (it would leave the record linked on a dead stack): the
// body lets none out, and the frame has no unwind table, so one would end the process
// rather than pass.
static_assert(offsetof(NT_TIB, ExceptionList) == 0, "fs:[0] heads the registration chain");
static_assert(offsetof(EXCEPTION_REGISTRATION_RECORD, Next) == 0 &&
                  offsetof(EXCEPTION_REGISTRATION_RECORD, Handler) == 4 &&
                  sizeof(EXCEPTION_REGISTRATION_RECORD) == 8,
              "the frame pushes the record as {previous, handler}");

// The depth follows the two words of the record.
static const int DEPTH_OFFSET = sizeof(EXCEPTION_REGISTRATION_RECORD);

// cdecl names carry the target's label prefix (an underscore).
#define UNWIND_FRAME_TEXT(text) #text
#define UNWIND_FRAME_PREFIX(text) UNWIND_FRAME_TEXT(text)
#define UNWIND_FRAME_NAME(name) UNWIND_FRAME_PREFIX(__USER_LABEL_PREFIX__) #name

// The arguments lie at 8(%ebp) (L), 12 (function), 16 (body) and 20 (depth); the record
// at -12(%ebp). The 4 bytes below the record keep the body's call 16-byte aligned, as the
// caller's was.
__asm__(".text\n"
        ".globl " UNWIND_FRAME_NAME(zorva_call_in_unwind_frame) "\n"
        ".def " UNWIND_FRAME_NAME(zorva_call_in_unwind_frame) "; .scl 2; .type 32; .endef\n"
        UNWIND_FRAME_NAME(zorva_call_in_unwind_frame) ":\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    pushl 20(%ebp)\n"
        "    pushl $" UNWIND_FRAME_NAME(zorva_unwind_frame_handler) "\n"
        "    pushl %fs:0\n"
        "    movl %esp, %fs:0\n"
        "    subl $4, %esp\n"
        "    pushl 12(%ebp)\n"
        "    pushl 8(%ebp)\n"
        "    calll *16(%ebp)\n"
        "    movl -12(%ebp), %ecx\n"
        "    movl %ecx, %fs:0\n"
        "    leave\n"
        "    ret\n");

#else
#error "The native call records need an unwind frame written for this target"
#endif

// The frame's handler, with the signature the system calls on both targets (cdecl on
// 32-bit Windows, as the chain's handlers are). It only looks on: the search goes on.
extern "C" EXCEPTION_DISPOSITION zorva_unwind_frame_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                           void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        const intptr_t depth = *reinterpret_cast<const intptr_t*>(static_cast<char*>(frame) + DEPTH_OFFSET);
        nativeCallUnwound(static_cast<int>(depth));
    }
    return ExceptionContinueSearch;
}
