/*
 * Formats exception texts into one static buffer that all threads share without locking.
 */
#include "Exception.h"

#include <cstdarg>
#include <cstdio>

namespace core {

namespace {

char messageBuffer[Exception::MESSAGE_CAPACITY];

void formatMessage(const char* format, va_list args) {
    // Only a formatting error gives a negative result and empties the buffer; a 3000-character
    // text returns 3000 and keeps its first 2047.
    if (vsnprintf(messageBuffer, sizeof messageBuffer, format, args) < 0) {
        messageBuffer[0] = 0;
    }
}

} // namespace

Exception::Exception() {
    messageBuffer[0] = 0;
}

Exception::Exception(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatMessage(format, args);
    va_end(args);
}

void Exception::setMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatMessage(format, args);
    va_end(args);
}

const char* Exception::getMessage() {
    return messageBuffer;
}

} // namespace core
