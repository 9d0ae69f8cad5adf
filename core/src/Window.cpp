#include "Window.h"

#include "Exception.h"
#include "Image.h"

#include <windows.h>

namespace core {

namespace {

const char* const WINDOW_CLASS = "EWindowClass";
const char* const DIALOG_CLASS = "EDialogClass";

HWND hwndOf(void* handle) {
    return static_cast<HWND>(handle);
}

int currentModifiers() {
    int modifiers = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) {
        modifiers |= MODIFIER_SHIFT;
    }
    if (GetKeyState(VK_CONTROL) & 0x8000) {
        modifiers |= MODIFIER_CONTROL;
    }
    if (GetKeyState(VK_MENU) & 0x8000) {
        modifiers |= MODIFIER_ALT;
    }
    return modifiers;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        Window* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    Window* window = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!window) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    }
    const intptr_t result = window->handleMessage(hwnd, message, wParam, lParam);
    // handleMessage asks for default processing with this value.
    if (result == INTPTR_MIN) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return static_cast<LRESULT>(result);
}

void registerWindowClasses() {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSA windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassA(&windowClass);
    windowClass.hIcon = nullptr;
    windowClass.lpszClassName = DIALOG_CLASS;
    RegisterClassA(&windowClass);
    registered = true;
}

// Removes and dispatches every pending message of the thread. A quit message among them
// is posted again, so that the pump still sees it (a window destroyed in the same frame
// as the main one must not swallow the end of the program).
void drainMessages() {
    MSG message;
    bool quit = false;
    int exitCode = 0;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            exitCode = static_cast<int>(message.wParam);
            continue;
        }
        DispatchMessageA(&message);
    }
    if (quit) {
        PostQuitMessage(exitCode);
    }
}

// Returns whether a top-level window is the root or is owned by it through any number of
// owners. The walk stops after limit steps, so that an ownership loop cannot hold it.
bool isOwnedBy(HWND window, HWND root, int limit) {
    for (int step = 0; window && step <= limit; ++step) {
        if (window == root) {
            return true;
        }
        window = GetWindow(window, GW_OWNER);
    }
    return false;
}

// The windows going with a root window: the root, the longest owner chain there can be
// (the thread's window count) and the screen area they covered.
struct Unhiding {
    HWND root;
    int limit;
    RECT area;
};

BOOL CALLBACK countWindow(HWND, LPARAM context) {
    ++*reinterpret_cast<int*>(context);
    return TRUE;
}

BOOL CALLBACK takeOffVisibility(HWND window, LPARAM context) {
    Unhiding& unhiding = *reinterpret_cast<Unhiding*>(context);
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    if ((style & WS_VISIBLE) && isOwnedBy(window, unhiding.root, unhiding.limit)) {
        RECT rect;
        // A minimized window covers nothing but its small place far off the screen.
        if (!IsIconic(window) && GetWindowRect(window, &rect)) {
            UnionRect(&unhiding.area, &unhiding.area, &rect);
        }
        SetWindowLongPtrA(window, GWL_STYLE, style & ~WS_VISIBLE);
    }
    return TRUE;
}

// Destroys a top-level window together with the windows of this thread that it owns, at
// any depth, without hiding each of them first. DestroyWindow hides a visible window
// before it destroys it, and Wine's X11 driver waits at each such hide, up to two
// seconds, for the window manager to take note of the window's last mapping; on a
// display with no window manager nothing ever answers, and each window would take two
// seconds to go. A window about to be destroyed needs no hide, so only its visible style is taken
// off: the destruction still passes the activation and the focus on. Without the hide, a
// display that does not compose its windows is not repainted where they were, so the
// windows below are told to repaint that area.
void destroyWithoutHiding(HWND handle) {
    Unhiding unhiding = {handle, 0, {0, 0, 0, 0}};
    const DWORD thread = GetCurrentThreadId();
    EnumThreadWindows(thread, countWindow, reinterpret_cast<LPARAM>(&unhiding.limit));
    EnumThreadWindows(thread, takeOffVisibility, reinterpret_cast<LPARAM>(&unhiding));
    DestroyWindow(handle);
    if (!IsRectEmpty(&unhiding.area)) {
        RedrawWindow(nullptr, &unhiding.area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

// The default-processing marker of handleMessage.
const intptr_t DEFAULT_PROCESSING = INTPTR_MIN;

} // namespace

void discardQuitMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

String Menu::itemText(const char* caption, const char* shortcut) {
    String text(caption);
    if (shortcut) {
        String keys(shortcut);
        keys.replace("Super", "Ctrl");
        text.append("\t");
        text.append(keys);
    }
    return text;
}

Menu::Menu() : m_handle(CreateMenu()), m_position(0) {}

Menu::~Menu() {
    HMENU menu = static_cast<HMENU>(m_handle);
    // Destroying a menu destroys its sub-menus too; theirs are owned by their own
    // objects (kept alive in m_subMenus), so take them out first.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        if (GetSubMenu(menu, i)) {
            RemoveMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
        }
    }
    DestroyMenu(menu);
}

