/*
 * Drives the program's host layer from inside the test process: project paths and frame timing,
 * script loading, whole script runs, fatal error texts and the archive key. Most script tests
 * mount file systems through a MountScope and then load or run Lua code, comparing the result or
 * error message as text. Some use a bare LuaTestState with the searcher added by hand, others go
 * through startRun and endRun or a ScriptRunState. The tests share process-wide state, such as the
 * frame counters and the current directory, so they set or restore what they touch.
 */
#include "host/Application.h"
#include "host/ArchiveKey.h"
#include "host/FatalError.h"
#include "host/ScriptRun.h"
#include "support/ArchiveWriter.h"
#include "support/LuaTestState.h"
#include "support/MemoryFileSystem.h"
#include "support/ScriptRunState.h"
#include "support/TempDir.h"

#include "core/src/ArchiveFileSystem.h"
#include "core/src/Cipher.h"
#include "core/src/Clock.h"
#include "core/src/Compression.h"
#include "core/src/HostFiles.h"
#include "core/src/StdFileSystem.h"
#include "core/src/System.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <memory>
#include <string>

using testing_support::ArchiveWriter;
using testing_support::LuaTestState;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::TempDir;

namespace {

// Installs the archive-aware loader in a test state the way a run does.
void addPackageSearcher(lua_State* L) {
    // The searcher goes at the end of package.loaders, so the stock loaders are asked first. Once
    // the function is pushed, the loaders table is at index -2, which is where both the length and
    // the store look. lua_rawseti pops the function, leaving loaders and package for the last pop.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_pushcfunction(L, packageSearcher);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 2);
}

} // namespace

// Backslashes become slashes before the path is split after its last slash. The folder keeps that
// slash, so folder plus file gives the path again: "mods/game/" and "init.lua". A path without a
// slash has an empty folder, and one that ends in a slash has an empty file.
TEST(Application, ProjectPaths) {
    struct Case { const char* path; const char* projectPath; const char* folder; const char* file; };
    const Case cases[] = {
        {"mods\\game\\init.lua", "mods/game/init.lua", "mods/game/", "init.lua"},
        {"init.lua", "init.lua", "", "init.lua"},
        {"/abs/x.lua", "/abs/x.lua", "/abs/", "x.lua"},
        {"dir/", "dir/", "dir/", ""},
    };
    Application application;
    // Constructing an Application is enough to make it the one that the global pointer names.
    EXPECT_EQ(theApplication, &application);
    for (const Case& c : cases) {
        application.setProjectPath(c.path);
        EXPECT_STREQ(application.projectPath.c_str(), c.projectPath) << c.path;
        EXPECT_STREQ(application.projectFolder.c_str(), c.folder) << c.path;
        EXPECT_STREQ(application.projectFile.c_str(), c.file) << c.path;
    }
}

TEST(Application, Defaults) {
    Application application;
    EXPECT_STREQ(application.companyName.c_str(), "My Company");
    EXPECT_STREQ(application.applicationName.c_str(), "My Application");
    // This is also the highest cap that framePeriod honours.
    EXPECT_EQ(application.maxFrameRate, 1000);
    // The root is the directory that was current at construction, so nothing may change the
    // directory between the constructor and this check.
    EXPECT_EQ(application.rootDirectory, core::getCurrentDirectory());
    EXPECT_EQ(application.libDirectory, core::getCurrentDirectory() + "/lib");
}

// The cap is held between 1 and 1000 frames a second before it is inverted. Zero and negative caps
// therefore give a period of one second rather than a division by zero, and 5000 gives the same
// 0.001 as 1000.
TEST(Application, FramePacing) {
    struct Case { int cap; double period; };
    const Case cases[] = {{0, 1.0}, {-5, 1.0}, {1, 1.0}, {60, 1.0 / 60}, {1000, 0.001}, {5000, 0.001}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(framePeriod(c.cap), c.period) << c.cap;
    }
}

