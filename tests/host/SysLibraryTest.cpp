/*
 * Runs short Lua scripts against the sys functions and against the global print,
 * raw_bytes_to_float, dofile and loadfile, then compares the results as text. A script goes
 * through lua.run, which gives "ok" or the bare error message, or through lua.eval, which gives
 * the value as text and puts "error: " before a failure. Effects on the host are read from the
 * fixture's Application, so a test can check both what Lua sees and what the C++ side was told.
 * The frame clock, the locale and the clipboard lie outside the fixture and outlast a test that
 * changes them.
 */
#include "host/Application.h"
#include "host/Frame.h"
#include "host/SysLibrary.h"
#include "support/LuaTestState.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"

#include "core/src/System.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <io.h>
#include <regex>
#include <string>

using testing_support::LuaTestState;

namespace {

// Googletest builds a new fixture for each test, so globals that a script replaces, such as
// tostring, and the arguments kept by sys.restart do not reach the next test.
class SysLibrary : public testing::Test {
protected:
    void SetUp() override {
        registerSysLibrary(lua.L);
        registerWindowClasses(lua.L);
    }

    // Runs code and returns what it wrote to the standard output.
    std::string printed(const std::string& code) {
        testing_support::TempDir dir;
        const std::string path = dir / "out.txt";
        // Text already buffered must leave before the descriptor is switched, or it would land in
        // the capture file and be compared as the script's own output.
        fflush(stdout);
        const int saved = _dup(_fileno(stdout));
        FILE* capture = fopen(path.c_str(), "wb");
        _dup2(_fileno(capture), _fileno(stdout));
        const std::string result = lua.run(code);
        // Flushed while descriptor still points at the capture; after the _dup2 below, the
        // script's buffered text would go to the real output and the returned text would be short.
        fflush(stdout);
        _dup2(saved, _fileno(stdout));
        _close(saved);
        fclose(capture);
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Line ends depend on the stream's text mode; compare the text without CRs.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        // The prefix keeps a failed script from passing for one that printed the same words.
        return result == "ok" ? text : "error: " + result;
    }

    // Declared before the Lua state, so it is constructed first and destroyed last: it exists for
    // as long as scripts or the closing state can run.
    Application application;
    LuaTestState lua;
};

} // namespace

TEST_F(SysLibrary, PrintJoinsWithTabs) {
    EXPECT_EQ(printed("print(1, nil, true)"), "1\tnil\ttrue\n");
    EXPECT_EQ(printed("print()"), "\n");
    EXPECT_EQ(printed("local t = setmetatable({}, {__tostring = function() return 'T' end}) print(t, 'x')"),
              "T\tx\n");
    // Texts that fill the print buffer exactly keep their order.
    EXPECT_EQ(printed("print(string.rep('a', 512), 'b')"), std::string(512, 'a') + "\tb\n");
    // 300 + 1 tab + 211 makes 512, so here the buffer is filled by several pieces, where the case
    // above fills it with a single one.
    EXPECT_EQ(printed("print(string.rep('a', 300), string.rep('c', 211), 'b')"),
              std::string(300, 'a') + "\t" + std::string(211, 'c') + "\tb\n");
    // print looks up the global tostring at each call, so a script's replacement takes part and
    // must return a string.
    EXPECT_EQ(lua.run("tostring = function() return {} end print('x')"),
              "test:1: 'tostring' must return a string to 'print'");
}

// The bytes come lowest first: 0, 0, 128, 63 is 0x3F800000, the float 1, and 0, 0, 0, 192 is
// 0xC0000000, which is -2.
TEST_F(SysLibrary, RawBytesToFloat) {
    EXPECT_EQ(lua.eval("raw_bytes_to_float(0, 0, 128, 63)"), "1");
    EXPECT_EQ(lua.eval("raw_bytes_to_float(string.char(0, 0, 128, 63))"), "1");
    EXPECT_EQ(lua.eval("raw_bytes_to_float(256, 256, 128 + 256, 63 + 512)"), "1");  // low 8 bits only
    EXPECT_EQ(lua.eval("raw_bytes_to_float(0, 0, 0, 192)"), "-2");
    EXPECT_EQ(lua.run("raw_bytes_to_float('abc')"), "test:1: invalid number of bytes");
}