void Menu::addItem(int commandId, const char* caption, const char* shortcut) {
    const String text = itemText(caption, shortcut);
    InsertMenuA(static_cast<HMENU>(m_handle), static_cast<UINT>(m_position++), MF_BYPOSITION | MF_STRING,
                static_cast<UINT_PTR>(commandId), text.c_str());
}

bool Menu::contains(const Menu* menu) const {
    for (const Ref<Menu>& sub : m_subMenus) {
        if (sub.get() == menu || sub->contains(menu)) {
            return true;
        }
    }
    return false;
}

void Menu::addSubMenu(Menu* menu, const char* caption) {
    // A cycle would keep both menus alive for good and loop the system's menu tree.
    if (menu == this || menu->contains(this)) {
        throw Exception("A menu cannot contain itself");
    }
    m_subMenus.append(Ref<Menu>(menu));
    InsertMenuA(static_cast<HMENU>(m_handle), static_cast<UINT>(m_position++), MF_BYPOSITION | MF_STRING | MF_POPUP,
                reinterpret_cast<UINT_PTR>(menu->m_handle), caption);
}

void Menu::addSeparator() {
    InsertMenuA(static_cast<HMENU>(m_handle), static_cast<UINT>(m_position++), MF_BYPOSITION | MF_SEPARATOR, 0,
                nullptr);
}

void Menu::enableItem(int commandId, bool enabled) {
    EnableMenuItem(static_cast<HMENU>(m_handle), static_cast<UINT>(commandId),
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

Cursor::Cursor(int systemCursor) : m_handle(nullptr), m_owned(false) {
    static const LPCSTR names[] = {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_HAND, IDC_SIZEWE, IDC_SIZENS};
    if (systemCursor >= 0 && systemCursor < static_cast<int>(sizeof names / sizeof names[0])) {
        m_handle = LoadCursorA(nullptr, names[systemCursor]);
    }
}

Cursor::Cursor(const Image& image, int hotspotX, int hotspotY) : m_handle(nullptr), m_owned(true) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    HDC screen = GetDC(nullptr);
    HDC maskDc = CreateCompatibleDC(screen);
    HDC colourDc = CreateCompatibleDC(screen);
    HBITMAP mask = CreateCompatibleBitmap(screen, width, height);
    HBITMAP colour = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    HGDIOBJ oldColour = SelectObject(colourDc, colour);
    uint8_t rgba[4];
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            image.getPixel(x, y, rgba);
            // Half-transparent and more is drawn; the rest shows what is below.
            const bool opaque = rgba[3] >= 128;
            SetPixel(maskDc, x, y, opaque ? RGB(0, 0, 0) : RGB(255, 255, 255));
            SetPixel(colourDc, x, y, opaque ? RGB(rgba[0], rgba[1], rgba[2]) : RGB(0, 0, 0));
        }
    }
    SelectObject(maskDc, oldMask);
    SelectObject(colourDc, oldColour);
    ICONINFO info = {};
    info.fIcon = FALSE;
    info.xHotspot = static_cast<DWORD>(hotspotX);
    info.yHotspot = static_cast<DWORD>(hotspotY);
    info.hbmMask = mask;
    info.hbmColor = colour;
    m_handle = CreateIconIndirect(&info);
    DeleteDC(maskDc);
    DeleteDC(colourDc);
    ReleaseDC(nullptr, screen);
    DeleteObject(mask);
    DeleteObject(colour);
    if (!m_handle) {
        throw Exception("Could not make a cursor from a %dx%d image", width, height);
    }
}

