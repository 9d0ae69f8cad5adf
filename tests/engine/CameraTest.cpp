/*
 * Checks the camera's projection, frustum planes and rays against values worked out by hand, then
 * drives the keyboard and mouse controller with made-up events. Events only change what a
 * controller remembers; the camera moves when update is called with a time step, so the tests send
 * events first and then compare the transform. Controllers also stand in a global list through
 * which events are offered until one consumes them, so a controller left alive would disturb later
 * tests. The cached matrices and planes are read before and after a change to show that they are
 * renewed.
 */
#include "core/MathAsserts.h"

#include "engine/Camera.h"
#include "engine/CameraControls.h"
#include "engine/Node.h"

#include "core/src/Event.h"
#include "core/src/Mat3.h"
#include "core/src/Mat4.h"
#include "core/src/Mat4x3.h"
#include "core/src/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using core::Mat3;
using core::Mat4;
using core::Mat4x3;
using core::Vec2;
using core::Vec3;
using core::Vec4;
using engine::Camera;
using engine::CameraControls;
using mathtest::near;

namespace {

const float PI = 3.14159265358979f;
// Each part of a unit normal that leans 45 degrees, as the side planes of a right-angled view do.
const float SQRT_HALF = 0.70710678f;

// The camera of the examples: a right angle across, square, from 1 to 101.
Camera* squareCamera() { return new Camera(PI / 2, 1, 1, 101); }

// A window's mouse mode as the controller sees it, with every switch it was asked for.
struct FakeWindow : engine::MouseModeControl {
    int getMouseMotionMode() const override { return mode; }
    void setMouseMotionMode(int m) override {
        mode = m;
        switches.push_back(m);
    }
    int mode = core::Window::MOTION_NORMAL;
    std::vector<int> switches;
};

// The fields are filled by position: a key event has its code first after the type, a button event
// has the button third, and both end in 1 for pressed or 0 for released.
core::Event keyEvent(int code, bool pressed) { return core::Event{core::EVENT_KEY, code, 0, 0, 0, pressed ? 1 : 0}; }
core::Event buttonEvent(int button, bool pressed) {
    return core::Event{core::EVENT_MOUSE_BUTTON, 10, 20, button, 0, pressed ? 1 : 0};
}
core::Event motionEvent(int dx, int dy) { return core::Event{core::EVENT_MOUSE_MOTION, dx, dy, 0, 0, 0}; }

} // namespace

TEST(Camera, NearFarAndProjectedPoints) {
    std::unique_ptr<Camera> camera(squareCamera());
    // Recovered from the projection, so within float precision of the arguments.
    EXPECT_NEAR(camera->getNear(), 1, 1e-5f);
    // The tolerance is wider than for the near plane because the projection holds 101 / 100 =
    // 1.01, and the far distance hangs on its small difference from 1, which magnifies rounding.
    EXPECT_NEAR(camera->getFar(), 101, 1e-3f);
    // Depth is f/(f-n) * (1 - n/z). With n = 1 and f = 101 this is 1.01 - 1.01/z, which gives 0 at
    // z = 1, 1 at z = 101 and about 0.990 at z = 51.
    const float depth = 1.01f - 1.01f / 51;
    struct Case {
        Vec3 point;
        Vec3 expected;
    };
    // With a right angle across, the view reaches as far sideways as it is deep, so x = 51 at z =
    // 51 lies on the edge. A point at -25.5 is halfway out: x becomes 0.25, and y becomes 0.75
    // because it is flipped. Points with z of 0 or less have no projection and give (0, 0, -1).
    const Case cases[] = {
        {Vec3(0, 0, 51), Vec3(0.5f, 0.5f, depth)},
        {Vec3(51, 0, 51), Vec3(1, 0.5f, depth)},      // the right edge
        {Vec3(0, 51, 51), Vec3(0.5f, 0, depth)},      // the top edge: y grows downward
        {Vec3(-25.5f, -25.5f, 51), Vec3(0.25f, 0.75f, depth)},
        {Vec3(0, 0, 1), Vec3(0.5f, 0.5f, 0)},         // the near plane
        {Vec3(0, 0, 101), Vec3(0.5f, 0.5f, 1)},       // the far plane
        {Vec3(0, 0, -5), Vec3(0, 0, -1)},             // behind the eye
        {Vec3(3, 0, 0), Vec3(0, 0, -1)},              // beside it
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(camera->projectWorldPoint(c.point), c.expected, 1e-5f)) << c.point;
    }
}

