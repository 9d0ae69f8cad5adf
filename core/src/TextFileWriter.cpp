/*
 * Turns each value into text and sends it through writeBytes, which alone checks the count and
 * hands bytes to the file. Numbers are first formatted into a temporary String. Writing 12 and
 * then 3 leaves 123, so a caller that wants separate tokens writes the white space itself.
 */
#include "TextFileWriter.h"

#include "Exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace core {

TextFileWriter::TextFileWriter(const char* path) : OutputStream(false), m_file(createFile(path)) {}

TextFileWriter::~TextFileWriter() = default;

int TextFileWriter::tell() {
    return m_file->tell();
}

void TextFileWriter::seek(int position) {
    m_file->seek(position);
}

void TextFileWriter::writeBytes(const void* buffer, int count) {
    if (count < 0) {
        throw FileWriteFailedException(m_file->getFilename());
    }
    // A zero count, as from an empty string, leaves the file untouched.
    if (count > 0) {
        m_file->write(buffer, count);
    }
}

void TextFileWriter::writeShort(uint16_t value) {
    writeFormatted("%u", static_cast<unsigned>(value));
}

void TextFileWriter::writeShort(int16_t value) {
    writeFormatted("%d", static_cast<int>(value));
}

void TextFileWriter::writeInt(uint32_t value) {
    writeFormatted("%u", static_cast<unsigned>(value));
}

void TextFileWriter::writeInt(int32_t value) {
    writeFormatted("%d", static_cast<int>(value));
}

void TextFileWriter::writeFloat(float value) {
    // Six decimals are kept, so 0.0000001 is written as 0.000000 and reads back as zero.
    writeFormatted("%f", static_cast<double>(value));
}

void TextFileWriter::writeDouble(double value) {
    writeFormatted("%f", value);
}

void TextFileWriter::writeBool(bool value) {
    const char* text = value ? "true" : "false";
    writeBytes(text, static_cast<int>(strlen(text)));
}

void TextFileWriter::writeString(const String& value) {
    // The stored length sets the count, so NUL bytes inside the string are written too.
    writeBytes(value.c_str(), value.length());
}

void TextFileWriter::writeFormatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const String text = String::formatList(format, args);
    va_end(args);
    writeBytes(text.c_str(), text.length());
}

} // namespace core