Cursor::~Cursor() {
    // System cursors are shared by every program and must not be destroyed.
    if (m_owned && m_handle) {
        DestroyIcon(static_cast<HICON>(m_handle));
    }
}

Window::Window(EventHandler* handler)
    : m_handle(nullptr), m_handler(handler), m_width(0), m_height(0), m_flags(0), m_captured(false), m_buttons{},
      m_keys{}, m_lastButtonX(0), m_lastButtonY(0), m_motionMode(MOTION_NORMAL), m_savedCursorX(0),
      m_savedCursorY(0), m_centreX(0), m_centreY(0), m_lastCursorX(-1), m_lastCursorY(-1), m_deltaX(0),
      m_deltaY(0) {}

Window::~Window() {
    destroyWindow();
}

void Window::create(Window* parent, int x, int y, int width, int height, int flags, const char* title) {
    registerWindowClasses();
    m_flags = flags;
    const char* className = WINDOW_CLASS;
    DWORD style = WS_POPUP | WS_VISIBLE;
    DWORD extendedStyle = 0;
    if (flags & FLAG_DIALOG) {
        className = DIALOG_CLASS;
        style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
        extendedStyle = WS_EX_DLGMODALFRAME;
    } else if (flags & FLAG_FULLSCREEN) {
        extendedStyle = WS_EX_TOPMOST;
    } else if (!(flags & FLAG_BORDERLESS)) {
        style = (flags & FLAG_RESIZABLE) ? WS_VISIBLE | WS_OVERLAPPEDWINDOW
                                         : WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    }
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    m_width = rect.right - rect.left;
    m_height = rect.bottom - rect.top;
    HWND handle = CreateWindowExA(extendedStyle, className, title, style, x, y, m_width, m_height,
                                  parent ? hwndOf(parent->m_handle) : nullptr, nullptr, GetModuleHandleA(nullptr),
                                  this);
    if (!handle) {
        m_handle = nullptr;
        throw Exception("CreateWindowEx failed");
    }
    m_handle = handle;
    RECT client;
    GetClientRect(handle, &client);
    m_width = client.right - client.left;
    m_height = client.bottom - client.top;
}

void Window::destroyWindow() {
    if (m_handle) {
        HWND handle = hwndOf(m_handle);
        // The menu bar belongs to its Menu object: the system must not destroy it too.
        SetMenu(handle, nullptr);
        destroyWithoutHiding(handle);
        m_handle = nullptr;
        drainMessages();
    }
    if (m_motionMode != MOTION_NORMAL) {
        ShowCursor(TRUE);
        m_motionMode = MOTION_NORMAL;
    }
    m_captured = false;
}

void Window::setTitle(const char* text) {
    SetWindowTextA(hwndOf(m_handle), text);
}

String Window::getTitle() const {
    char text[256];
    const int n = GetWindowTextA(hwndOf(m_handle), text, sizeof text);
    return String(text, n > 0 ? n : 0);
}

void Window::setClientSize(int width, int height) {
    HWND handle = hwndOf(m_handle);
    RECT outer, client;
    GetWindowRect(handle, &outer);
    GetClientRect(handle, &client);
    const int outerWidth = (outer.right - outer.left) + width - (client.right - client.left);
    const int outerHeight = (outer.bottom - outer.top) + height - (client.bottom - client.top);
    MoveWindow(handle, outer.left, outer.top, outerWidth, outerHeight, TRUE);
    m_width = width;
    m_height = height;
}

void Window::getPosition(int& x, int& y) const {
    RECT outer = {};
    GetWindowRect(hwndOf(m_handle), &outer);
    x = outer.left;
    y = outer.top;
}