TEST(Camera, FrustumPlanesPointInward) {
    std::unique_ptr<Camera> camera(squareCamera());
    const Vec4 left = camera->getPlane(0);
    EXPECT_TRUE(near(left.xyz(), Vec3(SQRT_HALF, 0, SQRT_HALF)));
    // The side planes pass through the eye, which sits at the origin here, so their distance is
    // zero.
    EXPECT_FLOAT_EQ(left.w, 0);
    EXPECT_TRUE(near(camera->getPlane(4), Vec4(0, 0, 1, 1)));     // near: z >= 1
    EXPECT_TRUE(near(camera->getPlane(5), Vec4(0, 0, -1, -101), 1e-3f));  // far: z <= 101
    struct Case {
        Vec3 point;
        bool inside;
    };
    // At z = 50 the sides stand at 50. For x = 49 the right plane gives (50 - 49) * 0.707, which
    // is positive; for x = 51 the same sum is negative, so the point is outside.
    const Case cases[] = {
        {Vec3(0, 0, 50), true},  {Vec3(49, 49, 50), true},  {Vec3(51, 0, 50), false},
        {Vec3(0, -51, 50), false}, {Vec3(0, 0, 0.5f), false}, {Vec3(0, 0, 102), false},
    };
    for (const Case& c : cases) {
        bool inside = true;
        for (int i = 0; i < 6; ++i) {
            const Vec4 plane = camera->getPlane(i);
            // A plane stores its distance so that dot(normal, point) - w is zero on it and
            // positive inside. The far plane gives -z + 101, for example.
            inside = inside && core::dot(plane.xyz(), c.point) - plane.w >= 0;
        }
        EXPECT_EQ(inside, c.inside) << c.point;
    }
}

TEST(Camera, CachesFollowTheNodeItsAncestorsAndTheProjection) {
    engine::Node parent;
    std::unique_ptr<Camera> camera(squareCamera());
    camera->addTo(&parent);
    const float depth51 = 1.01f - 1.01f / 51;
    // This first call also fills the caches, so the checks below would fail if a later change left
    // them stale.
    EXPECT_TRUE(near(camera->projectWorldPoint(Vec3(0, 0, 51)), Vec3(0.5f, 0.5f, depth51)));

    parent.move(Vec3(0, 0, -10));
    // The camera now sits at z = -10, so the same point is 61 away. Only the parent moved; the
    // camera's own local transform is unchanged.
    EXPECT_TRUE(near(camera->projectWorldPoint(Vec3(0, 0, 51)), Vec3(0.5f, 0.5f, 1.01f - 1.01f / 61)));
    // Near distance 1 from z = -10 puts the plane at z = -9.
    EXPECT_FLOAT_EQ(camera->getPlane(4).w, -9);  // the near plane moved with the node
    EXPECT_TRUE(near(camera->getViewProjectionMatrix() * camera->getInverseViewProjectionMatrix(), Mat4(), 1e-4f));

    camera->setProjectionMatrix(Mat4::perspective(PI / 3, 0.75f, 2, 50));
    EXPECT_NEAR(camera->getNear(), 2, 1e-5f);
    EXPECT_NEAR(camera->getFar(), 50, 1e-3f);
    EXPECT_TRUE(near(camera->getProjectionMatrix() * camera->getInverseProjectionMatrix(), Mat4(), 1e-5f));
    // The new far distance of 50 counts from z = -10, so the plane lies at z = 40, and its normal
    // points back, which makes w negative.
    EXPECT_NEAR(camera->getPlane(5).w, -40, 1e-3f);
    camera->remove();
}

TEST(Camera, ViewAndWorldRays) {
    struct Case {
        float aspect;
        Vec2 point;
        Vec3 direction;
    };
    // Points run from 0 to 1 with y downward, so (0, 0) becomes x = -1 and y = +1 at depth 1. With
    // aspect 2 the bottom left corner has y = -1 * 2, since the angle is measured across x.
    const Case cases[] = {
        {1, Vec2(0.5f, 0.5f), Vec3(0, 0, 1)},
        {1, Vec2(0, 0), core::normalize(Vec3(-1, 1, 1))},  // top left
        {1, Vec2(1, 0.5f), core::normalize(Vec3(1, 0, 1))},
        {2, Vec2(0, 1), core::normalize(Vec3(-1, -2, 1))},  // aspect widens y
    };
    for (const Case& c : cases) {
        Camera camera(PI / 2, c.aspect, 1, 101);
        const core::Ray ray = camera.getViewRay(c.point);
        EXPECT_TRUE(near(ray.origin, Vec3()));
        EXPECT_TRUE(near(ray.direction, c.direction)) << c.point.x << ", " << c.point.y;
    }
    Camera turned(PI / 2, 1, 1, 101);
    turned.setLocalTransform(Mat4x3(Mat3::rotationY(PI / 2), Vec3(1, 2, 3)));
    const core::Ray world = turned.getWorldRay(Vec2(0.5f, 0.5f));
    EXPECT_TRUE(near(world.origin, Vec3(1, 2, 3)));
    // Row 2 of the basis is the camera's forward axis in world space. Reading it from the matrix
    // keeps the check free of the sign convention of rotationY.
    EXPECT_TRUE(near(world.direction, turned.getLocalToWorldMatrix().basis.row[2]));
}