TEST(Application, DeltaTime) {
    // A last tick of 0 means that there was no earlier frame, so the current tick does not matter.
    // The result is one sixtieth rounded to a float and then widened, which is why the digits
    // differ from 1.0 / 60 and the comparison can be exact.
    EXPECT_EQ(computeDeltaTime(12345, 0), 0.01666666753590107);
    const double second = 1.0 / core::ticksToSeconds(1);  // ticks per second
    // A present of 100 seconds keeps the earlier ticks computed below positive, and well away from
    // the 0 that stands for no earlier frame.
    const int64_t now = static_cast<int64_t>(100 * second);
    // A gap of two seconds is cut to 0.1, so a long stall does not reach the script as one huge
    // step.
    EXPECT_DOUBLE_EQ(computeDeltaTime(now, now - static_cast<int64_t>(2 * second)), 0.1);
    // One fiftieth of a second is under the cap and passes through as 0.02. The tolerance covers
    // the fraction of a tick lost in the cast to a whole number.
    EXPECT_NEAR(computeDeltaTime(now, now - static_cast<int64_t>(second / 50)), 0.02, 1e-6);
}

TEST(Application, UpdateFrameCallsTheDisplayFunction) {
    Application application;
    LuaTestState lua;
    ASSERT_EQ(lua.run("frames = 0"), "ok");
    // These counters are globals that outlive a test, so both are set here. A last tick of 0 makes
    // the next frame count as the first.
    runStartTicks = core::getPerformanceCounter();
    lastFrameTicks = 0;
    // The debug table and its traceback function stay on the stack for the whole test, because
    // updateFrame is given the handler by its stack index.
    lua_getglobal(lua.L, "debug");
    lua_getfield(lua.L, -1, "traceback");
    const int handler = lua_gettop(lua.L);

    // Without a display function no frame is counted. The last tick stays 0, so time spent before
    // the script sets one does not show up in its first delta.
    updateFrame(lua.L, handler);  // no display function yet
    EXPECT_EQ(lastFrameTicks, 0);
    EXPECT_EQ(deltaTime, FIRST_FRAME_DELTA);

    // The display function is looked up in the Lua registry under this key, which the test reaches
    // through debug.getregistry.
    ASSERT_EQ(lua.run("debug.getregistry()['zorva.display_func'] = function() frames = frames + 1 end"), "ok");
    updateFrame(lua.L, handler);
    EXPECT_NE(lastFrameTicks, 0);
    EXPECT_EQ(deltaTime, FIRST_FRAME_DELTA);  // the first frame with a display function
    // The pause makes sure the counter moves on, so the next delta is above zero. However late the
    // thread wakes, the cap keeps it at 0.1 or less.
    core::sleep(20);
    updateFrame(lua.L, handler);
    EXPECT_GT(deltaTime, 0.0);
    EXPECT_LE(deltaTime, 0.1);
    EXPECT_GT(frameTime, 0.0);
    EXPECT_EQ(lua.eval("frames"), "2");
    EXPECT_EQ(lua_gettop(lua.L), handler);  // the stack is as before
}

