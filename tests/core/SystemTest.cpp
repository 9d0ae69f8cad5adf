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
    EXPECT_EQ(seen.size(), 20u);
}