TEST(CameraControls, OnlyTheSixMovementKeysAndTheRightButtonAreConsumed) {
    FakeWindow window;
    // No camera is attached: whether an event is consumed does not depend on one.
    CameraControls controls(&window, nullptr, 1);
    struct Case {
        core::Event event;
        bool consumed;
    };
    // One controller sees all rows in turn, and the right button is up again before the motion
    // event. Codes match exactly, so 0x77, the lower case w, is passed on. Releasing S is consumed
    // although it was never pressed.
    const Case cases[] = {
        {keyEvent('W', true), true},   {keyEvent('S', false), true}, {keyEvent('A', true), true},
        {keyEvent('D', true), true},   {keyEvent('E', true), true},  {keyEvent('Q', true), true},
        {keyEvent('X', true), false},  {keyEvent(' ', true), false}, {keyEvent(0x77, true), false},
        {keyEvent(27, true), false},   {buttonEvent(core::MOUSE_RIGHT, true), true},
        {buttonEvent(core::MOUSE_RIGHT, false), true}, {buttonEvent(core::MOUSE_LEFT, true), false},
        {buttonEvent(core::MOUSE_MIDDLE, true), false}, {motionEvent(5, 5), false},
        {core::Event{core::EVENT_MOUSE_WHEEL, 0, 0, 0, 0, 0}, false}, {core::Event{core::EVENT_FOCUS, 1, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // handleEvent takes a pointer to a changeable event, so the constant table entry is
        // copied.
        core::Event event = c.event;
        EXPECT_EQ(controls.handleEvent(&event), c.consumed) << "type " << c.event.type << " p1 " << c.event.p1;
    }
}

TEST(CameraControls, KeysMoveTheCameraAlongItsAxes) {
    struct Case {
        std::vector<int> keys;
        float scale;
        Vec3 expected;  // after one update of 0.1 s: 3.2 units per second for 0.1 s
    };
    const Case cases[] = {
        {{'W'}, 1, Vec3(0, 0, 0.32f)}, {{'S'}, 1, Vec3(0, 0, -0.32f)}, {{'A'}, 1, Vec3(-0.32f, 0, 0)},
        {{'D'}, 1, Vec3(0.32f, 0, 0)}, {{'E'}, 1, Vec3(0, 0.32f, 0)},  {{'Q'}, 1, Vec3(0, -0.32f, 0)},
        {{'W', 'S'}, 1, Vec3()},       {{'W'}, 2.5f, Vec3(0, 0, 0.8f)},
    };
    for (const Case& c : cases) {
        // A fresh camera and controller for each row, so no speed carries over from the row
        // before.
        Camera camera(PI / 2, 1, 1, 101);
        CameraControls controls(nullptr, &camera, c.scale);
        for (int key : c.keys) {
            core::Event event = keyEvent(key, true);
            controls.handleEvent(&event);
        }
        controls.update(0.1f);
        EXPECT_TRUE(near(camera.getLocalTransform().translation, c.expected)) << c.keys[0];
    }
}

TEST(CameraControls, SpeedIsCappedAndDiesAwayAfterTheKeyIsReleased) {
    Camera camera(PI / 2, 1, 1, 101);
    CameraControls controls(nullptr, &camera, 1);
    core::Event press = keyEvent('W', true);
    controls.handleEvent(&press);
    // Speeds after accelerating: 3.2, 4.8, 6.4 capped to 6, then 6 each time.
    const float heldSteps[] = {0.32f, 0.48f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f};
    float z = 0;
    // Each step is the speed times 0.1 s. An update takes 1.6 off the old speed and adds 3.2 while
    // the key is held: 3.2 - 1.6 + 3.2 = 4.8, then 6.4, which is cut to 6.
    for (float step : heldSteps) {
        controls.update(0.1f);
        z += step;
        EXPECT_NEAR(camera.getLocalTransform().translation.z, z, 1e-5f);
    }
    core::Event release = keyEvent('W', false);
    controls.handleEvent(&release);
    // Damped by 1.6 per update from 4.4, stopping at zero.
    const float releasedSteps[] = {0.44f, 0.28f, 0.12f, 0, 0};
    // Without a key only the damping is left: 6 - 1.6 = 4.4, then 2.8, 1.2 and 0. It stops there
    // and does not turn into a backward speed.
    for (float step : releasedSteps) {
        controls.update(0.1f);
        z += step;
        EXPECT_NEAR(camera.getLocalTransform().translation.z, z, 1e-5f);
    }
}

TEST(CameraControls, MouseLookNeedsTheRightButtonAndDiesAway) {
    FakeWindow window;
    Camera camera(PI / 2, 1, 1, 101);
    CameraControls controls(&window, &camera, 1);
    core::Event motion = motionEvent(80, 0);
    controls.handleEvent(&motion);  // normal mode: ignored
    controls.update(0.1f);
    // Motion received in normal mode must not be stored either, or this update would turn the
    // camera.
    EXPECT_TRUE(near(camera.getLocalTransform().basis, Mat3()));

    core::Event down = buttonEvent(core::MOUSE_RIGHT, true);
    controls.handleEvent(&down);
    EXPECT_EQ(window.switches, (std::vector<int>{core::Window::MOTION_RELATIVE}));
    // The same event counts now, because the press put the window into relative mode.
    controls.handleEvent(&motion);
    controls.update(0.1f);
    const Mat3 turned = camera.getLocalTransform().basis;
    EXPECT_FALSE(near(turned, Mat3()));
    EXPECT_TRUE(near(turned.row[1], Vec3(0, 1, 0)));  // a pure turn about y
    core::Event up = buttonEvent(core::MOUSE_RIGHT, false);
    controls.handleEvent(&up);
    EXPECT_EQ(window.switches, (std::vector<int>{core::Window::MOTION_RELATIVE, core::Window::MOTION_NORMAL}));

    // The motion stays in the window of the last ten deltas for nine more updates.
    for (int i = 0; i < 9; ++i) {
        // The first update after the motion used it once, so nine more make ten. The button is
        // already up, which shows that releasing it does not cut the turn short.
        const Mat3 before = camera.getLocalTransform().basis;
        controls.update(0.1f);
        EXPECT_FALSE(near(camera.getLocalTransform().basis, before, 1e-7f)) << i;
    }
    const Mat3 settled = camera.getLocalTransform().basis;
    for (int i = 0; i < 3; ++i) {
        controls.update(0.1f);
    }
    // With only zero deltas left the basis must stay exactly the same, hence the tolerance of 0.
    EXPECT_TRUE(near(camera.getLocalTransform().basis, settled, 0));
}

TEST(CameraControls, LiveControllersAreOfferedEventsInCreationOrder) {
    Camera first(PI / 2, 1, 1, 101);
    Camera second(PI / 2, 1, 1, 101);
    // The list is global, so this also shows that earlier tests left no controller behind.
    EXPECT_TRUE(cameraControlsList.isEmpty());
    CameraControls* a = new CameraControls(nullptr, &first, 1);
    CameraControls* b = new CameraControls(nullptr, &second, 1);
    ASSERT_EQ(cameraControlsList.size(), 2);
    EXPECT_EQ(cameraControlsList[0], a);
    EXPECT_EQ(cameraControlsList[1], b);

    core::Event w = keyEvent('W', true);
    core::Event x = keyEvent('X', true);
    // The first controller takes the key and the offer ends there, so the second never learns of
    // it. X is refused by both, which gives false.
    EXPECT_TRUE(CameraControls::offerToAll(&w));
    EXPECT_FALSE(CameraControls::offerToAll(&x));
    a->update(0.1f);
    b->update(0.1f);
    EXPECT_GT(first.getLocalTransform().translation.z, 0);
    EXPECT_FLOAT_EQ(second.getLocalTransform().translation.z, 0);  // the first consumed it

    delete a;
    ASSERT_EQ(cameraControlsList.size(), 1);
    // With the first controller gone from the list, the second is now the one to be offered the
    // key.
    EXPECT_TRUE(CameraControls::offerToAll(&w));
    b->update(0.1f);
    EXPECT_GT(second.getLocalTransform().translation.z, 0);
    delete b;
    EXPECT_TRUE(cameraControlsList.isEmpty());
    EXPECT_FALSE(CameraControls::offerToAll(&w));
}

TEST(CameraControls, ADestroyedCameraLeavesItsControllers) {
    // On the heap, so that it can be destroyed while its controller is still alive.
    Camera* camera = new Camera(PI / 2, 1, 1, 101);
    Camera other(PI / 2, 1, 1, 101);
    CameraControls controls(nullptr, camera, 1);
    CameraControls bystander(nullptr, &other, 1);
    core::Event w = keyEvent('W', true);
    controls.handleEvent(&w);
    delete camera;
    EXPECT_EQ(controls.getCamera(), nullptr);
    // Only the controllers of the destroyed camera are detached.
    EXPECT_EQ(bystander.getCamera(), &other);
    // The W key is still held, so update has movement to apply and must cope with the missing
    // camera.
    controls.update(0.1f);  // nothing to move
}
