#pragma once

#include "core/src/Array.h"
#include "core/src/Event.h"
#include "core/src/Window.h"

#include <lua.hpp>

// An input event as the scripts' queue keeps it: its type, then the event's six words.
struct FrameEvent {
    int32_t type;
    core::Event event;
};

// A script's top-level window: it tracks the keyboard and mouse state, offers input
// events to the camera controllers and queues the rest for Frame.pollEvents.
class Frame final : public core::EventHandler {
public:
    static const int KEY_COUNT = core::Window::KEY_COUNT;

    // Makes a Frame with no system window yet and adds it to frameList.
    Frame();
    // Forgets the Frame as the main Frame, leaves frameList and destroys the window.
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Tracks the input state, lets a camera controller consume the event or queues it.
    bool handleEvent(core::Event* event) override;
    // Records whether the window is minimized.
    bool onResize(core::Event* event) override;
    // Records whether the window has the focus.
    bool onFocus(core::Event* event) override;

    core::Window window;
    core::Array<FrameEvent> eventQueue;
    bool hasFocus;
    bool minimized;
    int mouseX;
    int mouseY;
    bool buttonDown[3];
    bool buttonPressed[3];
    bool keyDown[KEY_COUNT];
    bool keyPressed[KEY_COUNT];
};

// Every live Frame, in creation order.
extern core::Array<Frame*> frameList;

// The main loop's pump: clears the main Frame's pressed states, empties every Frame's
// queue, sleeps while the main Frame is minimized and dispatches the thread's messages;
// returns false after the quit message.
bool pumpFrames();

// Holds the main Frame for the run's engine, which draws into its window, so that the
// window stays while the engine exists whatever becomes of the script's handles; a
// second call holds the main Frame of that moment instead. Does nothing without one.
void holdFrameForEngine();
// Lets go of the Frame held for the engine (the engine must be gone): it goes now when
// no handle holds it any more.
void releaseFrameForEngine();

// Returns the key code of a key name: the table's code, else the upper-case code of the
// name's first character, 0 for an empty name.
int keyNameToCode(const char* name);
// Returns the name of a key code, or null when the table has none.
const char* keyCodeToName(int code);

// Registers the script classes Frame, Menu and Cursor (stack: unchanged).
void registerWindowClasses(lua_State* L);
