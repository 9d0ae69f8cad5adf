#pragma once

#include <cstdint>
#include <cstring>

namespace core {

// Kinds of input event, in the event's type word.
enum EventType {
    EVENT_KEY = 0,
    EVENT_MOUSE_BUTTON = 1,
    EVENT_MOUSE_MOTION = 2,
    EVENT_MOUSE_WHEEL = 3,
    EVENT_MENU = 4,
    EVENT_FOCUS = 5,
    EVENT_RESIZE = 6,
    EVENT_CLOSE = 7,
};

// Modifier bits of key and button events.
enum EventModifier {
    MODIFIER_SHIFT = 1,
    MODIFIER_CONTROL = 2,
    MODIFIER_ALT = 4,
};

// Mouse buttons of button events.
enum MouseButton {
    MOUSE_LEFT = 0,
    MOUSE_MIDDLE = 1,
    MOUSE_RIGHT = 2,
};

// Kinds of resize event.
enum ResizeKind {
    RESIZE_MINIMIZED = 0,
    RESIZE_MAXIMIZED = 1,
    RESIZE_OTHER = 2,
};

// One input event: six 32-bit words, a type and five parameters whose meaning depends
// on it.
//   key:          p1 virtual-key code, p2 the key message's lParam, p3 character (0 for
//                 none), p4 modifiers, p5 pressed (1 down, 0 up)
//   mouse button: p1 x, p2 y, p3 button, p4 modifiers, p5 pressed
//   mouse motion: p1 x, p2 y in client pixels (in relative mode: accumulated dx, dy)
//   mouse wheel:  p1 the wheel delta in notches, as a float
//   menu:         p1 the menu message's command word (item id in the low 16 bits)
//   focus:        p1 1 gained, 0 lost
//   resize:       p1 client width, p2 client height, p3 resize kind
//   close:        nothing
struct Event {
    int32_t type;
    int32_t p1, p2, p3, p4, p5;

    // Returns the wheel delta of a wheel event.
    float wheelDelta() const {
        float value;
        memcpy(&value, &p1, sizeof value);
        return value;
    }
    // Stores the wheel delta of a wheel event.
    void setWheelDelta(float value) { memcpy(&p1, &value, sizeof value); }
};

// Receives a window's input events; each operation returns true when it consumed the
// event. handleEvent dispatches by type to the others, which ignore events by default.
class EventHandler {
public:
    // Dispatches an event by its type; an unknown type is not consumed.
    virtual bool handleEvent(Event* event);
    virtual bool onClose(Event* event) { return ignoreEvent(event); }
    virtual bool onResize(Event* event) { return ignoreEvent(event); }
    virtual bool onFocus(Event* event) { return ignoreEvent(event); }
    virtual bool onMenu(Event* event) { return ignoreEvent(event); }
    virtual bool onMouseWheel(Event* event) { return ignoreEvent(event); }
    virtual bool onMouseMotion(Event* event) { return ignoreEvent(event); }
    virtual bool onMouseButton(Event* event) { return ignoreEvent(event); }
    virtual bool onKey(Event* event) { return ignoreEvent(event); }

    // Returns false: the event is not consumed.
    static bool ignoreEvent(Event*) { return false; }

protected:
    ~EventHandler() = default;
};

inline bool EventHandler::handleEvent(Event* event) {
    switch (event->type) {
    case EVENT_KEY: return onKey(event);
    case EVENT_MOUSE_BUTTON: return onMouseButton(event);
    case EVENT_MOUSE_MOTION: return onMouseMotion(event);
    case EVENT_MOUSE_WHEEL: return onMouseWheel(event);
    case EVENT_MENU: return onMenu(event);
    case EVENT_FOCUS: return onFocus(event);
    case EVENT_RESIZE: return onResize(event);
    case EVENT_CLOSE: return onClose(event);
    default: return false;
    }
}

} // namespace core
