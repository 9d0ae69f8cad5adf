// The script classes over the core runtime, driven through Lua in states set up as script
// runs set them up.
#include "support/ArchiveWriter.h"
#include "support/MemoryFileSystem.h"
#include "support/ScriptCases.h"
#include "support/ScriptRunState.h"
#include "support/TempDir.h"

#include "host/CoreClasses.h"

#include "bindings/EngineClasses.h"

#include "core/src/Profiler.h"
#include "core/src/System.h"
#include "core/src/Random.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using testing_support::ScriptRunState;
using testing_support::expectRuns;
using testing_support::expectValues;

namespace {

// Drives the core script classes through Lua and compares what comes back, as text, with the
// expected value or error message. The fixture pairs a temporary folder with a script run: ok runs
// statements that must succeed, setString hands over a string as a global, eval yields an
// expression's value and run yields "ok" or the error. Lua globals live as long as the run, so
// within a test later steps use objects that earlier steps made, and the order of calls matters.
// Where a script's view is not enough, the tests look into the core directly: mounted file
// systems, profiler blocks, random generator.
class CoreClasses : public testing::Test {
protected:
    // ASSERT_EQ returns from this helper alone, so a test goes on after a failed step; the code is
    // added to the message to show which step it was.
    void ok(const std::string& code) { ASSERT_EQ(run.run(code), "ok") << code; }
    // Sets the global name to a string.
    void setString(const char* name, const std::string& value) {
        // The explicit length keeps zero bytes inside the value. Passing paths as globals also
        // spares them from being escaped as Lua source, where a backslash would start an escape
        // sequence.
        lua_pushlstring(run.L, value.data(), value.size());
        lua_setglobal(run.L, name);
    }

    // The folder outlives the run, whose open streams would keep it from being removed.
    testing_support::TempDir dir;
    // Members are destroyed in reverse order of declaration, so this one has to stay below dir.
    ScriptRunState run;
};

} // namespace

// Checks the class table itself first, then what registration made of it in the Lua registry. The
// two are separate: a correct definition could still be registered under the wrong base.
TEST_F(CoreClasses, EveryClassIsRegisteredInOrderWithItsBaseAndMethods) {
    struct ClassCase {
        const char* name;
        const char* base;
        // The number of entries before the one with a null name; it has to be raised here when a
        // class gains a method.
        int methods;
        std::vector<std::string> properties;
    };
    // The order is part of the test, since entry i is compared with CORE_CLASSES[i]. Base classes
    // stand before the classes derived from them.
    const ClassCase cases[] = {
        {"FileSystem", "zorva.root_class", 21, {}},
        {"ArchiveFileSystem", "FileSystem", 1, {}},
        {"InputStream", "zorva.root_class", 12, {}},
        {"OutputStream", "zorva.root_class", 10, {}},
        {"FileInputStream", "InputStream", 1, {}},
        {"FileOutputStream", "OutputStream", 1, {}},
        {"ByteArrayInputStream", "InputStream", 1, {}},
        {"ByteArrayOutputStream", "OutputStream", 2, {}},
        {"FileDate", "zorva.root_class", 3, {}},
        {"DirectoryWatcher", "zorva.root_class", 2, {}},
        {"Image", "zorva.root_class", 10, {"Width", "Height"}},
        {"Profiler", "zorva.root_class", 5, {}},
    };
    // An assertion and not an expectation, because the loop indexes cases with CORE_CLASS_COUNT
    // and would run past its end if the counts differed.
    ASSERT_EQ(CORE_CLASS_COUNT, static_cast<int>(sizeof cases / sizeof cases[0]));
    for (int i = 0; i < CORE_CLASS_COUNT; ++i) {
        const ClassCase& c = cases[i];
        const ScriptClassDef& def = *CORE_CLASSES[i];
        ASSERT_STREQ(def.name, c.name);
        EXPECT_STREQ(def.base, c.base) << c.name;
        int methods = 0;
        for (; def.methods[methods].name; ++methods) {
        }
        EXPECT_EQ(methods, c.methods) << c.name;
        std::vector<std::string> properties;
        // A class without properties may have a null list or one that ends at once; both give the
        // empty vector expected above.
        for (const char* const* p = def.properties; p && *p; ++p) {
            properties.push_back(*p);
        }
        EXPECT_EQ(properties, c.properties) << c.name;
        const std::string table = "debug.getregistry()['" + std::string(c.name) + "']";
        // The global must be the very table in the registry, and its base the very table of the
        // base class. rawget and rawequal bypass metatables, so a 'baseclass' inherited from
        // further up would not count.
        EXPECT_EQ(run.eval("rawequal(" + std::string(c.name) + ", " + table + ") and rawequal(rawget(" + table +
                           ", 'baseclass'), debug.getregistry()['" + c.base + "'])"),
                  "true")
            << c.name;
    }
    // Derived classes answer their bases' functions.
    EXPECT_EQ(run.eval("rawequal(ByteArrayInputStream.readInt, InputStream.readInt) and "
                       "rawequal(ArchiveFileSystem.mount, FileSystem.mount)"),
              "true");
}

