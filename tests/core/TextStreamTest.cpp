/*
 * Checks the text writer and reader on files held in memory. A test mounts a MemoryFileSystem as
 * the only file system through MountScope, so that opening a name reaches that one and not the
 * disk. The writer puts values one after another without separators, while the reader splits at
 * white space, so text from the writer does not read back as the same values unless the caller
 * writes the separators. Failures come as exceptions when a file is opened or raw bytes are read;
 * a token that does not fit its type gives a value instead.
 */
#include "core/src/Exception.h"
#include "core/src/TextFileReader.h"
#include "core/src/TextFileWriter.h"
#include "core/src/Vec3.h"
#include "support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using core::TextFileReader;
using core::TextFileWriter;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;

namespace {

// Returns what write puts into a new text file.
std::string textWrittenBy(const std::function<void(TextFileWriter&)>& write) {
    // true makes it writable; a default one refuses to create files, which the test of create
    // failures uses.
    MemoryFileSystem files(true);
    MountScope scope;
    scope.only({&files});
    {
        // The inner block ends the writer before the contents are read, so text written out on
        // closing is included.
        TextFileWriter writer("out.txt");
        write(writer);
    }
    return *files.contents("out.txt");
}

} // namespace

TEST(TextFileWriter, WritesValuesWithoutSeparators) {
    struct Case { std::function<void(TextFileWriter&)> write; const char* expected; };
    const Case cases[] = {
        {[](TextFileWriter& w) { w.writeInt(int32_t{-3}); w.writeBool(true); w.writeFloat(0.5f); }, "-3true0.500000"},
        {[](TextFileWriter& w) { w.writeBool(false); w.writeDouble(-1.25); }, "false-1.250000"},
        {[](TextFileWriter& w) { w.writeByte(uint8_t{'A'}); w.writeByte(int8_t{'b'}); }, "Ab"},
        {[](TextFileWriter& w) { w.writeString(core::String("x y")); }, "x y"},
        {[](TextFileWriter& w) { w.writeCString("ab"); }, "2ab"},  // the length, then the characters
        {[](TextFileWriter& w) { w.writeVec3(core::Vec3(1, 2, 3)); }, "1.0000002.0000003.000000"},
        // Unsigned values keep their magnitude and signed ones their sign.
        {[](TextFileWriter& w) { w.writeInt(uint32_t{4294967295u}); }, "4294967295"},
        {[](TextFileWriter& w) { w.writeShort(int16_t{-1}); w.writeShort(uint16_t{65535}); }, "-165535"},
    };
    // With no separators, neighbours run together: the int16_t -1 and the uint16_t 65535 come out
    // as "-165535". Floats and doubles have six decimals.
    for (const Case& c : cases) {
        EXPECT_EQ(textWrittenBy(c.write), c.expected);
    }
}

TEST(TextFileWriter, ReportsItsFileAndCreateFailures) {
    MemoryFileSystem readOnly;
    MountScope scope;
    scope.only({&readOnly});
    try {
        TextFileWriter writer("log.txt");
        FAIL() << "no exception";
    } catch (const core::FileOpenFailedException&) {
        EXPECT_STREQ(core::Exception::getMessage(), "Failed to open file log.txt");
    }
}

TEST(TextFileReader, ReadsWhiteSpaceSeparatedTokens) {
    MemoryFileSystem files;
    files.add("in.txt", "  12 abc\t-7\n2.5 true 1 yes xyz 70000\r\n");
    MountScope scope;
    scope.only({&files});
    TextFileReader reader("in.txt");
    EXPECT_STREQ(reader.getFilename(), "in.txt");
    int32_t i = 0;
    core::String word;
    reader.readInt(&i);
    EXPECT_EQ(i, 12);
    reader.readString(&word);
    EXPECT_STREQ(word.c_str(), "abc");
    reader.readInt(&i);
    EXPECT_EQ(i, -7);
    float f = 0;
    reader.readFloat(&f);
    EXPECT_EQ(f, 2.5f);
    // The starting values are the opposite of the expected ones, so a readBool that stored nothing
    // would fail. "true" and "1" are true, "yes" is not.
    bool flags[3] = {false, false, true};
    for (bool& flag : flags) {
        reader.readBool(&flag);
    }
    EXPECT_TRUE(flags[0]);
    EXPECT_TRUE(flags[1]);
    EXPECT_FALSE(flags[2]);
    // The word "xyz" is used up although it is no number, so the next read gets 70000.
    reader.readInt(&i);  // not a number
    EXPECT_EQ(i, 0);
    uint16_t s = 0;
    reader.readShort(&s);  // cut to 16 bits
    EXPECT_EQ(s, 70000 - 65536);
    reader.readString(&word);  // only white space is left
    EXPECT_STREQ(word.c_str(), "");
    EXPECT_EQ(reader.availableBytes(), 0);
}

TEST(TextFileReader, ReadsLines) {
    MemoryFileSystem files;
    // The length is given because the text contains a zero byte, at which a plain string literal
    // would end.
    files.add("lines.txt", std::string("one\n\ntwo\0dos\r\nthree\r", 20));
    MountScope scope;
    scope.only({&files});
    TextFileReader reader("lines.txt");
    // A line ends at \n, at a zero byte or at \r\n. The \r that ends the file has no \n after it
    // and stays part of the last line.
    const char* expected[] = {"one", "", "two", "dos", "three\r"};
    core::String line("old");
    for (const char* text : expected) {
        ASSERT_TRUE(reader.readLine(&line));
        EXPECT_STREQ(line.c_str(), text);
    }
    // At the end of the file the line is also emptied, so the text of the last one does not
    // linger.
    EXPECT_FALSE(reader.readLine(&line));
    EXPECT_STREQ(line.c_str(), "");
}

TEST(TextFileReader, ReadsRawBytesAndReportsErrors) {
    MemoryFileSystem files;
    files.add("raw.txt", "ab");
    MountScope scope;
    scope.only({&files});
    EXPECT_THROW(TextFileReader("missing.txt"), core::FileNotFoundException);
    TextFileReader reader("raw.txt");
    uint8_t byte = 0;
    reader.readByte(&byte);
    EXPECT_EQ(byte, 'a');
    reader.skip(1);
    EXPECT_EQ(reader.tell(), 2);
    char buffer[2];
    // readByte and skip have used up both bytes. A negative length is refused with the same
    // exception.
    EXPECT_THROW(reader.readBytes(buffer, 1), core::FileReadFailedException);
    EXPECT_THROW(reader.readBytes(buffer, -1), core::FileReadFailedException);
}