void Window::setMouseMotionMode(int mode) {
    if (mode == m_motionMode) {
        return;
    }
    m_motionMode = mode;
    if (mode == MOTION_RELATIVE) {
        ShowCursor(FALSE);
        POINT cursor;
        GetCursorPos(&cursor);
        m_savedCursorX = cursor.x;
        m_savedCursorY = cursor.y;
        POINT centre = {m_width / 2, m_height / 2};
        ClientToScreen(hwndOf(m_handle), &centre);
        SetCursorPos(centre.x, centre.y);
        m_centreX = m_lastCursorX = centre.x;
        m_centreY = m_lastCursorY = centre.y;
    } else {
        SetCursorPos(m_savedCursorX, m_savedCursorY);
        ShowCursor(TRUE);
    }
}

void Window::setMenuBar(Menu* menu) {
    // Keep the new menu before the old one may go.
    Ref<Menu> keep(menu);
    if (m_handle) {
        SetMenu(hwndOf(m_handle), menu ? static_cast<HMENU>(menu->getHandle()) : nullptr);
    }
    m_menuBar = keep;
}

void Window::setCursor(Cursor* cursor) {
    if (cursor == m_cursor.get()) {
        return;
    }
    Ref<Cursor> keep(cursor);
    SetCursor(cursor ? static_cast<HCURSOR>(cursor->getHandle()) : nullptr);
    // The window answers WM_SETCURSOR with it, so it stays as the pointer moves. The
    // class's cursor is shared by every window and must not name a cursor that one of
    // them may destroy.
    m_cursor = keep;
}

bool Window::pollEvents() {
    m_deltaX = 0;
    m_deltaY = 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (m_motionMode == MOTION_RELATIVE) {
        Event event = {EVENT_MOUSE_MOTION, m_deltaX, m_deltaY, 0, 0, 0};
        send(event);
        m_lastCursorX = m_centreX;
        m_lastCursorY = m_centreY;
        SetCursorPos(m_centreX, m_centreY);
    }
    return true;
}

bool Window::send(Event& event) {
    return m_handler ? m_handler->handleEvent(&event) : false;
}

void Window::keyEvent(int code, intptr_t lParam, bool pressed) {
    m_keys[code & (KEY_COUNT - 1)] = pressed;
    BYTE state[256];
    GetKeyboardState(state);
    WORD characters = 0;
    const UINT scan = MapVirtualKeyA(static_cast<UINT>(code), MAPVK_VK_TO_VSC);
    const int produced = ToAscii(static_cast<UINT>(code), scan, state, &characters, 0);
    Event event = {EVENT_KEY, code, static_cast<int32_t>(lParam), produced > 0 ? characters : 0, currentModifiers(),
                   pressed ? 1 : 0};
    send(event);
}

void Window::buttonEvent(int button, intptr_t lParam, bool pressed) {
    m_buttons[button] = pressed;
    m_lastButtonX = lowWord(lParam);
    m_lastButtonY = highWord(lParam);
    if (pressed && !m_captured) {
        SetCapture(hwndOf(m_handle));
        m_captured = true;
    } else if (!pressed && !m_buttons[0] && !m_buttons[1] && !m_buttons[2] && m_captured) {
        ReleaseCapture();
        m_captured = false;
    }
    Event event = {EVENT_MOUSE_BUTTON, m_lastButtonX, m_lastButtonY, button, currentModifiers(), pressed ? 1 : 0};
    send(event);
}

void Window::releaseAllInput() {
    for (int button = 0; button < 3; ++button) {
        if (m_buttons[button]) {
            buttonEvent(button, (m_lastButtonX & 0xFFFF) | (static_cast<intptr_t>(m_lastButtonY & 0xFFFF) << 16),
                        false);
        }
    }
    for (int code = 0; code < KEY_COUNT; ++code) {
        if (m_keys[code]) {
            keyEvent(code, 0, false);
        }
    }
    Event event = {EVENT_FOCUS, 0, 0, 0, 0, 0};
    send(event);
}

void Window::mouseMoved(intptr_t lParam) {
    if (m_motionMode == MOTION_NORMAL) {
        Event event = {EVENT_MOUSE_MOTION, lowWord(lParam), highWord(lParam), 0, 0, 0};
        send(event);
        return;
    }
    POINT point = {lowWord(lParam), highWord(lParam)};
    ClientToScreen(hwndOf(m_handle), &point);
    m_deltaX += point.x - m_lastCursorX;
    m_deltaY += point.y - m_lastCursorY;
    m_lastCursorX = point.x;
    m_lastCursorY = point.y;
}

