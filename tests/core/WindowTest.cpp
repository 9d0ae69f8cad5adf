/*
 * Drives real windows, menus and cursors and checks the events that core::Window hands to its
 * handler. Most input is sent straight to the window procedure with SendMessageA and is recorded
 * before the call returns; relative mouse motion goes through the queue, because it is reported by
 * pollEvents. The fixture creates one window and empties the record, so a test starts without the
 * events of creation. Later tests make their own windows to follow ownership, the quit message and
 * the lifetime of menus. The message queue, the capture and the cursor are shared by these tests,
 * so some of them clean up after themselves.
 */
#include "core/src/Exception.h"
#include "core/src/Window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {

// Records every event it receives.
class Recorder : public core::EventHandler {
public:
    // Stores a copy, so the record can be examined after the window has finished with its event.
    bool handleEvent(core::Event* event) override {
        events.push_back(*event);
        return false;
    }
    // Returns the recorded events of one type.
    std::vector<core::Event> ofType(int type) const {
        std::vector<core::Event> out;
        for (const core::Event& e : events) {
            if (e.type == type) {
                out.push_back(e);
            }
        }
        return out;
    }
    // In order of arrival, which the test of losing focus checks by index.
    std::vector<core::Event> events;
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        window.create(nullptr, 10, 10, 200, 150, core::Window::FLAG_CLOSES_ITSELF, "window test");
        ASSERT_NE(window.getHandle(), nullptr);
        // Creating a window causes events of its own, such as sizing and focus. They are pumped
        // out and dropped here, so the counts in the tests start at zero.
        window.pollEvents();
        recorder.events.clear();
    }
    // The window belongs to this thread, so the call runs the window procedure directly and no
    // pump is needed before the events are checked.
    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageA(static_cast<HWND>(window.getHandle()), message, wParam, lParam);
    }
    // Packs a point as mouse messages carry it, x in the low word and y in the high one. The masks
    // keep a negative value inside its own word: -3 becomes 0xFFFD and does not spill into y.
    static LPARAM position(int x, int y) { return (x & 0xFFFF) | ((y & 0xFFFF) << 16); }

    // Declared before the window, so it is built first and destroyed last and can still take
    // events while the window goes.
    Recorder recorder;
    core::Window window{&recorder};
};

} // namespace

TEST_F(WindowTest, CreatesWithTheClientSizeAndTitle) {
    // The size passed to create is that of the client area; the frame and the title bar come on
    // top.
    EXPECT_EQ(window.getWidth(), 200);
    EXPECT_EQ(window.getHeight(), 150);
    EXPECT_STREQ(window.getTitle().c_str(), "window test");
    window.setTitle("renamed");
    EXPECT_STREQ(window.getTitle().c_str(), "renamed");
    char className[64];
    GetClassNameA(static_cast<HWND>(window.getHandle()), className, sizeof className);
    EXPECT_STREQ(className, "EWindowClass");
    window.setClientSize(320, 240);
    RECT client;
    GetClientRect(static_cast<HWND>(window.getHandle()), &client);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);
}

TEST_F(WindowTest, KeysCarryTheirCharacterModifiersAndState) {
    // The last argument is the one Windows sends with a key: the repeat count in the low word and
    // the scan code above it. The release also sets the two top bits, for a key that was down and
    // is now going up.
    send(WM_KEYDOWN, 'W', 0x00110001);
    EXPECT_TRUE(window.isKeyDown('W'));
    send(WM_KEYUP, 'W', 0xC0110001);
    EXPECT_FALSE(window.isKeyDown('W'));
    const std::vector<core::Event> keys = recorder.ofType(core::EVENT_KEY);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].p1, 'W');
    EXPECT_EQ(keys[0].p2, 0x00110001);
    // p1 is the virtual key, a capital letter, while p3 is the character typed, in lower case as
    // Shift is not held.
    EXPECT_EQ(keys[0].p3, 'w');
    EXPECT_EQ(keys[0].p5, 1);
    EXPECT_EQ(keys[1].p5, 0);
}