TEST_F(CoreClasses, PathsAreSplitAtTheirLastSeparatorAndDot) {
    // The three parts are joined with '|', so an empty part still shows: 'name' gives "|name|".
    // splitPath ignores a dot before the last separator, but getFileExtension looks for the last
    // dot alone, hence "b/c" for 'a.b/c'. Four backslashes in C++ are two in Lua source and one in
    // the path. An empty path still returns three values.
    expectValues(run, {
                          {"table.concat({FileSystem.splitPath('a/b/c.tar.gz')}, '|')", "a/b|c.tar|gz"},
                          {"table.concat({FileSystem.splitPath('name')}, '|')", "|name|"},
                          {"table.concat({FileSystem.splitPath('dir.old/file')}, '|')", "dir.old|file|"},
                          {"table.concat({FileSystem.splitPath('a\\\\b.c\\\\d.e')}, '|')", "a\\b.c|d|e"},
                          {"table.concat({FileSystem.splitPath('/x.')}, '|')", "|x|"},
                          {"select('#', FileSystem.splitPath(''))", "3"},
                          {"FileSystem.getFileExtension('a.b/c')", "b/c"},
                          {"FileSystem.getFileExtension('abc')", ""},
                          {"FileSystem.getPath('a/b\\\\c.txt')", "a/b"},
                          {"FileSystem.stripPath('a/b\\\\c.txt')", "c.txt"},
                          {"FileSystem.stripExtension('c.tar.gz')", "c.tar"},
                          {"FileSystem.getPath()", "error: test:1: bad argument #1 to 'getPath' (string expected, "
                                                   "got no value)"},
                      });
}

TEST_F(CoreClasses, FilesAreFoundThroughTheVirtualFileSystem) {
    testing_support::MountScope mounts;
    testing_support::MemoryFileSystem files;
    // The length of 8 counts the zero byte between "line" and "two", which a plain C string would
    // end at. The date counts 100 ns steps from 1601: 13000000000 seconds, less the 11644473600 up
    // to 1970, gives the 1355526400 expected below.
    files.add("data/level.txt", std::string("line\0two", 8), 130000000000000000ULL);
    files.add("lib/mod.txt", "in lib");
    core::mount(&files, 0);
    // For a missing file the queries answer with false, 0 or the zero date of 1601, which is
    // -11644473600 in Unix time; readFile is the one that raises. Byte 5 is the embedded zero, as
    // Lua counts from 1.
    expectValues(run, {
                          {"FileSystem.fileExists('data/level.txt')", "true"},
                          {"FileSystem.fileExists('data/none.txt')", "false"},
                          {"FileSystem.fileLength('data/level.txt')", "8"},
                          {"FileSystem.fileLength('data/none.txt')", "0"},
                          {"#FileSystem.readFile('data/level.txt')", "8"},
                          {"FileSystem.readFile('data/level.txt'):byte(5)", "0"},
                          {"FileDate.toUnixTime(FileSystem.fileDate('data/level.txt'))", "1355526400"},
                          {"FileDate.toUnixTime(FileSystem.fileDate('data/none.txt'))", "-11644473600"},
                          {"FileSystem.readFile('data/none.txt')", "error: test:1: File not found: data/none.txt"},
                          {"FileSystem.fileExists('mod.txt')", "false"},
                      });
    // 'mod.txt' exists only as 'lib/mod.txt', so it is found by its short name just as long as
    // 'lib' is a search path.
    ok("FileSystem.addSearchPath('lib')");
    EXPECT_EQ(run.eval("FileSystem.readFile('mod.txt')"), "in lib");
    ok("FileSystem.removeSearchPath('lib')");
    EXPECT_EQ(run.eval("FileSystem.fileExists('mod.txt')"), "false");
}

