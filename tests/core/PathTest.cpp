/*
 * Exercises path splitting, device name detection and the mounted file system list using in-memory
 * file systems. Lookups go through the search paths and then the mounts in order, while creation
 * goes to the first writable mount. The mount list and search paths are shared state in core, so
 * each test narrows the list through a MountScope before looking anything up. That scope is
 * declared after the file systems and is therefore destroyed before them.
 */
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing_support::MemoryFileSystem;
using testing_support::MountScope;

namespace {

std::string readAll(const char* name) {
    int size = -1;
    // readFile returns an array that the caller must release with delete[], hence the char[] form
    // of unique_ptr.
    std::unique_ptr<char[]> data(core::readFile(name, size));
    // Passing the size keeps zero bytes inside the data, where building from the pointer alone
    // would stop at the first one.
    return std::string(data.get(), static_cast<size_t>(size));
}

std::string openedFrom(const char* name) {
    // The File returned by openFile belongs to the caller, and unique_ptr releases it even if the
    // read throws.
    std::unique_ptr<core::File> file(core::openFile(name));
    std::string text(static_cast<size_t>(file->length()), 0);
    file->read(&text[0], file->length());
    return text;
}

} // namespace

TEST(PathRoutines, Table) {
    struct Case { const char* path; const char* extension; const char* folder; const char* name; const char* stem; };
    // The extension starts after the last dot of the whole path, even if a separator follows it,
    // so "a.b/c" has the extension "b/c" and the stem "a". Both slash kinds separate folders, and
    // the folder is returned without its final separator.
    const Case cases[] = {
        {"a.b/c", "b/c", "a.b", "c", "a"},
        {"abc", "", "", "abc", "abc"},
        {"a/b\\c.txt", "txt", "a/b", "c.txt", "a/b\\c"},
        {"c.tar.gz", "gz", "", "c.tar.gz", "c.tar"},
        {"dir/", "", "dir", "", "dir/"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(core::getFileExtension(c.path).c_str(), c.extension) << c.path;
        EXPECT_STREQ(core::getPath(c.path).c_str(), c.folder) << c.path;
        EXPECT_STREQ(core::stripPath(c.path).c_str(), c.name) << c.path;
        EXPECT_STREQ(core::stripExtension(c.path).c_str(), c.stem) << c.path;
    }
}

TEST(PathRoutines, DeviceNames) {
    // The last part names the device, before any extension or stream and without
    // trailing spaces, in any case; a drive may stand before it.
    const char* const devices[] = {"aux", "AUX.txt", "x/aux.lua", "x\\Com1.dll", "c:aux", "C:\\game\\nul .lua",
                                   "aux:stream", "lpt9.a.b", "com0", "Lpt\xB9.lua", "conin$", "CONOUT$.x", "prn"};
    for (const char* name : devices) {
        EXPECT_TRUE(core::isDeviceName(name)) << name;
    }
    // A device name used as a folder, a second digit as in "com10", or text after a space as in
    // "con x.lua" makes an ordinary name. Byte \xB9 counts as a digit after "lpt", but \xB4 does
    // not.
    const char* const files[] = {"aux/x.lua", "auxx.lua", "a.aux", "com10", "coma", "com", "", "con/", "xcon",
                                 "conin", "c:\\dir\\file", "con x.lua", "lpt\xB4", "d:com1x"};
    for (const char* name : files) {
        EXPECT_FALSE(core::isDeviceName(name)) << name;
    }
}

TEST(VirtualFileSystem, MountOrderDecides) {
    MemoryFileSystem archive, host;
    archive.add("both.txt", "from archive");
    host.add("both.txt", "from host");
    host.add("host.txt", "host only");
    MountScope scope;
    scope.only({&archive, &host});
    // Both file systems hold this name, so the one mounted first wins.
    EXPECT_EQ(openedFrom("both.txt"), "from archive");
    EXPECT_EQ(openedFrom("host.txt"), "host only");
    EXPECT_TRUE(core::fileExists("host.txt"));
    EXPECT_FALSE(core::fileExists("none.txt"));
    EXPECT_EQ(core::fileLength("host.txt"), 9);
    // Queries about a missing file report 0, and only opening it throws. A length of 0 alone
    // therefore does not tell a missing file from an empty one.
    EXPECT_EQ(core::fileLength("none.txt"), 0);
    EXPECT_EQ(core::fileDate("none.txt"), 0u);
    EXPECT_THROW(core::openFile("none.txt"), core::FileNotFoundException);
}

TEST(VirtualFileSystem, MountPositions) {
    MemoryFileSystem a, b, c;
    MountScope scope;
    scope.only({});
    core::mount(&a);
    core::mount(&a);  // already mounted
    // The list holds one entry, so position 5 is past its end and the request is ignored, not
    // appended.
    core::mount(&b, 5);  // beyond the list
    EXPECT_EQ(core::mountedFileSystems().size(), 1);
    // Inserting at 0 gives b, a; inserting c at 1 then gives b, c, a.
    core::mount(&b, 0);
    core::mount(&c, 1);
    ASSERT_EQ(core::mountedFileSystems().size(), 3);
    EXPECT_EQ(core::mountedFileSystems()[0], &b);
    EXPECT_EQ(core::mountedFileSystems()[1], &c);
    EXPECT_EQ(core::mountedFileSystems()[2], &a);
    core::unmount(&c);
    // Unmounting something that is not in the list does nothing.
    core::unmount(&c);
    EXPECT_EQ(core::mountedFileSystems().size(), 2);
    {
        MemoryFileSystem temporary;
        core::mount(&temporary);
        EXPECT_EQ(core::mountedFileSystems().size(), 3);
    }  // destroying a file system unmounts it
    EXPECT_EQ(core::mountedFileSystems().size(), 2);
}

TEST(VirtualFileSystem, SearchPaths) {
    MemoryFileSystem archive, host;
    archive.add("lib/x.lua", "archive lib");
    host.add("scripts/y.lua", "host scripts");
    host.add("lib/y.lua", "host lib");
    MountScope scope;
    scope.only({&archive, &host});
    core::addSearchPath("lib");
    // Adding a path twice keeps one entry, so a single removeSearchPath call is enough to drop it.
    core::addSearchPath("lib");
    core::addSearchPath("scripts");
    EXPECT_EQ(core::searchPaths().size(), 2);
    EXPECT_EQ(openedFrom("x.lua"), "archive lib");
    EXPECT_STREQ(core::resolvePath("x.lua").c_str(), "lib/x.lua");
    // The search paths form the outer loop: "lib" on every file system before "scripts".
    EXPECT_EQ(openedFrom("y.lua"), "host lib");
    // A name that already includes its folder resolves to itself.
    EXPECT_STREQ(core::resolvePath("scripts/y.lua").c_str(), "scripts/y.lua");
    // An empty string signals that nothing was found; no exception is thrown.
    EXPECT_STREQ(core::resolvePath("nothing").c_str(), "");
    core::removeSearchPath("lib");
    core::removeSearchPath("absent");
    EXPECT_EQ(openedFrom("y.lua"), "host scripts");
    // The file is still in the archive as "lib/x.lua", but the short name no longer leads to it.
    EXPECT_FALSE(core::fileExists("x.lua"));
}

TEST(VirtualFileSystem, CreateUsesTheFirstWritableFileSystem) {
    MemoryFileSystem archive, host(true);
    MountScope scope;
    scope.only({&archive, &host});
    {
        // The inner block destroys the File before its contents are checked, so the test does not
        // depend on when writes reach the file system.
        std::unique_ptr<core::File> file(core::createFile("out.txt"));
        file->write("data", 4);
    }
    ASSERT_NE(host.contents("out.txt"), nullptr);
    EXPECT_EQ(*host.contents("out.txt"), "data");
    scope.only({&archive});
    try {
        core::createFile("out.txt");
        // Reached only if createFile returns, which must not happen when the sole mount is
        // read-only.
        FAIL();
    } catch (const core::FileOpenFailedException&) {
        // The message is read through a static function, not from the caught object, so the
        // handler needs no name for it.
        EXPECT_STREQ(core::Exception::getMessage(), "Failed to open file out.txt");
    }
}

TEST(VirtualFileSystem, ReadFileAddsATerminator) {
    MemoryFileSystem host;
    host.add("empty", "");
    // The explicit length is needed because the literal contains a zero byte that would otherwise
    // end the string after "a".
    host.add("text", std::string("a\0b", 3));
    MountScope scope;
    scope.only({&host});
    int size = -1;
    std::unique_ptr<char[]> data(core::readFile("empty", size));
    EXPECT_EQ(size, 0);
    // The extra zero lies at index size and is not counted in size, so even an empty file yields
    // one readable byte.
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(readAll("text"), std::string("a\0b", 3));
    EXPECT_THROW(core::readFile("missing", size), core::FileNotFoundException);
}

TEST(VirtualFileSystem, MakeUniqueFileName) {
    MemoryFileSystem host;
    MountScope scope;
    scope.only({&host});
    // The run of # marks sets the minimum digit count, and numbering starts at 1.
    EXPECT_STREQ(core::makeUniqueFileName("shot####.png").c_str(), "shot0001.png");
    host.add("shot0001.png", "");
    host.add("shot0002.png", "");
    EXPECT_STREQ(core::makeUniqueFileName("shot####.png").c_str(), "shot0003.png");
    // Without a # there is no counter to advance, and the name comes back unchanged.
    EXPECT_STREQ(core::makeUniqueFileName("plain.png").c_str(), "plain.png");
    host.add("a1", "");
    EXPECT_STREQ(core::makeUniqueFileName("a#").c_str(), "a2");
    // Takes every one-digit candidate, so the counter must go on to 10.
    for (int i = 1; i <= 9; ++i) {
        host.add("b" + std::to_string(i), "");
    }
    EXPECT_STREQ(core::makeUniqueFileName("b#").c_str(), "b10");  // more digits are written whole
    // Long candidates are never cut, which would drop the counter and the extension.
    const std::string head(600, 'n');
    host.add(head + "-01.png", "");
    EXPECT_EQ(std::string(core::makeUniqueFileName((head + "-##.png").c_str()).c_str()), head + "-02.png");
}