TEST(ScriptRun, LoadScriptThroughTheFileSystem) {
    MemoryFileSystem files;
    files.add("good.lua", "return 40 + 2");
    files.add("bad.lua", "return +");
    files.add("fails.lua", "local x = nil\nreturn x.field");
    MountScope scope;
    scope.only({&files});
    LuaTestState lua;

    // Success leaves the compiled chunk on the stack and failure leaves a message, so each step
    // below has one value to use or pop.
    ASSERT_EQ(loadScript("good.lua", lua.L), 0);
    ASSERT_EQ(lua_pcall(lua.L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tointeger(lua.L, -1), 42);
    lua_pop(lua.L, 1);

    EXPECT_EQ(loadScript("bad.lua", lua.L), LUA_ERRSYNTAX);
    EXPECT_NE(std::string(lua_tostring(lua.L, -1)).find("bad.lua:1:"), std::string::npos);
    lua_pop(lua.L, 1);

    // This script compiles and fails only when called, so the load gives 0 and the error comes
    // from lua_pcall, at the second line, where a nil is indexed.
    ASSERT_EQ(loadScript("fails.lua", lua.L), 0);
    ASSERT_NE(lua_pcall(lua.L, 0, 0, 0), 0);
    EXPECT_EQ(std::string(lua_tostring(lua.L, -1)).rfind("fails.lua:2:", 0), 0u);  // "@path" names the chunk
    lua_pop(lua.L, 1);

    // A file that is not found has a status of the host's own, apart from Lua's codes, and its
    // message still lies on the stack.
    EXPECT_EQ(loadScript("missing.lua", lua.L), SCRIPT_FILE_ERROR);
    EXPECT_STREQ(lua_tostring(lua.L, -1), "File not found: missing.lua");
    lua_pop(lua.L, 1);
}

TEST(ScriptRun, ModulesComeFromTheArchiveThenItsLibFolder) {
    MemoryFileSystem archive;
    archive.add("a/b.lua", "return 'archive a.b'");
    archive.add("lib/c/d.lua", "return 'archive lib c.d'");
    archive.add("broken.lua", "return )");
    MountScope scope;
    scope.only({&archive});
    LuaTestState lua;
    addPackageSearcher(lua.L);
    // The stock loader now looks only below the current directory. It finds none of these modules
    // there, so the searcher gets its turn. Dots in a module name become slashes: 'a.b' is sought
    // as a/b.lua, and 'c.d', absent from the root, as lib/c/d.lua.
    ASSERT_EQ(lua.run("package.path = './?.lua'"), "ok");
    EXPECT_EQ(lua.eval("require('a.b')"), "archive a.b");
    EXPECT_EQ(lua.eval("require('c.d')"), "archive lib c.d");
    const std::string broken = lua.run("require('broken')");
    // The chunk is named by the file name itself, so the message cites it as a string chunk.
    EXPECT_NE(broken.find("[string \"broken.lua\"]:1:"), std::string::npos) << broken;
    EXPECT_EQ(broken.find("@broken"), std::string::npos) << broken;
    const std::string missing = lua.run("require('nowhere')");
    EXPECT_NE(missing.find("module 'nowhere' not found"), std::string::npos) << missing;
    // A long name is looked for whole, never as the file of a shorter one.
    archive.add(std::string(1019, 'm') + ".lua", "return 'cut short'");
    // The shorter name is 1019 letters plus ".lua", 1023 characters, which is just what a buffer
    // of 1024 bytes would keep of the longer one. A lookup that cut names to that size would
    // return 'cut short'.
    archive.add(std::string(2000, 'm') + ".lua", "return 'whole'");
    EXPECT_EQ(lua.eval("require(string.rep('m', 2000))"), "whole");
}

TEST(ScriptRun, AModuleThatIsThereButCannotBeLoadedSaysWhyOnALineOfItsOwn) {
    // An archive read with another key than the one it was packed with.
    TempDir dir;
    const std::string sealed = "return 'sealed'";
    int packed = 0;
    // The entry is compressed first and enciphered second, so a reader has to undo the cipher
    // before it can inflate. The compressed size comes back in packed and is the length for both
    // the copy and the cipher.
    std::unique_ptr<unsigned char[]> wrapper(core::compress(sealed.data(), static_cast<int>(sealed.size()), packed));
    std::string stored(reinterpret_cast<char*>(wrapper.get()), static_cast<size_t>(packed));
    // Source and destination are the same buffer, so the cipher works in place. The 11 is the
    // length of the key text without its terminator.
    core::encrypt(stored.data(), &stored[0], packed, "packing key", 11);
    const uint32_t flags = core::ArchiveFileSystem::FLAG_COMPRESSED | core::ArchiveFileSystem::FLAG_ENCIPHERED;
    const std::string path = dir / "other.daf";
    // The table entry holds a hash of the name, the offset of the data behind a table of one
    // entry, the stored size, the original size and the flags. The name itself is not passed in,
    // so the name in the expected message has to come from the lookup.
    dir.write("other.daf", ArchiveWriter::build({{ArchiveWriter::fnv1a("sealed.lua"), ArchiveWriter::dataOffset(1),
                                                  static_cast<uint32_t>(packed),
                                                  static_cast<uint32_t>(sealed.size()), flags}},
                                                stored));
    core::ArchiveFileSystem archive(path.c_str());
    // Deciphering with this other key yields bytes that are not a valid compressed stream, and
    // inflating them fails with Z_DATA_ERROR.
    archive.setKey("build key", 9);
    MemoryFileSystem files;
    files.add("broken.lua", "local a = 1\nlocal b = 2\nprint(a, 1 (2))\n");
    files.add("lib/tools/bad.lua", "return +");
    MountScope scope;
    scope.only({&files, &archive});
    LuaTestState lua;
    addPackageSearcher(lua.L);
    ASSERT_EQ(lua.run("package.path = './?.lua'"), "ok");

    struct Case {
        const char* module;
        std::string message;
    };
    const Case cases[] = {
        {"broken", "error loading module 'broken' from file 'broken.lua':\n\t"
                   "[string \"broken.lua\"]:3: ')' expected near '('"},
        {"tools.bad", "error loading module 'tools.bad' from file 'lib/tools/bad.lua':\n\t"
                      "[string \"lib/tools/bad.lua\"]:1: unexpected symbol near '+'"},
        {"sealed", "error loading module 'sealed' from file 'sealed.lua':\n\tCould not read entry 'sealed.lua' of "
                   "archive '" + path + "': corrupted or incomplete data (Z_DATA_ERROR); the archive may have "
                   "been packed with another key than this build's"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lua.run(std::string("require('") + c.module + "')"), c.message) << c.module;
    }
}

TEST(ScriptRun, TheStockLoaderReadsTheDiskFirst) {
    testing_support::TempDir dir;
    core::createPath((dir / "a").c_str());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before require reads it. The folder has to exist already, since opening a stream does not
    // create one.
    std::ofstream(dir / "a/b.lua") << "return 'disk a.b'";
    MemoryFileSystem archive;
    archive.add("a/b.lua", "return 'archive a.b'");
    MountScope scope;
    scope.only({&archive});
    // The current directory belongs to the whole process. It is put back before the result is
    // checked, and before the temporary folder goes, as Windows does not remove a directory that
    // is in use as the current one.
    const core::String previous = core::getCurrentDirectory();
    core::setCurrentDirectory(dir.path().c_str());
    LuaTestState lua;
    addPackageSearcher(lua.L);
    ASSERT_EQ(lua.run("package.path = './?.lua'"), "ok");
    const std::string result = lua.eval("require('a.b')");
    core::setCurrentDirectory(previous.c_str());
    EXPECT_EQ(result, "disk a.b");
}

TEST(ScriptRun, ARunSetsThePackagePathAndAFixedMessageHandler) {
    Application application;
    lua_State* L = startRun(application);
    // startRun leaves the message handler on top of the stack, so its index has to be taken before
    // anything else is pushed.
    const int handler = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const std::string expected = std::string("./?.lua;") + application.rootDirectory.c_str() + "/lib/?.lua";
    EXPECT_EQ(std::string(lua_tostring(L, -1)), expected);
    lua_pop(L, 2);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    // Lua 5.1 starts with four loaders, so the searcher is the fifth and comes last, the same
    // place addPackageSearcher gives it.
    EXPECT_EQ(lua_objlen(L, -1), 5u);
    lua_rawgeti(L, -1, 5);
    EXPECT_EQ(lua_tocfunction(L, -1), packageSearcher);
    lua_pop(L, 3);

    // Replacing debug.traceback does not change the run's handler.
    luaL_dostring(L, "debug.traceback = function() return 'replaced' end");
    // The error is raised after the replacement. A handler looked up at that moment would return
    // 'replaced', while the one kept on the stack still writes a real traceback.
    luaL_loadstring(L, "error('boom')");
    ASSERT_NE(lua_pcall(L, 0, 0, handler), 0);
    const std::string message = lua_tostring(L, -1);
    EXPECT_NE(message.find("stack traceback:"), std::string::npos) << message;
    endRun(L);
}

TEST(ScriptRun, AProjectInAFolderIsNotShadowedByTheArchivesRoot) {
    testing_support::TempDir dir;
    core::createPath((dir / "mods/x").c_str());
    MemoryFileSystem archive;
    archive.add("init.lua", "which = 'the archive root'");
    archive.add("mods/x/init.lua", "which = 'the mod'");
    MountScope scope;
    core::StdFileSystem host;
    // The archive is mounted ahead of the disk and has an init.lua in its root too. If the run
    // entered the project's folder and then asked for plain "init.lua", it would get the root's
    // script, so the result shows which path was used.
    scope.only({&archive, &host});
    const core::String previous = core::getCurrentDirectory();
    Application application;
    // The run enters the project's folder below this root, so the temporary directory needs a real
    // mods/x even though the script itself is only in the archive.
    application.rootDirectory = dir.path().c_str();
    application.setProjectPath("mods/x/init.lua");
    lua_State* L = startRun(application);
    runProjectScript(application, L, lua_gettop(L));
    lua_getglobal(L, "which");
    // The string is copied before the state closes. The fallback covers a script that never ran,
    // as a std::string must not be built from a null pointer.
    const std::string which = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nothing";
    const std::string cwd = core::getCurrentDirectory().c_str();
    lua_pop(L, 1);
    endRun(L);
    core::setCurrentDirectory(previous.c_str());
    EXPECT_EQ(which, "the mod");
    // The script runs in its folder.
    EXPECT_NE(cwd.find("mods"), std::string::npos) << cwd;
}

TEST(ScriptRun, DeepReentryEndsInAnErrorThatPcallCatches) {
    // Script code that calls native code that calls script code again, without end, in
    // each way the host and the bindings run script code. On this test's stack of the
    // linker's default size the host's limit comes long before the interpreter's.
    MemoryFileSystem files;
    files.add("again.lua", "dofile('again.lua')");
    // While a module loads, require keeps a marker for it in package.loaded and refuses a nested
    // request. Clearing the entry first lets the module require itself again without end.
    files.add("required.lua", "package.loaded.required = nil\nrequire('required')");
    MountScope scope;
    scope.only({&files});
    testing_support::ScriptRunState run;
    // The originals are kept in locals, so deep can put them back even after a start has replaced
    // the globals and failed. A table from reentering has no fields but call, so native code that
    // reads an element of it triggers __index, which makes the same native call again.
    ASSERT_EQ(run.run("CAM = Camera.create(1, 0.75, 0.1, 100)\n"
                      "local vec, create, tostring = vec, mat.create, tostring\n"
                      "local getWidth, setPosition = Image.getWidth, Node.setPosition\n"
                      "function reentering(call)\n"
                      "  local t = {call = call}\n"
                      "  return setmetatable(t, {__index = function() return t.call(t) end})\n"
                      "end\n"
                      "function deep(start)\n"
                      "  local ok, message = pcall(start)\n"
                      "  _G.vec, mat.create, _G.tostring = vec, create, tostring\n"
                      "  Image.getWidth, Node.setPosition = getWidth, setPosition\n"
                      "  return ok and 'returned' or message\n"
                      "end"),
              "ok");
    const char* const starts[] = {
        "vec = function() return CAM:getPosition() end CAM:getPosition()",
        "mat.create = function() return CAM:getProjectionMatrix() end CAM:getProjectionMatrix()",
        "tostring = function(v) print(v) return '' end print(1)",
        "require('required')",
        "local image = Image.create(1, 1) Image.getWidth = function(self) return self.Width end return image.Width",
        "local node = Scene.createSimpleScene():addNode()\n"
        "Node.setPosition = function(self, v) self.Position = v end node.Position = {1, 2, 3}",
        "CAM:setTransform(reentering(function(m) CAM:setTransform(m) end))",
        "Frame.create(reentering(Frame.create))",
        "sys.fileDialog(reentering(sys.fileDialog))",
        "setmetatable(_G, {__index = function(_, name) if name == 'vec' then return CAM:getPosition() end end})\n"
        "vec = nil CAM:getPosition() setmetatable(_G, nil)",
        // Coroutines nested in coroutines, with no native code of ours between them.
        "local function nest() coroutine.wrap(nest)() end nest()",
        "local function nest() assert(coroutine.resume(coroutine.create(nest))) end nest()",
    };
    for (const char* start : starts) {
        // Raised in native code, the error names the script line that called it, if any.
        EXPECT_THAT(run.eval(std::string("deep(function() ") + start + " end)"), testing::EndsWith("C stack overflow"))
            << start;
        // The start that gives _G a metatable ends in an error before its own cleanup line, so the
        // metatable is removed here, ahead of the next start.
        ASSERT_EQ(run.run("setmetatable(_G, nil)"), "ok");
    }
    // dofile runs its file from script code, where the interpreter's own limit holds.
    EXPECT_EQ(run.eval("deep(function() dofile('again.lua') end)"), "stack overflow");
    // The script goes on, and the message handler of the fatal path, which runs where
    // the error was raised, has the room it needs.
    EXPECT_EQ(run.eval("table.concat(CAM:getPosition(), ' ', 1, 3)"), "0 0 0");
    lua_getglobal(run.L, "debug");
    lua_getfield(run.L, -1, "traceback");
    const int handler = lua_gettop(run.L);
    luaL_loadstring(run.L, "vec = function() return CAM:getPosition() end CAM:getPosition()");
    // The handler runs on top of the exhausted calls, before the stack unwinds. If it overflowed
    // as well, Lua would report an error in error handling and the traceback expected below would
    // be absent.
    ASSERT_NE(lua_pcall(run.L, 0, 0, handler), 0);
    const std::string message = lua_tostring(run.L, -1);
    EXPECT_THAT(message, testing::StartsWith("C stack overflow\nstack traceback:\n"));
    lua_settop(run.L, 0);
}

namespace {

// Returns the private memory that the process has committed (whether touched or not).
size_t committedPrivateBytes() {
    // The walk starts at address zero and steps from the end of one region to the next, until
    // VirtualQuery fails beyond the last address open to the process. Reserved but uncommitted
    // space is left out, and so are mapped files and loaded modules, which are not private.
    size_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            bytes += region.RegionSize;
        }
    }
    return bytes;
}

