#pragma once

#include "FileSystem.h"
#include "InputStream.h"
#include "String.h"

#include <memory>

namespace core {

// An input stream that reads values as text: numbers and words are white-space
// separated tokens, bytes are raw. It opens and owns a file of the virtual file system.
class TextFileReader final : public InputStream {
public:
    // Opens path through core::openFile (throwing "File not found: %s" when no file
    // system has it).
    explicit TextFileReader(const char* path);
    // Closes the file.
    ~TextFileReader();

    int availableBytes() override;
    // Reads count bytes; a negative count fails as a read past the end does.
    void readBytes(void* buffer, int count) override;
    void skip(int count) override;
    int tell() override;
    void seek(int position) override;
    // Returns the name the file was opened with.
    const char* getFilename() override { return m_file->getFilename(); }

    using InputStream::readShort;
    using InputStream::readInt;
    // Reads the next token as a decimal integer (0 when it is not one), cut to 16 bits.
    void readShort(uint16_t* value) override;
    // Reads the next token as a decimal integer (0 when it is not one), cut to 32 bits.
    void readInt(uint32_t* value) override;
    // Reads the next token as a decimal number (0 when it is not one).
    void readFloat(float* value) override;
    // Reads the next token as a decimal number (0 when it is not one).
    void readDouble(double* value) override;
    // Reads the next token: true when it is exactly "true" or "1".
    void readBool(bool* value) override;
    // Skips white space, then reads bytes up to the next white-space byte, which is
    // consumed, or the end; gives "" at the end.
    void readString(String* value) override;
    // Reads the bytes up to a line feed (dropping a carriage return before it) or a NUL
    // byte, neither kept, or up to the end; returns false, leaving line empty, when the
    // end had been reached already.
    bool readLine(String* line);

private:
    // Returns the next white-space separated token, as readString reads it.
    String readToken();

    std::unique_ptr<File> m_file;
};

} // namespace core