TEST_F(SysLibrary, RestartArguments) {
    EXPECT_EQ(lua.run("sys.restart({level = '3', lives = 2})"), "ok");
    EXPECT_TRUE(application.restart);
    EXPECT_EQ(lua.eval("sys.args().level .. sys.args().lives"), "32");
    // Cleared by hand so that the next check proves the second call sets it again.
    application.restart = false;
    EXPECT_EQ(lua.run("sys.restart()"), "ok");  // the arguments stay
    EXPECT_TRUE(application.restart);
    EXPECT_EQ(lua.eval("sys.args().level"), "3");
    // A refused pair is named by its key, so that a game passing its settings on whole
    // finds the one that cannot go; a bad table changes nothing.
    const struct {
        const char* args;
        const char* error;
    } refused[] = {
        {"5", "test:1: invalid args"},
        {"{[1] = 'x'}", "test:1: invalid arg key 1: number, not a string"},
        {"{[2.5] = 'x'}", "test:1: invalid arg key 2.5: number, not a string"},
        {"{[true] = 'x'}", "test:1: invalid arg key true: boolean, not a string"},
        {"{[{}] = 'x'}", "test:1: invalid arg key: table, not a string"},
        {"{k = {}}", "test:1: invalid arg value for key \"k\": table, not a string or a number"},
        {"{fullscreen = false}", "test:1: invalid arg value for key \"fullscreen\": boolean, not a string or a number"},
        {"{level = '4', run = print}", "test:1: invalid arg value for key \"run\": function, not a string or a number"},
    };
    // The level is read after each refusal. In the last case a valid level = '4' stands beside the
    // bad pair, and it must not be taken over whichever of the two is visited first.
    for (const auto& c : refused) {
        EXPECT_EQ(lua.run(std::string("sys.restart(") + c.args + ")"), c.error) << c.args;
        EXPECT_EQ(lua.eval("sys.args().level"), "3") << c.args;
    }
    // Numbers pass as strings, and come back as strings.
    EXPECT_EQ(lua.run("sys.restart({level = 3, speed = 0.5})"), "ok");
    EXPECT_EQ(lua.eval("type(sys.args().level) .. ' ' .. sys.args().level .. ' ' .. sys.args().speed"),
              "string 3 0.5");
    EXPECT_EQ(lua.run("sys.restart({level = '3'})"), "ok");
    // After C++ and Lua unescaping the path is mods\game\init.lua. Loading it drops the arguments
    // set just above, and splits the path into a folder with forward slashes and a bare file name.
    EXPECT_EQ(lua.run("sys.loadProject('mods\\\\game\\\\init.lua')"), "ok");
    EXPECT_EQ(lua.eval("next(sys.args())"), "nil");
    EXPECT_EQ(lua.eval("sys.getProjectFolder()"), "mods/game/");
    EXPECT_STREQ(application.projectFile.c_str(), "init.lua");
}

TEST_F(SysLibrary, DisplayAndResumeFunctions) {
    EXPECT_EQ(lua.eval("sys.displayFunc(function() end)"), "nil");
    ASSERT_EQ(lua.run("f = function() end g = function() end sys.displayFunc(f)"), "ok");
    // Setting a function returns the one it replaces, so this also leaves g in place, and the f
    // found after sys.resume() below can only have come from the resume slot.
    EXPECT_EQ(lua.eval("sys.displayFunc(g) == f"), "true");
    EXPECT_NE(lua.run("sys.displayFunc(5)").find("function expected"), std::string::npos);
    ASSERT_EQ(lua.run("local r = debug.getregistry() r['zorva.resume_func'] = f sys.resume()"), "ok");
    EXPECT_EQ(lua.eval("debug.getregistry()['zorva.display_func'] == f"), "true");
    EXPECT_EQ(lua.eval("debug.getregistry()['zorva.resume_func']"), "nil");
    ASSERT_EQ(lua.run("sys.resume()"), "ok");  // nothing waiting: nothing changes
    EXPECT_EQ(lua.eval("debug.getregistry()['zorva.display_func'] == f"), "true");
}

TEST_F(SysLibrary, DataFunctions) {
    EXPECT_EQ(lua.eval("sys.fnv32('')"), "2166136261");
    EXPECT_EQ(lua.eval("sys.fnv32('a')"), "3826002220");
    // Encrypting without a cipher name and decrypting with one shows that 'arc4-drop768' is the
    // default.
    EXPECT_EQ(lua.eval("sys.decrypt(sys.encrypt('secret text', 'key'), 'key', 'arc4-drop768')"), "secret text");
    EXPECT_EQ(lua.eval("#sys.encrypt('12345', 'key')"), "5");
    EXPECT_EQ(lua.run("sys.encrypt('x', 'key', 'rot13')"), "test:1: bad argument #3 to 'encrypt' (invalid enum)");
    EXPECT_EQ(lua.run("sys.encrypt('x', '')"), "test:1: bad argument #2 to 'encrypt' (empty key)");
    EXPECT_EQ(lua.eval("sys.uncompress(sys.compress(string.rep('ab', 1000))) == string.rep('ab', 1000)"), "true");
    EXPECT_EQ(lua.eval("#sys.compress(string.rep('z', 5000)) < 100"), "true");
    EXPECT_EQ(lua.eval("sys.uncompress(sys.compress(''))"), "");
    EXPECT_EQ(lua.run("sys.uncompress('ab')"), "test:1: corrupted or incomplete data (Z_DATA_ERROR)");
}