const size_t MB = 1u << 20;

} // namespace

TEST(ScriptRun, ValuesMadeAndDroppedRoundAfterRoundTakeNoMoreMemory) {
    // A game's frames make and drop their values (every vector is a new table): the
    // collector's memory serves the next ones, so later rounds take no more than the
    // first, where a heap that never reused its blocks would take 20 MB more each.
    testing_support::ScriptRunState run;
    const char* const round = "for _ = 1, 20 do local t = {} for i = 1, 10000 do t[i] = {i, i .. ''} end end";
    ASSERT_EQ(run.run(round), "ok");
    // The first round brings the heap to its working size, so the baseline is taken after it and
    // not before.
    const size_t afterFirst = committedPrivateBytes();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(run.run(round), "ok");
    }
    // At 20 MB a round, five rounds without reuse would add 100 MB. The allowance of 16 MB is less
    // than even one such round.
    EXPECT_LT(committedPrivateBytes(), afterFirst + 16 * MB);
}

TEST(ScriptRun, TheMemoryOfARunGoesBackToTheSystemWhenItsStateCloses) {
    // A table grown to 2^24 slots, a million small tables and as many strings, held to
    // the end of each run.
    const char* const take = "big = {} for i = 1, 2^24 do big[i] = i end\n"
                             "small = {} for i = 1, 1e6 do small[i] = {i, tostring(i)} end";
    // All three runs are measured against this one baseline, so leftovers add up. A run that kept
    // 6 MB would pass twice and fail on the third with 18 MB.
    const size_t before = committedPrivateBytes();
    for (int i = 0; i < 3; ++i) {
        testing_support::ScriptRunState run;
        ASSERT_EQ(run.run(take), "ok");
        // This proves that the script really took the memory. Without it the check after the close
        // could pass for a run that had allocated little.
        ASSERT_GT(committedPrivateBytes(), before + 200 * MB) << i;
        // The state is closed here by hand because the measurement has to come before the object's
        // destructor runs.
        run.end();
        EXPECT_LT(committedPrivateBytes(), before + 16 * MB) << i;
    }
}