TEST_F(CoreClasses, AMountedArchiveIsSearchedAfterTheFileSystemsBeforeIt) {
    testing_support::MountScope mounts;
    testing_support::MemoryFileSystem files;
    files.add("both.txt", "from memory");
    // The memory file system is in the list before the archive is mounted, which is why its copy
    // of both.txt wins below.
    mounts.only({&files});
    const std::string a = "from the archive";
    const std::string b = "archive copy";
    using testing_support::ArchiveWriter;
    const uint32_t data = ArchiveWriter::dataOffset(2);
    // An entry identifies its file by a hash of the name. The contents lie end to end: the 16
    // bytes of a start at data and the 12 bytes of b at data + 16, so changing either string means
    // changing these numbers.
    dir.write("extra.daf", ArchiveWriter::build({{ArchiveWriter::fnv1a("only.txt"), data, 16, 16, 0},
                                                  {ArchiveWriter::fnv1a("both.txt"), data + 16, 12, 12, 0}},
                                                 a + b));
    setString("path", dir / "extra.daf");
    ok("archive = ArchiveFileSystem.create(path) FileSystem.mount(archive)");
    EXPECT_EQ(run.eval("FileSystem.readFile('only.txt') .. ' / ' .. FileSystem.readFile('both.txt')"),
              "from the archive / from memory");
    ok("FileSystem.unmount(archive)");
    EXPECT_EQ(run.eval("FileSystem.fileExists('only.txt')"), "false");
    // A mounted archive whose last handle goes leaves the list with it.
    ok("FileSystem.mount(archive) archive = nil collectgarbage()");
    EXPECT_EQ(run.eval("FileSystem.fileExists('only.txt')"), "false");
    // A file that cannot be found does not prove that the archive left the list. The core's own
    // list does: just the memory file system remains.
    EXPECT_EQ(core::mountedFileSystems().size(), 1);
    EXPECT_EQ(run.run("ArchiveFileSystem.create(path .. '.none')"),
              "test:1: Failed to open file " + (dir / "extra.daf.none"));
    EXPECT_EQ(run.run("FileSystem.mount(5)"), "test:1: bad argument #1 to 'mount' (FileSystem expected, got number)");
}

TEST_F(CoreClasses, HostFilesAreCopiedMovedDeletedAndFound) {
    dir.write("a.txt", "alpha");
    setString("dir", dir.path());
    // The steps build on one another. Copying into sub/deep needs missing folders to be created on
    // the way; the move then takes a.txt away, and the last copy reads the moved file. What
    // remains is sub/c.txt and d.txt, besides folders.
    ok("FileSystem.copyFile(dir .. '/a.txt', dir .. '/sub/deep/b.txt') "
       "FileSystem.moveFile(dir .. '/a.txt', dir .. '/sub/c.txt') FileSystem.createPath(dir .. '/empty/x') "
       "FileSystem.deleteFile(dir .. '/sub/deep/b.txt') FileSystem.copyFile(dir .. '/sub/c.txt', dir .. '/d.txt')");
    // fileExists answers true for a folder as well, as 'empty/x' shows. Without the third argument
    // findFiles stays in the folder itself and sees d.txt alone.
    expectValues(run, {
                          {"FileSystem.readFile(dir .. '/sub/c.txt')", "alpha"},
                          {"FileSystem.fileExists(dir .. '/a.txt')", "false"},
                          {"FileSystem.fileExists(dir .. '/sub/deep/b.txt')", "false"},
                          {"FileSystem.fileExists(dir .. '/empty/x')", "true"},
                          {"#FileSystem.findFiles(dir, '*.txt')", "1"},
                          // Files of a directory come before those of its subdirectories.
                          {"FileSystem.stripPath(FileSystem.findFiles(dir, '*.txt', true)[1]) .. ' ' .. "
                           "FileSystem.stripPath(FileSystem.findFiles(dir, '*.txt', true)[2])",
                           "d.txt c.txt"},
                          {"#FileSystem.findFiles(dir, '*.none', true)", "0"},
                      });
    const std::string missing = dir / "none.txt";
    expectRuns(run, {
                        {"FileSystem.findFiles(dir, '*', 1)",
                         "test:1: bad argument #3 to 'findFiles' (boolean expected, got number)"},
                        {"FileSystem.deleteFile(dir .. '/none.txt')", "test:1: Could not delete file " + missing},
                    });

    // The current directory belongs to the whole process, so it is kept here to be put back at the
    // end of the test.
    const core::String root = core::getCurrentDirectory();
    ok("FileSystem.setCurrentDirectory(dir .. '/sub')");
    EXPECT_EQ(run.eval("FileSystem.readFile('c.txt') .. ' ' .. FileSystem.stripPath(FileSystem.getCurrentDirectory())"),
              "alpha sub");
    // Put back before the fixture goes: Windows does not remove a folder that is a process's
    // current directory, and later tests would start from the wrong place.
    core::setCurrentDirectory(root.c_str());
}

