// The file names that scripts hand the host: a name with a NUL byte is refused wherever
// a string becomes a path, and names of any length get an error that names them.
#include "support/ScriptCases.h"
#include "support/ScriptRunState.h"
#include "support/TempDir.h"

#include "core/src/FileSystem.h"
#include "core/src/System.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <set>
#include <string>

using testing_support::ScriptRunState;
using testing_support::expectRefused;
using testing_support::refusedFileName;
using testing_support::TempDir;

namespace {

// Enters a folder for the lifetime of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path) : m_previous(core::getCurrentDirectory()) {
        core::setCurrentDirectory(path.c_str());
    }
    ~CurrentDirectory() { core::setCurrentDirectory(m_previous.c_str()); }

private:
    core::String m_previous;
};

// A script run whose root directory is a fresh folder holding the files a and b, which
// are the names that the NUL cases below would be cut to.
class FileNames : public testing::Test {
protected:
    FileNames() : entered(prepared(dir)) {}

    static const std::string& prepared(const TempDir& dir) {
        dir.write("a", "file a");
        dir.write("b", "file b");
        return dir.path();
    }
    // Returns the names in the folder.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((dir / "*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                if (name != "." && name != "..") {
                    names.insert(name);
                }
            } while (FindNextFileA(find, &entry));
            FindClose(find);
        }
        return names;
    }
    std::string contents(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempDir dir;
    CurrentDirectory entered;
    ScriptRunState run;
};

} // namespace