TEST(ScriptRun, DeepReentryOnAFiberStopsAtAQuarterOfTheFibersStack) {
    // The executable runs the scripts on a fiber with a stack of its own: the host's
    // limit must follow that stack, the deeper the bigger it is, and still come before
    // it runs out.
    testing_support::ScriptRunState run;
    // getPosition builds its result through the global vec, so replacing vec makes each call start
    // another one. The counter goes up once per level, and the text returned ends in the depth
    // reached, as in "... at 150".
    ASSERT_EQ(run.run("CAM = Camera.create(1, 0.75, 0.1, 100)\n"
                      "local realVec = vec\n"
                      "function deep()\n"
                      "  local depth = 0\n"
                      "  vec = function() depth = depth + 1 return CAM:getPosition() end\n"
                      "  local ok, message = pcall(CAM.getPosition, CAM)\n"
                      "  vec = realVec\n"
                      "  return (ok and 'returned' or message) .. ' at ' .. depth\n"
                      "end"),
              "ok");
    const size_t reserves[] = {4u << 20, 16u << 20};
    int depths[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::string result;
        // The lambda writes to result by reference, and the text is read as soon as runOnFiber
        // returns, so the work has to be finished by then.
        auto work = [&] { result = run.eval("deep()"); };
        ASSERT_TRUE(core::runOnFiber(reserves[i], work));
        // The search runs from the end because only the last " at " is sure to be the separator.
        // The number starts four characters after it.
        const size_t at = result.rfind(" at ");
        ASSERT_NE(at, std::string::npos) << result;
        EXPECT_THAT(result.substr(0, at), testing::EndsWith("C stack overflow")) << reserves[i];
        depths[i] = std::stoi(result.substr(at + 4));
    }
    // A quarter left of four times the stack: four times the depth, less what the test
    // itself takes below the script.
    EXPECT_GT(depths[0], 100);
    // A limit that ignored the fiber's stack would give about the same depth twice, a ratio near
    // 1. Growth in step with the stack gives about 4, and the bounds of 3 and 5 leave room for
    // fixed costs.
    EXPECT_GT(depths[1], 3 * depths[0]);
    EXPECT_LT(depths[1], 5 * depths[0]);
}

