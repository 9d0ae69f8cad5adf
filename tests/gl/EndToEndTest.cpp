#include "support/ImageCompare.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace testing_support;

// zorva.exe (with the test global glTest) runs a packed archive whose init.lua opens a
// Frame and has the OpenGL renderer draw a frame into it (a copy of a texture, then
// immediate-mode drawing and text), reading the shaders and the texture ("picture.tga",
// read as its ".dds") from the archive; the screenshot it saves must show that frame.
TEST(GLEndToEnd, TheProgramDrawsAFrameThatItsScreenshotCaptures) {
    TempDir dir;
    ASSERT_TRUE(CopyFileA(ZORVA_E2E_ARCHIVE, (dir / "vedmarsk.daf").c_str(), FALSE));
    std::string command = std::string("\"") + ZORVA_E2E_EXE + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, dir.path().c_str(), &startup,
                               &process));
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = 1;
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the program did not end";
    EXPECT_EQ(exitCode, 0u);
    const core::Image shot = readHostImage(dir / "shot-01.png");
    EXPECT_TRUE(matchesReference(shot, "endtoend"));
}
