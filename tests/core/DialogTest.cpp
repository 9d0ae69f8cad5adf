/*
 * Tests dialog templates, forms and the file and folder choosers. Template tests build the
 * expected bytes with Bytes or read the real ones back through parse(), which walks them by the
 * layout the system uses. A modal dialog blocks the thread that shows it, so a DialogUser made
 * just before the call finds the window from a helper thread, runs the test's action on it and is
 * joined by finish(). What an action writes is read after that join, so it needs no lock.
 */
#include "core/src/Dialog.h"
#include "core/src/Exception.h"
#include "core/src/FileDialog.h"
#include "support/ExceptionMessage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using testing_support::messageOf;
using testing_support::TempDir;

namespace {

// Builds expected template bytes field by field (texts are ASCII, written as UTF-16).
struct Bytes {
    std::vector<unsigned char> data;

    // Appends the low 16 bits, low byte first; higher bits are dropped, so -2 passed as unsigned
    // gives FE FF. Returning *this lets a whole template be written as one chain.
    Bytes& word(unsigned value) {
        data.push_back(static_cast<unsigned char>(value));
        data.push_back(static_cast<unsigned char>(value >> 8));
        return *this;
    }
    Bytes& dword(uint32_t value) { return word(value & 0xFFFF).word(value >> 16); }
    // The terminating zero word is part of the text, so "OK" takes 6 bytes.
    Bytes& text(const std::string& ascii) {
        for (char c : ascii) {
            word(static_cast<unsigned char>(c));
        }
        return word(0);
    }
    // Adds zero bytes up to a multiple of 4, counted from the start of the template: 58 bytes
    // become 60.
    Bytes& pad() {
        while (data.size() % 4 != 0) {
            data.push_back(0);
        }
        return *this;
    }
};

std::vector<unsigned char> bytesOf(const core::DialogTemplate& t) {
    return std::vector<unsigned char>(t.getData(), t.getData() + t.getLength());
}

// One item of a template as the system reads it.
struct Item {
    size_t offset;
    uint32_t style, extendedStyle;
    int x, y, width, height, id;
    int classOrdinal;  // -1 when the class is given by name
    std::string className, text;
};

// A template read back the way the system reads one: items start on 4-byte boundaries.
struct Parsed {
    uint32_t style, extendedStyle;
    int count, x, y, width, height;
    std::string title, fontName;
    int pointSize = 0;
    std::vector<Item> items;
    // Turns false on a read past the end, an unexpected menu or class, or left-over bytes; the
    // other fields cannot be relied on then.
    bool ok = true;
};

Parsed parse(const core::DialogTemplate& t) {
    const unsigned char* p = t.getData();
    const size_t length = static_cast<size_t>(t.getLength());
    // The lambdas below share this position and move it forward, so the order of the reads is the
    // layout of the template.
    size_t at = 0;
    Parsed out;
    auto word = [&]() -> unsigned {
        // Reading past the end yields 0 and clears ok instead of touching memory behind the
        // template; the 0 also ends a running text() loop.
        if (at + 2 > length) {
            out.ok = false;
            return 0;
        }
        const unsigned value = p[at] | (p[at + 1] << 8);
        at += 2;
        return value;
    };
    auto dword = [&]() -> uint32_t {
        // The low word is read in a statement of its own, since the two operands of | have no
        // fixed order of evaluation.
        const uint32_t low = word();
        return low | (static_cast<uint32_t>(word()) << 16);
    };
    auto text = [&]() {
        std::string s;
        for (unsigned c = word(); c != 0 && out.ok; c = word()) {
            s.push_back(c < 128 ? static_cast<char>(c) : '?');
        }
        return s;
    };
    out.style = dword();
    out.extendedStyle = dword();
    out.count = static_cast<int>(word());
    // Positions are signed 16-bit values: FE FF has to come back as -2, not 65534.
    out.x = static_cast<int16_t>(word());
    out.y = static_cast<int16_t>(word());
    out.width = static_cast<int16_t>(word());
    out.height = static_cast<int16_t>(word());
    if (word() != 0 || word() != 0) {
        out.ok = false;  // these templates have neither a menu nor a class
    }
    out.title = text();
    // Point size and font name are present just when the style has DS_SETFONT; reading them
    // regardless would shift everything that follows.
    if (out.style & DS_SETFONT) {
        out.pointSize = static_cast<int>(word());
        out.fontName = text();
    }
    for (int i = 0; i < out.count && out.ok; ++i) {
        // Rounds up to the next multiple of 4: 58 gives 61, and clearing the low two bits leaves
        // 60. A position of 60 stays where it is.
        at = (at + 3) & ~size_t(3);
        Item item;
        item.offset = at;
        item.style = dword();
        item.extendedStyle = dword();
        item.x = static_cast<int16_t>(word());
        item.y = static_cast<int16_t>(word());
        item.width = static_cast<int16_t>(word());
        item.height = static_cast<int16_t>(word());
        item.id = static_cast<int>(word());
        // A first word of 0xFFFF announces a class ordinal. It is looked at without moving on,
        // because otherwise it is the first character of the class name and text() must read it.
        if (at + 2 <= length && p[at] == 0xFF && p[at + 1] == 0xFF) {
            word();
            item.classOrdinal = static_cast<int>(word());
        } else {
            item.classOrdinal = -1;
            item.className = text();
        }
        item.text = text();
        // The right side is evaluated first, so the position has already passed the length word
        // when the number of creation data bytes is added.
        at += word();  // creation data
        out.items.push_back(item);
    }
    // A template must end exactly with its last item; a wrong item count or a wrong length shows
    // up here.
    if (at != length) {
        out.ok = false;
    }
    return out;
}

// Plays the user of a modal dialog: a helper thread waits, with a deadline, for a
// visible dialog window of the thread that made this object (with the given caption,
// or any) and for that thread's message loop to run, then runs the action on it. When
// the dialog has not ended by the deadline, it cancels the thread's dialogs, so that a
// test fails instead of hanging. One user at a time.
class DialogUser {
public:
    // The events exist before the hook and the thread that use them, current is set before the
    // hook can look at it, and the thread starts last because it reads the other members. A null
    // caption means that any dialog of the thread will do.
    DialogUser(const char* caption, std::function<void(HWND)> action)
        : m_caption(caption ? caption : ""), m_anyCaption(caption == nullptr), m_action(std::move(action)),
          m_dialogThread(GetCurrentThreadId()), m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_looping(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_found(false), m_gaveUp(false) {
        current = this;
        m_hook = SetWindowsHookExA(WH_GETMESSAGE, sawMessage, nullptr, m_dialogThread);
        m_thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    // Joins the helper also when a test leaves early through a failed assertion.
    ~DialogUser() { finish(); }

    // Stops the helper (the dialog has ended) and waits for it; returns whether the
    // action ran on a dialog and the dialog ended before the deadline.
    bool finish() {
        // The cleared handle makes a second call, such as the destructor's after a test's own,
        // skip the clean-up and return the same answer.
        if (m_thread) {
            SetEvent(m_stop);
            // After this wait the helper is gone, so m_found and m_gaveUp can be read without a
            // lock.
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
            m_thread = nullptr;
            // The hook goes before the events are closed, because sawMessage signals m_looping.
            UnhookWindowsHookEx(m_hook);
            current = nullptr;
            CloseHandle(m_stop);
            CloseHandle(m_looping);
            // wait() may have posted a quit message that no loop took. Left in the queue, it would
            // end the next dialog of this thread at once. PeekMessage reads the caller's queue, so
            // finish() has to run on the dialog's thread.
            if (m_gaveUp) {
                MSG message;
                PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
            }
        }
        return m_found && !m_gaveUp;
    }

private:
    // Marks the message by which the helper learns that the dialog's loop runs.
    static const WPARAM LOOP_MARK = 0x5EED;

    static DWORD WINAPI run(void* self) {
        static_cast<DialogUser*>(self)->wait();
        return 0;
    }

    // Sees each message the dialog's thread takes from its queue. A dialog can be
    // visible while it is still being set up (and handling sent messages); a posted
    // message is taken only by the running loop, when the set-up is done.
    static LRESULT CALLBACK sawMessage(int code, WPARAM wParam, LPARAM lParam) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        // A hook gets no user pointer and reaches the object through current. Both the message and
        // the mark are compared, so that other null messages do not count.
        if (code == HC_ACTION && current && message->message == WM_NULL && message->wParam == LOOP_MARK) {
            SetEvent(current->m_looping);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // EnumThreadWindows calls this for one window at a time: TRUE goes on to the next, FALSE stops
    // at the match. "#32770" is the system's window class for dialogs, so the thread's other
    // windows are passed over.
    static BOOL CALLBACK check(HWND window, LPARAM self) {
        DialogUser* user = reinterpret_cast<DialogUser*>(self);
        char className[64];
        if (!IsWindowVisible(window) || !GetClassNameA(window, className, sizeof className) ||
            strcmp(className, "#32770") != 0) {
            return TRUE;
        }
        char caption[256] = "";
        GetWindowTextA(window, caption, sizeof caption);
        if (user->m_anyCaption || user->m_caption == caption) {
            user->m_window = window;
            return FALSE;
        }
        return TRUE;
    }

    // Goes through three stages: look for the window every 20 ms, post the mark and wait until the
    // hook reports it, then run the action and wait for m_stop. The stages share one deadline of
    // 30 seconds.
    void wait() {
        const DWORD deadline = GetTickCount() + 30000;
        HANDLE stopOrLooping[] = {m_stop, m_looping};
        for (;;) {
            // The signed difference stays right when the tick count wraps: started at 0xFFFFFF00
            // the deadline is 29744, and the subtraction still gives 30000.
            const LONG left = static_cast<LONG>(deadline - GetTickCount());
            if (left <= 0) {
                break;
            }
            if (!m_window) {
                EnumThreadWindows(m_dialogThread, check, reinterpret_cast<LPARAM>(this));
                if (m_window) {
                    PostMessageA(m_window, WM_NULL, LOOP_MARK, 0);
                }
            } else if (!m_found && WaitForSingleObject(m_looping, 0) == WAIT_OBJECT_0) {
                // Runs on the helper thread while the dialog's own thread keeps its loop going;
                // m_found is set afterwards and keeps the action from running twice.
                m_action(m_window);
                m_found = true;
            }
            // Until the dialog is seen, look again shortly; then wait for its loop to
            // run, and after the action only for the dialog to end.
            const DWORD wait = !m_window ? 20 : static_cast<DWORD>(left);
            // While the loop is awaited both events count, with m_stop first so that it wins when
            // both are set. After the action m_looping is left out: it is a manual-reset event
            // that stays set, and waiting on it would return at once and spin.
            const DWORD woken = WaitForMultipleObjects(m_window && !m_found ? 2 : 1, stopOrLooping, FALSE, wait);
            if (woken == WAIT_OBJECT_0) {
                return;
            }
        }
        // Cancel whatever the thread shows (a message box over the dialog too); the quit
        // message ends a modal loop that ignores that.
        m_gaveUp = true;
        // Up to 100 rounds of 50 ms, about 5 seconds; repeating the search also catches a dialog
        // that appears when another one closes.
        for (int attempt = 0; attempt < 100; ++attempt) {
            EnumThreadWindows(m_dialogThread, cancel, 0);
            if (WaitForSingleObject(m_stop, 50) == WAIT_OBJECT_0) {
                return;
            }
        }
        PostThreadMessageA(m_dialogThread, WM_QUIT, 0, 0);
    }

    // Returning TRUE keeps the enumeration going, so the cancel command reaches the visible
    // dialogs beyond the first one too.
    static BOOL CALLBACK cancel(HWND window, LPARAM) {
        char className[64];
        if (IsWindowVisible(window) && GetClassNameA(window, className, sizeof className) &&
            strcmp(className, "#32770") == 0) {
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
    }

    // The hook procedure's way to the object, and the reason why two users cannot exist at the
    // same time.
    static DialogUser* current;

    std::string m_caption;
    bool m_anyCaption;
    std::function<void(HWND)> m_action;
    DWORD m_dialogThread;
    HANDLE m_stop;
    HANDLE m_looping;
    HHOOK m_hook;
    HANDLE m_thread;
    HWND m_window = nullptr;
    bool m_found;
    bool m_gaveUp;
};
DialogUser* DialogUser::current = nullptr;

// Presses a button of a dialog as a click would report it.
void press(HWND dialog, int id) {
    // Posted rather than sent, so the helper does not wait for a handler that ends the dialog or
    // opens another one.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Polls a condition until it holds or a deadline passes; returns whether it held.
bool eventually(const std::function<bool()>& condition) {
    const DWORD deadline = GetTickCount() + 15000;
    // The condition is tested before the clock, so it runs at least once. The limit of 15 seconds
    // is half of DialogUser's 30, which leaves an action that polls here time to end the dialog.
    while (!condition()) {
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

std::string windowText(HWND window) {
    // One more than the length makes room for the NUL; the resize then cuts to the number of
    // characters really copied, which can be less than the length reported before.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(window, &text[0], static_cast<int>(text.size()))));
    return text;
}

std::string itemText(HWND dialog, int id) {
    return windowText(GetDlgItem(dialog, id));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

std::string backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace

TEST(DialogTemplate, HeaderLayout) {
    struct Case { const char* font; int pointSize; std::vector<unsigned char> expected; };
    // Both rows are built with style 0x00C00800. Giving a font sets the bit 0x40 (DS_SETFONT) and
    // adds the point size and font name after the title; without a font neither is written.
    const Case cases[] = {
        {nullptr, 0,
         Bytes().dword(0x00C00800).dword(0).word(0).word(3).word(4).word(120).word(80).word(0).word(0).text("Tools")
             .data},
        {"Arial", 8,
         Bytes().dword(0x00C00840).dword(0).word(0).word(3).word(4).word(120).word(80).word(0).word(0).text("Tools")
             .word(8).text("Arial").data},
    };
    for (const Case& c : cases) {
        core::DialogTemplate t("Tools", 0x00C00800, 3, 4, 120, 80, c.font, c.pointSize);
        EXPECT_EQ(bytesOf(t), c.expected) << (c.font ? c.font : "no font");
        EXPECT_EQ(t.getItemCount(), 0);
        EXPECT_GE(t.getCapacity(), t.getLength());
    }
}

TEST(DialogTemplate, ItemsArePaddedToFourBytesAndCounted) {
    // Item texts of odd and even lengths, so that some items end off a 4-byte boundary;
    // the one named by class comes after such an item.
    struct Case { uint32_t style, extendedStyle; int x, y, w, h, id, ordinal; const char* className; const char* text; };
    const Case cases[] = {
        {0x10010000, 0, 5, 6, 50, 14, 1, 0x80, nullptr, "OK"},
        {0x10810000, 0x200, 5, 24, 90, 12, 7, 0, "EDIT", "x"},
        {0x10000000, 0, 5, 40, 90, 8, 0xFFFF, 0x82, nullptr, "Hey"},
        {0x10010203, 0, 5, 52, 90, 60, 1000, 0x85, nullptr, ""},
        {0x50000000, 0, -2, -3, 10, 10, 9, 0x84, nullptr, "sb"},
    };
    core::DialogTemplate t("Ab", 0x00C00800, 0, 0, 100, 100);
    Bytes expected;
    // The count stands in the header before the items, so it must be kept up to date as they are
    // added.
    expected.dword(0x00C00800).dword(0).word(static_cast<unsigned>(std::size(cases))).word(0).word(0).word(100).word(100)
        .word(0).word(0).text("Ab");
    for (const Case& c : cases) {
        if (c.className) {
            t.addNamedClassItem(c.style, c.extendedStyle, c.x, c.y, c.w, c.h, c.id, c.className, c.text);
        } else {
            t.addItem(c.style, c.extendedStyle, c.x, c.y, c.w, c.h, c.id, c.ordinal, c.text);
        }
        // The padding comes before an item, not after it, so the last item ends the template
        // without any.
        expected.pad().dword(c.style).dword(c.extendedStyle);
        expected.word(static_cast<unsigned>(c.x)).word(static_cast<unsigned>(c.y)).word(c.w).word(c.h).word(c.id);
        if (c.className) {
            expected.text(c.className);
        } else {
            expected.word(0xFFFF).word(c.ordinal);
        }
        expected.text(c.text).word(0);
    }
    EXPECT_EQ(t.getItemCount(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(bytesOf(t), expected.data);

    const Parsed parsed = parse(t);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.items.size(), std::size(cases));
    for (size_t i = 0; i < parsed.items.size(); ++i) {
        EXPECT_EQ(parsed.items[i].offset % 4, 0u) << i;
        EXPECT_EQ(parsed.items[i].text, cases[i].text) << i;
    }
    // Both paddings occur: some items follow a boundary directly, some after 2 bytes.
    EXPECT_EQ(parsed.items[1].offset, 60u);
    // The header takes 28 bytes and the first item 30 (18 of fixed fields, 4 of class, 6 of text,
    // 2 for the creation data length), so it ends at 58 and the second starts at 60. That one ends
    // at 94, which puts the third at 96.
    EXPECT_EQ(parsed.items[2].offset, 96u);
}

TEST(DialogTemplate, ClassOrdinals) {
    struct Case { int ordinal; int expected; };
    const Case cases[] = {
        {core::DialogTemplate::CLASS_BUTTON, 0x80},    {core::DialogTemplate::CLASS_EDIT, 0x81},
        {core::DialogTemplate::CLASS_STATIC, 0x82},    {core::DialogTemplate::CLASS_LIST_BOX, 0x83},
        {core::DialogTemplate::CLASS_SCROLL_BAR, 0x84}, {core::DialogTemplate::CLASS_COMBO_BOX, 0x85},
    };
    core::DialogTemplate t("Classes", 0, 0, 0, 10, 10);
    for (const Case& c : cases) {
        // The expected ordinal is stored as the item's id, so the loop below can compare an item
        // with itself.
        t.addItem(0, 0, 0, 0, 1, 1, c.expected, c.ordinal, "");
    }
    const Parsed parsed = parse(t);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.items.size(), std::size(cases));
    for (const Item& item : parsed.items) {
        EXPECT_EQ(item.classOrdinal, item.id);
    }
}

TEST(DialogTemplate, ManyItemsSurviveGrowth) {
    core::DialogTemplate t("Grow", 0, 0, 0, 10, 10, "Arial", 8);
    // Text lengths of 0 to 6 vary the padding while the template grows. Item 37 gets the text
    // "ll", from 37 % 7 = 2 and 37 % 26 = 11.
    for (int i = 0; i < 500; ++i) {
        t.addItem(0x10000000, 0, 0, i, 10, 10, i, 0x82, std::string(static_cast<size_t>(i % 7), 'a' + i % 26).c_str());
        ASSERT_GE(t.getCapacity(), t.getLength());
    }
    const Parsed parsed = parse(t);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.items.size(), 500u);
    EXPECT_EQ(parsed.fontName, "Arial");
    for (int i = 0; i < 500; i += 37) {
        EXPECT_EQ(parsed.items[i].id, i);
        EXPECT_EQ(parsed.items[i].y, i);
        EXPECT_EQ(parsed.items[i].text, std::string(static_cast<size_t>(i % 7), 'a' + i % 26));
    }
}

namespace {

// TRUE for WM_INITDIALOG lets the system set the focus; FALSE for the rest leaves those messages
// to the default handling.
INT_PTR CALLBACK passiveProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

} // namespace

TEST(DialogTemplate, TheSystemReadsItemsNamedByClass) {
    // A label ending off a 4-byte boundary, then an edit control named by its class.
    core::DialogTemplate t("Named", WS_POPUP | WS_CAPTION, 0, 0, 120, 60, "Arial", 8);
    // The header takes 48 bytes and this label runs to 86, so the edit control must be placed at
    // 88 for the system to find it.
    t.addItem(WS_CHILD | WS_VISIBLE, 0, 2, 2, 60, 10, 5, core::DialogTemplate::CLASS_STATIC, "Labels");
    t.addNamedClassItem(WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 2, 14, 80, 12, 7, "EDIT", "named text");
    t.addItem(WS_CHILD | WS_VISIBLE, 0, 2, 30, 60, 14, 8, core::DialogTemplate::CLASS_BUTTON, "After");
    // Without WS_VISIBLE the dialog stays hidden, and being modeless it must be destroyed by the
    // test itself.
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(t.getData()),
                                             nullptr, passiveProc, 0);
    ASSERT_NE(dialog, nullptr);
    char className[32] = "";
    GetClassNameA(GetDlgItem(dialog, 7), className, sizeof className);
    // Window class names ignore case and the system may give back "Edit", so the name is lowered
    // first.
    EXPECT_STREQ(lower(className).c_str(), "edit");
    EXPECT_EQ(itemText(dialog, 7), "named text");
    EXPECT_EQ(itemText(dialog, 8), "After");
    EXPECT_EQ(itemText(dialog, 5), "Labels");
    DestroyWindow(dialog);
}

TEST(Dialog, TemplateOfAForm) {
    core::Dialog form("Options", 200, 100);
    form.addLabel("Name:", 4, 4, 30, 8);
    form.addButton(1, "OK", 10, 80, 40, 14);
    EXPECT_EQ(form.addCheckBox("Fog", true, 4, 16, 60, 10), 1000);
    EXPECT_EQ(form.addCheckBox("Rain", false, 4, 28, 60, 10), 1001);
    EXPECT_EQ(form.addTextField("player", 40, 4, 80, 12), 1002);
    EXPECT_EQ(form.addComboBox(4, 40, 80, 60), 1003);
    form.addButton(2, "Cancel", 60, 80, 40, 14);

    const Parsed parsed = parse(form.getTemplate());
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.style, 0x00C00840u);
    EXPECT_EQ(parsed.extendedStyle, 0u);
    EXPECT_EQ(parsed.x, 0);
    EXPECT_EQ(parsed.y, 0);
    EXPECT_EQ(parsed.width, 200);
    EXPECT_EQ(parsed.height, 100);
    EXPECT_EQ(parsed.title, "Options");
    EXPECT_EQ(parsed.pointSize, 8);
    EXPECT_EQ(parsed.fontName, "Arial");

    struct Expected { uint32_t style; int id, ordinal; const char* text; int x, y, w, h; };
    // "Fog" and "Rain" have the same style although one starts checked: the template holds no
    // states, so showing the form has to set them in the controls.
    const Expected expected[] = {
        {0x10000000, 0xFFFF, 0x82, "Name:", 4, 4, 30, 8},  {0x10010000, 1, 0x80, "OK", 10, 80, 40, 14},
        {0x10010003, 1000, 0x80, "Fog", 4, 16, 60, 10},    {0x10010003, 1001, 0x80, "Rain", 4, 28, 60, 10},
        {0x10810000, 1002, 0x81, "player", 40, 4, 80, 12}, {0x10010203, 1003, 0x85, "", 4, 40, 80, 60},
        {0x10010000, 2, 0x80, "Cancel", 60, 80, 40, 14},
    };
    ASSERT_EQ(parsed.items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Item& item = parsed.items[i];
        const Expected& e = expected[i];
        EXPECT_EQ(item.style, e.style) << i;
        EXPECT_EQ(item.extendedStyle, 0u) << i;
        EXPECT_EQ(item.id, e.id) << i;
        EXPECT_EQ(item.classOrdinal, e.ordinal) << i;
        EXPECT_EQ(item.text, e.text) << i;
        EXPECT_EQ(item.x, e.x) << i;
        EXPECT_EQ(item.y, e.y) << i;
        EXPECT_EQ(item.width, e.w) << i;
        EXPECT_EQ(item.height, e.h) << i;
    }
}

TEST(Dialog, ControlsGetIdsInTheOrderTheyAreAdded) {
    core::Dialog form("Ids", 100, 100);
    const int first = form.addCheckBox("a", false, 0, 0, 10, 10);
    // Neither a label nor a button uses up a number, so the next check box gets 1001.
    form.addLabel("not counted", 0, 0, 10, 10);
    form.addButton(1, "OK", 0, 0, 10, 10);
    const int second = form.addCheckBox("b", true, 0, 0, 10, 10);
    const int combo = form.addComboBox(0, 0, 10, 10);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(second, 1001);
    EXPECT_EQ(combo, 1002);
    EXPECT_FALSE(form.isChecked(first));
    EXPECT_TRUE(form.isChecked(second));
    EXPECT_EQ(form.getSelection(combo), -1);
}

TEST(Dialog, ComboSelectionsCountEachCombosOwnItems) {
    // Items of two combo boxes interleaved; each step adds an item to combo 0 or 1,
    // selecting it or not, and gives both combos' selections afterwards.
    struct Step { int combo; bool select; int selectionA, selectionB; };
    // Steps 0, 2 and 3 fill combo 0, so the item selected in step 3 has index 2 there, not 3. Step
    // 6 selects its fifth item, index 4. Adding without selecting leaves the selection as it was.
    const Step steps[] = {
        {0, false, -1, -1}, {1, false, -1, -1}, {0, false, -1, -1}, {0, true, 2, -1},
        {1, true, 2, 1},    {0, false, 2, 1},   {0, true, 4, 1},    {1, false, 4, 1},
    };
    core::Dialog form("Combos", 100, 100);
    const int combos[] = {form.addComboBox(0, 0, 10, 10), form.addComboBox(0, 20, 10, 10)};
    const int box = form.addCheckBox("box", false, 0, 40, 10, 10);
    for (size_t i = 0; i < std::size(steps); ++i) {
        form.addComboItem(combos[steps[i].combo], ("item " + std::to_string(i)).c_str(), steps[i].select);
        EXPECT_EQ(form.getSelection(combos[0]), steps[i].selectionA) << i;
        EXPECT_EQ(form.getSelection(combos[1]), steps[i].selectionB) << i;
    }
    // Items for an id that is not a combo box are not recorded anywhere.
    form.addComboItem(box, "lost", true);
    EXPECT_EQ(form.getSelection(box), -1);
    EXPECT_FALSE(form.isChecked(box));
}

TEST(Dialog, RecordsAreReadAndWrittenById) {
    core::Dialog form("Records", 100, 100);
    const int box = form.addCheckBox("box", false, 0, 0, 10, 10);
    const int field = form.addTextField("start", 0, 0, 10, 10);
    // A null start text is taken as "".
    const int empty = form.addTextField(nullptr, 0, 0, 10, 10);
    const int combo = form.addComboBox(0, 0, 10, 10);

    EXPECT_EQ(std::string(form.getText(field).c_str()), "start");
    EXPECT_EQ(std::string(form.getText(empty).c_str()), "");
    form.setChecked(box, true);
    form.setText(field, "changed");
    EXPECT_TRUE(form.isChecked(box));
    EXPECT_EQ(std::string(form.getText(field).c_str()), "changed");

    // Ids of another kind read as the defaults and take no writes.
    form.setChecked(field, true);
    form.setText(box, "no");
    form.setText(combo, "no");
    // Besides controls of another kind these include ids without a record, such as 1 and 2 or an
    // unused 5000; looking them up returns a default instead of failing.
    const int others[] = {field, combo, 1, 2, 0xFFFF, 5000};
    for (int id : others) {
        EXPECT_FALSE(form.isChecked(id)) << id;
    }
    const int notFields[] = {box, combo, 1, 5000};
    for (int id : notFields) {
        EXPECT_EQ(std::string(form.getText(id).c_str()), "") << id;
    }
    const int notCombos[] = {box, field, 1, 5000};
    for (int id : notCombos) {
        EXPECT_EQ(form.getSelection(id), -1) << id;
    }
}

TEST(FileDialog, FilterIsOneLabelAndPatternPair) {
    struct Case { const char* description; const char* extension; std::string expected; };
    // The length is given by hand because the texts contain NULs: "Images" needs 6 + 2 * 3 + 10 =
    // 22 bytes. The second NUL at the end closes the list for the file dialog.
    const Case cases[] = {
        {"Images", "png", std::string("Images (*.png)\0*.png\0\0", 22)},
        {"", "txt", std::string(" (*.txt)\0*.txt\0\0", 16)},
        // A "#" is an ordinary character of the texts.
        {"C# sources", "cs", std::string("C# sources (*.cs)\0*.cs\0\0", 24)},
        {"Scenes #2", "a#b", std::string("Scenes #2 (*.a#b)\0*.a#b\0\0", 25)},
        // All files: sys.fileDialog passes its default "*.*" as "*".
        {"All files", "*", std::string("All files (*.*)\0*.*\0\0", 21)},
    };
    for (const Case& c : cases) {
        const core::String filter = core::fileDialogFilter(c.description, c.extension);
        EXPECT_EQ(std::string(filter.c_str(), static_cast<size_t>(filter.length())), c.expected) << c.description;
    }
}

TEST(FileDialog, FiltersBeyondTheBufferAreRefused) {
    // The filter takes the description, twice the extension and 10 more bytes.
    struct Case { size_t descriptionLength, extensionLength; const char* message; };
    // The sums 1014 + 0 + 10, 1012 + 2 + 10 and 0 + 1014 + 10 are 1024 each and pass. One byte
    // more is refused rather than cut, since a cut filter would lose its closing NULs.
    const Case cases[] = {
        {1014, 0, nullptr},
        {1012, 1, nullptr},
        {0, 507, nullptr},
        {1015, 0, "File dialog filter too long (1025 bytes, at most 1024)"},
        {1013, 1, "File dialog filter too long (1025 bytes, at most 1024)"},
        {0, 508, "File dialog filter too long (1026 bytes, at most 1024)"},
        {4000, 3, "File dialog filter too long (4016 bytes, at most 1024)"},
    };
    for (const Case& c : cases) {
        const std::string description(c.descriptionLength, 'd');
        const std::string extension(c.extensionLength, 'e');
        if (!c.message) {
            const core::String filter = core::fileDialogFilter(description.c_str(), extension.c_str());
            EXPECT_EQ(filter.length(), static_cast<int>(c.descriptionLength + 2 * c.extensionLength + 10));
            EXPECT_EQ(std::string(filter.c_str() + filter.length() - 2, 2), std::string("\0\0", 2));
        } else {
            EXPECT_EQ(messageOf([&] { core::fileDialogFilter(description.c_str(), extension.c_str()); }), c.message)
                << c.descriptionLength << "/" << c.extensionLength;
        }
    }
}

TEST(FileDialog, InitialNameUsesBackslashes) {
    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        {"a/b.png", "a\\b.png"}, {"", ""}, {nullptr, ""}, {"c:/x/y//z.txt", "c:\\x\\y\\\\z.txt"}, {"a\\b", "a\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(core::fileDialogInitialName(c.name).c_str(), c.expected) << (c.name ? c.name : "null");
    }
}

TEST(FileDialog, InitialNamesBeyondTheBufferAreRefused) {
    // 4 + 255 = 259 characters, which with the NUL make 260 bytes.
    const std::string longest = "dir/" + std::string(255, 'n');
    EXPECT_EQ(core::fileDialogInitialName(longest.c_str()).length(), 259);
    EXPECT_EQ(messageOf([&] { core::fileDialogInitialName((longest + "x").c_str()); }),
              "File dialog initial name too long (260 characters, at most 259)");
    // The dialog itself refuses before showing anything.
    EXPECT_EQ(messageOf([&] {
                  // The checks must come before the window opens: no DialogUser is running here,
                  // so a dialog that did appear would have nobody to close it.
                  core::fileDialog(nullptr, false, "never shown", "Images", "png", nullptr, (longest + "xy").c_str());
              }),
              "File dialog initial name too long (261 characters, at most 259)");
    EXPECT_EQ(messageOf([&] {
                  core::fileDialog(nullptr, true, "never shown", std::string(1100, 'd').c_str(), "png", nullptr, "");
              }),
              "File dialog filter too long (1116 bytes, at most 1024)");
}

TEST(FileDialog, Flags) {
    // The two values differ in two bits: true sets 0x2, false sets 0x1000, and the rest is common.
    EXPECT_EQ(core::fileDialogFlags(true), 0x2080Eu);
    EXPECT_EQ(core::fileDialogFlags(false), 0x2180Cu);
}

namespace {

// What the user saw on a shown form before changing anything.
struct FormView {
    bool fog = false, rain = false;
    std::string name, longText;
    // -2 is neither an index nor the -1 of an empty selection, so a value the action did not store
    // cannot pass for a real one.
    int colour = -2, colourCount = -2;
};

} // namespace

TEST(DialogShow, ConfirmingStoresTheUsersStatesAndCancellingKeepsTheRecords) {
    // The user ends the form with a button, or with a key in the text field.
    struct Case { const char* name; int button; WPARAM key; int result; bool stored; };
    const Case cases[] = {
        {"OK button", core::Dialog::RESULT_OK, 0, core::Dialog::RESULT_OK, true},
        {"Cancel button", core::Dialog::RESULT_CANCEL, 0, core::Dialog::RESULT_CANCEL, false},
        {"Enter key", 0, VK_RETURN, core::Dialog::RESULT_OK, true},
        {"Escape key", 0, VK_ESCAPE, core::Dialog::RESULT_CANCEL, false},
    };
    // Longer than any fixed read buffer would be; the user leaves it alone.
    const std::string longText(300, 'L');
    for (const Case& c : cases) {
        const std::string caption = c.name;
        core::Dialog form(caption.c_str(), 200, 120);
        const int fog = form.addCheckBox("Fog", true, 4, 4, 80, 10);
        const int rain = form.addCheckBox("Rain", false, 4, 16, 80, 10);
        const int colour = form.addComboBox(4, 28, 80, 60);
        const int name = form.addTextField("start", 4, 44, 120, 12);
        const int note = form.addTextField(longText.c_str(), 4, 60, 120, 12);
        form.addComboItem(colour, "red", false);
        form.addComboItem(colour, "green", true);
        form.addComboItem(colour, "blue", false);
        form.addButton(1, "OK", 4, 90, 40, 14);
        form.addButton(2, "Cancel", 60, 90, 40, 14);
        ASSERT_EQ(fog, 1000);
        ASSERT_EQ(rain, 1001);
        ASSERT_EQ(colour, 1002);

        FormView seen;
        // Has to exist before show(), which blocks until the dialog ends. The lambda runs on the
        // helper thread and captures by reference, so the locals it writes must live until
        // finish() has returned.
        DialogUser user(caption.c_str(), [&](HWND dialog) {
            seen.fog = IsDlgButtonChecked(dialog, fog) == BST_CHECKED;
            seen.rain = IsDlgButtonChecked(dialog, rain) == BST_CHECKED;
            seen.name = itemText(dialog, name);
            seen.longText = itemText(dialog, note);
            seen.colour = static_cast<int>(SendDlgItemMessageA(dialog, colour, CB_GETCURSEL, 0, 0));
            seen.colourCount = static_cast<int>(SendDlgItemMessageA(dialog, colour, CB_GETCOUNT, 0, 0));
            // Four controls are changed away from their records before the form ends, so that
            // stored and kept states can be told apart.
            CheckDlgButton(dialog, fog, BST_UNCHECKED);
            CheckDlgButton(dialog, rain, BST_CHECKED);
            SetDlgItemTextA(dialog, name, "typed by the user");
            SendDlgItemMessageA(dialog, colour, CB_SETCURSEL, 2, 0);
            if (c.button) {
                press(dialog, c.button);
            } else {
                // The modal loop turns Enter and Escape into the OK and Cancel commands when they
                // arrive at a control, so the key goes to the text field; the 1 is the repeat
                // count.
                PostMessageA(GetDlgItem(dialog, name), WM_KEYDOWN, c.key, 1);
            }
        });
        const int result = form.show();
        ASSERT_TRUE(user.finish()) << c.name;
        EXPECT_EQ(result, c.result) << c.name;

        // The form showed the records.
        EXPECT_TRUE(seen.fog) << c.name;
        EXPECT_FALSE(seen.rain) << c.name;
        EXPECT_EQ(seen.name, "start") << c.name;
        EXPECT_EQ(seen.longText, longText) << c.name;
        EXPECT_EQ(seen.colour, 1) << c.name;
        EXPECT_EQ(seen.colourCount, 3) << c.name;

        // The fog box went from checked to unchecked, so it still reads as checked just when
        // nothing was stored; the rain box went the other way.
        EXPECT_EQ(form.isChecked(fog), !c.stored) << c.name;
        EXPECT_EQ(form.isChecked(rain), c.stored) << c.name;
        EXPECT_EQ(std::string(form.getText(name).c_str()), c.stored ? "typed by the user" : "start") << c.name;
        EXPECT_EQ(form.getSelection(colour), c.stored ? 2 : 1) << c.name;
        EXPECT_EQ(std::string(form.getText(note).c_str()), longText) << c.name;
    }
}

TEST(DialogShow, ShowingAgainStartsFromTheStoredStates) {
    const std::string caption = "Again";
    core::Dialog form(caption.c_str(), 120, 60);
    const int box = form.addCheckBox("Box", false, 4, 4, 80, 10);
    const int combo = form.addComboBox(4, 16, 80, 60);
    form.addComboItem(combo, "one", false);
    form.addComboItem(combo, "two", false);
    form.addButton(1, "OK", 4, 40, 40, 14);

    // Each round shows what the previous one stored; a stored -1 selects nothing.
    struct Round { bool clickBox; int pick; bool seenChecked; int seenSelection; bool checkedAfter; };
    // Round 1 finds nothing checked or selected, then stores checked and 1. Round 2 finds these,
    // leaves the box and clears the selection with -1. Round 3 finds checked and -1, unchecks the
    // box and picks 0.
    const Round rounds[] = {{true, 1, false, -1, true}, {false, -1, true, 1, true}, {true, 0, true, -1, false}};
    for (const Round& round : rounds) {
        bool seenChecked = false;
        int seenSelection = -2;
        DialogUser user(caption.c_str(), [&](HWND dialog) {
            seenChecked = IsDlgButtonChecked(dialog, box) == BST_CHECKED;
            seenSelection = static_cast<int>(SendDlgItemMessageA(dialog, combo, CB_GETCURSEL, 0, 0));
            if (round.clickBox) {
                CheckDlgButton(dialog, box, seenChecked ? BST_UNCHECKED : BST_CHECKED);
            }
            // As a WPARAM the -1 turns into the largest value, which CB_SETCURSEL takes as "select
            // nothing".
            SendDlgItemMessageA(dialog, combo, CB_SETCURSEL, static_cast<WPARAM>(round.pick), 0);
            press(dialog, 1);
        });
        EXPECT_EQ(form.show(), core::Dialog::RESULT_OK);
        ASSERT_TRUE(user.finish());
        EXPECT_EQ(seenChecked, round.seenChecked);
        EXPECT_EQ(seenSelection, round.seenSelection);
        EXPECT_EQ(form.isChecked(box), round.checkedAfter);
        EXPECT_EQ(form.getSelection(combo), round.pick);
    }
}

TEST(DialogShow, AFormTheSystemCannotMakeIsAnError) {
    core::Dialog form("Broken", 100, 60);
    form.addCheckBox("Box", true, 4, 4, 60, 10);
    // Added to the template directly, past the form's own methods. A class the system does not
    // know makes the creation of the whole dialog fail, and show() reports that as an error
    // instead of returning a result.
    form.getTemplate().addNamedClassItem(WS_CHILD | WS_VISIBLE, 0, 4, 20, 60, 10, 77, "NoSuchControlClass", "x");
    EXPECT_EQ(messageOf([&] { form.show(); }), "Failed to show the dialog");
}

namespace {

// Runs the file and folder choosers the way the program does: COM multithreaded.
class ChooserShow : public testing::Test {
protected:
    // COM is initialised per thread and its calls have to balance, so this runs on the thread that
    // shows the choosers and is undone after the test.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

// Returns the file-name box of a file dialog.
HWND fileNameBox(HWND dialog) {
    // The name box can be a combo box or a plain edit control, depending on the dialog's layout;
    // cmb13 is tried first, and null means that neither was there.
    const int ids[] = {cmb13, edt1};
    for (int id : ids) {
        if (HWND box = GetDlgItem(dialog, id)) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ChooserShow, CancellingGivesAnEmptyPath) {
    struct Case { const char* name; bool folder; bool save; };
    const Case cases[] = {{"Open", false, false}, {"Save", false, true}, {"Folder", true, false}};
    for (const Case& c : cases) {
        const std::string caption = c.name;
        // The folder chooser's caption is the system's own; the title goes inside it.
        DialogUser user(c.folder ? nullptr : caption.c_str(), [](HWND dialog) { press(dialog, IDCANCEL); });
        const core::String path = c.folder ? core::browseFolderDialog(nullptr, caption.c_str())
                                           : core::fileDialog(nullptr, c.save, caption.c_str(), "Images", "png",
                                                              nullptr, "cancelled.png");
        EXPECT_TRUE(user.finish()) << c.name;
        EXPECT_STREQ(path.c_str(), "") << c.name;
    }
}

TEST_F(ChooserShow, OpenShowsTheOneFilterAndReturnsTheChosenFile) {
    TempDir dir;
    CreateDirectoryA((dir / "sub").c_str(), nullptr);
    dir.write("sub/pick.png", "png");
    const std::string caption = "Open image";
    std::string folderShown, nameShown;
    std::vector<std::string> filters;
    // Folder, name and filters are read before IDOK is posted, as the controls are gone once the
    // dialog has ended.
    DialogUser user(caption.c_str(), [&](HWND dialog) {
        char folder[MAX_PATH] = "";
        SendMessageA(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
        folderShown = folder;
        nameShown = windowText(fileNameBox(dialog));
        HWND types = GetDlgItem(dialog, cmb1);
        const int count = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[256] = "";
            SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            filters.push_back(text);
        }
        press(dialog, IDOK);
    });
    // A folder in the initial name is where the dialog opens, ahead of the initial
    // directory; the name is written with forward slashes.
    const core::String path = core::fileDialog(nullptr, false, caption.c_str(), "Images", "png", "C:/",
                                               (dir / "sub/pick.png").c_str());
    ASSERT_TRUE(user.finish());
    // Compared in lower case and with backslashes, since the dialog may spell a path differently
    // from the one it was given.
    EXPECT_EQ(lower(folderShown), lower(backslashed(dir / "sub")));
    EXPECT_EQ(nameShown, "pick.png");
    EXPECT_EQ(filters, std::vector<std::string>{"Images (*.png)"});
    EXPECT_EQ(lower(path.c_str()), lower(backslashed(dir / "sub/pick.png")));
}

TEST_F(ChooserShow, SaveAddsTheExtensionToATypedName) {
    TempDir dir;
    const std::string caption = "Save notes";
    DialogUser user(caption.c_str(), [&](HWND dialog) {
        // Typed without an extension, so the "txt" in the result has to come from the extension
        // argument.
        SetWindowTextA(fileNameBox(dialog), "notes");
        press(dialog, IDOK);
    });
    const core::String path = core::fileDialog(nullptr, true, caption.c_str(), "Notes", "txt", dir.path().c_str(), "");
    ASSERT_TRUE(user.finish());
    EXPECT_EQ(lower(path.c_str()), lower(backslashed(dir / "notes.txt")));
}

namespace {

// Returns the text of a tree view's selected item ("" when none is selected).
std::string selectedTreeItem(HWND tree) {
    char text[MAX_PATH] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    // TVGN_CARET asks for the selected item; its handle goes into item, so that the next message
    // knows whose text to fetch.
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    if (!item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
        return "";
    }
    return text;
}

} // namespace

TEST_F(ChooserShow, TheFolderChooserReturnsTheSelectedFolder) {
    // Not below the shared temporary folder: other tests keep changing it, and the
    // chooser then fails to find paths below it in the tree it has already read.
    struct Folder {
        std::string path = "C:/zorva-dialog-test-" + std::to_string(GetCurrentProcessId());
        Folder() {
            // Clears what an earlier process with the same id may have left behind.
            TempDir::removeTree(path);
            CreateDirectoryA(path.c_str(), nullptr);
            CreateDirectoryA((path + "/chosen").c_str(), nullptr);
        }
        ~Folder() { TempDir::removeTree(path); }
    } dir;
    const std::string folder = backslashed(dir.path + "/chosen");
    bool selected = false;
    // Declared after dir, so the helper is joined before the folders are removed.
    DialogUser user(nullptr, [&](HWND dialog) {
        HWND tree = FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr);
        selected = eventually([&] {
            // Sent again at each try until the tree shows the folder as selected, because a
            // request made before the tree has read that folder may have no effect.
            SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
            return selectedTreeItem(tree) == "chosen";
        });
        // Pressed even when the selection failed, so that the dialog ends and the check of
        // selected reports the failure.
        press(dialog, IDOK);
    });
    const core::String path = core::browseFolderDialog(nullptr, "Pick a folder");
    ASSERT_TRUE(user.finish());
    EXPECT_TRUE(selected);
    EXPECT_EQ(lower(path.c_str()), lower(folder));
}
