/*
 * Creates real windows from Lua scripts, feeds them window messages, and checks what the scripts
 * and the native side then see. Most tests follow one path: a script makes a Frame, the test
 * fetches the object behind its global, sends messages straight to its window, and reads the
 * results back through Lua. Polled events and key state change as a message is handled, while
 * pumpFrames marks the end of a frame and drops what was not polled. The main Frame, the Frame
 * list and the application's quit flag are shared beyond a single state, so the fixture checks
 * after closing that no Frame is left.
 */
#include "host/Application.h"
#include "host/Frame.h"
#include "host/HostClasses.h"
#include "host/SysLibrary.h"
#include "support/LuaTestState.h"
#include "support/MemoryFileSystem.h"
#include "support/ScriptCases.h"
#include "support/TempDir.h"

#include "engine/CameraControls.h"

#include "core/src/FileSystem.h"
#include "core/src/Image.h"
#include "core/src/StdFileSystem.h"
#include "core/src/System.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using testing_support::LuaTestState;

namespace {

// A run's state with the sys library and the window classes, with Frames to drive.
class FrameTest : public testing::Test {
protected:
    // Both registrations come before any script runs: the tests use sys and the window classes as
    // globals of this state.
    void SetUp() override {
        registerSysLibrary(lua.L);
        registerWindowClasses(lua.L);
    }
    // Closing the state frees the Frames that scripts still hold, so the two checks come after it.
    // A Frame left over here would keep the next test's first Frame from becoming the main one.
    void TearDown() override {
        lua.close();
        EXPECT_EQ(theMainFrame, nullptr);
        EXPECT_TRUE(frameList.isEmpty());
    }
    // Returns the Frame behind a global handle.
    Frame* frame(const char* global) {
        // The handle is popped again, so the returned pointer stays good only as long as the
        // script's global, or another reference, keeps the Frame from being collected or disposed.
        lua_getglobal(lua.L, global);
        Frame* f = toObject<Frame>(lua.L, -1);
        lua_pop(lua.L, 1);
        return f;
    }
    // SendMessageA to a window of the calling thread runs its window procedure before returning,
    // so a test can check the effects on the next line without pumping.
    LRESULT send(Frame* f, UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageA(static_cast<HWND>(f->window.getHandle()), message, wParam, lParam);
    }

    // Declared before lua, so it is built first and destroyed last. It is not passed to the Frame
    // code, yet its icon and quit members take part in the tests.
    Application application;
    LuaTestState lua;
};

} // namespace

TEST(KeyNames, Table) {
    struct Case { const char* name; int code; };
    // Key names are case-sensitive but single letters are not: "a" and "A" both give 65, while
    // "Enter" misses the entry "enter" and gives 'E', the code of its first letter. The empty name
    // gives 0.
    const Case cases[] = {{"enter", 13}, {"escape", 27}, {"A", 65}, {"a", 65}, {"", 0}, {"f5", 116},
                          {"numpad_9", 105}, {"+", 187}, {".", 190}, {"Enter", 'E'}};
    for (const Case& c : cases) {
        EXPECT_EQ(keyNameToCode(c.name), c.code) << c.name;
    }
    EXPECT_STREQ(keyCodeToName(13), "enter");
    EXPECT_STREQ(keyCodeToName('Q'), "Q");
    // A code without a name gives null, so a caller needs a fallback; the event test below sees
    // "key-192" for one of these codes.
    EXPECT_EQ(keyCodeToName(7), nullptr);
    EXPECT_EQ(keyCodeToName(192), nullptr);
}