TEST_F(WindowTest, SystemKeysAreEventsOnlyForF10AndReleasesOfHeldKeys) {
    send(WM_SYSKEYDOWN, VK_MENU, 0x20380001);     // Alt alone
    send(WM_SYSKEYDOWN, 'A', 0x201E0001);         // a key while Alt is held
    EXPECT_TRUE(recorder.ofType(core::EVENT_KEY).empty());
    // Windows sends F10 as a system key even without Alt, so it has to be let through where other
    // system keys are not.
    send(WM_SYSKEYDOWN, VK_F10, 0x00440001);
    send(WM_SYSKEYUP, VK_F10, 0xC0440001);
    EXPECT_EQ(recorder.ofType(core::EVENT_KEY).size(), 2u);

    // W goes down, Alt goes down, W comes up as a system key: W must not stay down.
    recorder.events.clear();
    send(WM_KEYDOWN, 'W', 0x00110001);
    // Comes as a system key because Alt is down by now. Without an event for it, W would count as
    // held until its next press and release.
    send(WM_SYSKEYUP, 'W', 0xE0110001);
    EXPECT_FALSE(window.isKeyDown('W'));
    const std::vector<core::Event> keys = recorder.ofType(core::EVENT_KEY);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].p1, 'W');
    EXPECT_EQ(keys[1].p5, 0);
}

TEST_F(WindowTest, ButtonsDoubleClicksAndCapture) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, position(5, 6));
    EXPECT_TRUE(window.isButtonDown(core::MOUSE_LEFT));
    // The press captures the mouse, so a release outside the window still arrives; the release of
    // the button lets the capture go.
    EXPECT_EQ(GetCapture(), static_cast<HWND>(window.getHandle()));
    send(WM_LBUTTONUP, 0, position(5, 6));
    EXPECT_EQ(GetCapture(), nullptr);
    send(WM_RBUTTONDBLCLK, MK_RBUTTON, position(-3, 7));  // a double click is a second press
    const std::vector<core::Event> buttons = recorder.ofType(core::EVENT_MOUSE_BUTTON);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].p1, 5);
    EXPECT_EQ(buttons[0].p2, 6);
    EXPECT_EQ(buttons[0].p3, core::MOUSE_LEFT);
    EXPECT_EQ(buttons[0].p5, 1);
    EXPECT_EQ(buttons[1].p5, 0);
    // The low word 0xFFFD has to be read as a signed 16-bit value; read as unsigned it would be
    // 65533.
    EXPECT_EQ(buttons[2].p1, -3);
    EXPECT_EQ(buttons[2].p3, core::MOUSE_RIGHT);
    EXPECT_EQ(buttons[2].p5, 1);
}

TEST_F(WindowTest, LosingFocusReleasesEverythingHeld) {
    send(WM_KEYDOWN, 'W', 0x00110001);
    send(WM_LBUTTONDOWN, MK_LBUTTON, position(8, 9));
    recorder.events.clear();
    // Once the focus is gone, the releases of held keys and buttons go to another window, so this
    // window has to report them itself. They come before the focus event, and the button's release
    // carries the position of its press, 8.
    send(WM_KILLFOCUS, 0, 0);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].type, core::EVENT_MOUSE_BUTTON);
    EXPECT_EQ(recorder.events[0].p1, 8);
    EXPECT_EQ(recorder.events[0].p5, 0);
    EXPECT_EQ(recorder.events[1].type, core::EVENT_KEY);
    EXPECT_EQ(recorder.events[1].p1, 'W');
    EXPECT_EQ(recorder.events[1].p5, 0);
    EXPECT_EQ(recorder.events[2].type, core::EVENT_FOCUS);
    EXPECT_EQ(recorder.events[2].p1, 0);
    EXPECT_FALSE(window.isKeyDown('W'));
    EXPECT_FALSE(window.isButtonDown(core::MOUSE_LEFT));
}

TEST_F(WindowTest, WheelNotches) {
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // Windows counts 120 for one notch. The cast keeps -120 within the high word, and its sign
    // must survive the way back to -1.0.
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    const std::vector<core::Event> wheel = recorder.ofType(core::EVENT_MOUSE_WHEEL);
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_FLOAT_EQ(wheel[0].wheelDelta(), 1.0f);
    EXPECT_FLOAT_EQ(wheel[1].wheelDelta(), -1.0f);
}

