#pragma once

#include "engine/CameraControls.h"

// The camera controller that scripts make: the engine's free-fly controller, whose mouse
// look works on the main Frame's window. The window is looked up whenever the controller
// needs it, so a controller made before the main Frame, or one that outlives it, never
// reaches a window that is gone (without a main Frame there is no mouse look).
class CameraControlsEx final : private engine::MouseModeControl, public engine::CameraControls {
public:
    // Makes a controller of camera, each move scaled by scale, and enters it in
    // cameraControlsList (the engine's controller does).
    CameraControlsEx(engine::Camera* camera, float scale);

private:
    // Return and switch the main Frame's mouse motion mode (normal without one).
    int getMouseMotionMode() const override;
    void setMouseMotionMode(int mode) override;
};
