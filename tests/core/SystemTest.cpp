/*
 * Runs the system functions against the real Windows: current directory, message box results,
 * desktop size, clipboard, documents folder, GUIDs and work on fibers with a stack of their own.
 * The directory test puts the old directory back, while the clipboard keeps what its test left
 * there. The fiber tests take getStackSpace readings before, inside and after runOnFiber, and
 * compare them to show which stack the code was running on.
 */
#include "core/src/Exception.h"
#include "core/src/System.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <set>
#include <string>

TEST(System, CurrentDirectory) {
    testing_support::TempDir dir;
    // Kept to return to before the temporary folder goes out of scope, since Windows does not
    // remove a directory that is the current one of a process.
    const core::String previous = core::getCurrentDirectory();
    EXPECT_GT(previous.length(), 2);
    core::sysSetCurrentDirectory(dir.path().c_str());
    std::string now = core::sysGetCurrentDirectory().c_str();
    for (char& c : now) {
        c = c == '\\' ? '/' : c;
    }
    EXPECT_EQ(now, dir.path());
    core::setCurrentDirectory(previous.c_str());
    EXPECT_STREQ(core::getCurrentDirectory().c_str(), previous.c_str());
    try {
        core::setCurrentDirectory("no/such/dir");
        FAIL();
    } catch (const core::Exception&) {
        // getMessage is static, so the text is read from the class and not from the caught object.
        EXPECT_STREQ(core::Exception::getMessage(), "Set current directory failed: no/such/dir");
    }
}

TEST(System, MessageBoxResults) {
    struct Case { int type; int systemResult; int expected; };
    const Case cases[] = {
        {0, IDOK, 1},     {1, IDOK, 1},    {1, IDCANCEL, 2}, {2, IDYES, 1},   {2, IDNO, 2},
        {3, IDYES, 1},    {3, IDNO, 2},    {3, IDCANCEL, 3},  // the close button of a Yes/No/Cancel box
        {4, IDRETRY, 1},  {4, IDCANCEL, 2}, {9, IDCANCEL, 1},
    };
    // The expected result is the position of the button, counted from 1: No is 2 in a Yes/No box
    // and Cancel is 3 in a Yes/No/Cancel box. A type outside the table gives 1 whatever was
    // pressed. The mapping is tested by itself, so no box waits for a click.
    for (const Case& c : cases) {
        EXPECT_EQ(core::messageBoxResult(c.type, c.systemResult), c.expected) << c.type << "/" << c.systemResult;
    }
    // Types outside the table show nothing.
    EXPECT_EQ(core::messageBox("caption", "text", 5), 1);
    EXPECT_EQ(core::messageBox("caption", "text", -1), 1);
}

TEST(System, DesktopSize) {
    int width = 0, height = 0;
    core::getDesktopSize(width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

TEST(System, ClipboardText) {
    ASSERT_TRUE(core::setClipboardText("clipboard text"));
    EXPECT_STREQ(core::getClipboardText().c_str(), "clipboard text");
    ASSERT_TRUE(core::setClipboardText(""));
    EXPECT_STREQ(core::getClipboardText().c_str(), "");

    // An image on the clipboard is not text.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    // From here the clipboard owns the bitmap, so the test does not delete it.
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    EXPECT_STREQ(core::getClipboardText().c_str(), "");
}

TEST(System, DocumentsFolderExists) {
    const core::String folder = core::getDocumentsFolder();
    ASSERT_GT(folder.length(), 0);
    EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(System, GuidsAreNewAndInTheStandardForm) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string guid = core::createGuid().c_str();
        EXPECT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
    }
    // The set drops duplicates, so 20 entries mean that all 20 GUIDs differ.
    EXPECT_EQ(seen.size(), 20u);
}

namespace {

// Takes about `bytes` of stack in frames of 4 KB, each written so that it is used.
size_t useStack(size_t bytes) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(bytes);
    frame[sizeof frame - 1] = frame[0];
    // Reading the frame after the recursive call keeps it in use, so the recursion cannot become a
    // loop over one frame. 12 MB takes 3072 frames of 4096 bytes.
    return bytes <= sizeof frame ? frame[0] & 1 : useStack(bytes - sizeof frame) + (frame[sizeof frame - 1] & 1);
}

} // namespace

