#pragma once

namespace core {

// The base of every error the native code throws. Exceptions carry no data: each
// constructor writes its text into one process-wide buffer of MESSAGE_CAPACITY bytes,
// which a handler reads at once through getMessage (a later exception overwrites it).
class Exception {
public:
    static const int MESSAGE_CAPACITY = 2048;

    // Empties the message buffer; the text may be set afterwards with setMessage.
    Exception();
    // Formats the printf-style arguments into the message buffer (longer texts are cut).
    explicit Exception(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Formats the printf-style arguments into the message buffer.
    static void setMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Returns the message buffer.
    static const char* getMessage();
};

// Defines an exception class whose one constructor formats a fixed text around a file name.
#define CORE_FILE_EXCEPTION(name, text)                                             \
    class name : public Exception {                                                 \
    public:                                                                         \
        explicit name(const char* fileName) : Exception(text, fileName) {}          \
    };

CORE_FILE_EXCEPTION(FileNotFoundException, "File not found: %s")
CORE_FILE_EXCEPTION(FileOpenFailedException, "Failed to open file %s")
CORE_FILE_EXCEPTION(FileReadFailedException, "Read failed on file %s")
CORE_FILE_EXCEPTION(FileWriteFailedException, "Write failed on file %s")
CORE_FILE_EXCEPTION(FileSeekFailedException, "Seek failed on file %s")
CORE_FILE_EXCEPTION(BrokenArchiveException, "Archive file %s is corrupted")
CORE_FILE_EXCEPTION(InvalidFileFormatException, "Invalid file format: %s")

#undef CORE_FILE_EXCEPTION

// Thrown by binary readers when a file's version is not the one they read.
class InvalidFileVersionException : public Exception {
public:
    InvalidFileVersionException(int expected, int found, const char* fileName)
        : Exception("Invalid file version (expected v%d, got v%d): %s", expected, found, fileName) {}
};

// Dispatches the thread's pending window messages, then shows the message buffer in a
// modal box captioned "Exception" (Windows only).
void showException();

} // namespace core