TEST_F(WindowTest, RelativeMotionAccumulatesBetweenPumps) {
    send(WM_MOUSEMOVE, 0, position(20, 30));
    // In the normal mode a move gives an event at once, with its position in the client area.
    ASSERT_EQ(recorder.ofType(core::EVENT_MOUSE_MOTION).size(), 1u);
    EXPECT_EQ(recorder.ofType(core::EVENT_MOUSE_MOTION)[0].p1, 20);

    window.setMouseMotionMode(core::Window::MOTION_RELATIVE);
    // Let the system deliver the move of the cursor to the centre first: pump until a
    // few pumps in a row report no motion (with a deadline).
    for (int quiet = 0, pumps = 0; quiet < 3 && pumps < 500; ++pumps) {
        recorder.events.clear();
        window.pollEvents();
        const std::vector<core::Event> motion = recorder.ofType(core::EVENT_MOUSE_MOTION);
        // Three pumps in a row must report exactly 0, 0; any other motion, or none at all, starts
        // the count again. With 5 ms of sleep a pump, 500 pumps give the system at least 2.5
        // seconds.
        quiet = (!motion.empty() && motion[0].p1 == 0 && motion[0].p2 == 0) ? quiet + 1 : 0;
        Sleep(5);
    }
    // The pump's own move of the cursor back to the centre is still queued: take it
    // now, so that the moves below come first, as real input would.
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&pending);
    }
    recorder.events.clear();
    // Moves of +3 and +4 pixels from the client centre, queued as the system queues
    // them, come out of the pump as one motion event.
    const int cx = window.getWidth() / 2, cy = window.getHeight() / 2;
    HWND handle = static_cast<HWND>(window.getHandle());
    PostMessageA(handle, WM_MOUSEMOVE, 0, position(cx + 3, cy));
    PostMessageA(handle, WM_MOUSEMOVE, 0, position(cx + 7, cy - 2));
    window.pollEvents();
    std::vector<core::Event> motion = recorder.ofType(core::EVENT_MOUSE_MOTION);
    ASSERT_EQ(motion.size(), 1u);
    // The two positions are 3 and then 7 pixels right of the centre, so the steps are +3 and +4
    // and the sum is 7, not 10.
    EXPECT_EQ(motion[0].p1, 7);
    EXPECT_EQ(motion[0].p2, -2);
    // With no movement the pump still reports 0, 0.
    recorder.events.clear();
    window.pollEvents();
    motion = recorder.ofType(core::EVENT_MOUSE_MOTION);
    ASSERT_EQ(motion.size(), 1u);
    EXPECT_EQ(motion[0].p1, 0);
    EXPECT_EQ(motion[0].p2, 0);
    // Ends the relative mode before the window goes, so the cursor is no longer taken back to the
    // centre.
    window.setMouseMotionMode(core::Window::MOTION_NORMAL);
}

TEST_F(WindowTest, ResizeEventsCarryTheirKind) {
    ShowWindow(static_cast<HWND>(window.getHandle()), SW_MINIMIZE);
    window.pollEvents();
    std::vector<core::Event> resizes = recorder.ofType(core::EVENT_RESIZE);
    ASSERT_FALSE(resizes.empty());
    // The last event is checked, since minimizing may bring more than one.
    EXPECT_EQ(resizes.back().p3, core::RESIZE_MINIMIZED);
    send(WM_SIZE, SIZE_RESTORED, position(123, 45));
    resizes = recorder.ofType(core::EVENT_RESIZE);
    EXPECT_EQ(resizes.back().p1, 123);
    EXPECT_EQ(resizes.back().p2, 45);
    EXPECT_EQ(resizes.back().p3, core::RESIZE_OTHER);
    // The message was sent by hand and the real window was not resized, so this shows that
    // getWidth follows the last WM_SIZE.
    EXPECT_EQ(window.getWidth(), 123);
}

TEST_F(WindowTest, MenuCommandsAndClosingItself) {
    send(WM_COMMAND, 4242, 0);
    ASSERT_EQ(recorder.ofType(core::EVENT_MENU).size(), 1u);
    EXPECT_EQ(recorder.ofType(core::EVENT_MENU)[0].p1, 4242);
    // Kept because the object's handle becomes null on closing, and IsWindow needs the old value.
    HWND handle = static_cast<HWND>(window.getHandle());
    send(WM_CLOSE, 0, 0);
    EXPECT_EQ(recorder.ofType(core::EVENT_CLOSE).size(), 1u);
    EXPECT_EQ(window.getHandle(), nullptr);
    EXPECT_FALSE(IsWindow(handle));
}