TEST(System, WorkOnAFiberRunsOnItsStackOnTheSameThread) {
    const core::StackSpace outside = core::getStackSpace();
    const DWORD thread = GetCurrentThreadId();
    struct Case { size_t reserve; size_t use; };
    // Reserves beyond this test's own stack, used well past it.
    const Case cases[] = {{4u << 20, 3u << 20}, {16u << 20, 12u << 20}};
    for (const Case& c : cases) {
        // Filled in on the fiber through the captured references and checked after runOnFiber has
        // returned.
        core::StackSpace inside = {};
        core::StackSpace deeper = {};
        DWORD fiberThread = 0;
        auto work = [&] {
            fiberThread = GetCurrentThreadId();
            inside = core::getStackSpace();
            // Uses three quarters of the reserve, so the test finds out whether the stack can
            // really grow that far, not just what its bounds say.
            useStack(c.use);
            // A frame deeper down sees less left of the same stack.
            auto below = [&] {
                volatile char pad[64 << 10];
                pad[0] = 0;
                deeper = core::getStackSpace();
                // A second write after the reading keeps the whole pad in the frame. It takes 64
                // KB, of which the check below asks for only 32.
                pad[sizeof pad - 1] = pad[0];
            };
            below();
        };
        ASSERT_TRUE(core::runOnFiber(c.reserve, work)) << c.reserve;
        EXPECT_EQ(fiberThread, thread);
        EXPECT_EQ(inside.size, c.reserve);
        EXPECT_LT(inside.left, c.reserve);
        // Starting the fiber and reaching the work may use up less than 64 KB of the reserve.
        EXPECT_GT(inside.left, c.reserve - (64u << 10));
        EXPECT_EQ(deeper.size, c.reserve);
        EXPECT_LT(deeper.left, inside.left - (32u << 10));
        // Back on the thread's own stack, its own bounds again.
        const core::StackSpace after = core::getStackSpace();
        EXPECT_EQ(after.size, outside.size);
        EXPECT_LT(after.left, outside.size);
    }
}

TEST(System, FibersNestAndPassOnWhatTheirWorkThrows) {
    size_t innerSize = 0;
    size_t outerAfterInner = 0;
    auto inner = [&] { innerSize = core::getStackSpace().size; };
    auto outer = [&] {
        // The thread already runs fibers here.
        EXPECT_TRUE(core::runOnFiber(2u << 20, inner));
        // Taken after the inner fiber has returned: the bounds must be those of the outer 8 MB
        // stack again, neither the inner 2 MB nor the thread's own.
        outerAfterInner = core::getStackSpace().size;
        throw core::Exception("thrown on the fiber after %d", 1);
    };
    try {
        // An exception cannot unwind from a fiber's stack into the one that switched to it, so
        // this relies on runOnFiber passing it on to its caller.
        core::runOnFiber(8u << 20, outer);
        FAIL() << "nothing thrown";
    } catch (const core::Exception&) {
        EXPECT_STREQ(core::Exception::getMessage(), "thrown on the fiber after 1");
    }
    EXPECT_EQ(innerSize, 2u << 20);
    EXPECT_EQ(outerAfterInner, 8u << 20);
    // The thread is itself again, and can run fibers again.
    EXPECT_FALSE(IsThreadAFiber());
    size_t again = 0;
    auto work = [&] { again = core::getStackSpace().size; };
    EXPECT_TRUE(core::runOnFiber(1u << 20, work));
    EXPECT_EQ(again, 1u << 20);
}

TEST(System, AFiberWithoutRoomForItsStackRunsNothing) {
    bool ran = false;
    auto work = [&] { ran = true; };
    // More than the address space of the process can hold.
    EXPECT_FALSE(core::runOnFiber(~static_cast<size_t>(0) / 2, work));
    EXPECT_FALSE(ran);
    EXPECT_NE(GetLastError(), 0u);
    // The failed call must leave the thread able to run fibers.
    EXPECT_TRUE(core::runOnFiber(1u << 20, work));
    EXPECT_TRUE(ran);
}
