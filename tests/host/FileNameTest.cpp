// The file names that scripts hand the host: a name with a NUL byte or too long for a
// path is refused wherever a string becomes a path, names that fit get an error that
// names them, and no module is read from a device.
#include "support/HangGuard.h"
#include "support/MemoryFileSystem.h"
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
#include <vector>

using testing_support::FileNameCase;
using testing_support::HangGuard;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::ScriptRunState;
using testing_support::badArgument;
using testing_support::expectRefused;
using testing_support::expectRefusedAsTooLong;
using testing_support::expectValues;
using testing_support::nulByteReason;
using testing_support::repeated;
using testing_support::TempDir;
using testing_support::tooLongReason;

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

namespace {

// Every host function that takes a file name, each with a name that would be cut, at its
// NUL byte, to a or b or to a name that is free; cut, these calls would truncate, delete,
// move, date, read or create those files.
const std::vector<FileNameCase>& hostFileNameCases() {
    static const std::vector<FileNameCase> cases = {
        {"FileOutputStream.create($)", "create", 1, "a\\0.png"},
        {"FileInputStream.create($)", "create", 1, "a\\0.txt"},
        {"Image.load($)", "load", 1, "a\\0.png"},
        {"Image.create(1, 1):save($)", "save", 1, "c.png\\0.txt"},
        {"Cursor.create($, 0, 0)", "create", 1, "a\\0.png"},
        {"FileSystem.fileExists($)", "fileExists", 1, "a\\0x"},
        {"FileSystem.fileLength($)", "fileLength", 1, "a\\0x"},
        {"FileSystem.fileDate($)", "fileDate", 1, "a\\0x"},
        {"FileSystem.readFile($)", "readFile", 1, "a\\0x"},
        {"FileSystem.addSearchPath($)", "addSearchPath", 1, ".\\0x"},
        {"FileSystem.removeSearchPath($)", "removeSearchPath", 1, ".\\0x"},
        {"FileSystem.setCurrentDirectory($)", "setCurrentDirectory", 1, ".\\0x"},
        {"FileSystem.copyFile($, 'c')", "copyFile", 1, "a\\0x"},
        {"FileSystem.copyFile('a', $)", "copyFile", 2, "c\\0x"},
        {"FileSystem.moveFile($, 'b')", "moveFile", 1, "a\\0x"},
        {"FileSystem.moveFile('a', $)", "moveFile", 2, "c\\0x"},
        {"FileSystem.deleteFile($)", "deleteFile", 1, "a\\0.bak"},
        {"FileSystem.createPath($)", "createPath", 1, "d\\0x"},
        {"FileSystem.setFileDate($, FileDate.createFromUnixTime(0))", "setFileDate", 1, "a\\0x"},
        {"FileSystem.findFiles($, '*')", "findFiles", 1, ".\\0x"},
        {"FileSystem.findFiles('.', $)", "findFiles", 2, "*\\0x"},
        {"FileSystem.getFileExtension($)", "getFileExtension", 1, "a.b\\0c"},
        {"FileSystem.getPath($)", "getPath", 1, "a/b\\0/c"},
        {"FileSystem.stripPath($)", "stripPath", 1, "a/b\\0/c"},
        {"FileSystem.stripExtension($)", "stripExtension", 1, "a.b\\0.c"},
        {"ArchiveFileSystem.create($)", "create", 1, "a\\0.daf"},
        {"DirectoryWatcher.create($)", "create", 1, ".\\0x"},
        {"dofile($)", "dofile", 1, "a\\0b"},
        {"loadfile($)", "loadfile", 1, "a\\0b"},
        {"sys.loadProject($)", "loadProject", 1, "a\\0b"},
        {"sys.setCompanyName($)", "setCompanyName", 1, "a\\0b"},
        {"sys.setApplicationName($)", "setApplicationName", 1, "a\\0b"},
        {"sys.openURL($)", "openURL", 1, "nowhere\\0.txt"},
    };
    return cases;
}

// The options of the file dialog that name a file or folder.
const char* const DIALOG_FILE_OPTIONS[] = {"initialDir", "initialName"};

// Returns the dialog's refusal of a name given as one of its options.
std::string refusedDialogOption(const std::string& option, const std::string& reason) {
    return badArgument("fileDialog", 1, "option " + option + ": " + reason);
}

} // namespace

