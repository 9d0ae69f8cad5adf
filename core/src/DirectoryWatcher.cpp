#include "DirectoryWatcher.h"

#include "DebugPrint.h"
#include "System.h"

#include <windows.h>
#include <process.h>

#include <cstddef>

namespace core {

// Everything below runs on the worker thread, in asynchronous procedure calls, except
// where a comment says otherwise.
struct DirectoryWatcher::Worker {
    // Cleared (under the lock) when the watcher is destroyed without the worker ending.
    DirectoryWatcher* owner;
    CRITICAL_SECTION* lock;
    volatile LONG active;
    Array<Request*> requests;
    volatile bool stopping;
};

struct DirectoryWatcher::Request {
    Worker* worker;
    BOOL watchSubtree;
    String path;
    HANDLE directory;
    OVERLAPPED overlapped;
    Array<unsigned char> notifications;
    Array<unsigned char> copy;
};

namespace {

const DWORD NOTIFY_FILTER = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
const DWORD STOP_TIMEOUT_MS = 10000;

typedef DirectoryWatcher::Request Request;
typedef DirectoryWatcher::Worker Worker;

void CALLBACK completionRoutine(DWORD error, DWORD bytes, LPOVERLAPPED overlapped);

// Ends a request: whatever the reason, it leaves the array, its handle is closed, the
// active count drops and it is freed, so that stopping never waits for it.
void retire(Request* request) {
    Worker* worker = request->worker;
    worker->requests.removeValue(request);
    if (request->directory) {
        CloseHandle(request->directory);
    }
    InterlockedDecrement(&worker->active);
    delete request;
}

bool issueRead(Request* request) {
    request->overlapped = OVERLAPPED();
    request->overlapped.hEvent = request;  // completion routines ignore the event field
    return ReadDirectoryChangesW(request->directory, request->notifications.data(),
                                 static_cast<DWORD>(request->notifications.size()), request->watchSubtree,
                                 NOTIFY_FILTER, nullptr, &request->overlapped, completionRoutine) != FALSE;
}

void processNotifications(Request* request, DWORD bytes) {
    Worker* worker = request->worker;
    EnterCriticalSection(worker->lock);
    if (worker->owner) {
        worker->owner->addNotifications(request->path.c_str(), request->copy.data(), bytes);
    }
    LeaveCriticalSection(worker->lock);
}

void CALLBACK completionRoutine(DWORD error, DWORD bytes, LPOVERLAPPED overlapped) {
    Request* request = static_cast<Request*>(overlapped->hEvent);
    if (error == ERROR_NOTIFY_ENUM_DIR) {
        error = 0;  // an overflow: the batch is lost but the watch goes on
        bytes = 0;
    }
    if (error != 0 || request->worker->stopping || !request->directory) {
        retire(request);
        return;
    }
    if (bytes > static_cast<DWORD>(request->copy.size())) {
        bytes = static_cast<DWORD>(request->copy.size());
    }
    if (bytes > 0) {
        memcpy(request->copy.data(), request->notifications.data(), bytes);
    }
    // Read again at once so that changes keep being collected while these are processed.
    // A count of 0 means the system dropped an overflowing batch; the watch goes on.
    const bool reissued = issueRead(request);
    if (bytes > 0) {
        processNotifications(request, bytes);
    }
    if (!reissued) {
        retire(request);
    }
}

void CALLBACK startRequest(ULONG_PTR parameter) {
    Request* request = reinterpret_cast<Request*>(parameter);
    Worker* worker = request->worker;
    if (!request->directory) {
        request->directory = CreateFileA(request->path.c_str(), FILE_LIST_DIRECTORY,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (request->directory == INVALID_HANDLE_VALUE) {
            request->directory = nullptr;
            delete request;
            return;
        }
    }
    InterlockedIncrement(&worker->active);
    worker->requests.append(request);
    if (worker->stopping || !issueRead(request)) {
        retire(request);
    }
}

void CALLBACK stopAll(ULONG_PTR parameter) {
    Worker* worker = reinterpret_cast<Worker*>(parameter);
    worker->stopping = true;
    // Each cancelled read completes with ERROR_OPERATION_ABORTED and retires its request.
    for (Request* request : worker->requests) {
        if (request->directory) {
            CancelIo(request->directory);
            CloseHandle(request->directory);
            request->directory = nullptr;
        }
    }
}

unsigned __stdcall workerProc(void* parameter) {
    Worker* worker = static_cast<Worker*>(parameter);
    while (worker->active != 0 || !worker->stopping) {
        SleepEx(INFINITE, TRUE);
    }
    return 0;
}

} // namespace

DirectoryWatcher::DirectoryWatcher(const char* path) : m_worker(nullptr), m_thread(nullptr), m_threadId(0) {
    CRITICAL_SECTION* lock = new CRITICAL_SECTION;
    InitializeCriticalSection(lock);
    m_lock = lock;
    m_worker = new Worker{this, lock, 0, Array<Request*>(), false};
    addDirectory(path, true, 16384);
}

DirectoryWatcher::~DirectoryWatcher() {
    stop();
    if (m_worker) {
        delete m_worker;
        CRITICAL_SECTION* lock = static_cast<CRITICAL_SECTION*>(m_lock);
        DeleteCriticalSection(lock);
        delete lock;
    }
}

void DirectoryWatcher::addDirectory(const char* path, bool watchSubtree, int bufferSize) {
    if (!m_worker || bufferSize <= 0) {
        return;
    }
    if (!m_thread) {
        m_worker->stopping = false;
        m_thread = reinterpret_cast<void*>(_beginthreadex(nullptr, WORKER_STACK_RESERVE, workerProc, m_worker,
                                                             STACK_SIZE_PARAM_IS_A_RESERVATION, &m_threadId));
        if (!m_thread) {
            m_threadId = 0;
            return;
        }
    }
    Request* request = new Request{m_worker, watchSubtree ? TRUE : FALSE, String(path), nullptr, OVERLAPPED(),
                                   Array<unsigned char>(), Array<unsigned char>()};
    request->notifications.resize(bufferSize, 0);
    request->copy.resize(bufferSize, 0);
    if (!QueueUserAPC(startRequest, static_cast<HANDLE>(m_thread), reinterpret_cast<ULONG_PTR>(request))) {
        delete request;
    }
}

void DirectoryWatcher::addNotifications(const char* basePath, const void* records, unsigned bytes) {
    const unsigned char* base = static_cast<const unsigned char*>(records);
    Array<WCHAR> wide;
    Array<char> name;
    for (unsigned offset = 0; offset + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
        const FILE_NOTIFY_INFORMATION* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
        const unsigned nameBytes = record->FileNameLength;
        if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes > bytes) {
            break;
        }
        // Separators become slashes before the conversion, and the converted name is as
        // long as the conversion says (one character may take several bytes).
        const int wideLength = static_cast<int>(nameBytes / sizeof(WCHAR));
        wide.resize(wideLength);
        for (int i = 0; i < wideLength; ++i) {
            wide[i] = record->FileName[i] == L'\\' ? L'/' : record->FileName[i];
        }
        const int needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
        name.resize(needed > 0 ? needed : 0);
        const int converted =
            needed > 0 ? WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, name.data(), needed, nullptr, nullptr)
                       : 0;
        String path(basePath);
        path.append("/");
        path.append(name.data(), converted);
        addChangedFile(static_cast<int>(record->Action), path);
        if (record->NextEntryOffset == 0) {
            break;
        }
        offset += record->NextEntryOffset;
    }
}