TEST(FatalError, MessageNamesTheLogAndTheSupportAddress) {
    // With no log path the text is returned alone, without the lines about a log.
    EXPECT_STREQ(fatalMessage("oops", "").c_str(), "oops");
    const core::String message = fatalMessage("oops", "C:/log/error.log");
    EXPECT_STREQ(message.c_str(),
                 "oops\n\nAn error log has been written to:\nC:/log/error.log\n\nPlease email this file to " ZORVA_SUPPORT_ADDRESS "\n");
}

TEST(FatalError, AMessageForTheBoxKeepsTheStartOfTheTextAndTheWholeLogPart) {
    const std::string logPart =
        "\n\nAn error log has been written to:\nC:/e.log\n\nPlease email this file to " ZORVA_SUPPORT_ADDRESS "\n";
    const int room = static_cast<int>(logPart.size()) + 10;  // ten bytes of text fit with the log part
    // The limit counts bytes without a terminator, so ten characters fit a limit of 10 uncut. With
    // eleven, the six bytes of the mark come out of the same ten, leaving four of text: "0123". In
    // the last case the mark has no room, and the joined message is cut at 8 bytes, four of text
    // and four of the log part.
    const struct {
        const char* text;
        const char* logPath;
        int limit;
        std::string expected;
    } cases[] = {
        {"0123456789", "C:/e.log", room, "0123456789" + logPart},
        {"0123456789A", "C:/e.log", room, "0123" "\n[...]" + logPart},
        {"0123456789A", "", 10, "0123" "\n[...]"},
        {"0123456789", "", 10, "0123456789"},
        // A log part that leaves no room for the mark is cut with the rest.
        {"0123", "C:/e.log", 8, "0123\n\nAn"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(fatalMessage(c.text, c.logPath, c.limit).c_str()), c.expected) << c.text << " " << c.limit;
    }
}