intptr_t Window::handleMessage(void* hwnd, unsigned message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_NCCREATE:
        // Messages sent during creation already need the handle.
        m_handle = hwnd;
        return DEFAULT_PROCESSING;
    case WM_CREATE:
        ShowWindow(hwndOf(hwnd), SW_SHOW);
        return DEFAULT_PROCESSING;
    case WM_DESTROY:
        // However the window goes (its owner may take it along), the system must not
        // destroy the menu bar: it belongs to its Menu object.
        SetMenu(hwndOf(hwnd), nullptr);
        if (m_flags & FLAG_MAIN) {
            PostQuitMessage(0);
        }
        return DEFAULT_PROCESSING;
    case WM_SETCURSOR:
        if (m_cursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(static_cast<HCURSOR>(m_cursor->getHandle()));
            return TRUE;
        }
        return DEFAULT_PROCESSING;
    case WM_NCDESTROY:
        m_handle = nullptr;
        return DEFAULT_PROCESSING;
    case WM_SIZE: {
        m_width = static_cast<int>(lParam & 0xFFFF);
        m_height = static_cast<int>((lParam >> 16) & 0xFFFF);
        const int kind = wParam == SIZE_MINIMIZED ? RESIZE_MINIMIZED : wParam == SIZE_MAXIMIZED ? RESIZE_MAXIMIZED
                                                                                              : RESIZE_OTHER;
        Event event = {EVENT_RESIZE, m_width, m_height, kind, 0, 0};
        send(event);
        return DEFAULT_PROCESSING;
    }
    case WM_SETFOCUS: {
        Event event = {EVENT_FOCUS, 1, 0, 0, 0, 0};
        send(event);
        return 0;
    }
    case WM_KILLFOCUS:
        releaseAllInput();
        return 0;
    case WM_CLOSE: {
        Event event = {EVENT_CLOSE, 0, 0, 0, 0, 0};
        send(event);
        if ((m_flags & FLAG_CLOSES_ITSELF) && m_handle) {
            HWND handle = hwndOf(m_handle);
            SetMenu(handle, nullptr);
            m_handle = nullptr;
            destroyWithoutHiding(handle);
        }
        return 0;
    }
    case WM_KEYDOWN:
        keyEvent(static_cast<int>(wParam), lParam, true);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10) {
            keyEvent(static_cast<int>(wParam), lParam, true);
            return 0;
        }
        return DEFAULT_PROCESSING;
    case WM_KEYUP:
        keyEvent(static_cast<int>(wParam), lParam, false);
        return 0;
    case WM_SYSKEYUP:
        // A key that went down before Alt did comes up as a system key: release it,
        // or it would stay down for good.
        if (wParam == VK_F10 || wParam == VK_CONTROL || isKeyDown(static_cast<int>(wParam))) {
            keyEvent(static_cast<int>(wParam), lParam, false);
            return 0;
        }
        return DEFAULT_PROCESSING;
    case WM_COMMAND: {
        Event event = {EVENT_MENU, static_cast<int32_t>(wParam), 0, 0, 0, 0};
        send(event);
        return DEFAULT_PROCESSING;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) {
            return 0;
        }
        return DEFAULT_PROCESSING;
    case WM_MOUSEMOVE:
        mouseMoved(lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        buttonEvent(MOUSE_LEFT, lParam, true);
        return 0;
    case WM_LBUTTONUP:
        buttonEvent(MOUSE_LEFT, lParam, false);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        buttonEvent(MOUSE_MIDDLE, lParam, true);
        return 0;
    case WM_MBUTTONUP:
        buttonEvent(MOUSE_MIDDLE, lParam, false);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        buttonEvent(MOUSE_RIGHT, lParam, true);
        return 0;
    case WM_RBUTTONUP:
        buttonEvent(MOUSE_RIGHT, lParam, false);
        return 0;
    case WM_MOUSEWHEEL: {
        Event event = {EVENT_MOUSE_WHEEL, 0, 0, 0, 0, 0};
        event.setWheelDelta(static_cast<float>(highWord(static_cast<intptr_t>(wParam))) / 120.0f);
        send(event);
        return 0;
    }
    default:
        return DEFAULT_PROCESSING;
    }
}

} // namespace core