TEST_F(CoreClasses, SettingAFileDateReportsWhetherItWasSet) {
    dir.write("stamp.txt", "x");
    setString("dir", dir.path());
    EXPECT_EQ(run.eval("FileSystem.setFileDate(dir .. '/stamp.txt', FileDate.createFromUnixTime(1000000000))"),
              "true");
    EXPECT_EQ(run.eval("FileDate.toUnixTime(FileSystem.fileDate(dir .. '/stamp.txt'))"), "1000000000");
    // A file that cannot be opened is not reported as stamped.
    ok("set, reason = FileSystem.setFileDate(dir .. '/none.txt', FileDate.createFromUnixTime(0))");
    // Failure comes back as false and a reason instead of a raised error, so a script has to look
    // at the result. The next check makes sure that the attempt did not create the file. An
    // argument of the wrong type still raises.
    EXPECT_EQ(run.eval("tostring(set) .. ' ' .. reason"), "false Could not set the date of file " + (dir / "none.txt"));
    EXPECT_EQ(run.eval("FileSystem.fileExists(dir .. '/none.txt')"), "false");
    EXPECT_EQ(run.run("FileSystem.setFileDate(dir .. '/stamp.txt', 0)"),
              "test:1: bad argument #2 to 'setFileDate' (FileDate expected, got number)");
}

TEST_F(CoreClasses, FileDatesCountFrom1601AndCompareInOrder) {
    // The lowest date is 1601 itself, -11644473600 in Unix time; one second less is out of range.
    // Fractions do not survive the round trip: 1234.9 comes back as 1234. An Image is refused
    // although it is userdata too, so the check goes by class.
    expectValues(run, {
                          {"FileDate.toUnixTime(FileDate.createFromUnixTime(0))", "0"},
                          {"FileDate.toUnixTime(FileDate.createFromUnixTime(1234.9))", "1234"},
                          {"FileDate.toUnixTime(FileDate.createFromUnixTime(-11644473600))", "-11644473600"},
                          {"FileDate.compare(FileDate.createFromUnixTime(1), FileDate.createFromUnixTime(2))", "-1"},
                          {"FileDate.compare(FileDate.createFromUnixTime(2), FileDate.createFromUnixTime(2))", "0"},
                          {"FileDate.compare(FileDate.createFromUnixTime(3), FileDate.createFromUnixTime(2))", "1"},
                          {"FileDate.createFromUnixTime(-11644473601)",
                           "error: test:1: bad argument #1 to 'createFromUnixTime' (time out of range)"},
                          {"FileDate.createFromUnixTime(1e300)",
                           "error: test:1: bad argument #1 to 'createFromUnixTime' (time out of range)"},
                          {"FileDate.compare(FileDate.createFromUnixTime(1), Image.create(1, 1))",
                           "error: test:1: bad argument #2 to 'compare' (FileDate expected, got userdata)"},
                      });
    // Dates are owned by their handles outright.
    ok("d = FileDate.createFromUnixTime(5) d:dispose()");
    // The variable d still refers to the handle after dispose, but the object behind it is gone;
    // using it raises an error.
    EXPECT_EQ(run.run("FileDate.toUnixTime(d)"), "test:1: bad argument #1 to 'toUnixTime' (object disposed)");
}