TEST_F(FrameTest, TheFirstFrameIsTheMainOne) {
    // Set before the first Frame is made, because the icon is checked on the window class that its
    // window uses. A stock icon loaded this way is shared and must not be destroyed.
    application.icon = LoadIconA(nullptr, IDI_QUESTION);
    ASSERT_EQ(lua.run("main = Frame.create({title = 'main', width = 320, height = 200})"), "ok");
    ASSERT_EQ(lua.run("second = Frame.create({x = 50, autoClose = false})"), "ok");
    Frame* main = frame("main");
    Frame* second = frame("second");
    EXPECT_EQ(theMainFrame, main);
    EXPECT_TRUE(main->window.getFlags() & core::Window::FLAG_MAIN);
    EXPECT_FALSE(second->window.getFlags() & core::Window::FLAG_MAIN);
    // main was created without autoClose, so this shows that the option is on by default; second
    // turned it off explicitly.
    EXPECT_TRUE(main->window.getFlags() & core::Window::FLAG_CLOSES_ITSELF);
    EXPECT_FALSE(second->window.getFlags() & core::Window::FLAG_CLOSES_ITSELF);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(static_cast<HWND>(main->window.getHandle()), GCLP_HICON)),
              application.icon);
    EXPECT_EQ(lua.eval("main:getSize()[1] .. 'x' .. main:getSize()[2]"), "320x200");
    EXPECT_STREQ(main->window.getTitle().c_str(), "main");
    // Destroying the second Frame does not end the program.
    ASSERT_EQ(lua.run("second:dispose()"), "ok");
    EXPECT_TRUE(pumpFrames());
    ASSERT_EQ(lua.run("main:dispose()"), "ok");
    EXPECT_EQ(theMainFrame, nullptr);
}

TEST_F(FrameTest, OptionsAreChecked) {
    EXPECT_NE(lua.run("Frame.create({width = 'wide'})").find("number expected"), std::string::npos);
    // Options are checked by type and not converted: 1 counts as true in Lua but is still refused
    // as a boolean.
    EXPECT_NE(lua.run("Frame.create({resizable = 1})").find("boolean expected"), std::string::npos);
    EXPECT_NE(lua.run("Frame.create({parent = 5})").find("Frame expected"), std::string::npos);
    EXPECT_NE(lua.run("Frame.create(5)").find("table expected"), std::string::npos);
    // The mode is the second value on the stack, after f, but Lua leaves self out of the count in
    // a method call, so the error names argument #1.
    EXPECT_EQ(lua.run("f = Frame.create() f:setMouseMotionMode('sideways')"),
              "test:1: bad argument #1 to 'setMouseMotionMode' (invalid enum)");
}

