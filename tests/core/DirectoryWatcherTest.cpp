/*
 * Exercises a watcher whose worker collects changed paths while the test thread takes them out one
 * at a time, newest first. Some tests write real files and poll with a deadline, because the watch
 * goes live at an unknown moment after construction. Others feed handmade records or paths
 * straight into the list, so the order is fixed and no disk activity is needed. The last tests
 * check that stopping succeeds when a directory is missing, still watched or already deleted.
 */
#include "core/src/DirectoryWatcher.h"
#include "core/src/HostFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

// Waits (with a deadline, never a fixed sleep) until the watcher reports a change, and
// returns its path relative to base, or "" at the deadline.
std::string nextChange(core::DirectoryWatcher& watcher, const std::string& base, DWORD waitMs = 500) {
    // The tick count is a 32-bit value that wraps to zero, so the loop compares the signed
    // difference and not the two values. With a deadline of 0x10 just past the wrap and a current
    // tick of 0xFFFFFFF0, the difference is -32, which is still before the deadline.
    const DWORD deadline = GetTickCount() + waitMs;
    core::String path;
    while (!watcher.getChangedFile(path)) {
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
            return "";
        }
        Sleep(10);
    }
    std::string text = path.c_str();
    // A path outside base comes back whole, so a failed comparison shows the unexpected path.
    return text.compare(0, base.size(), base) == 0 ? text.substr(base.size()) : text;
}

// Waits until the watcher has collected a change, without taking it out.
bool waitForAnyChange(core::DirectoryWatcher& watcher, const std::string& base, std::vector<std::string>& taken) {
    const std::string change = nextChange(watcher, base);
    if (change.empty()) {
        return false;
    }
    // nextChange removes the change from the watcher, so it is kept here and the caller can tell
    // that the watch is live by taken no longer being empty.
    taken.push_back(change);
    return true;
}

} // namespace

TEST(DirectoryWatcher, ReportsChangedFiles) {
    TempDir dir;
    core::DirectoryWatcher watcher(dir.path().c_str());
    // The watch starts on the worker: retry the first write until it is seen.
    std::string first;
    // Each attempt waits up to 500 ms, so a watch that never starts fails the test after about ten
    // seconds. The content differs on each attempt.
    for (int attempt = 0; attempt < 20 && first.empty(); ++attempt) {
        dir.write("stone.tga", "v" + std::to_string(attempt));
        first = nextChange(watcher, dir.path());
    }
    EXPECT_EQ(first, "/stone.tga");
    EXPECT_TRUE(watcher.stop());
}

namespace {

// Appends one change record as the system writes it (names in UTF-16, 4-byte aligned).
void addRecord(std::vector<unsigned char>& buffer, DWORD action, const std::wstring& name, bool last) {
    const size_t start = buffer.size();
    // The size is the 12-byte header plus two bytes per character, rounded up to a multiple of 4.
    // The 9 characters of a\b\c.txt give 12 + 18 = 30, rounded to 32.
    const size_t size = (offsetof(FILE_NOTIFY_INFORMATION, FileName) + name.size() * 2 + 3) & ~size_t(3);
    // Growing the buffer may move it, so the record pointer is taken afterwards and not kept
    // between calls.
    buffer.resize(start + size, 0);
    FILE_NOTIFY_INFORMATION* record = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(&buffer[start]);
    // The offset counts from the start of this record, and zero marks the end of the chain.
    record->NextEntryOffset = last ? 0 : static_cast<DWORD>(size);
    record->Action = action;
    // The length is in bytes, not characters, and the name has no terminator.
    record->FileNameLength = static_cast<DWORD>(name.size() * 2);
    memcpy(record->FileName, name.data(), name.size() * 2);
}

} // namespace

TEST(DirectoryWatcher, RecordsBecomePathsWithSlashes) {
    TempDir dir;
    // The watched directory does not exist, so no real change can mix with the records built
    // below.
    core::DirectoryWatcher watcher((dir / "missing").c_str());
    std::vector<unsigned char> buffer;
    addRecord(buffer, FILE_ACTION_MODIFIED, L"textures\\stone.tga", false);
    addRecord(buffer, FILE_ACTION_ADDED, L"a\\b\\c.txt", false);
    addRecord(buffer, FILE_ACTION_ADDED, L"a\\b\\c.txt", true);  // repeats the newest: dropped
    watcher.addNotifications("base", buffer.data(), static_cast<unsigned>(buffer.size()));
    // A record cut short by the byte count is ignored.
    watcher.addNotifications("base", buffer.data(), 14);
    core::String path;
    ASSERT_TRUE(watcher.getChangedFile(path));
    EXPECT_STREQ(path.c_str(), "base/a/b/c.txt");
    ASSERT_TRUE(watcher.getChangedFile(path));
    EXPECT_STREQ(path.c_str(), "base/textures/stone.tga");
    EXPECT_FALSE(watcher.getChangedFile(path));
}

