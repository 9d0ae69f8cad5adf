/*
 * Tests the host file system, the order in which mounted file systems are asked, and the helpers
 * that create, copy, move, delete, date and find host files. Nearly all the tests work inside a
 * temporary directory. Those that open files by the global functions or streams first replace the
 * mounts through a scope object. Failures are checked by exception type or by exact message, and
 * the current directory, where a test changes it, is put back before the results are compared.
 */
#include "core/src/ArchiveFileSystem.h"
#include "core/src/Exception.h"
#include "core/src/FileInputStream.h"
#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"
#include "core/src/StdFileSystem.h"
#include "core/src/Stream.h"
#include "support/HangGuard.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using testing_support::HangGuard;
using testing_support::TempDir;

namespace {

// Returns a marker for a missing file, so that it differs from an empty one, which gives an empty
// string.
std::string readHost(const std::string& path) {
    core::StdFileSystem host;
    std::unique_ptr<core::File> file(host.openFile(path.c_str()));
    if (!file) {
        return "<missing>";
    }
    std::string text(static_cast<size_t>(file->length()), 0);
    file->read(&text[0], file->length());
    return text;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The failure value has all its bits set, the directory bit included, so it must be ruled out
    // before the bit test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Strips base from the front of each path and keeps the order. A path that does not start with
// base stays whole, so it shows up in a failed comparison.
std::vector<std::string> relative(const core::Array<core::String>& files, const std::string& base) {
    std::vector<std::string> out;
    for (const core::String& f : files) {
        std::string s = f.c_str();
        out.push_back(s.compare(0, base.size(), base) == 0 ? s.substr(base.size()) : s);
    }
    return out;
}

// The action is a plain function pointer and its lambda cannot capture, so the path travels as a
// separate argument. The closing marker makes a missing exception fail the text comparison.
std::string messageOf(void (*action)(const std::string&), const std::string& argument) {
    try {
        action(argument);
    } catch (const core::Exception&) {
        return core::Exception::getMessage();
    }
    return "<no exception>";
}

} // namespace

TEST(StdFileSystem, HostFileIsMountedFromTheStart) {
    // Checked first because back() needs at least one entry. The host comes last, so whatever is
    // mounted ahead of it is asked earlier.
    ASSERT_GE(core::mountedFileSystems().size(), 1);
    EXPECT_NE(dynamic_cast<core::StdFileSystem*>(core::mountedFileSystems().back()), nullptr);
}

TEST(StdFileSystem, ReadsWritesAndReportsFailures) {
    TempDir dir;
    core::StdFileSystem host;
    const std::string path = dir / "file.bin";
    EXPECT_EQ(host.openFile(path.c_str()), nullptr);
    EXPECT_FALSE(host.fileExists(path.c_str()));
    {
        // The inner block closes the file before it is looked up and opened again below.
        std::unique_ptr<core::File> file(host.createFile(path.c_str()));
        EXPECT_EQ(file->length(), 0);  // asked before writing: stays cached
        file->write("hello world", 11);
        EXPECT_EQ(file->length(), 0);
        EXPECT_EQ(file->tell(), 11);
        // Writing zero bytes accepts a null pointer.
        file->write(nullptr, 0);
    }
    EXPECT_TRUE(host.fileExists(path.c_str()));
    EXPECT_TRUE(host.fileExists(dir.path().c_str()));  // a directory counts
    // Asking by name gives the real 11 bytes, unlike the open file above, which kept the length it
    // had cached.
    EXPECT_EQ(host.fileLength(path.c_str()), 11);
    EXPECT_EQ(host.fileLength((dir / "missing").c_str()), 0);
    EXPECT_NE(host.fileDate(path.c_str()), 0u);
    EXPECT_EQ(host.fileDate((dir / "missing").c_str()), 0u);

    std::unique_ptr<core::File> file(host.openFile(path.c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->getFilename(), path.c_str());
    char buffer[16] = {};
    // Offset 6 of "hello world" is the w, and the zeroed buffer supplies the terminator for the
    // five bytes read.
    file->seek(6);
    file->read(buffer, 5);
    EXPECT_STREQ(buffer, "world");
    file->seek(0);
    file->skip(2);
    EXPECT_EQ(file->tell(), 2);
    // The error comes with the read that follows, not with the seek.
    file->seek(100);  // seeking past the end is allowed
    try {
        file->read(buffer, 1);
        FAIL();
    } catch (const core::FileReadFailedException&) {
        EXPECT_EQ(std::string(core::Exception::getMessage()), "Read failed on file " + path);
    }
    try {
        file->write("x", 1);  // opened for reading only
        FAIL();
    } catch (const core::FileWriteFailedException&) {
    }

    // A stream over a host file seeked past its end has nothing left, not a negative amount.
    testing_support::MountScope scope;
    scope.only({&host});
    core::FileInputStream stream(path.c_str(), core::BYTE_ORDER_LITTLE_ENDIAN);
    // The file has 11 bytes, so a plain subtraction at position 100 would give -89.
    stream.seek(100);
    EXPECT_EQ(stream.availableBytes(), 0);
}

TEST(StdFileSystem, OpeningWhatCannotBeOpenedThrows) {
    TempDir dir;
    core::StdFileSystem host;
    // A directory exists, so openFile tries and the host refuses.
    EXPECT_THROW(host.openFile(dir.path().c_str()), core::FileOpenFailedException);
    // createFile does not make missing folders; that is left to createFoldersFor.
    EXPECT_THROW(host.createFile((dir / "no/such/folder/x").c_str()), core::FileOpenFailedException);
}

TEST(StdFileSystem, HasNoFileNamedAfterADevice) {
    // The host reports attributes for these in any folder, as if they were files; read,
    // AUX and COM1 wait for input for ever and NUL reads nothing.
    TempDir dir;
    core::StdFileSystem host;
    // The guard exists before the first lookup, since a lookup that reached a device could block
    // for ever.
    HangGuard guard("looking up names of devices", 60);
    // The names cover a bare device, one with an extension, and one in upper case inside a real
    // folder.
    for (const std::string& name : {std::string("nul"), std::string("aux.lua"), dir / "COM1.txt"}) {
        EXPECT_FALSE(host.fileExists(name.c_str())) << name;
        EXPECT_EQ(host.openFile(name.c_str()), nullptr) << name;
        EXPECT_EQ(host.fileLength(name.c_str()), 0) << name;
        EXPECT_EQ(host.fileDate(name.c_str()), 0u) << name;
    }
    // Archives are read from the host's files directly.
    EXPECT_THROW(core::ArchiveFileSystem("aux.daf"), core::FileOpenFailedException);
}

TEST(StdFileSystem, FoldersForAFileAreMadeWhereCreateFileWouldMakeIt) {
    TempDir dir;
    testing_support::MemoryFileSystem archive, writable(true);
    core::StdFileSystem host;
    testing_support::MountScope scope;
    // The archive comes first but is not writable, so creation passes it by and reaches the host.
    // That is why the host's folders are made.
    scope.only({&archive, &host});
    core::createFoldersFor((dir / "a/b\\c.txt").c_str());
    EXPECT_TRUE(isDirectory(dir / "a/b"));
    EXPECT_FALSE(isDirectory(dir / "a/b/c.txt"));
    // The temporary owner closes the new file at the end of the statement. createFile throws when
    // a folder is missing, so this also shows that the folders are usable.
    std::unique_ptr<core::File>(core::createFile((dir / "a/b/c.txt").c_str()));
    core::createFoldersFor("bare.txt");  // no folder to make

    dir.write("file", "x");
    // A plain file stands where a folder is needed. The message names the folder that could not be
    // made, not the file it was meant for.
    EXPECT_EQ(messageOf([](const std::string& p) { core::createFoldersFor(p.c_str()); }, dir / "file/sub/x.txt"),
              "Could not create path: " + (dir / "file/sub"));

    // A writable file system in front takes the file, so the host gets no folders.
    scope.only({&archive, &writable, &host});
    core::createFoldersFor((dir / "m/n.txt").c_str());
    EXPECT_FALSE(isDirectory(dir / "m"));
}

TEST(HostFiles, CreatePathMakesEveryLevel) {
    TempDir dir;
    // Both kinds of slash separate levels, and several levels are missing at once.
    const std::string nested = dir / "a/b\\c/d";
    core::createPath(nested.c_str());
    EXPECT_TRUE(isDirectory(dir / "a/b/c/d"));
    core::createPath(nested.c_str());  // existing: nothing to do

    // Relative paths, resolved against the current directory.
    char previous[MAX_PATH];
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the checks. Left inside the temporary directory, it would also stop that directory from
    // being removed.
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    core::createPath("rel/one/two");
    // The leading dot names a folder that already exists, and it must be passed over without an
    // error.
    core::createPath("./dot/x");
    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(isDirectory(dir / "rel/one/two"));
    EXPECT_TRUE(isDirectory(dir / "dot/x"));

    dir.write("file", "x");
    EXPECT_EQ(messageOf([](const std::string& p) { core::createPath(p.c_str()); }, dir / "file/sub"),
              "Could not create path: " + (dir / "file/sub"));
}

TEST(HostFiles, CopyMoveAndDelete) {
    TempDir dir;
    dir.write("src.txt", "source");
    // Neither new nor folder exists yet, so the copy has to make both; the move below does the
    // same for its own target.
    const std::string copyTarget = dir / "new/folder/copy.txt";
    core::copyFile((dir / "src.txt").c_str(), copyTarget.c_str());
    EXPECT_EQ(readHost(copyTarget), "source");
    dir.write("other.txt", "other");
    core::copyFile((dir / "other.txt").c_str(), copyTarget.c_str());  // overwrites
    EXPECT_EQ(readHost(copyTarget), "other");

    const std::string moveTarget = dir / "moved/m.txt";
    core::moveFile(copyTarget.c_str(), moveTarget.c_str());
    EXPECT_EQ(readHost(moveTarget), "other");
    // A move must also remove the source, which a copy followed by no deletion would leave behind.
    EXPECT_EQ(readHost(copyTarget), "<missing>");
    core::moveFile((dir / "src.txt").c_str(), moveTarget.c_str());  // replaces
    EXPECT_EQ(readHost(moveTarget), "source");

    core::deleteFile(moveTarget.c_str());
    EXPECT_EQ(readHost(moveTarget), "<missing>");

    const std::string missing = dir / "missing.txt";
    EXPECT_EQ(messageOf([](const std::string& p) { core::deleteFile(p.c_str()); }, missing),
              "Could not delete file " + missing);
    try {
        core::copyFile(missing.c_str(), (dir / "x.txt").c_str());
        FAIL();
    } catch (const core::Exception&) {
        EXPECT_EQ(std::string(core::Exception::getMessage()),
                  "Could not copy file from \"" + missing + "\" to \"" + (dir / "x.txt") + "\"");
    }
    try {
        core::moveFile(missing.c_str(), (dir / "x.txt").c_str());
        FAIL();
    } catch (const core::Exception&) {
        EXPECT_EQ(std::string(core::Exception::getMessage()),
                  "Could not move file from \"" + missing + "\" to \"" + (dir / "x.txt") + "\"");
    }
}

TEST(HostFiles, SetFileDate) {
    TempDir dir;
    dir.write("f", "x");
    const core::FileTime date = 132000000000000000ull;  // in 2019
    EXPECT_TRUE(core::setFileDate((dir / "f").c_str(), date));
    core::StdFileSystem host;
    // The date must come back exactly as it was set, not rounded.
    EXPECT_EQ(host.fileDate((dir / "f").c_str()), date);
    EXPECT_FALSE(core::setFileDate((dir / "missing").c_str(), date));
}

TEST(HostFiles, FindFilesListsFilesBeforeSubdirectories) {
    TempDir dir;
    core::createPath((dir / "sub/deeper").c_str());
    // This folder is hidden below while the file inside it is not, which shows that a search does
    // not enter hidden folders.
    core::createPath((dir / "hiddendir").c_str());
    dir.write("a.txt", "");
    dir.write("b.dat", "");
    dir.write("sub/c.txt", "");
    dir.write("sub/deeper/d.txt", "");
    dir.write("hidden.txt", "");
    dir.write("hiddendir/e.txt", "");
    SetFileAttributesA((dir / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((dir / "hiddendir").c_str(), FILE_ATTRIBUTE_HIDDEN);

    core::Array<core::String> flat;
    core::findFiles(dir.path().c_str(), "*.txt", flat, false);
    // b.dat fails the pattern, hidden.txt is hidden, and the remaining text files lie in
    // subdirectories.
    EXPECT_EQ(relative(flat, dir.path()), (std::vector<std::string>{"/a.txt"}));

    core::Array<core::String> all;
    core::findFiles(dir.path().c_str(), "*.txt", all, true);
    std::vector<std::string> found = relative(all, dir.path());
    // The size is asserted first because the lines below index the result. The order matters too:
    // the files of a folder come before those of its subfolders, at each level.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], "/a.txt");
    EXPECT_EQ(found[1], "/sub/c.txt");
    EXPECT_EQ(found[2], "/sub/deeper/d.txt");

    // An empty directory means the current one, and names come back without a prefix.
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(dir.path().c_str());
    core::Array<core::String> here;
    core::findFiles("", "*.dat", here, false);
    // Put back before the comparison, so a failed check cannot leave later tests in this
    // directory.
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(relative(here, ""), (std::vector<std::string>{"b.dat"}));
}