TEST_F(FileNames, ANameWithANulByteIsRefusedAndTouchesNoFile) {
    // Each name is cut, at its NUL byte, to a or b or to a name that is free; cut, these
    // calls would truncate, delete, move, date, read or create those files.
    expectRefused(run, {
        {"FileOutputStream.create('a\\0.png')", "create", 1, "a\\0.png"},
        {"FileInputStream.create('a\\0.txt')", "create", 1, "a\\0.txt"},
        {"Image.load('a\\0.png')", "load", 1, "a\\0.png"},
        {"Image.create(1, 1):save('c.png\\0.txt')", "save", 1, "c.png\\0.txt"},
        {"Cursor.create('a\\0.png', 0, 0)", "create", 1, "a\\0.png"},
        {"FileSystem.fileExists('a\\0x')", "fileExists", 1, "a\\0x"},
        {"FileSystem.fileLength('a\\0x')", "fileLength", 1, "a\\0x"},
        {"FileSystem.fileDate('a\\0x')", "fileDate", 1, "a\\0x"},
        {"FileSystem.readFile('a\\0x')", "readFile", 1, "a\\0x"},
        {"FileSystem.addSearchPath('.\\0x')", "addSearchPath", 1, ".\\0x"},
        {"FileSystem.removeSearchPath('.\\0x')", "removeSearchPath", 1, ".\\0x"},
        {"FileSystem.setCurrentDirectory('.\\0x')", "setCurrentDirectory", 1, ".\\0x"},
        {"FileSystem.copyFile('a\\0x', 'c')", "copyFile", 1, "a\\0x"},
        {"FileSystem.copyFile('a', 'c\\0x')", "copyFile", 2, "c\\0x"},
        {"FileSystem.moveFile('a\\0x', 'b')", "moveFile", 1, "a\\0x"},
        {"FileSystem.moveFile('a', 'c\\0x')", "moveFile", 2, "c\\0x"},
        {"FileSystem.deleteFile('a\\0.bak')", "deleteFile", 1, "a\\0.bak"},
        {"FileSystem.createPath('d\\0x')", "createPath", 1, "d\\0x"},
        {"FileSystem.setFileDate('a\\0x', FileDate.createFromUnixTime(0))", "setFileDate", 1, "a\\0x"},
        {"FileSystem.findFiles('.\\0x', '*')", "findFiles", 1, ".\\0x"},
        {"FileSystem.findFiles('.', '*\\0x')", "findFiles", 2, "*\\0x"},
        {"FileSystem.getFileExtension('a.b\\0c')", "getFileExtension", 1, "a.b\\0c"},
        {"FileSystem.getPath('a/b\\0/c')", "getPath", 1, "a/b\\0/c"},
        {"FileSystem.stripPath('a/b\\0/c')", "stripPath", 1, "a/b\\0/c"},
        {"FileSystem.stripExtension('a.b\\0.c')", "stripExtension", 1, "a.b\\0.c"},
        {"ArchiveFileSystem.create('a\\0.daf')", "create", 1, "a\\0.daf"},
        {"DirectoryWatcher.create('.\\0x')", "create", 1, ".\\0x"},
        {"dofile('a\\0b')", "dofile", 1, "a\\0b"},
        {"loadfile('a\\0b')", "loadfile", 1, "a\\0b"},
        {"sys.loadProject('a\\0b')", "loadProject", 1, "a\\0b"},
        {"sys.setCompanyName('a\\0b')", "setCompanyName", 1, "a\\0b"},
        {"sys.setApplicationName('a\\0b')", "setApplicationName", 1, "a\\0b"},
        {"sys.openURL('nowhere\\0.txt')", "openURL", 1, "nowhere\\0.txt"},
        // Every NUL byte is shown, and the name is shown whole.
        {"FileSystem.readFile('a\\0\\0b\\0')", "readFile", 1, "a\\0\\0b\\0"},
    });
    // The dialog's starting folder and name are refused as they are read, before its
    // owner (which is no Frame here: read with the names, it fails the call instead).
    for (const std::string option : {"initialDir", "initialName"}) {
        EXPECT_EQ(run.run("sys.fileDialog({ parent = 5, " + option + " = 'a\\0b' })"),
                  "test:1: bad argument #1 to 'fileDialog' (option " + option + ": file name \"a\\0b\" holds a NUL byte)");
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(contents("a"), "file a");
    EXPECT_EQ(contents("b"), "file b");
}

TEST_F(FileNames, AModuleNameWithANulByteIsRefusedByRequireAndEveryLoader) {
    // Cut, the name would find a.lua on the disk through the stock loader, or through
    // the archive-aware one.
    dir.write("a.lua", "return 'module a'");
    EXPECT_EQ(run.run("require('a\\0b')"), refusedFileName("require", 1, "a\\0b"));
    // Four of the five loaders turn the name into a file's; each refuses it when a script
    // calls it (the preload table only looks the name up).
    for (int loader = 2; loader <= 5; ++loader) {
        EXPECT_EQ(run.run("package.loaders[" + std::to_string(loader) + "]('a\\0b')"), refusedFileName("?", 1, "a\\0b"))
            << loader;
    }
    EXPECT_EQ(run.eval("type(package.loaders[1]('a\\0b'))"), "string");
    EXPECT_EQ(run.eval("require('a')"), "module a");
    // The stock require's own errors still name the script's line.
    EXPECT_EQ(run.run("require('nowhere')").rfind("test:1: module 'nowhere' not found:", 0), 0u);
    EXPECT_EQ(run.run("require()"), "test:1: bad argument #1 to 'require' (string expected, got no value)");
}

TEST_F(FileNames, ImageNamesOfAnyLengthGiveAnErrorThatNamesThem) {
    // The image library formats a name it is given into a fixed buffer of its own: names
    // of 560 characters and more overran it, shorter long ones reported a save that wrote
    // nothing.
    for (const size_t length : {300, 520, 556, 560, 600, 1500}) {
        const std::string name = std::string(length, 'n') + ".png";
        const std::string path = dir / name;
        EXPECT_EQ(run.run("Image.create(2, 2):save('" + path + "')"), "test:1: Error saving: " + path) << length;
        EXPECT_EQ(run.run("Image.load('" + path + "')"), "test:1: File not found: " + path) << length;
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"a", "b"}));
}
