#pragma once

#include "core/src/Array.h"
#include "core/src/Event.h"
#include "core/src/Window.h"

namespace engine {

class Camera;

// The mouse side of the window that a camera controller listens to: its motion mode,
// core::Window::MOTION_NORMAL or MOTION_RELATIVE. The controller reaches its window only
// through this, so that the engine links without the system window code; the host
// implements it over the main Frame's core::Window.
class MouseModeControl {
public:
    // Returns the window's mouse motion mode.
    virtual int getMouseMotionMode() const = 0;
    // Switches the window's mouse motion mode.
    virtual void setMouseMotionMode(int mode) = 0;

protected:
    ~MouseModeControl() = default;
};

// A free-fly camera controller. As an event handler it holds the W, S, A, D, E and Q
// keys (which it consumes), turns relative mouse mode on while the right button is held
// (consuming the button) and collects relative mouse motion; update then moves and
// turns the camera. Every live controller is in cameraControlsList, in creation order,
// which the windows' frames offer each input event to before queueing it.
class CameraControls : public core::EventHandler {
public:
    // Makes a controller steering camera (may be null) from window's mouse (may be
    // null: no mouse look), each move scaled by scale, and enters it in cameraControlsList.
    CameraControls(MouseModeControl* window, Camera* camera, float scale);
    // Takes the controller out of cameraControlsList.
    virtual ~CameraControls();
    CameraControls(const CameraControls&) = delete;
    CameraControls& operator=(const CameraControls&) = delete;

    // Takes the key state of W, S, A, D, E and Q, consuming those keys.
    bool onKey(core::Event* event) override;
    // Holds relative mouse mode while the right button is down, consuming that button.
    bool onMouseButton(core::Event* event) override;
    // Collects the motion while the mouse is relative; never consumes it.
    bool onMouseMotion(core::Event* event) override;

    // Moves and turns the camera for a frame of dt seconds (nothing without a camera).
    void update(float dt);

    // Returns or sets the camera (not owned; a destroyed camera releases itself).
    Camera* getCamera() const { return m_camera; }
    void setCamera(Camera* camera) { m_camera = camera; }
    // Returns or sets the factor of every move.
    float getScale() const { return m_scale; }
    void setScale(float scale) { m_scale = scale; }

    // Offers an event to each live controller in creation order, stopping at the first
    // that consumes it; returns whether one did.
    static bool offerToAll(core::Event* event);

private:
    // The latest mouse deltas: up to CAPACITY values, the oldest dropped first.
    struct SlidingWindow {
        static const int CAPACITY = 10;
        float values[CAPACITY];
        int count;

        void push(float value);
        float average() const;
    };

    enum Key { KEY_W, KEY_S, KEY_A, KEY_D, KEY_E, KEY_Q, KEY_COUNT };

    MouseModeControl* m_window;
    Camera* m_camera;
    SlidingWindow m_mouseX;
    SlidingWindow m_mouseY;
    float m_pitch;
    float m_yaw;
    float m_roll;
    float m_forwardSpeed;
    float m_strafeSpeed;
    float m_verticalSpeed;
    bool m_keys[KEY_COUNT];
    float m_scale;
};

} // namespace engine

// Every live camera controller, in creation order; not owning.
extern core::Array<engine::CameraControls*> cameraControlsList;
