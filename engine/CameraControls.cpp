#include "CameraControls.h"

#include "Camera.h"

#include "core/src/Mat3.h"
#include "core/src/Vec3.h"

core::Array<engine::CameraControls*> cameraControlsList;

namespace engine {

namespace {

// Virtual-key codes of the six movement keys, in the order of the Key enumeration.
const int KEY_CODES[] = {'W', 'S', 'A', 'D', 'E', 'Q'};
// Pixels of relative mouse motion per radian of turn.
const float MOUSE_PIXELS_PER_RADIAN = 800.0f;
// Speed gained per second while a key is held, the top speed, and the speed lost per second.
const float ACCELERATION = 32.0f;
const float TOP_SPEED = 6.0f;
const float DAMPING = 16.0f;

// Moves a speed toward zero by d, stopping at zero.
float damp(float speed, float d) {
    if (speed > 0.0f) {
        return speed - d > 0.0f ? speed - d : 0.0f;
    }
    if (speed < 0.0f) {
        return speed + d < 0.0f ? speed + d : 0.0f;
    }
    return speed;
}

} // namespace

void CameraControls::SlidingWindow::push(float value) {
    if (count < CAPACITY) {
        values[count++] = value;
        return;
    }
    for (int i = 1; i < CAPACITY; ++i) {
        values[i - 1] = values[i];
    }
    values[CAPACITY - 1] = value;
}

float CameraControls::SlidingWindow::average() const {
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        sum += values[i];
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

CameraControls::CameraControls(MouseModeControl* window, Camera* camera, float scale)
    : m_window(window), m_camera(camera), m_mouseX(), m_mouseY(), m_pitch(0.0f), m_yaw(0.0f), m_roll(0.0f),
      m_forwardSpeed(0.0f), m_strafeSpeed(0.0f), m_verticalSpeed(0.0f), m_keys(), m_scale(scale) {
    m_mouseX.push(0.0f);
    m_mouseY.push(0.0f);
    cameraControlsList.append(this);
}

CameraControls::~CameraControls() { cameraControlsList.removeValue(this); }

bool CameraControls::offerToAll(core::Event* event) {
    for (CameraControls* controls : cameraControlsList) {
        if (controls->handleEvent(event)) {
            return true;
        }
    }
    return false;
}

bool CameraControls::onKey(core::Event* event) {
    for (int key = 0; key < KEY_COUNT; ++key) {
        if (event->p1 == KEY_CODES[key]) {
            m_keys[key] = event->p5 != 0;
            return true;
        }
    }
    return false;
}

bool CameraControls::onMouseButton(core::Event* event) {
    if (event->p3 != core::MOUSE_RIGHT) {
        return false;
    }
    if (m_window) {
        m_window->setMouseMotionMode(event->p5 ? core::Window::MOTION_RELATIVE : core::Window::MOTION_NORMAL);
    }
    return true;
}

bool CameraControls::onMouseMotion(core::Event* event) {
    if (m_window && m_window->getMouseMotionMode() == core::Window::MOTION_RELATIVE) {
        m_mouseX.push(static_cast<float>(event->p1) / MOUSE_PIXELS_PER_RADIAN);
        m_mouseY.push(static_cast<float>(event->p2) / MOUSE_PIXELS_PER_RADIAN);
    }
    return false;
}

void CameraControls::update(float dt) {
    if (!m_camera) {
        return;
    }
    const float mx = 2.0f * m_mouseX.average();
    const float my = 2.0f * m_mouseY.average();
    // Zeroes pushed every update make the look motion die away once the mouse stops.
    m_mouseX.push(0.0f);
    m_mouseY.push(0.0f);
    m_pitch -= my;
    m_yaw -= mx;

    const float a = ACCELERATION * dt;
    if (m_keys[KEY_W]) m_forwardSpeed += a;
    if (m_keys[KEY_S]) m_forwardSpeed -= a;
    if (m_keys[KEY_A]) m_strafeSpeed -= a;
    if (m_keys[KEY_D]) m_strafeSpeed += a;
    if (m_keys[KEY_E]) m_verticalSpeed += a;
    if (m_keys[KEY_Q]) m_verticalSpeed -= a;
    const float speed = core::Vec3(m_forwardSpeed, m_strafeSpeed, m_verticalSpeed).length();
    if (speed > TOP_SPEED) {
        const float s = TOP_SPEED / speed;
        m_forwardSpeed *= s;
        m_strafeSpeed *= s;
        m_verticalSpeed *= s;
    }

    // Forward and strafe follow the camera's own axes from before this turn; vertical
    // moves follow the parent frame's y axis.
    const core::Mat3& basis = m_camera->getLocalTransform().basis;
    core::Vec3 delta = (basis.row[2] * m_forwardSpeed + basis.row[0] * m_strafeSpeed) * dt;
    delta.y += dt * m_verticalSpeed;
    m_camera->move(delta * m_scale);
    m_camera->setLocalBasis(core::Mat3(m_pitch, m_yaw, m_roll, core::EULER_ZXY));

    const float d = DAMPING * dt;
    m_forwardSpeed = damp(m_forwardSpeed, d);
    m_strafeSpeed = damp(m_strafeSpeed, d);
    m_verticalSpeed = damp(m_verticalSpeed, d);
}

} // namespace engine
