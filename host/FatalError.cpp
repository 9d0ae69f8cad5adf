/*
 * Ends the process after an error, in one of two ways. fatalError writes a log with the error text
 * and facts about the machine, hides the main window, reports to stderr and a message box, and
 * exits with -1. startupFailure needs no Application and writes no log; it reports the bare text
 * and exits with 1. The log comes first because its path goes into the message, and neither
 * function returns to its caller.
 */
#include "FatalError.h"

#include "Application.h"
#include "BuildSettings.h"
#include "Frame.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"
#include "core/src/System.h"
#include "core/src/Window.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Writes printf-style text to a file (the log has no other formatting).
void writeLine(core::File& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void writeLine(core::File& file, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it had to cut the text, so a line of 1500
    // characters is written as the 1023 that fit before the terminator.
    if (n > 0) {
        file.write(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
    }
}

// Ends the process at once: no static destructors, no DLL detach code of ours.
[[noreturn]] void endProcess(int code) {
    // TerminateProcess does not flush the C streams, so text still buffered would be lost without
    // this.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));
}

} // namespace

// Returns the log's path, or an empty string when the file cannot be created or written;
// fatalMessage then leaves out the paragraph about the log.
core::String writeErrorLog(Application& application, const char* text) {
    core::String path;
    try {
        const core::String folder =
            core::getDocumentsFolder() + "/" + application.companyName + "/" + application.applicationName;
        try {
            core::createPath(folder.c_str());
        } catch (const core::Exception&) {
            // Creating the file below reports what matters.
        }
        path = folder + "/error.log";
        std::unique_ptr<core::File> file(core::createFile(path.c_str()));
        file->write(text, static_cast<int>(strlen(text)));
        file->write("\n\n", 2);

        OSVERSIONINFOA version = {};
        // The Windows calls below that take a structure with a size field need it set before the
        // call.
        version.dwOSVersionInfoSize = sizeof version;
        GetVersionExA(&version);
        writeLine(*file, "OS Version %d.%d\n", static_cast<int>(version.dwMajorVersion),
                  static_cast<int>(version.dwMinorVersion));
        writeLine(*file, "\n");

        SYSTEM_INFO info;
        GetSystemInfo(&info);
        writeLine(*file, "OEM ID: %u\n", static_cast<unsigned>(info.dwOemId));
        writeLine(*file, "Number of processors: %u\n", static_cast<unsigned>(info.dwNumberOfProcessors));
        writeLine(*file, "Page size: %u\n", static_cast<unsigned>(info.dwPageSize));
        writeLine(*file, "Processor type: %u\n", static_cast<unsigned>(info.dwProcessorType));
        writeLine(*file, "\n");

        MEMORYSTATUSEX memory = {};
        memory.dwLength = sizeof memory;
        GlobalMemoryStatusEx(&memory);
        // Bytes to whole megabytes: 8589934592 bytes give 8192.
        writeLine(*file, "Total memory: %d MB\n", static_cast<int>(memory.ullTotalPhys / 1048576));
        writeLine(*file, "Free memory: %d MB\n", static_cast<int>(memory.ullAvailPhys / 1048576));
        writeLine(*file, "\n");

        DISPLAY_DEVICEA device = {};
        device.cb = sizeof device;
        // The call returns zero once the index is past the last device, which ends the loop.
        for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
            writeLine(*file, "Display device %d:\n", static_cast<int>(i));
            writeLine(*file, "  Device name: %s\n", device.DeviceName);
            writeLine(*file, "  Device string: %s\n", device.DeviceString);
            writeLine(*file, "  State flags: %08x\n", static_cast<unsigned>(device.StateFlags));
            writeLine(*file, "\n");
            // Cleared so that nothing from this device carries over into the next one's entry.
            device = DISPLAY_DEVICEA();
            device.cb = sizeof device;
        }
    } catch (const core::Exception&) {
        return core::String();
    }
    return path;
}

// Joins the error text and the log paragraph within limit characters, giving up the end of the
// text before the paragraph. With a limit of 100 and a paragraph of 40, a text of 200 keeps its
// first 54 characters, followed by the 6 of the cut mark and the paragraph, 100 in all.
core::String fatalMessage(const char* text, const char* logPath, int limit) {
    core::String logPart;
    if (*logPath) {
        logPart.append("\n\nAn error log has been written to:\n");
        logPart.append(logPath);
        logPart.append("\n\nPlease email this file to ");
        logPart.append(ZORVA_SUPPORT_ADDRESS);
        logPart.append("\n");
    }
    static const char CUT[] = "\n[...]";
    const size_t room = static_cast<size_t>(limit);
    const size_t cutLength = sizeof CUT - 1;
    const size_t logLength = static_cast<size_t>(logPart.length());
    // Counted no further than the limit: the rest of a longer text is not shown.
    const size_t textLength = strnlen(text, room + 1);
    core::String message;
    if (textLength + logLength <= room) {
        message.append(text);
    } else if (logLength + cutLength <= room) {
        message.append(text, static_cast<int>(room - logLength - cutLength));
        message.append(CUT);
    } else {
        // Here the paragraph and the cut mark alone exceed the limit, so the joined string is cut
        // at its end: with a limit of 30 and a paragraph of 40, a text of 10 is followed by the
        // paragraph's first 20 characters. The end index of substring is inclusive, hence limit -
        // 1.
        message.append(text, static_cast<int>(textLength < room ? textLength : room));
        message.append(logPart);
        return message.substring(0, limit - 1);
    }
    message.append(logPart);
    return message;
}

void fatalError(Application& application, const char* text) {
    const core::String logPath = writeErrorLog(application, text);
    // A full-screen main window must not cover the box.
    if (theMainFrame && theMainFrame->window.getHandle()) {
        HWND window = static_cast<HWND>(theMainFrame->window.getHandle());
        SetWindowLongPtrA(window, GWL_EXSTYLE, 0);
        ShowWindow(window, SW_HIDE);
    }
    // ShowCursor changes a counter and returns its new value, and the pointer shows from 0
    // upwards; from -3 this takes three calls.
    while (ShowCursor(TRUE) < 0) {
    }
    fputs(fatalMessage(text, logPath.c_str()).c_str(), stderr);
    fputs("\n", stderr);
    // The log and the stream hold the whole text; the box, what a window text may hold.
    const core::String shown = fatalMessage(text, logPath.c_str(), core::WINDOW_TEXT_LIMIT);
    MessageBoxA(nullptr, shown.c_str(), "Software Failure", MB_OK | MB_ICONWARNING);
    endProcess(-1);
}

// For failures before a project is running; the box blocks until it is dismissed, and only then
// does the process end.
void startupFailure(const char* text) {
    fprintf(stderr, "%s\n", text);
    MessageBoxA(nullptr, text, "Start-up Failure", MB_OK | MB_ICONWARNING);
    endProcess(1);
}