TEST_F(CoreClasses, StreamsReadAndWriteTypedValuesInMachineOrder) {
    // The sizes add up to the 28 bytes checked next: 1 + 2 + 4 + 4 + 8 + 1 + 1 + 3 + 4. Integers
    // are cut to their width, so 2^32 + 5 is stored as 5.
    ok("out = ByteArrayOutputStream.create() out:writeByte(300) out:writeShort(-1) out:writeInt(2^32 + 5) "
       "out:writeFloat(0.5) out:writeDouble(-2.25) out:writeBool(true) out:writeBool(false) out:writeBytes('xyz') "
       "out:writeInt(4294967295)");
    EXPECT_EQ(run.eval("out:getPosition() .. ' ' .. #out:getData() .. ' ' .. out:getFilename()"), "28 28 <memory>");
    // Seeking back and writing replaces the byte 300 left at the start; what follows it stays, as
    // the reads below show.
    ok("out:seek(0) out:writeByte(7)");
    // Covers the byte, the short and the first int. The 5 appears as 05000000 because the lowest
    // byte comes first.
    EXPECT_EQ(run.eval("string.format('%02x %02x%02x %02x%02x%02x%02x', out:getData():byte(1, 7))"),
              "07 ffff 05000000");
    // Dropping the output stream and collecting it shows that the input stream does not depend on
    // it for its bytes.
    ok("input = ByteArrayInputStream.create(out:getData()) out = nil collectgarbage()");
    // The rows depend on their order, since a read moves the position. After the two bools it is 1
    // + 2 + 4 + 4 + 8 + 1 + 1 = 21, with 7 of 28 bytes left. Shorts and ints read back unsigned:
    // the -1 written comes out as 65535.
    expectValues(run, {
                          {"input:readByte()", "7"},
                          {"input:readShort()", "65535"},
                          {"input:readInt()", "5"},
                          {"input:readFloat()", "0.5"},
                          {"input:readDouble()", "-2.25"},
                          {"tostring(input:readBool()) .. ' ' .. tostring(input:readBool())", "true false"},
                          {"input:getPosition() .. ' ' .. input:availableBytes()", "21 7"},
                          {"input:readBytes(3)", "xyz"},
                          {"input:readInt()", "4294967295"},
                          {"input:readByte()", "error: test:1: not enough bytes to read"},
                          {"input:getFilename()", "<memory>"},
                      });
    ok("input:seek(1) input:skip(2)");
    // Position 1 + 2 = 3 is where the first int starts, after the byte and the short.
    EXPECT_EQ(run.eval("input:readInt()"), "5");
    // The first row fails in writeBool after out has been assigned, so the rows after it work on
    // this new, empty stream. That is why a seek to 5 is out of range.
    expectRuns(run, {
                        {"out = ByteArrayOutputStream.create() out:writeBool(1)",
                         "test:1: bad argument #1 to 'writeBool' (boolean expected, got number)"},
                        {"out:writeInt('many')", "test:1: bad argument #1 to 'writeInt' (number expected, got string)"},
                        {"out:seek(5)", "test:1: Seek out of range"},
                        {"input:writeByte(1)", "test:1: attempt to call method 'writeByte' (a nil value)"},
                        {"OutputStream.writeByte(input, 1)",
                         "test:1: bad argument #1 to 'writeByte' (OutputStream expected, got userdata)"},
                    });
}

TEST_F(CoreClasses, ReadsAndMovesAreCheckedAgainstTheBytesLeft) {
    dir.write("four.bin", "abcd");
    setString("path", dir / "four.bin");
    // The same checks on a stream over memory and over a host file.
    for (const char* make : {"ByteArrayInputStream.create('abcd')", "FileInputStream.create(path)"}) {
        ok(std::string("s = ") + make);
        // Reading nothing is allowed and gives an empty string. The one byte read leaves the
        // position at 1 with 3 bytes to go, the state that the failing calls below start from.
        EXPECT_EQ(run.eval("s:readBytes(0) .. s:readBytes(1)"), "a") << make;
        const std::string name = std::string(make).find("File") == 0 ? dir / "four.bin" : "<memory>";
        // From position 1 of 4, a skip of 4 would end at 5 and a skip of -2 at -1, both outside.
        // Cut to 32 bits, 2^32 + 1 would turn into a valid count of 1.
        expectRuns(run, {
                            {"s:readBytes(4)", "test:1: Count 4 (items of 1 bytes) exceeds the 3 bytes left in " + name},
                            {"s:readBytes(-1)", "test:1: Negative count -1 in " + name},
                            // A count no 32-bit number holds is refused before it is converted.
                            {"s:readBytes(2^32 + 1)", "test:1: bad argument #1 to 'readBytes' (number out of range)"},
                            {"s:skip(4)", "test:1: Seek out of range"},
                            {"s:skip(-2)", "test:1: Seek out of range"},
                            {"s:seek(5)", "test:1: Seek out of range"},
                            {"s:seek(-1)", "test:1: Seek out of range"},
                        });
        // Nothing moved; a move to the very end is allowed.
        EXPECT_EQ(run.eval("s:getPosition() .. s:readBytes(3) .. s:availableBytes()"), "1bcd0") << make;
        ok("s:seek(4) s:skip(-4) s:skip(4)");
        ok("s:dispose()");
    }
    EXPECT_EQ(run.run("FileInputStream.create(path .. '.none')"), "test:1: File not found: " + (dir / "four.bin.none"));
}

