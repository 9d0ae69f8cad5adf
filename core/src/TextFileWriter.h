#pragma once

#include "FileSystem.h"
#include "OutputStream.h"
#include "String.h"

#include <memory>

namespace core {

// An output stream that writes values as text with no separators of its own: integers
// in decimal, floats as printf "%f", bools as true or false, strings as their bare
// characters. It creates and owns a file of the virtual file system.
class TextFileWriter final : public OutputStream {
public:
    // Creates path through core::createFile (throwing "Failed to open file %s" when no
    // file system can).
    explicit TextFileWriter(const char* path);
    // Closes the file.
    ~TextFileWriter();

    int tell() override;
    void seek(int position) override;
    // Returns the name the file was created with.
    const char* getFilename() override { return m_file->getFilename(); }
    // Writes count bytes; a negative count fails as a failed write does.
    void writeBytes(const void* buffer, int count) override;

    using OutputStream::writeShort;
    using OutputStream::writeInt;
    // Writes the value in decimal.
    void writeShort(uint16_t value) override;
    // Writes the value in decimal, with its sign.
    void writeShort(int16_t value) override;
    // Writes the value in decimal.
    void writeInt(uint32_t value) override;
    // Writes the value in decimal, with its sign.
    void writeInt(int32_t value) override;
    // Writes the value as printf "%f".
    void writeFloat(float value) override;
    // Writes the value as printf "%f".
    void writeDouble(double value) override;
    // Writes "true" or "false".
    void writeBool(bool value) override;
    // Writes the characters alone, without a length.
    void writeString(const String& value) override;

private:
    // Writes the printf-style formatting of the arguments.
    void writeFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::unique_ptr<File> m_file;
};

} // namespace core