TEST_F(FrameTest, EventsAreQueuedAsTablesAndDroppedByThePump) {
    ASSERT_EQ(lua.run("f = Frame.create()"), "ok");
    Frame* f = frame("f");
    // Creating the window may already have queued events; this pump drops them before the test
    // sends its own.
    pumpFrames();
    send(f, WM_KEYDOWN, 'W', 0x00110001);
    send(f, WM_KEYDOWN, 192, 0x00290001);
    send(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
    // The wheel distance is the signed high word of wParam. -120 is stored there as 65416 and must
    // be read back as signed: -120 / 120 gives the delta of -1 expected below.
    send(f, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    // For a menu command the low word of wParam is the item's id, and the high word and lParam are
    // zero.
    send(f, WM_COMMAND, 7, 0);
    // Only the message is sent and the window is not really maximized, so the 640x480 read back
    // comes from lParam.
    send(f, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
    // The system may queue focus and size events of its own: pick the events by type.
    ASSERT_EQ(lua.run("events = {} for e in function() return f:pollEvents() end do "
                      "  events[e.type] = events[e.type] or {} table.insert(events[e.type], e) end"),
              "ok");
    EXPECT_EQ(lua.eval("#events.key"), "2");
    // key is the upper-case key name, while char is the text typed without Shift, hence W and w.
    EXPECT_EQ(lua.eval("events.key[1].key .. ' ' .. events.key[1].keyCode .. ' ' .. events.key[1].char .. ' ' .. "
                       "tostring(events.key[1].down) .. ' ' .. events.key[1].modifiers"),
              "W 87 w true 0");
    EXPECT_EQ(lua.eval("events.key[2].key"), "key-192");
    const std::string button = "events.mouse_button[1]";
    // MK_LBUTTON was set in wParam, yet modifiers is 0: a held mouse button does not count as a
    // modifier.
    EXPECT_EQ(lua.eval(button + ".x .. ',' .. " + button + ".y .. ' ' .. " + button + ".button .. ' ' .. " + button +
                       ".modifiers .. ' ' .. tostring(" + button + ".down)"),
              "12,34 0 0 true");
    EXPECT_EQ(lua.eval("events.mouse_wheel[1].delta"), "-1");
    EXPECT_EQ(lua.eval("events.menu[1].id"), "7");
    // The last resize event is taken, since events of the system's own may stand before the one
    // sent.
    EXPECT_EQ(lua.eval("events.resize[#events.resize].width .. 'x' .. events.resize[#events.resize].height .. ' ' "
                       ".. events.resize[#events.resize].resizeType"),
              "640x480 maximize");
    // select('#') tells no value from a nil: a returned nil would count as 1. The loop above has
    // already emptied the queue.
    EXPECT_EQ(lua.eval("select('#', f:pollEvents())"), "0");  // an empty queue gives no value

    send(f, WM_KEYUP, 'Q', 0xC0100001);
    pumpFrames();  // events the scripts did not poll are gone
    // The pump may bring new events: losing the focus to another program's window releases
    // key 192, still held. Look for the one that was sent.
    ASSERT_EQ(lua.run("keys = 0 for e in function() return f:pollEvents() end do "
                      "  if e.type == 'key' and e.keyCode == 81 then keys = keys + 1 end end"),
              "ok");
    EXPECT_EQ(lua.eval("keys"), "0");
}

TEST_F(FrameTest, KeyPressedLastsOneFrameAndRepeatsDoNotSetItAgain) {
    ASSERT_EQ(lua.run("f = Frame.create()"), "ok");
    Frame* f = frame("f");
    pumpFrames();
    send(f, WM_KEYDOWN, 'K', 0x00250001);
    // The state is readable as soon as the message is handled, before any pump, and a key's name
    // may be given in either case.
    EXPECT_EQ(lua.eval("sys.keyDown('k') and sys.keyPressed('K')"), "true");
    pumpFrames();
    EXPECT_EQ(lua.eval("sys.keyDown('K')"), "true");
    EXPECT_EQ(lua.eval("sys.keyPressed('K')"), "false");
    // Bit 30 of lParam says that the key was already down; it is set here and clear in the first
    // press, which is how the two can be told apart.
    send(f, WM_KEYDOWN, 'K', 0x40250001);  // auto-repeat while held
    EXPECT_EQ(lua.eval("sys.keyPressed('K')"), "false");
    send(f, WM_KEYUP, 'K', 0xC0250001);
    EXPECT_EQ(lua.eval("sys.keyDown('K')"), "false");

    send(f, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    EXPECT_EQ(lua.eval("sys.mouseDown(2) and sys.mousePressed(2)"), "true");
    // A button number out of range reads as not pressed instead of raising an error.
    EXPECT_EQ(lua.eval("sys.mouseDown(7)"), "false");
    // mousePos returns two values. The first select passes both on, but the concatenation keeps
    // only the first, giving "5,6".
    EXPECT_EQ(lua.eval("select(1, sys.mousePos()) .. ',' .. select(2, sys.mousePos())"), "5,6");
}

TEST_F(FrameTest, ConsumedEventsStillChangeTheState) {
    ASSERT_EQ(lua.run("f = Frame.create()"), "ok");
    Frame* f = frame("f");
    pumpFrames();
    // A free-fly controller takes W (a movement key) but not the left button.
    engine::CameraControls controls(nullptr, nullptr, 1.0f);
    // controls is handed to nothing: while it exists, it takes part in the handling of the
    // messages sent from here on.
    send(f, WM_KEYDOWN, 'W', 0x00110001);
    send(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 2));
    // The key state is updated even for an event that a controller takes, so keyDown and the event
    // queue may disagree about W.
    EXPECT_EQ(lua.eval("sys.keyDown('W')"), "true");
    // The key never reaches the queue; the button does (the system may queue focus and
    // size events of its own beside them).
    ASSERT_EQ(lua.run("seen = {} for e in function() return f:pollEvents() end do "
                      "  if e.type ~= 'focus' and e.type ~= 'resize' then seen[#seen + 1] = e.type end end"),
              "ok");
    EXPECT_EQ(lua.eval("table.concat(seen, ',')"), "mouse_button");
}

TEST_F(FrameTest, ClosingTheMainWindowEndsThePumpAndFocusIsTracked) {
    ASSERT_EQ(lua.run("f = Frame.create()"), "ok");
    Frame* f = frame("f");
    pumpFrames();
    // The focus messages are sent by hand so that the result does not depend on which window
    // really has the focus.
    send(f, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(lua.eval("f:hasFocus()"), "false");
    send(f, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(lua.eval("f:hasFocus()"), "true");
    send(f, WM_CLOSE, 0, 0);  // autoClose: the window destroys itself
    // Only the window is gone. The Frame object lives on, because the script's global still holds
    // it, and the calls below use it.
    EXPECT_EQ(f->window.getHandle(), nullptr);
    // The close event stays in the queue after the window is destroyed. The loop is wrapped in a
    // function because eval takes an expression.
    EXPECT_EQ(lua.eval("(function() for e in function() return f:pollEvents() end do "
                       "if e.type == 'close' then return 'close' end end end)()"),
              "close");
    // The Frame was not disposed, so losing the main window alone is enough to end the pump.
    EXPECT_FALSE(pumpFrames());
}

TEST_F(FrameTest, MenusAndCursors) {
    testing_support::TempDir dir;
    core::Image image(8, 8);
    const uint8_t opaque[4] = {255, 0, 0, 255};
    image.setPixel(3, 5, opaque);
    const std::string path = dir / "cursor.png";
    image.save(path.c_str(), true);
    // The path goes in as a global and not as part of the script text, where a backslash in it
    // would start an escape sequence.
    lua_pushstring(lua.L, path.c_str());
    lua_setglobal(lua.L, "cursorPath");

    ASSERT_EQ(lua.run("f = Frame.create() m = Menu.create() sub = Menu.create() sub:addItem(2, 'Inner') "
                      "m:addItem(1, 'Save', 'Super+S') m:addSeparator() m:addSubMenu(sub, 'More') "
                      "m:enableItem(1, false) f:setMenuBar(m)"),
              "ok");
    Frame* f = frame("f");
    // The menu is asked of the system, not of the Frame, so this checks what was really attached
    // to the window.
    HMENU bar = GetMenu(static_cast<HWND>(f->window.getHandle()));
    ASSERT_NE(bar, nullptr);
    char text[64];
    GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION);
    // The script's Super modifier is shown as Ctrl, and the tab sets the shortcut apart from the
    // label.
    EXPECT_STREQ(text, "Save\tCtrl+S");
    EXPECT_EQ(lua.run("f:setMenuBar(nil)"), "ok");
    EXPECT_EQ(GetMenu(static_cast<HWND>(f->window.getHandle())), nullptr);
    EXPECT_NE(lua.run("m:addSubMenu(m, 'Loop')").find("A menu cannot contain itself"), std::string::npos);
    // sub already sits inside m, so this would close a loop through two menus; the check has to
    // look further than the menu being added.
    EXPECT_NE(lua.run("sub:addSubMenu(m, 'Loop')").find("A menu cannot contain itself"), std::string::npos);
    // A menu command carries its id in 16 bits: 70000 would come back as 4464, so it is refused
    // instead of cut.
    EXPECT_NE(lua.run("m:addItem(70000, 'Too big')").find("menu item ids are 0 to 65535"), std::string::npos);

    ASSERT_EQ(lua.run("c = Cursor.create(cursorPath, 3, 5) f:setCursor(c) s = Cursor.createSystemCursor('hand')"),
              "ok");
    lua_getglobal(lua.L, "c");
    core::Cursor* cursor = toObject<core::Cursor>(lua.L, -1);
    lua_pop(lua.L, 1);
    ICONINFO info = {};
    // GetIconInfo accepts cursors as well as icons. It makes new bitmaps for the mask and the
    // color, which the caller must delete, as is done below.
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(cursor->getHandle()), &info));
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 5u);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_EQ(lua.run("Cursor.createSystemCursor('pointy')"),
              "test:1: bad argument #1 to 'createSystemCursor' (invalid enum)");
    EXPECT_EQ(lua.run("Cursor.create('missing.png', 0, 0)"), "test:1: File not found: missing.png");
    // m is a valid handle of another class, so the check must look at the class and not just at
    // the Lua type.
    EXPECT_NE(lua.run("f:setCursor(m)").find("Cursor expected"), std::string::npos);
}

TEST_F(FrameTest, TextsForTheWindowingSystemAreHeldToALimit) {
    // Each call hands the system a text in place of its '$' (the global TEXT): one of the
    // limit is taken (where the call would show a box, an argument after the text fails
    // it instead), one byte more is refused before the system sees it.
    ASSERT_EQ(lua.run("f = Frame.create() m = Menu.create() sub = Menu.create()"), "ok");
    const struct {
        std::string call;
        std::string function;
        // The number the error names: self is not counted in a method call, and a text given as an
        // option counts as the option table, argument 1.
        int argument;
        std::string option;  // the option the text is given as, or ""
        std::string taken;   // the result with a text of the limit
    } cases[] = {
        {"Frame.create({title = $})", "create", 1, "title", "ok"},
        {"f:setTitle($)", "setTitle", 1, "", "ok"},
        {"m:addItem(1, $)", "addItem", 2, "", "ok"},
        {"m:addItem(1, 'Save', $)", "addItem", 3, "", "ok"},
        {"m:addSubMenu(Menu.create(), $)", "addSubMenu", 2, "", "ok"},
        {"sys.messageBox($, 'text', 'maybe')", "messageBox", 1, "",
         testing_support::badArgument("messageBox", 3, "invalid enum")},
        {"sys.messageBox('title', $, 'maybe')", "messageBox", 2, "",
         testing_support::badArgument("messageBox", 3, "invalid enum")},
        {"sys.fileDialog({parent = 5, title = $})", "fileDialog", 1, "title",
         testing_support::badArgument("fileDialog", 8, "Frame expected, got number")},
        {"sys.browseFolderDialog({parent = 5, title = $})", "browseFolderDialog", 1, "title",
         testing_support::badArgument("browseFolderDialog", 3, "Frame expected, got number")},
    };
    const int LIMIT = core::WINDOW_TEXT_LIMIT;
    ASSERT_EQ(lua.run("TEXT = string.rep('t', " + std::to_string(LIMIT) + ")"), "ok");
    for (const auto& c : cases) {
        EXPECT_EQ(lua.run(testing_support::withArgument(c.call, "TEXT")), c.taken) << c.call;
    }
    // The title set by f:setTitle arrived whole, not cut short by the system.
    EXPECT_EQ(GetWindowTextLengthA(static_cast<HWND>(frame("f")->window.getHandle())), LIMIT);

    // One byte more: the error shows the text's start, cut before the character that its
    // 40th byte falls in.
    const std::string euro = "\xE2\x82\xAC";
    // 14 euro signs of 3 bytes make 42 bytes, and LIMIT + 1 - 42 letters bring the text to LIMIT +
    // 1. Byte 40 is the first of the 14th sign, so the error shows 13 signs, or 39 bytes.
    ASSERT_EQ(lua.run("TEXT = string.rep('" + euro + "', 14) .. string.rep('t', " + std::to_string(LIMIT + 1 - 42) +
                      ")"),
              "ok");
    const std::string reason = "text \"" + testing_support::repeated(euro, 13) + "...\" is " +
                               std::to_string(LIMIT + 1) +
                               " bytes long, more than a window text may hold (" + std::to_string(LIMIT) + ")";
    for (const auto& c : cases) {
        EXPECT_EQ(lua.run(testing_support::withArgument(c.call, "TEXT")),
                  testing_support::badArgument(c.function, c.argument,
                                               c.option.empty() ? reason : "option " + c.option + ": " + reason))
            << c.call;
    }
    // The refused calls left the earlier title in place.
    EXPECT_EQ(GetWindowTextLengthA(static_cast<HWND>(frame("f")->window.getHandle())), LIMIT);
}

TEST_F(FrameTest, LosingTheMainFrameEndsTheProgram) {
    ASSERT_EQ(lua.run("main = Frame.create() second = Frame.create()"), "ok");
    ASSERT_EQ(lua.run("second:dispose()"), "ok");
    EXPECT_FALSE(application.quit);
    ASSERT_EQ(lua.run("main:dispose()"), "ok");
    EXPECT_TRUE(application.quit);
    EXPECT_EQ(theMainFrame, nullptr);
    // The thread's message queue outlives this test, so a quit message left in it would reach
    // whatever pumps next.
    core::discardQuitMessages();
}

TEST_F(FrameTest, ADialogTakesItsOwnerAfterTheOptionsWhoseMetamethodsMayDisposeIt) {
    ASSERT_EQ(lua.run("main = Frame.create() owner = Frame.create()"), "ok");
    // The initial name is too long for any dialog: should the owner be taken too early,
    // the call fails on the name instead of showing a dialog.
    EXPECT_EQ(lua.run("sys.fileDialog(setmetatable({parent = owner, initialName = string.rep('n', 2000)}, "
                      "{__index = function() owner:dispose() end}))"),
              "test:1: bad argument #8 to 'fileDialog' (object disposed)");
}

TEST_F(FrameTest, DisposedFramesRaise) {
    ASSERT_EQ(lua.run("f = Frame.create() f:dispose()"), "ok");
    // The handle outlives its object and still prints, with a zero address; only calls that need
    // the object raise.
    EXPECT_EQ(lua.eval("f"), "Frame: 0x00000000");
    EXPECT_NE(lua.run("f:setTitle('x')").find("object disposed"), std::string::npos);
}

// A run ends with a restart or a quit, and that stands whatever the finalizers of its
// closing state do: make a Frame (which would become the main one, and quit the program
// as the same close frees it), dispose one, or ask for the other ending.
TEST_F(FrameTest, ARunsEndingStandsWhateverTheFinalizersOfItsClosingStateDo) {
    struct Case {
        const char* ending;    // how the first run ends
        const char* finalizer; // what a finalizer does as its state closes
        bool secondRun;
    };
    // The first run's ending decides: after a restart a second run follows even if a finalizer
    // calls sys.exit, and after an exit none follows even if a finalizer asks for a restart.
    const Case cases[] = {
        {"sys.restart({again = '1'})", "Frame.create()", true},
        {"sys.restart({again = '1'})", "Frame.create():dispose()", true},
        {"sys.restart({again = '1'})", "sys.exit()", true},
        {"sys.restart({again = '1'})", "sys.exit() Frame.create()", true},
        {"sys.exit()", "sys.restart({again = '1'})", false},
        {"sys.exit()", "Frame.create()", false},
    };
    testing_support::MountScope scope;
    core::StdFileSystem disk;
    scope.only({&disk});
    // The current directory belongs to the whole process, so it is kept here and put back after
    // each case.
    const core::String previous = core::getCurrentDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ending) + " | " + c.finalizer);
        testing_support::TempDir dir;
        // The first run has no "again" argument: it leaves an unreferenced proxy whose finalizer
        // runs at the latest when the state closes, then ends. A second run finds "again", creates
        // second.txt as its trace, and exits.
        dir.write("init.lua", std::string("if sys.args().again then\n"
                                          "  local f = FileOutputStream.create('second.txt') f:dispose()\n"
                                          "  sys.exit()\n"
                                          "else\n"
                                          "  getmetatable(newproxy(true)).__gc = function() ") +
                                  c.finalizer + " end\n  " + c.ending + "\nend\n");
        core::setCurrentDirectory(dir.path().c_str());
        application.rootDirectory = dir.path().c_str();
        // An "again" left over from the case before would send the first run straight into the
        // second run's branch.
        application.args.clear();
        application.run();
        // The name is relative, so it is looked up before the current directory is put back.
        const bool secondRan = core::fileExists("second.txt");
        // Windows cannot remove a directory that is a process's current one, so this comes before
        // dir goes out of scope.
        core::setCurrentDirectory(previous.c_str());
        EXPECT_EQ(secondRan, c.secondRun);
        // Frames that finalizers made while the state was closing must be gone too, and none may
        // remain as the main one.
        EXPECT_EQ(theMainFrame, nullptr);
        EXPECT_TRUE(frameList.isEmpty());
    }
}