TEST_F(CoreClasses, FileStreamsWriteHostFilesThroughTheVirtualFileSystem) {
    setString("path", dir / "written.bin");
    // Disposing the output stream comes before the file is measured and read: 4 bytes of int and 4
    // of text make 8.
    ok("out = FileOutputStream.create(path) out:writeInt(1234567) out:writeBytes('tail') out:dispose()");
    EXPECT_EQ(run.eval("FileSystem.fileLength(path)"), "8");
    ok("input = FileInputStream.create(path)");
    EXPECT_EQ(run.eval("input:readInt() .. input:readBytes(4) .. ' ' .. (input:getFilename() == path and 'named' or '')"),
              "1234567tail named");
    // 1234567 is 0x12D687, and its low two bytes, 0xD687, are 54919. The first input stream is
    // still open here, so two readers share the file.
    EXPECT_EQ(run.eval("FileInputStream.create(path):readShort()"), "54919");
    // A stream passes where its base class is asked for, an image does not.
    EXPECT_EQ(run.eval("InputStream.availableBytes(input)"), "0");
    EXPECT_EQ(run.run("InputStream.availableBytes(Image.create(1, 1))"),
              "test:1: bad argument #1 to 'availableBytes' (InputStream expected, got userdata)");
}

TEST_F(CoreClasses, ImagesArePixelsReadAndWrittenAsRGBA) {
    ok("function fmt(v) return table.concat(v, ' ') end image = Image.create(4, 3)");
    expectValues(run, {
                          {"image.Width .. 'x' .. image:getHeight()", "4x3"},
                          {"fmt(image:getPixel(3, 2))", "0 0 0 0"},
                          {"#image:getImageData()", "48"},
                      });
    // Each component keeps its low byte after the fraction is dropped: 20.9 becomes 20, 286
    // becomes 286 - 256 = 30 and -1 becomes 255.
    ok("red = Image.create(1, 1) red:setPixel(0, 0, {255, 0, 0, 255}) image:setPixel(1, 2, {10, 20.9, 286, -1})");
    expectValues(run, {
                          // Stored blue, green, red, alpha.
                          {"table.concat({red:getImageData():byte(1, 4)}, ' ')", "0 0 255 255"},
                          // Components are cut to their low byte.
                          {"fmt(image:getPixel(1, 2))", "10 20 30 255"},
                      });
    ok("red:setImageData(string.char(1, 2, 3, 4))");
    // The raw bytes are blue 1, green 2, red 3, alpha 4, and getPixel returns them with red first.
    EXPECT_EQ(run.eval("fmt(red:getPixel(0, 0))"), "3 2 1 4");
    // Several rows guard against wrapping at 32 bits: 65536 x 65536 is 2^32 pixels, which would
    // wrap to 0, and so would the coordinate 2^32. Width can be read but not set, and its error
    // differs from that for an unknown name.
    expectRuns(run, {
                        {"Image.create(0, 5)", "test:1: invalid size"},
                        {"Image.create(5, -1)", "test:1: invalid size"},
                        {"Image.create(65536, 65536)", "test:1: invalid size"},
                        {"image:getPixel(4, 0)", "test:1: coordinate out of range"},
                        {"image:setPixel(0, -1, {1, 1, 1, 1})", "test:1: coordinate out of range"},
                        {"image:getPixel(2^32, 0)", "test:1: bad argument #1 to 'getPixel' (number out of range)"},
                        {"image:setPixel(0, 0, 5)", "test:1: bad argument #3 to 'setPixel' (vec expected, got number)"},
                        {"red:setImageData('abc')", "test:1: invalid data size"},
                        {"image.Width = 5", "test:1: bad argument #1 to '__newindex' (internal error: property accessor "
                                            "not found)"},
                        {"image.foo = 5", "test:1: attempt to set invalid property 'foo'"},
                    });
}