TEST(Window, DestroyingTheMainWindowEndsThePump) {
    Recorder recorder;
    core::Window main(&recorder);
    main.create(nullptr, 0, 0, 100, 100, core::Window::FLAG_MAIN, "main");
    EXPECT_TRUE(main.pollEvents());
    // Destroys the window without going through the object, which has to notice it from the
    // window's messages, clear its handle and, as the main window, end the pump.
    DestroyWindow(static_cast<HWND>(main.getHandle()));
    EXPECT_FALSE(main.pollEvents());
    EXPECT_EQ(main.getHandle(), nullptr);
}

TEST(Window, DestroyingAnotherWindowKeepsThePendingQuit) {
    Recorder recorder;
    core::Window main(&recorder);
    core::Window other(&recorder);
    main.create(nullptr, 0, 0, 100, 100, core::Window::FLAG_MAIN, "main");
    other.create(nullptr, 0, 0, 100, 100, 0, "other");
    DestroyWindow(static_cast<HWND>(main.getHandle()));  // posts the quit message
    other.destroyWindow();                                 // drains the queue
    // The queue belongs to the thread and not to a window, so draining it for the other window
    // could swallow the main window's quit message. It must still be there for this pump.
    EXPECT_FALSE(main.pollEvents());
    // Removes a quit message that may be left over, or the pump of a later test on this thread
    // would end at once.
    core::discardQuitMessages();
}

