#pragma once

#include "Array.h"
#include "Event.h"
#include "Ref.h"
#include "String.h"

namespace core {

class Image;

// The longest text, in bytes, that the engine hands the windowing system: window titles,
// menu items, message boxes and dialog titles. No real window needs more, and the
// systems fail past it: Wine makes no window whose title is 32,767 bytes or longer, and
// its X11 driver sends a title to the X server in one request, so that one of 16 MB ends
// the process with an X error.
const int WINDOW_TEXT_LIMIT = 32000;

// Removes every quit message waiting in the thread's queue (the end of a script run must
// not end the next one).
void discardQuitMessages();

// A menu bar or pop-up menu, built item by item; shared through counted handles. It
// keeps its sub-menus alive and detaches them before it is destroyed, so no menu is
// destroyed twice.
class Menu {
public:
    // Creates an empty menu.
    Menu();
    // Detaches the sub-menus, then destroys the menu.
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Appends a command item; a shortcut text follows the caption after a tab, with
    // every "Super" shown as "Ctrl".
    void addItem(int commandId, const char* caption, const char* shortcut);
    // Appends an item that opens another menu; throws Exception when that menu is this
    // one or holds it.
    void addSubMenu(Menu* menu, const char* caption);
    // Returns whether a menu is among this one's sub-menus, at any depth.
    bool contains(const Menu* menu) const;
    // Appends a separator.
    void addSeparator();
    // Enables or greys out the item with a command id.
    void enableItem(int commandId, bool enabled);
    // Returns the system menu handle.
    void* getHandle() const { return m_handle; }

    // Returns the text of an item: the caption, or the caption, a tab and the shortcut.
    static String itemText(const char* caption, const char* shortcut);

private:
    void* m_handle;
    int m_position;
    Array<Ref<Menu>> m_subMenus;
};

// A mouse cursor: a system one or one made from an image; shared through counted handles.
class Cursor {
public:
    // System cursors by index.
    enum SystemCursor {
        ARROW = 0,
        IBEAM = 1,
        WAIT = 2,
        HAND = 3,
        SIZE_WE = 4,
        SIZE_NS = 5,
    };
    // Loads a system cursor; other indices give a cursor with no handle.
    explicit Cursor(int systemCursor);
    // Makes a colour cursor from an image (pixels with alpha 128 or more are opaque)
    // with the hotspot at x, y; throws Exception when the system cannot make it.
    Cursor(const Image& image, int hotspotX, int hotspotY);
    // Destroys the cursor.
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Returns the system cursor handle (null for an unknown index).
    void* getHandle() const { return m_handle; }

private:
    void* m_handle;
    bool m_owned;  // made from an image, so ours to destroy
};

// A top-level window of the system, turning its messages into input events for an
// event handler.
class Window {
public:
    // Creation flags.
    enum Flags {
        FLAG_FULLSCREEN = 1,      // a top-most pop-up without frame
        FLAG_RESIZABLE = 2,       // a sizing border and a maximize box
        FLAG_BORDERLESS = 4,      // a pop-up without frame
        FLAG_MAIN = 8,            // destroying it posts the quit message
        FLAG_DIALOG = 16,         // the dialog class with a modal frame
        FLAG_CLOSES_ITSELF = 32,  // the close request destroys it after the close event
    };
    // Mouse motion modes.
    enum MotionMode {
        MOTION_NORMAL = 0,
        MOTION_RELATIVE = 1,
    };
    static const int KEY_COUNT = 512;

    // Makes a window object with no system window yet.
    explicit Window(EventHandler* handler);
    // Destroys the system window, then releases the cursor and the menu bar.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the system window with a client area of width by height; throws
    // Exception "CreateWindowEx failed".
    void create(Window* parent, int x, int y, int width, int height, int flags, const char* title);
    // Detaches the menu bar, destroys the system window with the windows it owns (taking
    // off their visible style instead of hiding each first) and dispatches what is pending.
    void destroyWindow();

    // Sets the title bar's text.
    void setTitle(const char* text);
    // Returns the title bar's text (up to 255 characters).
    String getTitle() const;
    // Resizes the window so that its client area is width by height.
    void setClientSize(int width, int height);
    // Returns the outer window's left and top in screen coordinates.
    void getPosition(int& x, int& y) const;
    // Sets the receiver of events (null drops them).
    void setEventHandler(EventHandler* handler) { m_handler = handler; }
    // Sets normal or relative mouse motion (relative hides the cursor and reports deltas).
    void setMouseMotionMode(int mode);
    // Returns the mouse motion mode.
    int getMouseMotionMode() const { return m_motionMode; }
    // Attaches a menu bar (null for none), keeping it alive.
    void setMenuBar(Menu* menu);
    // Makes a cursor the window's cursor, keeping it alive.
    void setCursor(Cursor* cursor);
    // Dispatches every pending message of the thread; returns false once the quit
    // message has been taken.
    bool pollEvents();

    // Returns the system window handle (null before creation and after destruction).
    void* getHandle() const { return m_handle; }
    // Returns the client width and height.
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // Returns the creation flags.
    int getFlags() const { return m_flags; }
    // Returns whether a key (by virtual-key code) or a mouse button is held.
    bool isKeyDown(int code) const { return m_keys[code & (KEY_COUNT - 1)]; }
    bool isButtonDown(int button) const { return button >= 0 && button < 3 && m_buttons[button]; }
    // Returns the menu bar or the cursor (null for none).
    Menu* getMenuBar() const { return m_menuBar.get(); }
    Cursor* getCursor() const { return m_cursor.get(); }

    // Handles one message of this window (the window procedure's body); returns the
    // message's result, or INTPTR_MIN for the system's default processing.
    intptr_t handleMessage(void* hwnd, unsigned message, uintptr_t wParam, intptr_t lParam);

    // Returns the signed low or high 16-bit word of a message parameter.
    static int lowWord(intptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
    static int highWord(intptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

private:
    bool send(Event& event);
    void keyEvent(int code, intptr_t lParam, bool pressed);
    void buttonEvent(int button, intptr_t lParam, bool pressed);
    void releaseAllInput();
    void mouseMoved(intptr_t lParam);

    void* m_handle;
    EventHandler* m_handler;
    int m_width;
    int m_height;
    int m_flags;
    bool m_captured;
    bool m_buttons[3];
    bool m_keys[KEY_COUNT];
    int m_lastButtonX;
    int m_lastButtonY;
    int m_motionMode;
    int m_savedCursorX;
    int m_savedCursorY;
    int m_centreX;
    int m_centreY;
    int m_lastCursorX;
    int m_lastCursorY;
    int m_deltaX;
    int m_deltaY;
    Ref<Menu> m_menuBar;
    Ref<Cursor> m_cursor;
};

} // namespace core
