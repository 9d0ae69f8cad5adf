// Prints the stack reserve of every thread of a running program, read from each thread's
// information block (the low end of the reserve to StackBase, the bounds the host's
// stack check reads), with the reserve in the program's header, the default of every
// thread started without a size of its own:
//
//   thread-stacks NAME
//
//   process 0x20 zorva.exe: header reserve 1024 KB
//   thread 0x24: reserve 65536 KB, on a fiber
//   thread 0x38: reserve 1024 KB
//
// NAME is the executable's file name (any case); the first process of that name is read.
// A thread that ends while the list is read is said to have ended. Exits with 1 when no
// process runs NAME or a running thread's block cannot be read.
#include "core/src/System.h"

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstddef>
#include <cstdio>

namespace {

// What NtQueryInformationThread gives for ThreadBasicInformation.
struct ThreadInformation {
    NTSTATUS exitStatus;
    void* block;
    CLIENT_ID client;
    ULONG_PTR affinity;
    LONG priority;
    LONG basePriority;
};

bool readFrom(HANDLE process, const void* address, void* to, size_t size) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, address, to, size, &got) && got == size;
}

// Returns the process's id, 0 when none runs the executable.
DWORD findProcess(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, name) == 0) {
            found = entry.th32ProcessID;
        }
    }
    CloseHandle(snapshot);
    return found;
}

// Returns the reserve in the header of the process's executable (its first module), 0
// when it cannot be read.
ULONGLONG headerReserve(HANDLE process, DWORD id) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id);
    MODULEENTRY32 module = {};
    module.dwSize = sizeof module;
    const BOOL listed = Module32First(snapshot, &module);
    CloseHandle(snapshot);
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    if (!listed || !readFrom(process, module.modBaseAddr, &dos, sizeof dos) ||
        !readFrom(process, module.modBaseAddr + dos.e_lfanew, &nt, sizeof nt)) {
        return 0;
    }
    return nt.OptionalHeader.SizeOfStackReserve;
}

// Reads the thread's stack bounds and fiber from its information block; returns false
// while the block cannot be read.
bool readThread(HANDLE process, HANDLE thread, ULONG_PTR& low, ULONG_PTR& high, ULONG_PTR& fiber) {
    ThreadInformation information = {};
    if (NtQueryInformationThread(thread, static_cast<THREADINFOCLASS>(0), &information, sizeof information,
                                 nullptr) != 0) {
        return false;
    }
    const char* block = static_cast<const char*>(information.block);
    NT_TIB tib;
    if (!block || !readFrom(process, block, &tib, sizeof tib) ||
        !readFrom(process, block + core::STACK_RESERVE_LOW_OFFSET, &low, sizeof low)) {
        return false;
    }
    high = reinterpret_cast<ULONG_PTR>(tib.StackBase);
    fiber = reinterpret_cast<ULONG_PTR>(tib.FiberData);
    return low != 0 && high > low;
}

// Prints the thread's line; returns false when a thread that runs on could not be read.
bool printThread(HANDLE process, DWORD id) {
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (!thread) {
        printf("thread 0x%lx: ended before it was read\n", static_cast<unsigned long>(id));
        return true;
    }
    // A thread that is starting has no information block yet, or no stack in it.
    ULONG_PTR low = 0, high = 0, fiber = 0;
    bool read = false;
    DWORD status = STILL_ACTIVE;
    for (int tries = 0; !read && status == STILL_ACTIVE && tries < 50; ++tries) {
        read = readThread(process, thread, low, high, fiber);
        if (!read) {
            Sleep(20);
            GetExitCodeThread(thread, &status);
        }
    }
    CloseHandle(thread);
    if (!read) {
        printf(status == STILL_ACTIVE ? "thread 0x%lx: its information block cannot be read\n"
                                      : "thread 0x%lx: ended before it was read\n",
               static_cast<unsigned long>(id));
        return status != STILL_ACTIVE;
    }
    // A thread that runs no fiber holds nothing there, or the block's version (0x1E00).
    printf("thread 0x%lx: reserve %lu KB%s\n", static_cast<unsigned long>(id),
           static_cast<unsigned long>((high - low) / 1024), fiber != 0 && fiber != 0x1E00 ? ", on a fiber" : "");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: thread-stacks NAME\n");
        return 1;
    }
    const DWORD id = findProcess(argv[1]);
    HANDLE process = id ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id) : nullptr;
    if (!process) {
        fprintf(stderr, "thread-stacks: no process runs %s\n", argv[1]);
        return 1;
    }
    printf("process 0x%lx %s: header reserve %lu KB\n", static_cast<unsigned long>(id), argv[1],
           static_cast<unsigned long>(headerReserve(process, id) / 1024));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool read = true;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == id) {
            read = printThread(process, entry.th32ThreadID) && read;
        }
    }
    CloseHandle(snapshot);
    CloseHandle(process);
    return read ? 0 : 1;
}