TEST_F(CoreClasses, ImageRectanglesMustLieInsideBothImages) {
    // Row 0 of source holds its own x as red, so a copied pixel tells where it came from. The copy
    // takes 2 x 1 pixels from (1, 0) to (1, 2) in target.
    ok("function fmt(v) return table.concat(v, ' ') end source = Image.create(4, 4) target = Image.create(3, 3) "
       "for x = 0, 3 do source:setPixel(x, 0, {x, 0, 0, 255}) end source:copy(1, 0, 2, 1, target, 1, 2)");
    expectValues(run, {
                          {"fmt(target:getPixel(1, 2)) .. ' | ' .. fmt(target:getPixel(2, 2))", "1 0 0 255 | 2 0 0 255"},
                          {"fmt(target:getPixel(0, 2))", "0 0 0 0"},
                      });
    // Within one image the rectangles may overlap: the copy reads the pixels as they were.
    ok("source:copy(0, 0, 3, 1, source, 1, 0)");
    // Copying pixel by pixel from the left would read pixels already overwritten and give "000".
    EXPECT_EQ(run.eval("source:getPixel(1, 0)[1] .. source:getPixel(2, 0)[1] .. source:getPixel(3, 0)[1]"), "012");
    // The position plus the size must stay within the image: 3 + 2 exceeds the source's 4, and 2 +
    // 2 the target's 3. Negative values are refused too.
    expectRuns(run, {
                        {"source:copy(3, 3, 2, 2, target, 0, 0)", "test:1: invalid source rectangle"},
                        {"source:copy(-1, 0, 1, 1, target, 0, 0)", "test:1: invalid source rectangle"},
                        {"source:copy(0, 0, -1, 1, target, 0, 0)", "test:1: invalid source rectangle"},
                        {"source:copy(0, 0, 2, 2, target, 2, 0)", "test:1: invalid destination rectangle"},
                        {"source:copy(0, 0, 1, 1, target, 0, -1)", "test:1: invalid destination rectangle"},
                        {"source:copy(0, 0, 2147483647, 1, target, 0, 0)", "test:1: invalid source rectangle"},
                        {"source:copy(0, 0, 1, 1, 5, 0, 0)", "test:1: bad argument #5 to 'copy' (Image expected, got number)"},
                    });
}

TEST_F(CoreClasses, ImagesAreSavedAndLoadedByTheirExtension) {
    setString("dir", dir.path());
    // The second argument of save says whether alpha is kept, and it is kept when left out. Saved
    // without it, the alpha of 40 loads as 255 while the colours stay.
    ok("function fmt(v) return table.concat(v, ' ') end image = Image.create(2, 1) "
       "image:setPixel(0, 0, {10, 20, 30, 40}) image:setPixel(1, 0, {50, 60, 70, 255}) "
       "image:save(dir .. '/with.png') image:save(dir .. '/without.png', false)");
    ok("with = Image.load(dir .. '/with.png') without = Image.load(dir .. '/without.png')");
    expectValues(run, {
                          {"with.Width .. 'x' .. with.Height .. ' ' .. fmt(with:getPixel(0, 0))", "2x1 10 20 30 40"},
                          {"fmt(without:getPixel(0, 0)) .. ' | ' .. fmt(without:getPixel(1, 0))",
                           "10 20 30 255 | 50 60 70 255"},
                      });
    expectRuns(run, {
                        {"Image.load(dir .. '/none.png')", "test:1: File not found: " + (dir / "none.png")},
                        {"image:save(dir .. '/image.unknown')", "test:1: Unknown file format: " + (dir / "image.unknown")},
                        {"image:save(dir .. '/x.png', 'yes')", "test:1: bad argument #2 to 'save' (boolean expected, got string)"},
                    });
}

TEST_F(CoreClasses, AWatcherReportsAChangedFileOrNothing) {
    setString("dir", dir.path());
    ok("watcher = DirectoryWatcher.create(dir)");
    // With nothing to report the method returns no value at all, which select tells apart from a
    // nil.
    EXPECT_EQ(run.eval("select('#', watcher:getChangedFile())"), "0");
    // The watch starts on the watcher's thread: the write is repeated until it is seen.
    std::string changed;
    // Waits at most 400 x 20 ms, about 8 seconds, and writes again every 25th pass, about twice a
    // second, with new content each time.
    for (int i = 0; i < 400 && changed.empty(); ++i) {
        if (i % 25 == 0) {
            dir.write("changed.txt", "version " + std::to_string(i));
        }
        Sleep(20);
        ok("changed = watcher:getChangedFile()");
        // Assigning from a call without values sets changed to nil, which becomes the empty string
        // that keeps the loop going.
        changed = run.eval("changed or ''");
    }
    EXPECT_NE(changed.find("changed.txt"), std::string::npos) << changed;
    ok("watcher:dispose()");
    EXPECT_EQ(run.run("watcher:getChangedFile()"), "test:1: calling 'getChangedFile' on bad self (object disposed)");
}