TEST_F(FileNames, ANameWithANulByteIsRefusedAndTouchesNoFile) {
    expectRefused(run, hostFileNameCases());
    // Every NUL byte is shown, and the name is shown whole.
    EXPECT_EQ(run.run("FileSystem.readFile('a\\0\\0b\\0')"),
              badArgument("readFile", 1, nulByteReason("a\\0\\0b\\0")));
    // The dialog's starting folder and name are refused as they are read, before its
    // owner (which is no Frame here: read with the names, it fails the call instead).
    for (const std::string option : DIALOG_FILE_OPTIONS) {
        EXPECT_EQ(run.run("sys.fileDialog({ parent = 5, " + option + " = 'a\\0b' })"),
                  refusedDialogOption(option, nulByteReason("a\\0b")));
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(contents("a"), "file a");
    EXPECT_EQ(contents("b"), "file b");
}

TEST_F(FileNames, ANameTooLongForAPathIsRefusedAtOnceEverywhere) {
    expectRefusedAsTooLong(run, hostFileNameCases(), [&](const std::string& name) {
        for (const std::string option : DIALOG_FILE_OPTIONS) {
            EXPECT_EQ(run.run("sys.fileDialog({ parent = 5, " + option + " = LONG })"),
                      refusedDialogOption(option, tooLongReason(name)));
        }
    });
    // The longest name a path can hold still reaches the host, which has no such file.
    EXPECT_EQ(run.eval("FileSystem.fileExists(string.rep('n', 32767))"), "false");
    EXPECT_EQ(run.run("FileSystem.fileExists(string.rep('n', 32768))"),
              badArgument("fileExists", 1, tooLongReason(std::string(32768, 'n'))));
    EXPECT_EQ(listing(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(contents("a"), "file a");
}

TEST_F(FileNames, AModuleNameWithANulByteOrTooLongIsRefusedByRequireAndEveryLoader) {
    // Cut, the name would find a.lua on the disk through the stock loader, or through
    // the archive-aware one.
    dir.write("a.lua", "return 'module a'");
    const std::string longName = std::string(40000, 'a');
    ASSERT_EQ(run.run("LONG = string.rep('a', 40000)"), "ok");
    struct Case {
        std::string code;
        std::string reason;
    };
    const Case cases[] = {{"'a\\0b'", nulByteReason("a\\0b")}, {"LONG", tooLongReason(longName)}};
    for (const Case& c : cases) {
        EXPECT_EQ(run.run("require(" + c.code + ")"), badArgument("require", 1, c.reason));
        // Four of the five loaders turn the name into a file's; each refuses it when a
        // script calls it (the preload table only looks the name up).
        for (int loader = 2; loader <= 5; ++loader) {
            EXPECT_EQ(run.run("package.loaders[" + std::to_string(loader) + "](" + c.code + ")"),
                      badArgument("?", 1, c.reason))
                << loader << " " << c.code;
        }
        EXPECT_EQ(run.eval("type(package.loaders[1](" + c.code + "))"), "string");
    }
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

TEST_F(FileNames, ModulesNamedAfterDevicesComeFromTheArchiveAndNoLoaderOpensADevice) {
    // The host takes these names for devices in every folder: read, AUX and COM1 wait for
    // input for ever, NUL reads as an empty module. The archive, mounted before the host
    // as the game's is, has real files of those names.
    MemoryFileSystem archive;
    archive.add("aux.lua", "return 'archive aux'");
    archive.add("tools/Com1.lua", "return 'archive tools.Com1'");
    archive.add("lib/nul.lua", "return 'archive lib nul'");
    archive.add("aux/x.lua", "return 'archive aux.x'");
    MountScope scope;
    core::mount(&archive, 0);
    dir.write("m.luac", "return 'disk m'");
    HangGuard guard("requiring modules named after devices", 60);
    // The root of "aux.x" is what the native loader of roots looks for, as aux.dll.
    expectValues(run, {
        {"require('aux')", "archive aux"},
        {"require('tools.Com1')", "archive tools.Com1"},
        {"require('nul')", "archive lib nul"},
        {"require('aux.x')", "archive aux.x"},
    });
    // A module found nowhere: every file name that is a device's is said to be passed over.
    const std::string missing = run.run("require('com9')");
    const std::string libFolder = run.application.libDirectory.c_str();
    EXPECT_EQ(missing.rfind("test:1: module 'com9' not found:\n\tno field package.preload['com9']\n\t"
                            "not opened: file name \"./com9.lua\" names a device\n\t"
                            "not opened: file name \"" + libFolder + "/com9.lua\" names a device\n\t"
                            "not opened: file name \".\\com9.dll\" names a device",
                            0),
              0u)
        << missing;
    // Scripts set the templates: one that always makes a device's name, or a name too
    // long for a path, is passed over, and those after it are still searched in order.
    ASSERT_EQ(run.run("package.path = './?.lua;./aux.lua;./?.luac'"), "ok");
    EXPECT_EQ(run.eval("require('m')"), "disk m");
    const std::string ordered = run.run("require('none')");
    EXPECT_NE(ordered.find("\n\tno file './none.lua'\n\tnot opened: file name \"./aux.lua\" names a device\n\t"
                           "no file './none.luac'\n"),
              std::string::npos)
        << ordered;
    ASSERT_EQ(run.run("package.path = string.rep('../', 333334) .. '?.lua;./?.luac'"), "ok");
    const std::string tooLong = run.run("require('q')");
    EXPECT_NE(tooLong.find("\n\tnot opened: " + tooLongReason(repeated("../", 333334) + "q.lua") +
                           "\n\tno file './q.luac'\n"),
              std::string::npos)
        << tooLong.substr(0, 1000);
    // Scripts read through the engine never come from a device either.
    EXPECT_EQ(run.run("dofile('com1.lua')"), "File not found: com1.lua");
}