TEST(FatalError, ErrorLogGoesUnderTheCompanyAndApplicationNames) {
    Application application;
    application.companyName = "Acme";
    application.applicationName = "Demo";
    const core::String path = writeErrorLog(application, "the error text\nstack traceback:\n\tline");
    ASSERT_GT(path.length(), 0);
    EXPECT_EQ(path, core::getDocumentsFolder() + "/Acme/Demo/error.log");
    // Binary mode keeps line endings as they are on disk, so the comparison below also shows that
    // the log uses bare line feeds.
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.rfind("the error text\nstack traceback:\n\tline\n\nOS Version ", 0), 0u) << log;
    // Only the labels are checked, since the values depend on the machine. The log must list at
    // least one display device.
    for (const char* line : {"\nOEM ID: ", "\nNumber of processors: ", "\nPage size: ", "\nProcessor type: ",
                             "\nTotal memory: ", "\nFree memory: ", "\nDisplay device 0:\n  Device name: ",
                             "\n  Device string: ", "\n  State flags: "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST(ArchiveKey, BuiltFromTheBuildSetting) {
    unsigned char key[16];
    buildArchiveKey(key);
    // Sixteen bytes make 32 digits plus a terminator. Each snprintf writes two digits and a
    // terminator that the next one overwrites, and the last terminator lands in hex[32].
    char hex[33];
    for (int i = 0; i < 16; ++i) {
        snprintf(hex + 2 * i, 3, "%02x", key[i]);
    }
    std::string expected = ZORVA_TEST_ARCHIVE_KEY;
    for (char& c : expected) {
        // The digits above are printed in lower case, so the setting is lowered too and may be
        // written in either case.
        c = static_cast<char>(tolower(c));
    }
    EXPECT_EQ(std::string(hex), expected);
}