TEST_F(CoreClasses, ProfilerBlocksKeepCopiesOfScriptNamesUntilTheRunEnds) {
    // The profiler is shared by the process; blocks left by an earlier test would shift the
    // indices checked below.
    core::Profiler::reset();
    // The names are joined at run time, so they are not constants that the chunk would keep alive,
    // and the collections can free them. "block 1" is used again after "block 2".
    ok("Profiler.beginFrame() for i = 1, 2 do Profiler.beginBlock('block ' .. i) Profiler.endBlock() end "
       "Profiler.beginBlock('block ' .. 1) Profiler.endBlock() Profiler.endBlock() Profiler.endFrame() "
       "collectgarbage() collectgarbage()");
    // An assertion, since names[0] and names[1] are read below without another check.
    ASSERT_TRUE(core::Profiler::getBlocks().size() >= 2);
    // The names are the profiler's own copies: the scripts' strings are gone.
    std::vector<std::string> names;
    for (const core::Profiler::Block& block : core::Profiler::getBlocks()) {
        names.push_back(block.name.c_str());
    }
    EXPECT_EQ(names[0], "block 1");
    EXPECT_EQ(names[1], "block 2");
    ok("Profiler.draw()");
    EXPECT_EQ(run.run("Profiler.beginBlock()"), "test:1: bad argument #1 to 'beginBlock' (string expected, got no value)");
    run.end();
    EXPECT_TRUE(core::Profiler::getBlocks().isEmpty());
}

TEST_F(CoreClasses, MathRandomDrawsFromTheEnginesGeneratorAcrossRuns) {
    // The same generator, seeded the same way, as the reference for the script's results.
    core::Random reference;
    // The reference must be drawn from once for each script call and in the same order; an extra
    // or missing next() would put the later comparisons out of step.
    reference.seed(42);
    ok("math.randomseed(42) values = {math.random(), math.random(6), math.random(10, 20), math.random(-3, -7)}");
    char expected[64];
    // The result is cut to a float before printing, as the script's value is expected to be; nine
    // significant digits are enough to tell any two floats apart.
    snprintf(expected, sizeof expected, "%.9g", static_cast<float>(reference.next() * 2.3283064370807974e-10));
    EXPECT_EQ(run.eval("string.format('%.9g', values[1])"), expected);
    // An output is halved, reduced modulo the number of values and added to the lower bound. 10 to
    // 20 has 11 values; -3 to -7 is given in reverse, so it counts 5 values up from -7.
    EXPECT_EQ(run.eval("values[2]"), std::to_string(1 + (reference.next() >> 1) % 6));
    EXPECT_EQ(run.eval("values[3]"), std::to_string(10 + (reference.next() >> 1) % 11));
    // The cast keeps the sum signed, so that -7 + 2 gives -5 and not a huge unsigned number.
    EXPECT_EQ(run.eval("values[4]"), std::to_string(-7 + static_cast<int>((reference.next() >> 1) % 5)));

    // The generator goes on in the next run where this one left it.
    run.end();
    ScriptRunState next;
    // Four outputs were used in the first run, so this must be the fifth; a generator seeded anew
    // for each run would fail here.
    EXPECT_EQ(next.eval("math.random(1000000)"), std::to_string(1 + (reference.next() >> 1) % 1000000));

    ASSERT_EQ(next.run("seen = {} for i = 1, 300 do local v = math.random(3, 1) seen[v] = (seen[v] or 0) + 1 end "
                       "zero = {} for i = 1, 100 do zero[math.random(0)] = true end "
                       "wide = 0 for i = 1, 50 do wide = math.max(wide, math.random(0, 2^40)) end"),
              "ok");
    // The sum is the result only if 1, 2 and 3 have each come up, and a total of 300 rules out
    // draws outside them. For random(0) the range is 0 to 1, checked next.
    EXPECT_EQ(next.eval("seen[1] > 0 and seen[2] > 0 and seen[3] > 0 and seen[1] + seen[2] + seen[3]"), "300");
    EXPECT_EQ(next.eval("tostring(zero[0]) .. ' ' .. tostring(zero[1]) .. ' ' .. tostring(zero[2])"), "true true nil");
    // A range wider than one output covers is not collapsed to its lower end.
    EXPECT_EQ(next.eval("wide > 2^31 and wide <= 2^40"), "true");
    EXPECT_EQ(next.run("math.random(1, 2, 3)"), "test:1: invalid number of arguments");
    EXPECT_EQ(next.run("math.random(2^60)"), "test:1: bad argument #1 to 'random' (number out of range)");
    next.end();
}
