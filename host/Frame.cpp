/*
 * Gives scripts top-level windows and turns window events into state and Lua tables. Events reach
 * Frame::handleEvent, which updates the key and button state, offers the event to the camera
 * controllers and queues what they leave; pollEvents then hands the queue out one table at a time.
 * pumpFrames starts each round by clearing the pressed states and the queues before it dispatches
 * new messages, so scripts must poll between two pumps. theMainFrame, frameList and engineFrame
 * are shared state: the first Frame made while there is no main one becomes the main Frame, and
 * the engine holds its own reference to it.
 */
#include "Frame.h"

#include "Application.h"
#include "HostClasses.h"
#include "LuaBoundary.h"
#include "ScriptNumbers.h"

#include "bindings/Conversions.h"
#include "core/src/Clock.h"
#include "core/src/Ref.h"
#include "engine/CameraControls.h"

#include <windows.h>

#include <cstring>

// Holds plain pointers that keep no Frame alive: the constructor adds an entry and the destructor
// takes it out.
core::Array<Frame*> frameList;

namespace {

// One row of the key table, which is searched in both directions; codes and names each occur once,
// so the two lookups undo each other for the listed keys.
struct KeyName {
    int code;
    const char* name;
};

// Names of the keys scripts ask for; digits and capital letters name themselves.
const KeyName keyNameTable[] = {
    {8, "backspace"},       {9, "tab"},           {13, "enter"},         {16, "shift"},
    {17, "control"},        {18, "alt"},          {19, "pause"},         {20, "caps_lock"},
    {27, "escape"},         {32, "space"},        {33, "page_up"},       {34, "page_down"},
    {35, "end"},            {36, "home"},         {37, "left"},          {38, "up"},
    {39, "right"},          {40, "down"},         {45, "insert"},        {46, "delete"},
    {48, "0"},              {49, "1"},            {50, "2"},             {51, "3"},
    {52, "4"},              {53, "5"},            {54, "6"},             {55, "7"},
    {56, "8"},              {57, "9"},            {65, "A"},             {66, "B"},
    {67, "C"},              {68, "D"},            {69, "E"},             {70, "F"},
    {71, "G"},              {72, "H"},            {73, "I"},             {74, "J"},
    {75, "K"},              {76, "L"},            {77, "M"},             {78, "N"},
    {79, "O"},              {80, "P"},            {81, "Q"},             {82, "R"},
    {83, "S"},              {84, "T"},            {85, "U"},             {86, "V"},
    {87, "W"},              {88, "X"},            {89, "Y"},             {90, "Z"},
    {91, "left_win"},       {92, "right_win"},    {93, "application"},   {96, "numpad_0"},
    {97, "numpad_1"},       {98, "numpad_2"},     {99, "numpad_3"},      {100, "numpad_4"},
    {101, "numpad_5"},      {102, "numpad_6"},    {103, "numpad_7"},     {104, "numpad_8"},
    {105, "numpad_9"},      {106, "numpad_multiply"}, {107, "numpad_plus"}, {109, "numpad_minus"},
    {110, "numpad_decimal"}, {111, "numpad_divide"}, {112, "f1"},        {113, "f2"},
    {114, "f3"},            {115, "f4"},          {116, "f5"},           {117, "f6"},
    {118, "f7"},            {119, "f8"},          {120, "f9"},           {121, "f10"},
    {122, "f11"},           {123, "f12"},         {145, "scroll_lock"},  {187, "+"},
    {188, ","},             {189, "-"},           {190, "."},
};

const EnumEntry motionModes[] = {{"normal", core::Window::MOTION_NORMAL},
                                 {"relative", core::Window::MOTION_RELATIVE},
                                 {nullptr, 0}};

// Indexed by the third word of a resize event, so the order has to follow the window layer's
// resize codes.
const char* const resizeTypes[] = {"minimize", "maximize", "restore"};
// Indexed directly by the event type, so the types from EVENT_KEY to EVENT_CLOSE must run from 0
// to 7 in this order.
const char* const eventNames[] = {"key", "mouse_button", "mouse_motion", "mouse_wheel",
                                  "menu", "focus", "resize", "close"};

// Sets a field of the table on top of the stack. Once the value is pushed the table is at -2, and
// lua_setfield pops the value again.
void setIntegerField(lua_State* L, const char* name, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}

void setBooleanField(lua_State* L, const char* name, bool value) {
    lua_pushboolean(L, value);
    lua_setfield(L, -2, name);
}

// Pushes the script table of a queued event (stack: +1).
void pushEventTable(lua_State* L, const FrameEvent& queued) {
    const core::Event& e = queued.event;
    // Room for six fields, the largest case: a key event with a character has type, key, keyCode,
    // char, modifiers and down.
    lua_createtable(L, 0, 6);
    lua_pushstring(L, eventNames[queued.type]);
    lua_setfield(L, -2, "type");
    switch (queued.type) {
    case core::EVENT_KEY: {
        const char* name = keyCodeToName(e.p1);
        if (name) {
            lua_pushstring(L, name);
        } else {
            // A key outside the table still gets a name made from its code: 144 becomes "key-144".
            lua_pushfstring(L, "key-%d", e.p1);
        }
        lua_setfield(L, -2, "key");
        setIntegerField(L, "keyCode", e.p1);
        // Zero means the key produced no character; the field is then absent, and scripts read
        // nil.
        if (e.p3 != 0) {
            const char character = static_cast<char>(e.p3);
            lua_pushlstring(L, &character, 1);
            lua_setfield(L, -2, "char");
        }
        setIntegerField(L, "modifiers", e.p4);
        setBooleanField(L, "down", e.p5 != 0);
        break;
    }
    case core::EVENT_MOUSE_BUTTON:
        setIntegerField(L, "x", e.p1);
        setIntegerField(L, "y", e.p2);
        setIntegerField(L, "button", e.p3);
        setIntegerField(L, "modifiers", e.p4);
        setBooleanField(L, "down", e.p5 != 0);
        break;
    case core::EVENT_MOUSE_MOTION:
        setIntegerField(L, "x", e.p1);
        setIntegerField(L, "y", e.p2);
        break;
    case core::EVENT_MOUSE_WHEEL:
        lua_pushnumber(L, e.wheelDelta());
        lua_setfield(L, -2, "delta");
        break;
    case core::EVENT_MENU:
        setIntegerField(L, "id", e.p1);
        break;
    case core::EVENT_FOCUS:
        setBooleanField(L, "focus", e.p1 != 0);
        break;
    case core::EVENT_RESIZE:
        setIntegerField(L, "width", e.p1);
        setIntegerField(L, "height", e.p2);
        // A code outside 0 to 2 is reported as "restore", so the array is not read beyond its end.
        lua_pushstring(L, resizeTypes[e.p3 >= 0 && e.p3 <= 2 ? e.p3 : 2]);
        lua_setfield(L, -2, "resizeType");
        break;
    // A close event carries nothing but its type.
    default:
        break;
    }
}

// Reads an optional field of the options table at index 1 (stack: unchanged; raises the
// interpreter's argument errors for a wrong type, and one naming the option for a number
// beyond the range of an int).
int optionInteger(lua_State* L, const char* name, int fallback) {
    if (!lua_istable(L, 1)) {
        return fallback;
    }
    lua_getfield(L, 1, name);
    int32_t value = fallback;
    if (!lua_isnil(L, -1)) {
        luaL_checknumber(L, -1);
        // Takes no index, so the option's value must still be on top of the stack here.
        value = checkOptionInt32(L, name);
    }
    lua_pop(L, 1);
    return value;
}

bool optionBoolean(lua_State* L, const char* name, bool fallback) {
    if (!lua_istable(L, 1)) {
        return fallback;
    }
    lua_getfield(L, 1, name);
    bool value = fallback;
    // Only nil takes the fallback. An explicit false is kept, which is how autoClose can be turned
    // off, and a number or string raises an error instead of counting as true.
    if (!lua_isnil(L, -1)) {
        luaL_checktype(L, -1, LUA_TBOOLEAN);
        value = lua_toboolean(L, -1) != 0;
    }
    lua_pop(L, 1);
    return value;
}

// Returns an option's string. The value stays on the stack (a number converted to text
// is held only there) until the function returns.
const char* optionString(lua_State* L, const char* name, const char* fallback) {
    if (!lua_istable(L, 1)) {
        return fallback;
    }
    lua_getfield(L, 1, name);
    // With a table, one value is left on the stack even when it is nil; without a table nothing is
    // pushed. Code after this call therefore cannot count on a fixed stack height.
    return lua_isnil(L, -1) ? fallback : luaL_checkstring(L, -1);
}

int frameCreate(lua_State* L) {
    if (!lua_isnoneornil(L, 1)) {
        luaL_checktype(L, 1, LUA_TTABLE);
    }
    // The options are read through their metamethods, which run script code.
    checkScriptStack(L);
    const int x = optionInteger(L, "x", 100);
    const int y = optionInteger(L, "y", 100);
    const int width = optionInteger(L, "width", 500);
    const int height = optionInteger(L, "height", 500);
    const char* title = optionString(L, "title", "zorva");
    if (lua_istable(L, 1)) {
        // Checks the value optionString has just left on top, so nothing may be pushed between the
        // two calls. The title points into that same value, which has to stay on the stack until
        // the window is made.
        checkWindowTextOption(L, "title");
    }
    int flags = core::Window::FLAG_CLOSES_ITSELF;
    if (optionBoolean(L, "fullscreen", false)) {
        flags |= core::Window::FLAG_FULLSCREEN;
    }
    if (optionBoolean(L, "resizable", false)) {
        flags |= core::Window::FLAG_RESIZABLE;
    }
    if (optionBoolean(L, "borderless", false)) {
        flags |= core::Window::FLAG_BORDERLESS;
    }
    if (optionBoolean(L, "dialog", false)) {
        flags |= core::Window::FLAG_DIALOG;
    }
    if (!optionBoolean(L, "autoClose", true)) {
        flags &= ~core::Window::FLAG_CLOSES_ITSELF;
    }
    Frame* parent = nullptr;
    if (lua_istable(L, 1)) {
        lua_getfield(L, 1, "parent");
        if (!lua_isnil(L, -1)) {
            parent = checkInstance<Frame>(L, lua_gettop(L));
        }
        lua_pop(L, 1);
    }
    // Decided after the options are read, because a metamethod run by them could itself create a
    // Frame.
    const bool isMain = theMainFrame == nullptr;
    if (isMain) {
        flags |= core::Window::FLAG_MAIN;
    }

    Frame* frame = nullptr;
    catchAndRaise(L, [&] {
        frame = new Frame;
        try {
            frame->window.create(parent ? &parent->window : nullptr, x, y, width, height, flags, title);
        } catch (...) {
            // The destructor takes the half-made Frame out of frameList. theMainFrame is not set
            // yet, so a failed first window does not tell the application to quit, and the next
            // Frame created can still become the main one.
            delete frame;
            frame = nullptr;
            throw;
        }
    });
    if (isMain) {
        theMainFrame = frame;
        if (theApplication && theApplication->icon) {
            // The icon belongs to the window class, so it also applies to other windows of that
            // class; setting it once, for the main Frame, is enough.
            SetClassLongPtrA(static_cast<HWND>(frame->window.getHandle()), GCLP_HICON,
                             reinterpret_cast<LONG_PTR>(theApplication->icon));
        }
    }
    // Attached once creation has succeeded; the destructor detaches it before the window is
    // destroyed.
    frame->window.setEventHandler(frame);
    pushCounted(L, frame);
    return 1;
}

int frameSetTitle(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    frame->window.setTitle(checkWindowText(L, 2));
    return 0;
}

int frameSetMenuBar(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    // With nil or no argument the window gets a null menu; anything else has to be a Menu.
    core::Menu* menu = lua_isnoneornil(L, 2) ? nullptr : checkInstance<core::Menu>(L, 2);
    frame->window.setMenuBar(menu);
    return 0;
}

int frameSetCursor(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    frame->window.setCursor(checkInstance<core::Cursor>(L, 2));
    return 0;
}

int frameShowCursor(lua_State* L) {
    checkInstance<Frame>(L, 1);
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    // The display count is the system's, shared by every window of the process.
    if (lua_toboolean(L, 2)) {
        // ShowCursor returns the new count, and the cursor shows while that is 0 or more. From -3
        // this takes three calls. From 0 it still makes one, giving 1, and the hiding loop then
        // needs two calls to reach -1.
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
    return 0;
}

int frameSetMouseMotionMode(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    frame->window.setMouseMotionMode(checkEnum(motionModes, 2, L));
    return 0;
}

int frameHasFocus(lua_State* L) {
    // Answers from the last focus event handled, without asking the system; a new Frame counts as
    // focused until one arrives.
    lua_pushboolean(L, checkInstance<Frame>(L, 1)->hasFocus);
    return 1;
}

int frameHide(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    // A Frame can be without a system window, and hiding it then does nothing.
    if (frame->window.getHandle()) {
        ShowWindow(static_cast<HWND>(frame->window.getHandle()), SW_HIDE);
    }
    return 0;
}

int frameGetPosition(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    int x = 0, y = 0;
    frame->window.getPosition(x, y);
    pushVec2(L, static_cast<float>(x), static_cast<float>(y));
    return 1;
}

int frameGetSize(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    pushVec2(L, static_cast<float>(frame->window.getWidth()), static_cast<float>(frame->window.getHeight()));
    return 1;
}

int framePollEvents(lua_State* L) {
    Frame* frame = checkInstance<Frame>(L, 1);
    // An empty queue returns no value, so a script can loop until it gets nil.
    if (frame->eventQueue.isEmpty()) {
        return 0;
    }
    // Copied before removal, since the queue's slot does not outlive removeFirst. Events come out
    // oldest first.
    const FrameEvent event = frame->eventQueue[0];
    frame->eventQueue.removeFirst();
    pushEventTable(L, event);
    return 1;
}

const luaL_Reg frameMethods[] = {
    {"create", frameCreate},
    {"setTitle", frameSetTitle},
    {"setMenuBar", frameSetMenuBar},
    {"setCursor", frameSetCursor},
    {"showCursor", frameShowCursor},
    {"setMouseMotionMode", frameSetMouseMotionMode},
    {"hasFocus", frameHasFocus},
    {"hide", frameHide},
    {"getPosition", frameGetPosition},
    {"getSize", frameGetSize},
    {"pollEvents", framePollEvents},
    {nullptr, nullptr},
};

} // namespace

Frame::Frame()
    : window(nullptr), hasFocus(true), minimized(false), mouseX(0), mouseY(0), buttonDown{}, buttonPressed{},
      keyDown{}, keyPressed{} {
    frameList.append(this);
}

Frame::~Frame() {
    // Losing the main Frame during a run ends the program, as closing its window does;
    // at the end of a run the host forgets it before the state closes.
    if (theMainFrame == this) {
        theMainFrame = nullptr;
        if (theApplication) {
            theApplication->quit = true;
        }
    }
    // pumpFrames walks this list and would otherwise reach a deleted Frame.
    frameList.removeValue(this);
    // The window's last events must not reach a Frame that is going away.
    window.setEventHandler(nullptr);
    window.destroyWindow();
}

// The input state is updated before the camera controllers see the event, so it stays right even
// when one consumes it. A consumed event is neither queued nor passed on to the base class.
bool Frame::handleEvent(core::Event* event) {
    switch (event->type) {
    case core::EVENT_MOUSE_MOTION:
        mouseX = event->p1;
        mouseY = event->p2;
        break;
    case core::EVENT_MOUSE_BUTTON:
        mouseX = event->p1;
        mouseY = event->p2;
        // Only the window layer's three buttons have state.
        if (event->p3 >= 0 && event->p3 < 3) {
            const int b = event->p3;
            if (event->p5) {
                // Set only on the change from up to down and kept until pumpFrames clears it. A
                // press and release within one pump leaves pressed true and down false, so a quick
                // click is not lost, while a button that stays held does not count as pressed
                // again.
                buttonPressed[b] = buttonPressed[b] || !buttonDown[b];
                buttonDown[b] = true;
            } else {
                buttonDown[b] = false;
            }
        }
        break;
    case core::EVENT_KEY: {
        // The mask brings any code into the arrays' range; it works as a remainder only while
        // KEY_COUNT is a power of two.
        const int code = event->p1 & (KEY_COUNT - 1);
        if (event->p5) {
            keyPressed[code] = keyPressed[code] || !keyDown[code];
            keyDown[code] = true;
        } else {
            keyDown[code] = false;
        }
        break;
    }
    default:
        break;
    }
    if (engine::CameraControls::offerToAll(event)) {
        return true;
    }
    // This range also keeps the type a valid index into eventNames when the event is later turned
    // into a table.
    if (event->type >= core::EVENT_KEY && event->type <= core::EVENT_CLOSE) {
        eventQueue.append(FrameEvent{event->type, *event});
    }
    return core::EventHandler::handleEvent(event);
}

bool Frame::onResize(core::Event* event) {
    // Any other kind of resize clears the flag, which pumpFrames reads to decide whether to sleep.
    minimized = event->p3 == core::RESIZE_MINIMIZED;
    return true;
}

bool Frame::onFocus(core::Event* event) {
    hasFocus = event->p1 != 0;
    return true;
}

namespace {
// The Frame whose window the run's renderer was made on, or null.
Frame* engineFrame = nullptr;
} // namespace

void holdFrameForEngine() {
    Frame* previous = engineFrame;
    engineFrame = theMainFrame;
    if (engineFrame) {
        // The new reference is taken before the old one is released: when both are the same Frame,
        // releasing first could destroy it.
        core::addRef(engineFrame);
    }
    core::releaseObjectCallback<Frame>(previous);
}

void releaseFrameForEngine() {
    Frame* held = engineFrame;
    // Cleared before the release, which may destroy the Frame, so that nothing run by its
    // destructor finds a stale pointer here.
    engineFrame = nullptr;
    core::releaseObjectCallback<Frame>(held);
}

// A main Frame must exist, as it is used without a test. The clearing comes before the dispatch,
// so what scripts see afterwards belongs to this pump alone.
bool pumpFrames() {
    Frame* main = theMainFrame;
    memset(main->buttonPressed, 0, sizeof main->buttonPressed);
    memset(main->keyPressed, 0, sizeof main->keyPressed);
    for (Frame* frame : frameList) {
        // Events no script polled since the last pump are dropped here, which keeps an unread
        // queue from growing without end.
        frame->eventQueue.clear();
    }
    if (main->minimized) {
        // Keeps the loop from spinning while the window is minimized; messages are still
        // dispatched afterwards, so the event that restores it gets through.
        core::sleep(100);
    }
    return main->window.pollEvents();
}

int keyNameToCode(const char* name) {
    if (!*name) {
        return 0;
    }
    for (const KeyName& key : keyNameTable) {
        if (strcmp(key.name, name) == 0) {
            return key.code;
        }
    }
    // Table names match by exact case, so "a" is not found and becomes 65, the code of "A". A
    // longer unknown name also counts by its first letter: "foo" gives 70, the code of "F". The
    // cast is needed because toupper does not accept negative values.
    return toupper(static_cast<unsigned char>(name[0]));
}

const char* keyCodeToName(int code) {
    for (const KeyName& key : keyNameTable) {
        if (key.code == code) {
            return key.name;
        }
    }
    // pushEventTable relies on this null to build a name from the code.
    return nullptr;
}

void registerWindowClasses(lua_State* L) {
    registerClass("Frame", L, ROOT_CLASS_KEY, frameMethods, nullptr);
    registerMenuClass(L);
    registerCursorClass(L);
}