bool DirectoryWatcher::getChangedFile(String& path) {
    CRITICAL_SECTION* lock = static_cast<CRITICAL_SECTION*>(m_lock);
    EnterCriticalSection(lock);
    const bool found = !m_changes.isEmpty();
    if (found) {
        path = m_changes.back().path;
        m_changes.removeLast();
    }
    LeaveCriticalSection(lock);
    return found;
}

void DirectoryWatcher::addChangedFile(int action, const String& path) {
    CRITICAL_SECTION* lock = static_cast<CRITICAL_SECTION*>(m_lock);
    // The lock is re-entrant, so the worker may call this while it holds it.
    EnterCriticalSection(lock);
    if (m_changes.isEmpty() || !(m_changes.back().path == path)) {
        m_changes.append(Change{action, path});
    }
    LeaveCriticalSection(lock);
}

bool DirectoryWatcher::stop() {
    if (!m_thread) {
        return true;
    }
    HANDLE thread = static_cast<HANDLE>(m_thread);
    bool ended = false;
    if (QueueUserAPC(stopAll, thread, reinterpret_cast<ULONG_PTR>(m_worker))) {
        // The wait is alertable, so other asynchronous calls of this thread may end it
        // early: wait again for what is left of the time.
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD spent = GetTickCount() - start;
            const DWORD result = WaitForSingleObjectEx(thread, spent < STOP_TIMEOUT_MS ? STOP_TIMEOUT_MS - spent : 0, TRUE);
            if (result != WAIT_IO_COMPLETION) {
                ended = result == WAIT_OBJECT_0;
                break;
            }
        }
    }
    if (!ended) {
        // The worker may still run: its data and the lock must outlive it, so they are
        // left behind, and it stops reporting to this watcher.
        debugPrint("DirectoryWatcher: the worker thread did not end; leaving its data behind\n");
        EnterCriticalSection(static_cast<CRITICAL_SECTION*>(m_lock));
        m_worker->owner = nullptr;
        LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(m_lock));
        m_worker = nullptr;
    }
    CloseHandle(thread);
    m_thread = nullptr;
    m_threadId = 0;
    return ended;
}

} // namespace core