namespace {

// The windows of this thread that were asked to hide, seen by a hook on every message
// sent to them.
std::vector<HWND> hiddenWindows;

// A WH_CALLWNDPROC hook sees a message before the window procedure does. A hide shows up as
// WM_WINDOWPOSCHANGING with SWP_HIDEWINDOW among its flags; other position changes are passed
// over.
LRESULT CALLBACK recordHides(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_WINDOWPOSCHANGING &&
        (reinterpret_cast<const WINDOWPOS*>(sent->lParam)->flags & SWP_HIDEWINDOW)) {
        hiddenWindows.push_back(sent->hwnd);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// What a window below the others has painted since it was last cleared.
RECT paintedBelow;

// Adds the area of a paint to paintedBelow, then lets EndPaint finish it. The union is needed
// because the area may come back in several paints, each with only a part of it.
LRESULT CALLBACK belowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        UnionRect(&paintedBelow, &paintedBelow, &paint.rcPaint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

// DestroyWindow hides a visible window before it goes, and under Wine with no window
// manager every such hide waits two seconds for an answer that never comes. A window and
// the windows it owns go unhidden; the activation and what they covered still pass to the
// window below.
TEST(Window, GoingAwayHidesNoneOfTheWindowsItTakesAlong) {
    WNDCLASSA belowClass = {};
    belowClass.lpfnWndProc = belowProc;
    belowClass.hInstance = GetModuleHandleA(nullptr);
    belowClass.lpszClassName = "WindowTestBelow";
    RegisterClassA(&belowClass);
    struct Case {
        const char* name;
        bool closed;  // by the close request, else by destroyWindow
    };
    const Case cases[] = {{"destroyed", false}, {"closed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND below = CreateWindowExA(0, belowClass.lpszClassName, "below", WS_VISIBLE | WS_CAPTION, 0, 0, 400, 300,
                                     nullptr, nullptr, belowClass.hInstance, nullptr);
        ASSERT_NE(below, nullptr);
        Recorder recorder;
        core::Window window(&recorder);
        core::Window owned(&recorder);
        core::Window ownedByOwned(&recorder);
        // Builds a chain of three: the second window is owned by the first and the third by the
        // second. Destroying the first makes the system take along the other two, and none of the
        // three may be hidden on the way.
        window.create(nullptr, 20, 20, 200, 150, core::Window::FLAG_CLOSES_ITSELF, "going");
        owned.create(&window, 60, 60, 120, 100, 0, "owned");
        ownedByOwned.create(&owned, 100, 100, 80, 60, 0, "owned by owned");
        // The raw handles are kept, since the objects lose theirs with the windows.
        const HWND handles[] = {static_cast<HWND>(window.getHandle()), static_cast<HWND>(owned.getHandle()),
                                static_cast<HWND>(ownedByOwned.getHandle())};
        RECT covered;
        GetWindowRect(handles[0], &covered);
        // Under the window wherever the system put it.
        SetWindowPos(below, HWND_BOTTOM, covered.left - 40, covered.top - 40, 400, 300, SWP_NOACTIVATE);
        POINT centre = {(covered.left + covered.right) / 2, (covered.top + covered.bottom) / 2};
        ScreenToClient(below, &centre);
        RECT belowClient;
        GetClientRect(below, &belowClient);
        // The repaint check at the end tests this one point, which would prove nothing if it lay
        // outside the client area of the window below.
        ASSERT_TRUE(PtInRect(&belowClient, centre)) << centre.x << "," << centre.y;
        MSG message;
        // Delivers the paints still waiting from the setup. Only then is the rest of the window
        // below marked as painted and the record cleared, so what is found later comes from the
        // window going away.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        ValidateRect(below, nullptr);
        SetRectEmpty(&paintedBelow);
        hiddenWindows.clear();
        // Set after the setup and removed right after the destruction, so that only position
        // changes in between are recorded. It is limited to this thread.
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, recordHides, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        if (c.closed) {
            SendMessageA(handles[0], WM_CLOSE, 0, 0);
        } else {
            window.destroyWindow();
        }
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(window.getHandle(), nullptr);
        for (HWND handle : handles) {
            EXPECT_FALSE(IsWindow(handle));
        }
        EXPECT_EQ(hiddenWindows.size(), 0u);
        // With no window hidden, the activation must still end up at the window below and not be
        // lost with the destroyed one.
        EXPECT_EQ(GetActiveWindow(), below);
        // Whether it was painted already or is still to paint, the window below gets back
        // the area the window covered.
        RECT update = {};
        GetUpdateRect(below, &update, FALSE);
        RECT given;
        UnionRect(&given, &paintedBelow, &update);
        EXPECT_TRUE(PtInRect(&given, centre)) << centre.x << "," << centre.y;
        // Unhidden too, or its own hide would wait as theirs did.
        SetWindowLongPtrA(below, GWL_STYLE, GetWindowLongPtrA(below, GWL_STYLE) & ~WS_VISIBLE);
        DestroyWindow(below);
    }
}

TEST(Window, DialogFlagUsesTheDialogClass) {
    Recorder recorder;
    core::Window dialog(&recorder);
    // The full-screen flag is given as well, and the window must still get the dialog class and
    // its frame.
    dialog.create(nullptr, 0, 0, 100, 80, core::Window::FLAG_DIALOG | core::Window::FLAG_FULLSCREEN, "dialog");
    char className[64];
    GetClassNameA(static_cast<HWND>(dialog.getHandle()), className, sizeof className);
    EXPECT_STREQ(className, "EDialogClass");
    EXPECT_TRUE(GetWindowLongA(static_cast<HWND>(dialog.getHandle()), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
}

TEST(Menu, ShortcutTexts) {
    // The tab separates the label from the shortcut, which Windows then sets in a column of its
    // own. Every "Super" in the shortcut becomes "Ctrl", and without a shortcut there is no tab.
    EXPECT_STREQ(core::Menu::itemText("Save", "Super+S").c_str(), "Save\tCtrl+S");
    EXPECT_STREQ(core::Menu::itemText("Quit", nullptr).c_str(), "Quit");
    EXPECT_STREQ(core::Menu::itemText("Both", "Super+Shift+Super").c_str(), "Both\tCtrl+Shift+Ctrl");
}

TEST(Menu, MenusAreDestroyedOnceAndByTheirOwners) {
    HMENU barHandle, subHandle;
    {
        Recorder recorder;
        core::Window window(&recorder);
        window.create(nullptr, 0, 0, 100, 100, 0, "menus");
        core::Ref<core::Menu> sub(new core::Menu);
        sub->addItem(2, "Inner", nullptr);
        {
            core::Ref<core::Menu> bar(new core::Menu);
            bar->addItem(1, "Open", "Super+O");
            bar->addSeparator();
            bar->addSubMenu(sub.get(), "More");
            // The window takes a count on the bar, which keeps it alive once the handle in this
            // inner block is gone.
            window.setMenuBar(bar.get());
            barHandle = static_cast<HMENU>(bar->getHandle());
            subHandle = static_cast<HMENU>(sub->getHandle());
            EXPECT_EQ(GetMenu(static_cast<HWND>(window.getHandle())), barHandle);
            // The separator counts as an item too.
            EXPECT_EQ(GetMenuItemCount(barHandle), 3);
            bar->enableItem(1, false);
            EXPECT_TRUE(GetMenuState(barHandle, 1, MF_BYCOMMAND) & MF_GRAYED);
        }
        // Windows destroys the menu that is attached to a window together with that window, so the
        // bar has to be detached before the window goes.
        window.destroyWindow();
        // The window is gone but its menu bar is still held (by the window object).
        EXPECT_TRUE(IsMenu(barHandle));
        // Drops the last count on the bar. DestroyMenu also destroys attached sub-menus, so the
        // bar must let go of the sub-menu first for the check below to hold.
        window.setMenuBar(nullptr);
        EXPECT_FALSE(IsMenu(barHandle));
        // The parent is gone; the sub-menu still belongs to its own object.
        EXPECT_TRUE(IsMenu(subHandle));
    }
    EXPECT_FALSE(IsMenu(subHandle));
}

TEST(Menu, CyclesAreRefused) {
    core::Ref<core::Menu> a(new core::Menu), b(new core::Menu), c(new core::Menu);
    a->addSubMenu(b.get(), "b");
    b->addSubMenu(c.get(), "c");
    // a already holds c by way of b, so this would close a circle. The search has to go down
    // through all levels, as c is not a direct child of a.
    EXPECT_THROW(c->addSubMenu(a.get(), "a"), core::Exception);
    EXPECT_THROW(a->addSubMenu(a.get(), "a"), core::Exception);
    EXPECT_TRUE(a->contains(c.get()));
    EXPECT_FALSE(c->contains(a.get()));
}

TEST(Menu, AnOwnedWindowsMenuBarOutlivesItsOwner) {
    Recorder recorder;
    core::Window owner(&recorder);
    core::Window owned(&recorder);
    owner.create(nullptr, 0, 0, 100, 100, 0, "owner");
    owned.create(&owner, 0, 0, 100, 100, 0, "owned");
    core::Ref<core::Menu> bar(new core::Menu);
    bar->addItem(1, "Item", nullptr);
    owned.setMenuBar(bar.get());
    HMENU handle = static_cast<HMENU>(bar->getHandle());
    // destroyWindow is not called on the owned window here. Its bar must be detached while the
    // system destroys it, or the menu would go too and leave the Menu object with a dead handle.
    owner.destroyWindow();  // the system takes the owned window along
    EXPECT_EQ(owned.getHandle(), nullptr);
    EXPECT_TRUE(IsMenu(handle));
}

TEST(Cursor, EachWindowShowsItsOwnCursor) {
    Recorder recorder;
    core::Window a(&recorder), b(&recorder);
    a.create(nullptr, 0, 0, 100, 100, 0, "a");
    b.create(nullptr, 200, 0, 100, 100, 0, "b");
    // Read before the cursors are set, to be compared afterwards.
    HCURSOR classCursor =
        reinterpret_cast<HCURSOR>(GetClassLongPtrA(static_cast<HWND>(a.getHandle()), GCLP_HCURSOR));
    core::Ref<core::Cursor> hand(new core::Cursor(core::Cursor::HAND));
    core::Ref<core::Cursor> wait(new core::Cursor(core::Cursor::WAIT));
    a.setCursor(hand.get());
    b.setCursor(wait.get());
    // The class's cursor is shared by every window: it is left alone.
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(static_cast<HWND>(b.getHandle()), GCLP_HCURSOR)),
              classCursor);
    // Asks the window for its cursor as Windows does when the mouse moves over the client area,
    // without the real mouse having to be there.
    SendMessageA(static_cast<HWND>(a.getHandle()), WM_SETCURSOR, reinterpret_cast<WPARAM>(a.getHandle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(hand->getHandle()));
    SendMessageA(static_cast<HWND>(b.getHandle()), WM_SETCURSOR, reinterpret_cast<WPARAM>(b.getHandle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(wait->getHandle()));
}

TEST(Cursor, SystemCursors) {
    for (int i = 0; i <= 5; ++i) {
        core::Cursor cursor(i);
        EXPECT_NE(cursor.getHandle(), nullptr) << i;
    }
    // The kinds run from 0 to 5; another number gives an object with a null handle and no
    // exception.
    core::Cursor unknown(6);
    EXPECT_EQ(unknown.getHandle(), nullptr);
    // Destroying a shared system cursor object leaves the cursor usable.
    { core::Cursor arrow(core::Cursor::ARROW); }
    core::Cursor again(core::Cursor::ARROW);
    // LoadCursorA returns the same shared handle for a system cursor on repeated calls, so the new
    // object must hold that very handle.
    EXPECT_EQ(again.getHandle(), LoadCursorA(nullptr, IDC_ARROW));
}