TEST_F(SysLibrary, SystemQueries) {
    EXPECT_EQ(lua.eval("sys.platform()"), "win32");
    EXPECT_EQ(lua.eval("sys.rootDirectory()"), application.rootDirectory.c_str());
    // select(1, ...) passes on every result, but the comparison uses just the first.
    EXPECT_EQ(lua.eval("select(1, sys.getDesktopDisplayMode()) > 0"), "true");
    EXPECT_EQ(lua.eval("select(3, sys.systemParametersInfo('work_area')) > 0"), "true");
    EXPECT_EQ(lua.eval("sys.getMemoryStatus().TotalPhysical > 0"), "true");
    EXPECT_EQ(lua.eval("sys.clock() > 0"), "true");
    EXPECT_EQ(lua.eval("sys.getKeyName(13)"), "enter");
    EXPECT_EQ(lua.eval("sys.getKeyName(7)"), "nil");
    EXPECT_EQ(lua.eval("sys.keyDown('W')"), "false");  // no main Frame: nothing is held
    EXPECT_EQ(lua.eval("sys.messageBox('t', 'x', 'maybe')"),
              "error: test:1: bad argument #3 to 'messageBox' (invalid enum)");
    EXPECT_EQ(lua.run("sys.setLocale('default')"), "ok");
    EXPECT_EQ(lua.run("sys.setLocale('user')"), "ok");
    // The user's locale applies to text, not to numbers.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(lua.eval("tonumber('1.5') * 2"), "3");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    EXPECT_EQ(lua.run("sys.setLocale('default')"), "ok");
    ASSERT_EQ(lua.run("sys.setClipboard('from a script')"), "ok");
    EXPECT_EQ(lua.eval("sys.getClipboard()"), "from a script");
}

TEST_F(SysLibrary, GuidsHaveNoBraces) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::string guid = lua.eval("sys.createGuid()");
    // regex_match must cover the whole text, so a brace at either end or a lowercase digit fails.
    EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << guid;
}

TEST_F(SysLibrary, SystemFolderIsMadeUnderTheNames) {
    ASSERT_EQ(lua.run("sys.setCompanyName('Acme Test') sys.setApplicationName('Folder Demo')"), "ok");
    const std::string folder = lua.eval("sys.getSystemFolder('documents')");
    EXPECT_EQ(folder, std::string(core::getDocumentsFolder().c_str()) + "/Acme Test/Folder Demo");
    // The script only asked for the path; that the folder exists shows the query creates it.
    EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(lua.eval("sys.getSystemFolder('music')"),
              "error: test:1: bad argument #1 to 'getSystemFolder' (invalid enum)");
}

TEST_F(SysLibrary, FrameClockAndCap) {
    // Both values are exact in binary, so their text has no rounding digits.
    frameTime = 12.5;
    deltaTime = 0.25;
    EXPECT_EQ(lua.eval("sys.time() .. ' ' .. sys.deltaTime()"), "12.5 0.25");
    // sys.exit() only raises the quit flag: the script ends normally and run still gives "ok".
    ASSERT_EQ(lua.run("sys.setMaxFrameRate(30) sys.exit()"), "ok");
    EXPECT_EQ(application.maxFrameRate, 30);
    EXPECT_TRUE(application.quit);
}

TEST_F(SysLibrary, DofileAndLoadfileUseTheFileSystem) {
    testing_support::MemoryFileSystem files;
    files.add("module.lua", "return ..., 'loaded'");
    files.add("broken.lua", "return +");
    files.add("raises.lua", "error('inside')");
    testing_support::MountScope scope;
    // The scope is declared after the files it mounts, so it is destroyed while they still exist.
    scope.only({&files});
    // In the module, ... is not last in the return list and so is cut to one value, nil here;
    // 'loaded' is second even without arguments.
    EXPECT_EQ(lua.eval("select(2, dofile('module.lua'))"), "loaded");
    EXPECT_EQ(lua.eval("type(loadfile('module.lua'))"), "function");
    EXPECT_EQ(lua.eval("select(2, loadfile('missing.lua'))"), "File not found: missing.lua");
    EXPECT_EQ(lua.eval("loadfile('missing.lua')"), "nil");
    // loadfile returns nil and the message, while dofile raises the same message with no script
    // position before it.
    EXPECT_EQ(lua.run("dofile('missing.lua')"), "File not found: missing.lua");
    EXPECT_NE(lua.run("dofile('broken.lua')").find("broken.lua:1:"), std::string::npos);
    EXPECT_EQ(lua.run("dofile('raises.lua')"), "raises.lua:1: inside");
}
