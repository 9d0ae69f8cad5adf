#include "System.h"

#include "Exception.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <exception>

namespace core {

void sysSetCurrentDirectory(const char* path) {
    if (!SetCurrentDirectoryA(path)) {
        throw Exception("Set current directory failed: %s", path);
    }
}

String sysGetCurrentDirectory() {
    char buffer[1024];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (n == 0 || n >= sizeof buffer) {
        return String();
    }
    return String(buffer, static_cast<int>(n));
}

int messageBoxResult(int type, int systemResult) {
    switch (type) {
    case MESSAGE_BOX_OK_CANCEL: return systemResult == IDOK ? 1 : 2;
    case MESSAGE_BOX_YES_NO: return systemResult == IDYES ? 1 : 2;
    case MESSAGE_BOX_YES_NO_CANCEL: return systemResult == IDYES ? 1 : systemResult == IDNO ? 2 : 3;
    case MESSAGE_BOX_RETRY_CANCEL: return systemResult == IDRETRY ? 1 : 2;
    default: return 1;
    }
}

int messageBox(const char* caption, const char* text, int type) {
    static const UINT buttons[] = {MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, MB_RETRYCANCEL};
    if (type < 0 || type > MESSAGE_BOX_RETRY_CANCEL) {
        return 1;
    }
    return messageBoxResult(type, MessageBoxA(nullptr, text, caption, buttons[type] | MB_ICONWARNING));
}

void getDesktopSize(int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

namespace {

#pragma GCC diagnostic push
// GCC takes the segment-relative reads inside NtCurrentTeb and GetCurrentFiber for ones
// out of bounds.
#pragma GCC diagnostic ignored "-Warray-bounds"
// Returns the calling thread's information block.
const char* threadBlock() { return reinterpret_cast<const char*>(NtCurrentTeb()); }
// Returns the fiber that the calling thread runs, for a thread that is a fiber already.
void* currentFiber() { return GetCurrentFiber(); }
#pragma GCC diagnostic pop

} // namespace

StackSpace getStackSpace() {
    // The two fields of the thread's information block that GetCurrentThreadStackLimits
    // returns: the stack's top, and the low end of its reserve (at the same place in
    // every version of the system; a switch of fibers sets them to the new fiber's
    // stack). Read directly, they cost a few loads where the call into the system's
    // library cost about 20 ns in a loop of script calls, and the check runs on every
    // call from native code into a script.
    const char* block = threadBlock();
    ULONG_PTR low;
    memcpy(&low, block + STACK_RESERVE_LOW_OFFSET, sizeof low);
    const ULONG_PTR high = reinterpret_cast<ULONG_PTR>(reinterpret_cast<const NT_TIB*>(block)->StackBase);
    // A local of this frame stands for the caller's position: the stack grows down.
    const ULONG_PTR here = reinterpret_cast<ULONG_PTR>(&low);
    StackSpace space;
    space.size = static_cast<size_t>(high - low);
    space.left = here > low ? static_cast<size_t>(here - low) : 0;
    return space;
}

namespace {

struct FiberRun {
    void (*work)(void*);
    void* context;
    void* caller;
    std::exception_ptr failure;
};

void WINAPI fiberEntry(void* parameter) {
    FiberRun& run = *static_cast<FiberRun*>(parameter);
    // An exception may not leave a fiber's first frame: nothing below it unwinds.
    try {
        run.work(run.context);
    } catch (...) {
        run.failure = std::current_exception();
    }
    // Returning from a fiber's first function would end the thread.
    SwitchToFiber(run.caller);
}

} // namespace

bool runOnFiber(size_t reserve, void (*work)(void*), void* context) {
    FiberRun run;
    run.work = work;
    run.context = context;
    // A thread that already runs fibers (a caller of its own made it one) stays one.
    run.caller = ConvertThreadToFiber(nullptr);
    const bool converted = run.caller != nullptr;
    if (!converted) {
        if (GetLastError() != ERROR_ALREADY_FIBER) {
            return false;
        }
        run.caller = currentFiber();
    }
    // The commit is the system's default: the rest of the reserve is committed as the
    // stack grows into it.
    void* fiber = CreateFiberEx(0, reserve, 0, fiberEntry, &run);
    if (!fiber) {
        const DWORD error = GetLastError();
        if (converted) {
            ConvertFiberToThread();
        }
        SetLastError(error);
        return false;
    }
    SwitchToFiber(fiber);
    DeleteFiber(fiber);
    if (converted) {
        ConvertFiberToThread();
    }
    if (run.failure) {
        std::rethrow_exception(run.failure);
    }
    return true;
}

namespace {

// Returns the window that owns what this program places on the clipboard: with no owner,
// EmptyClipboard leaves the clipboard ownerless and SetClipboardData fails.
HWND clipboardOwner() {
    static HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    return owner;
}

} // namespace

bool setClipboardText(const char* text) {
    const size_t size = strlen(text) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory) {
        return false;
    }
    void* bytes = GlobalLock(memory);
    if (!bytes) {
        GlobalFree(memory);
        return false;
    }
    memcpy(bytes, text, size);
    GlobalUnlock(memory);
    if (!OpenClipboard(clipboardOwner())) {
        GlobalFree(memory);
        return false;
    }
    // Once SetClipboardData succeeds the system owns the memory; until then it is ours.
    const bool placed = EmptyClipboard() && SetClipboardData(CF_TEXT, memory) != nullptr;
    CloseClipboard();
    if (!placed) {
        GlobalFree(memory);
    }
    return placed;
}

String getClipboardText() {
    if (!OpenClipboard(nullptr)) {
        return String();
    }
    String text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

String getDocumentsFolder() {
    char path[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) {
        throw Exception("Could not get path for user documents folder");
    }
    return String(path);
}

String createGuid() {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        throw Exception("CoCreateGuid failed");
    }
    wchar_t wide[40];
    const int n = StringFromGUID2(guid, wide, 40);
    char text[40];
    for (int i = 0; i < n; ++i) {
        text[i] = static_cast<char>(wide[i]);  // the text form is plain ASCII
    }
    return String(text, n > 0 ? n - 1 : 0);
}

} // namespace core
