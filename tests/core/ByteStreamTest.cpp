/*
 * Runs the binary input and output streams against fixed byte strings, over memory and over files.
 * Most tests pass a lambda to forEachInputStream or writtenBy, which call it on a memory stream
 * and then on a file stream in a mounted MemoryFileSystem, so both kinds must give the same
 * result. Such a lambda runs twice and has to behave the same way both times. Tests about error
 * texts, copying or seeking build one stream directly, compare failures through messageOf and
 * often check the position afterwards.
 */
#include "core/src/ByteArrayInputStream.h"
#include "core/src/ByteArrayOutputStream.h"
#include "core/src/Exception.h"
#include "core/src/FileInputStream.h"
#include "core/src/FileOutputStream.h"
#include "core/src/Mat3.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Quat.h"
#include "core/src/Vec2.h"
#include "core/src/Vec3.h"
#include "core/src/Vec4.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

using core::ByteArrayInputStream;
using core::ByteArrayOutputStream;
using core::InputStream;
using core::OutputStream;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::messageOf;

namespace {

const int MACHINE = core::BYTE_ORDER_MACHINE;
const int LITTLE = core::BYTE_ORDER_LITTLE_ENDIAN;
const int BIG = core::BYTE_ORDER_BIG_ENDIAN;

// The size is passed explicitly, so zero bytes inside the data stay in the string. A C string
// conversion would stop at the first of them.
std::string bytesOf(const ByteArrayOutputStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

// Runs check over the bytes twice: through the memory stream's own typed reads and
// through a file stream, which uses the shared ones built on readBytes.
void forEachInputStream(const std::string& bytes, int byteOrder, const std::function<void(InputStream&)>& check) {
    {
        // Both runs fail at the same line of the caller's lambda, so the trace is what tells which
        // stream was being read.
        SCOPED_TRACE("ByteArrayInputStream");
        // The false makes the stream read the caller's bytes directly instead of copying them, so
        // bytes has to outlive it.
        ByteArrayInputStream memory(bytes.data(), static_cast<int>(bytes.size()), false, byteOrder);
        check(memory);
    }
    {
        SCOPED_TRACE("FileInputStream");
        MemoryFileSystem files;
        files.add("data.bin", bytes);
        // The file stream gets only a name, which is looked up in what is mounted, so the scope
        // must stand before the stream opens. Locals are destroyed in reverse order, so the stream
        // also goes before the scope and the file system.
        MountScope scope;
        scope.only({&files});
        core::FileInputStream file("data.bin", byteOrder);
        check(file);
    }
}

// Runs write into a memory stream and into a file stream and returns the two results,
// which must agree.
std::string writtenBy(int byteOrder, const std::function<void(OutputStream&)>& write) {
    // Each run starts from an empty stream. A write that used up captured state would give
    // different bytes the second time and fail the comparison.
    ByteArrayOutputStream memory(byteOrder);
    write(memory);
    // The true makes the file system accept new files. PassFileErrorsOut shows one built without
    // it refusing them.
    MemoryFileSystem files(true);
    {
        // The inner block destroys the file stream before the contents are fetched, so the
        // comparison sees a finished file.
        MountScope scope;
        scope.only({&files});
        core::FileOutputStream file("out.bin", byteOrder);
        write(file);
    }
    // An EXPECT and not an ASSERT, since gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_EQ(*files.contents("out.bin"), bytesOf(memory));
    return bytesOf(memory);
}

} // namespace

TEST(ByteStreams, IntegersInEachByteOrder) {
    struct Case { int order; std::string bytes; uint32_t asInt; uint16_t asShort; };
    // In little-endian order the last byte weighs most, so 00 00 00 01 reads as 1 << 24 =
    // 16777216, and the MACHINE row expects that value too. The short takes just the first two
    // bytes: 01 02 gives 0x0102 big-endian and 0x0201 little-endian. Literals with NUL bytes need
    // an explicit length, or the string would end at the first one.
    const Case cases[] = {
        {BIG, std::string("\x00\x00\x00\x01", 4), 1u, 0u},
        {LITTLE, std::string("\x00\x00\x00\x01", 4), 16777216u, 0u},
        {MACHINE, std::string("\x00\x00\x00\x01", 4), 16777216u, 0u},
        {BIG, "\x01\x02\x03\x04", 0x01020304u, 0x0102u},
        {LITTLE, "\x01\x02\x03\x04", 0x04030201u, 0x0201u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        forEachInputStream(c.bytes, c.order, [&](InputStream& in) {
            uint32_t value = 0;
            in.readInt(&value);
            EXPECT_EQ(value, c.asInt);
            // Back to the start, so that the short is read from the same leading bytes as the
            // integer.
            in.seek(0);
            uint16_t half = 0;
            in.readShort(&half);
            EXPECT_EQ(half, c.asShort);
        });
        EXPECT_EQ(writtenBy(c.order, [&](OutputStream& out) { out.writeInt(c.asInt); }), c.bytes);
    }
}

TEST(ByteStreams, SignedFormsShareTheBytes) {
    // Read in little-endian order: FE FF FF FF is -2, FF is -1 as a signed byte, 80 stays 0x80 as
    // an unsigned one, 01 02 is 0x0201, and the last two bytes are booleans. That uses up all ten
    // bytes.
    const std::string bytes("\xFE\xFF\xFF\xFF\xFF\x80\x01\x02\x00\x7F", 10);
    forEachInputStream(bytes, LITTLE, [](InputStream& in) {
        int32_t i = 0;
        int8_t b = 0;
        uint8_t ub = 0;
        int16_t s = 0;
        bool flag = false;
        in.readInt(&i);
        in.readByte(&b);
        in.readByte(&ub);
        in.readShort(&s);
        EXPECT_EQ(i, -2);
        EXPECT_EQ(b, -1);
        EXPECT_EQ(ub, 0x80);
        EXPECT_EQ(s, 0x0201);
        in.readBool(&flag);
        EXPECT_FALSE(flag);
        in.readBool(&flag);  // any byte but 0 is true
        EXPECT_TRUE(flag);
        EXPECT_EQ(in.availableBytes(), 0);
    });
    // The bytes match those read above but for the last: true is written as 01, while the reader
    // also accepted 7F. A boolean keeps its truth value, not its original byte.
    EXPECT_EQ(writtenBy(LITTLE,
                        [](OutputStream& out) {
                            // The braced types select the signed or unsigned form of each call. A
                            // bare literal would be an int whatever the width meant.
                            out.writeInt(int32_t{-2});
                            out.writeByte(int8_t{-1});
                            out.writeByte(uint8_t{0x80});
                            out.writeShort(int16_t{0x0201});
                            out.writeBool(false);
                            out.writeBool(true);
                        }),
              std::string("\xFE\xFF\xFF\xFF\xFF\x80\x01\x02\x00\x01", 10));
}

TEST(ByteStreams, FloatsAndDoublesReverseAllTheirBytes) {
    const std::string big1("\x3F\x80\x00\x00", 4);  // 1.0f
    const std::string ascending("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const std::string descending("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
    forEachInputStream(big1, BIG, [](InputStream& in) {
        float f = 0;
        in.readFloat(&f);
        EXPECT_EQ(f, 1.0f);
    });
    // The same eight bytes in opposite arrangements, read in opposite orders, must give one bit
    // pattern. A swap that reversed each four-byte half alone would put the halves in the wrong
    // places and show here.
    double swapped = 0;
    double straight = 0;
    forEachInputStream(ascending, BIG, [&](InputStream& in) { in.readDouble(&swapped); });
    forEachInputStream(descending, LITTLE, [&](InputStream& in) { in.readDouble(&straight); });
    // Compares bits and not values, so the result does not depend on what number the pattern
    // happens to be.
    EXPECT_EQ(memcmp(&swapped, &straight, sizeof(double)), 0);
    EXPECT_EQ(writtenBy(BIG, [](OutputStream& out) { out.writeFloat(1.0f); }), big1);
    EXPECT_EQ(writtenBy(BIG, [&](OutputStream& out) { out.writeDouble(straight); }), ascending);
}

TEST(ByteStreams, StringsAreALengthAndTheBytes) {
    // A string is a four-byte count in the stream's byte order and then its characters, with no
    // terminator: "abc" takes 4 + 3 = 7 bytes. The expected literal is split before the letters
    // because a, b and c are hex digits and would be taken into the \x00 escape.
    EXPECT_EQ(writtenBy(LITTLE, [](OutputStream& out) { out.writeString(core::String("abc")); }),
              std::string("\x03\x00\x00\x00" "abc", 7));
    EXPECT_EQ(writtenBy(BIG, [](OutputStream& out) { out.writeCString("ab"); }),
              std::string("\x00\x00\x00\x02" "ab", 6));
    // An empty string still writes its count, so a reader finds four bytes and not nothing.
    EXPECT_EQ(writtenBy(LITTLE, [](OutputStream& out) { out.writeCString(""); }), std::string(4, '\0'));

    struct Case { std::string bytes; const char* text; int end; };
    // The position after a read is 4 plus the count, whatever the text: "a\0c" gives the text "a"
    // but ends at 7, so the next field is still found. In the last row the bytes of "tail" belong
    // to whatever follows, and reading stops at 5.
    const Case cases[] = {
        {std::string("\x03\x00\x00\x00" "abc", 7), "abc", 7},
        {std::string("\x03\x00\x00\x00" "a\0c", 7), "a", 7},  // the text ends at the NUL
        {std::string("\x00\x00\x00\x00", 4), "", 4},
        {std::string("\x01\x00\x00\x00" "x" "tail", 9), "x", 5},
    };
    for (const Case& c : cases) {
        forEachInputStream(c.bytes, LITTLE, [&](InputStream& in) {
            // Starts with other text, so that a read of an empty string has to clear it and cannot
            // pass by leaving it alone.
            core::String text("old");
            in.readString(&text);
            EXPECT_STREQ(text.c_str(), c.text);
            EXPECT_EQ(in.tell(), c.end);
        });
    }
}

// Counts read from a stream decide allocations and loops of every binary reader: a
// hostile count must give an error, never a huge allocation or a read past the end.
TEST(ByteStreams, CountsAreCheckedAgainstTheBytesLeft) {
    struct Case { std::string bytes; int itemSize; const char* expected; };
    // Each expected text is a format whose %s becomes the stream's own file name, since the two
    // streams have different ones; nullptr means the count is accepted. The limit is the bytes
    // after the count: two items of 4 bytes need 8, so 7 left is refused and 8 is enough.
    const Case cases[] = {
        {std::string("\xFF\xFF\xFF\xFF", 4), 1, "Negative count -1 in %s"},
        {std::string("\x00\x00\x00\x80", 4), 1, "Negative count -2147483648 in %s"},
        {std::string("\xFF\xFF\xFF\x7F" "abc", 7), 1, "Count 2147483647 (items of 1 bytes) exceeds the 3 bytes left in %s"},
        {std::string("\x04\x00\x00\x00" "abc", 7), 1, "Count 4 (items of 1 bytes) exceeds the 3 bytes left in %s"},
        // 0x40000001 items of 4 bytes wrap round to 4 bytes in 32-bit arithmetic.
        {std::string("\x01\x00\x00\x40" "abcd", 8), 4, "Count 1073741825 (items of 4 bytes) exceeds the 4 bytes left in %s"},
        {std::string("\x02\x00\x00\x00" "abcdefg", 11), 4, "Count 2 (items of 4 bytes) exceeds the 7 bytes left in %s"},
        {std::string("\x03\x00\x00\x00" "abc", 7), 1, nullptr},
        {std::string("\x02\x00\x00\x00" "abcdefgh", 12), 4, nullptr},
        {std::string("\x00\x00\x00\x00", 4), 1, nullptr},
    };
    for (const Case& c : cases) {
        forEachInputStream(c.bytes, LITTLE, [&](InputStream& in) {
            // The formatted String is a temporary that lives until the end of this statement, long
            // enough for its characters to be copied into the std::string.
            const std::string expected =
                c.expected ? core::String::format(c.expected, in.getFilename()).c_str() : "<no exception>";
            EXPECT_EQ(messageOf([&] { in.readCount(c.itemSize); }), expected);
            // A string is a count of one-byte items, so readString must refuse the same counts
            // with the same message. Rows with larger items have no string counterpart.
            if (c.itemSize == 1) {
                // readCount has moved past the count, which has to be read again as part of the
                // string.
                in.seek(0);
                core::String text;
                EXPECT_EQ(messageOf([&] { in.readString(&text); }), expected);
            }
        });
    }
}

TEST(ByteStreams, CheckCountLeavesThePosition) {
    const std::string bytes("abcdef", 6);
    forEachInputStream(bytes, LITTLE, [](InputStream& in) {
        // Four of the six bytes are left from here. Four single bytes or two items of two bytes
        // just fit, and five bytes do not.
        in.skip(2);
        in.checkCount(4);
        in.checkCount(2, 2);
        EXPECT_THROW(in.checkCount(5), core::Exception);
        // With an item size of 0 the product is 0 and would fit, so a negative count has to be
        // refused on its own account.
        EXPECT_THROW(in.checkCount(-1, 0), core::Exception);
        EXPECT_EQ(in.tell(), 2);
    });
}

TEST(ByteArrayInputStream, FailedReadsCopyNothingAndKeepThePosition) {
    const char bytes[] = {1, 2, 3, 4, 5};
    ByteArrayInputStream in(bytes, 5, false, LITTLE);
    // Leaves three bytes, too few for the four-byte block, the integer or the eight-byte double
    // below.
    in.skip(2);
    // The 9s and 7s are markers: a failed read that had copied even part of its data would have
    // changed them.
    char buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    uint32_t value = 7;
    double number = 7;
    // All these share one stream, so each must fail without moving it, or the next would start
    // from another position. The negative length gets the same message as a length that is too
    // long.
    const std::function<void()> reads[] = {
        [&] { in.readBytes(buffer, 4); },
        [&] { in.readBytes(buffer, -1); },
        [&] { in.readInt(&value); },
        [&] { in.readDouble(&number); },
    };
    for (const auto& read : reads) {
        EXPECT_EQ(messageOf(read), "not enough bytes to read");
        EXPECT_EQ(in.tell(), 2);
    }
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(value, 7u);
    // Exactly what is left can still be read after the failures, up to the final byte, 5.
    in.readBytes(buffer, 3);
    EXPECT_EQ(buffer[2], 5);
    EXPECT_EQ(in.availableBytes(), 0);
    in.readBytes(buffer, 0);  // nothing left, and nothing asked
}

TEST(ByteArrayInputStream, SeekAndSkipStayInRange) {
    const char bytes[] = {1, 2, 3, 4};
    ByteArrayInputStream in(bytes, 4, false, MACHINE);
    // The position just past the last byte is valid and means that nothing is left. One further,
    // seek(5), is refused below.
    in.seek(4);
    EXPECT_EQ(in.availableBytes(), 0);
    in.seek(1);
    // Tried from position 1 of four bytes: skip(-2) would land on -1 and skip(4) on 5. Adding
    // INT_MAX to 1 overflows an int, so the range must be tested without forming that sum.
    const std::function<void()> moves[] = {
        [&] { in.seek(-1); },
        [&] { in.seek(5); },
        [&] { in.skip(-2); },
        [&] { in.skip(4); },
        [&] { in.skip(INT_MAX); },  // must not wrap round
    };
    for (const auto& move : moves) {
        EXPECT_EQ(messageOf(move), "Seek out of range");
        EXPECT_EQ(in.tell(), 1);
    }
    in.skip(3);
    EXPECT_EQ(in.tell(), 4);
    // A negative skip moves back, here from the end, 4, exactly to the start.
    in.skip(-4);
    EXPECT_EQ(in.tell(), 0);
    EXPECT_STREQ(in.getFilename(), "<memory>");
}

TEST(ByteArrayInputStream, CopiesOnlyWhenAsked) {
    char bytes[] = {1, 0, 0, 0};
    // The copying stream keeps the bytes as they were when it was built, so the later change to
    // bytes[0] does not reach it. The sharing one reads 2, and needs its buffer alive for as long
    // as it is used.
    ByteArrayInputStream copied(bytes, 4, true, LITTLE);
    ByteArrayInputStream shared(bytes, 4, false, LITTLE);
    bytes[0] = 2;
    uint32_t a = 0, b = 0;
    copied.readInt(&a);
    shared.readInt(&b);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);

    // A null pointer is accepted with a size of 0, even when a copy is asked for. The string read
    // then fails on its four-byte count.
    ByteArrayInputStream empty(nullptr, 0, true, LITTLE);
    EXPECT_EQ(empty.availableBytes(), 0);
    core::String text;
    EXPECT_EQ(messageOf([&] { empty.readString(&text); }), "not enough bytes to read");
}

TEST(ByteArrayInputStream, RejectsBadArguments) {
    EXPECT_EQ(messageOf([] { ByteArrayInputStream in("x", -1, true, LITTLE); }), "Negative count -1 in <memory>");
    EXPECT_EQ(messageOf([] { ByteArrayInputStream in("x", 1, false, 3); }), "Invalid byte order 3");
    // The single argument of the output stream is a byte order and not a capacity, so -1 is
    // refused as an order.
    EXPECT_EQ(messageOf([] { ByteArrayOutputStream out(-1); }), "Invalid byte order -1");
}

TEST(ByteArrayOutputStream, SeekAndOverwrite) {
    ByteArrayOutputStream out(LITTLE);
    out.writeInt(int32_t{5});
    // With four bytes written, a position past the end is refused, so a seek cannot open a gap of
    // unwritten bytes. The end itself, 4, is allowed.
    EXPECT_EQ(messageOf([&] { out.seek(8); }), "Seek out of range");
    EXPECT_EQ(messageOf([&] { out.seek(-1); }), "Seek out of range");
    out.seek(4);
    out.seek(0);
    // Writing in the middle does not cut off what follows: the position becomes 1 while the size
    // stays 4.
    out.writeByte(uint8_t{9});
    EXPECT_EQ(out.getSize(), 4);
    EXPECT_EQ(out.tell(), 1);
    EXPECT_EQ(bytesOf(out), std::string("\x09\x00\x00\x00", 4));
    out.seek(2);
    out.writeBytes("abcd", 4);  // overwrites two bytes and grows by two
    EXPECT_EQ(bytesOf(out), std::string("\x09\x00" "abcd", 6));
    EXPECT_EQ(messageOf([&] { out.writeBytes("x", -1); }), "Negative count -1 in <memory>");
    EXPECT_EQ(out.getSize(), 6);
}

TEST(ByteStreams, VectorsAndMatricesAreTheirFloatsInOrder) {
    // The components count from 1 to 50 in the order they are written, so a swapped, missing or
    // repeated one shows as a wrong number. The sizes add up as 2 + 3 + 4 + 4 + 9 + 12 + 16 = 50
    // floats.
    const core::Vec2 v2(1, 2);
    const core::Vec3 v3(3, 4, 5);
    const core::Vec4 v4(6, 7, 8, 9);
    const core::Quat q(10, 11, 12, 13);
    const core::Mat3 m3(core::Vec3(14, 15, 16), core::Vec3(17, 18, 19), core::Vec3(20, 21, 22));
    const core::Mat4x3 m43(core::Mat3(core::Vec3(23, 24, 25), core::Vec3(26, 27, 28), core::Vec3(29, 30, 31)),
                           core::Vec3(32, 33, 34));
    const core::Mat4 m4(core::Vec4(35, 36, 37, 38), core::Vec4(39, 40, 41, 42), core::Vec4(43, 44, 45, 46),
                        core::Vec4(47, 48, 49, 50));
    const std::string bytes = writtenBy(BIG, [&](OutputStream& out) {
        out.writeVec2(v2);
        out.writeVec3(v3);
        out.writeVec4(v4);
        out.writeQuat(q);
        out.writeMat3(m3);
        out.writeMat4x3(m43);
        out.writeMat4(m4);
    });
    // Stops the test on a wrong size, as the reads below rely on there being 200 bytes.
    ASSERT_EQ(bytes.size(), 50u * 4);
    forEachInputStream(bytes, BIG, [](InputStream& in) {
        for (int i = 1; i <= 50; ++i) {
            float f = 0;
            in.readFloat(&f);
            ASSERT_EQ(f, static_cast<float>(i));
        }
    });
    // The typed reads follow one another without a seek, so each object has to take exactly its
    // own floats. One float too few in an early read would shift the later results. Checking the
    // last component of each is therefore enough to catch a wrong length.
    forEachInputStream(bytes, BIG, [](InputStream& in) {
        core::Vec2 r2;
        core::Vec3 r3;
        core::Vec4 r4;
        core::Quat rq;
        core::Mat3 r33;
        core::Mat4x3 r43;
        core::Mat4 r44;
        in.readVec2(&r2);
        in.readVec3(&r3);
        in.readVec4(&r4);
        in.readQuat(&rq);
        in.readMat3(&r33);
        in.readMat4x3(&r43);
        in.readMat4(&r44);
        EXPECT_EQ(r2.y, 2);
        EXPECT_EQ(r3.z, 5);
        EXPECT_EQ(r4.w, 9);
        EXPECT_EQ(rq.w, 13);
        EXPECT_EQ(r33.row[2].z, 22);
        // A Mat4x3 is stored as its basis, 23 to 31, and then its translation, 32 to 34.
        EXPECT_EQ(r43.basis.row[2].z, 31);
        EXPECT_EQ(r43.translation.z, 34);
        EXPECT_EQ(r44.row[3].w, 50);
        EXPECT_EQ(in.availableBytes(), 0);
    });
}

TEST(FileStreams, PassFileErrorsOut) {
    // Built without the write flag, so opening new.bin for output fails below.
    MemoryFileSystem files;
    files.add("short.bin", "abc");
    MountScope scope;
    scope.only({&files});
    EXPECT_EQ(messageOf([] { core::FileInputStream in("missing.bin", LITTLE); }), "File not found: missing.bin");
    EXPECT_EQ(messageOf([] { core::FileOutputStream out("new.bin", LITTLE); }), "Failed to open file new.bin");

    core::FileInputStream in("short.bin", LITTLE);
    EXPECT_STREQ(in.getFilename(), "short.bin");
    uint32_t value = 0;
    // The file holds three bytes and the integer needs four. A file stream names its file in the
    // message, where the memory stream says only that there are not enough bytes.
    EXPECT_EQ(messageOf([&] { in.readInt(&value); }), "Read failed on file short.bin");
    // Sets a known position again, as nothing here establishes where a failed file read leaves the
    // stream.
    in.seek(0);
    char buffer[4];
    EXPECT_EQ(messageOf([&] { in.readBytes(buffer, -1); }), "Read failed on file short.bin");
    EXPECT_EQ(messageOf([&] { in.seek(-1); }), "Seek failed on file short.bin");
    // The same range as in memory: 4 lies past the end of the three bytes, while 3, the end
    // itself, is accepted below.
    EXPECT_EQ(messageOf([&] { in.seek(4); }), "Seek failed on file short.bin");
    in.seek(3);
    EXPECT_EQ(in.availableBytes(), 0);
}
