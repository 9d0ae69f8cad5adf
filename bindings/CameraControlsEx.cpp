/*
 * Ties the engine's controller to the main Frame's window, looked up through theMainFrame on each
 * call.
 */
#include "CameraControlsEx.h"

#include "host/Application.h"
#include "host/Frame.h"

// MouseModeControl is the first base in the class, so it is already built when CameraControls
// receives this as its mouse mode control.
CameraControlsEx::CameraControlsEx(engine::Camera* camera, float scale)
    : engine::MouseModeControl(), engine::CameraControls(this, camera, scale) {}

int CameraControlsEx::getMouseMotionMode() const {
    return theMainFrame ? theMainFrame->window.getMouseMotionMode() : core::Window::MOTION_NORMAL;
}

void CameraControlsEx::setMouseMotionMode(int mode) {
    if (theMainFrame) {
        theMainFrame->window.setMouseMotionMode(mode);
    }
}