TEST(DirectoryWatcher, NewestFirstAndRepeatsOfTheHeadAreDropped) {
    TempDir dir;
    core::DirectoryWatcher watcher(dir.path().c_str());
    std::vector<std::string> taken;
    // Make sure the watch is live before the sequence that matters.
    for (int attempt = 0; attempt < 20 && taken.empty(); ++attempt) {
        dir.write("warmup.txt", std::to_string(attempt));
        waitForAnyChange(watcher, dir.path(), taken);
    }
    ASSERT_FALSE(taken.empty());
    core::String drained;
    // Late notifications of the warm-up writes get time to arrive before the drain. One that came
    // in afterwards would land among the paths added by hand.
    Sleep(200);
    while (watcher.getChangedFile(drained)) {
    }

    // Direct use of the list: a, a (dropped), b, a.
    watcher.addChangedFile(3, "x/a");
    watcher.addChangedFile(3, "x/a");
    watcher.addChangedFile(3, "x/b");
    watcher.addChangedFile(3, "x/a");
    // A new path is compared with the newest entry alone, so the final x/a is kept because x/b
    // stands before it. Reading then runs from newest to oldest.
    const char* const expected[] = {"x/a", "x/b", "x/a"};
    for (const char* e : expected) {
        core::String path;
        ASSERT_TRUE(watcher.getChangedFile(path));
        EXPECT_STREQ(path.c_str(), e);
    }
    core::String none;
    EXPECT_FALSE(watcher.getChangedFile(none));
}

TEST(DirectoryWatcher, NonAsciiNamesConvertWhole) {
    TempDir dir;
    core::DirectoryWatcher watcher(dir.path().c_str());
    const wchar_t wideName[] = L"caf\u00e9 \u00e0 la cr\u00e8me.txt";
    char expected[64];
    // The expected bytes come from the active code page, so the test does not depend on the
    // machine's locale. A length of -1 makes the count include the terminator, so n above 1 means
    // that some text was converted.
    const int n = WideCharToMultiByte(CP_ACP, 0, wideName, -1, expected, sizeof expected, nullptr, nullptr);
    ASSERT_GT(n, 1);
    std::string seen;
    for (int attempt = 0; attempt < 20 && seen.empty(); ++attempt) {
        // The directory is widened one char at a time, which is right for ASCII paths; the
        // accented part is already wide.
        const std::wstring path = std::wstring(dir.path().begin(), dir.path().end()) + L"/" + wideName;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written;
        WriteFile(file, "x", 1, &written, nullptr);
        CloseHandle(file);
        seen = nextChange(watcher, dir.path());
    }
    EXPECT_EQ(seen, "/" + std::string(expected));
}

TEST(DirectoryWatcher, AMissingDirectoryRecordsNothingAndStops) {
    TempDir dir;
    core::DirectoryWatcher watcher((dir / "does-not-exist").c_str());
    dir.write("file.txt", "x");
    core::String path;
    // One look without waiting is enough, as the file was written outside the directory given to
    // the watcher.
    EXPECT_FALSE(watcher.getChangedFile(path));
    EXPECT_TRUE(watcher.stop());
    EXPECT_TRUE(watcher.stop());  // stopping again has nothing to do
}

TEST(DirectoryWatcher, StopEndsTheWorkerWithWatchesActive) {
    TempDir dir;
    core::createPath((dir / "sub").c_str());
    core::DirectoryWatcher watcher(dir.path().c_str());
    watcher.addDirectory((dir / "sub").c_str(), false, 1024);
    // A missing directory next to live watches must not keep the worker from ending.
    watcher.addDirectory((dir / "missing").c_str(), true, 1024);
    dir.write("sub/a.txt", "x");
    EXPECT_TRUE(watcher.stop());
}

TEST(DirectoryWatcher, ADeletedDirectoryEndsItsWatch) {
    TempDir dir;
    const std::string watched = dir / "gone";
    core::createPath(watched.c_str());
    core::DirectoryWatcher watcher(watched.c_str());
    std::vector<std::string> taken;
    for (int attempt = 0; attempt < 20 && taken.empty(); ++attempt) {
        dir.write("gone/f.txt", std::to_string(attempt));
        waitForAnyChange(watcher, watched, taken);
    }
    // RemoveDirectoryA refuses a directory that still has entries, so the file goes first.
    DeleteFileA((watched + "/f.txt").c_str());
    RemoveDirectoryA(watched.c_str());
    // Gives the worker time to meet the deletion itself, before stop asks it to end.
    Sleep(100);
    EXPECT_TRUE(watcher.stop());
}
