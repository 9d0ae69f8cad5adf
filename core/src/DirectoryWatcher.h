#pragma once

#include "Array.h"
#include "String.h"

namespace core {

// Reports which files change below a directory. A worker thread of its own collects
// the changes (with overlapped directory reads whose completions run as asynchronous
// procedure calls on it); the main thread takes them out, newest first.
class DirectoryWatcher {
public:
    // Watches path and its subdirectories; a path that cannot be opened reports nothing.
    explicit DirectoryWatcher(const char* path);
    // Stops the worker and frees everything.
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // Watches another directory, starting the worker thread on first use.
    void addDirectory(const char* path, bool watchSubtree, int bufferSize);
    // Takes the newest changed path out of the list; returns false when there is none.
    bool getChangedFile(String& path);
    // Records a change at the head of the list unless the head has the same path.
    void addChangedFile(int action, const String& path);
    // Records the changes of a buffer of the system's change records, found below basePath.
    void addNotifications(const char* basePath, const void* records, unsigned bytes);
    // Cancels every watch and waits (up to 10 seconds) for the worker thread to end;
    // returns whether it ended (true also when there was none).
    bool stop();

    struct Worker;
    struct Request;

private:
    struct Change {
        int action;  // the system's FILE_ACTION_ code
        String path;
    };

    Worker* m_worker;
    void* m_thread;
    unsigned m_threadId;
    // The changed list, newest last; guarded by m_lock (a critical section).
    Array<Change> m_changes;
    void* m_lock;
};

} // namespace core
